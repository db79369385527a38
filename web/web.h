// The browser platform: what web/*.cpp share. The game itself never
// includes this; it sees SDL's own declarations and platform/platform.h.
#pragma once

#include <stdio.h>

#include <SDL/SDL.h>

// Sets the text SDL_GetError returns.
void web_set_error(const char *message);
// Reads an uncompressed 24- or 32-bit BMP from `fp` into a 0x00RRGGBB
// surface; null (with the reason for SDL_GetError) for anything else.
SDL_Surface *web_read_bmp(FILE *fp);

extern "C" {
// Milliseconds from the page: since the game started, or a test's virtual
// time (web/web_library.js).
Uint32 web_ticks(void);
// Copies the top-left width x height pixels of 0x00RRGGBB rows `pitch`
// bytes apart into the page's canvas (web/web_library.js).
void web_show_screen(const void *pixels, int pitch, int width, int height);
}
