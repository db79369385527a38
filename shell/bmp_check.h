// A strict look at a BMP header before SDL's reader, which trusts it, is let near it.
#pragma once

#include <stddef.h>

// Largest picture side the game accepts; our pictures are at most 256 wide.
const int BMP_MAX_SIDE = 8192;

// True when `name` is a BMP whose header is sane and whose pixel data is all
// there; otherwise false with a human reason in `reason`.
bool check_bmp_file(const char *name, char *reason, size_t reason_size);
