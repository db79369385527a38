// levelshot: shared between the tool's own files only.
#pragma once

#include <SDL.h>

// Writes `picture` to `path` as a PNG file (8-bit RGB) through libpng; false
// when the file cannot be written.
bool save_png(SDL_Surface *picture, const char *path);
