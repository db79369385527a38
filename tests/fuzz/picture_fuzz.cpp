// libFuzzer target for the pictures: each input goes through the header
// check, and what passes goes where the game sends it: SDL's BMP reader (from
// memory), the conversion to the 32-bit screen (dummy video driver), then a
// tile and glyphs drawn from the result. Built with clang by
// tests/fuzz/picture_fuzz.cmake, apart from game_core.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/fuzz/picture_checks.h"

// The record the drawing code reads; only the screen and the two pictures
// are set.
GameState game;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "picture fuzz: %s\n", SDL_GetError());
        abort();
    }
    game.screen = SDL_SetVideoMode(320, 240, 32, SDL_SWSURFACE);
    if (!game.screen) {
        fprintf(stderr, "picture fuzz: %s\n", SDL_GetError());
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string fault = picture_fault(data, size);
    if (fault.empty())
        return 0;
    fprintf(stderr, "picture fuzz: %s (input of %zu bytes)\n", fault.c_str(), size);
    abort();
}
