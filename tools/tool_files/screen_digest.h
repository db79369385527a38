// The one digest of pixels and tables that the desktop's frame script, the
// browser build's page and the tests compare: FNV-1a over 32-bit words. A
// header of its own, so that the browser build can take it without the
// tools' files.
#pragma once

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// Where every digest starts (the FNV-1a 64-bit offset basis).
const uint64_t DIGEST_START = 14695981039346656037ull;

// Folds `words` 32-bit words at `data` into the digest `h`.
inline uint64_t digest_words(const void *data, size_t words, uint64_t h = DIGEST_START)
{
    const uint8_t *p = (const uint8_t *)data;
    for (size_t i = 0; i < words; i++) {
        uint32_t w;
        memcpy(&w, p + 4 * i, 4);
        h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

// The digest of a 32-bit surface's pixels, row by row (its pitch's padding
// left out).
inline uint64_t screen_digest(const SDL_Surface *screen)
{
    uint64_t h = DIGEST_START;
    for (int y = 0; y < screen->h; y++)
        h = digest_words((const uint8_t *)screen->pixels + (size_t)y * screen->pitch, (size_t)screen->w, h);
    return h;
}
