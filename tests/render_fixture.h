// Fixtures for the drawing tests: the game state saved and restored around
// each test, small pictures made in memory, and screen comparisons that name
// the pixels that differ.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/game_state.h"
#include "render/render.h"
#include "tests/support.h"

// A whole 320x240 screen, row by row.
typedef std::vector<uint32_t> ScreenPixels;

// A 32-bit 0x00RRGGBB surface of w x h with a row stride of pitch_words words
// (at least w), filled with 0.
inline SDL_Surface *make_picture(int w, int h, int pitch_words)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, pitch_words, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!s)
        abort();
    SDL_FillRect(s, nullptr, 0);
    // The surface keeps its wider pitch, through which the game must read it.
    s->w = w;
    SDL_SetClipRect(s, nullptr);
    return s;
}

// Word (c, r) of a 32-bit surface.
inline uint32_t &pixel_at(SDL_Surface *s, int c, int r)
{
    return ((uint32_t *)s->pixels)[r * (s->pitch / 4) + c];
}

inline ScreenPixels grab_screen()
{
    ScreenPixels out(320 * 240);
    for (int r = 0; r < 240; r++)
        for (int c = 0; c < 320; c++)
            out[r * 320 + c] = pixel_at(game.screen, c, r);
    return out;
}

inline void put_screen(const ScreenPixels &pixels)
{
    for (int r = 0; r < 240; r++)
        for (int c = 0; c < 320; c++)
            pixel_at(game.screen, c, r) = pixels[r * 320 + c];
}

// A background in which every pixel differs from its neighbours, so that a
// pixel drawn one place off shows.
inline ScreenPixels background_pattern()
{
    ScreenPixels out(320 * 240);
    for (uint32_t i = 0; i < out.size(); i++)
        out[i] = (i * 2654435761u >> 8) & 0xFFFFFF;
    return out;
}

// Every word of two surfaces of one size, margins beyond 320x240 included:
// equal, or the first differing words with their coordinates.
inline ::testing::AssertionResult same_surface(SDL_Surface *expected, SDL_Surface *actual)
{
    int wrong = 0;
    std::string list;
    int words = expected->pitch / 4;
    for (int r = 0; r < expected->h; r++) {
        for (int c = 0; c < words; c++) {
            uint32_t e = pixel_at(expected, c, r), a = pixel_at(actual, c, r);
            if (e == a || ++wrong > 12)
                continue;
            char line[96];
            snprintf(line, sizeof line, "\n  (%d, %d): expected 0x%06X, drawn 0x%06X", c, r, (unsigned)e, (unsigned)a);
            list += line;
        }
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " words differ" << list;
}

// Equal screens, or the first differing pixels with their coordinates.
inline ::testing::AssertionResult same_screen(const ScreenPixels &expected, const ScreenPixels &actual)
{
    int wrong = 0;
    std::string list;
    for (int i = 0; i < 320 * 240; i++) {
        if (expected[i] == actual[i])
            continue;
        if (++wrong <= 12) {
            char line[96];
            snprintf(line, sizeof line, "\n  (%d, %d): expected 0x%06X, drawn 0x%06X", i % 320, i / 320,
                     (unsigned)expected[i], (unsigned)actual[i]);
            list += line;
        }
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ" << list;
}

// Saves the whole game record and the screen's contents before a test and
// puts both back after it, freeing the pictures the test made.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        open_test_screen();
        saved_ = game;
        saved_pixels_ = grab_screen();
        // The tunnel's copy of a texture freed by an earlier test must not
        // pass for a new one at the same address.
        forget_tunnel_texture();
        put_screen(background_pattern());
    }
    void TearDown() override
    {
        for (SDL_Surface *s : pictures_)
            SDL_FreeSurface(s);
        game = saved_;
        put_screen(saved_pixels_);
    }
    // A picture freed after the test.
    SDL_Surface *picture(int w, int h, int pitch_words)
    {
        pictures_.push_back(make_picture(w, h, pitch_words));
        return pictures_.back();
    }

    // A 336x256 stand-in for the screen, patterned: its pitch is not 320
    // words, and its margins right of and below the visible area must never
    // be written.
    SDL_Surface *wide_screen()
    {
        SDL_Surface *s = picture(336, 256, 336);
        for (int r = 0; r < 256; r++)
            for (int c = 0; c < 336; c++)
                pixel_at(s, c, r) = ((uint32_t)(r * 336 + c) * 2654435761u >> 8) & 0xFFFFFF;
        return s;
    }

private:
    GameState saved_;
    ScreenPixels saved_pixels_;
    std::vector<SDL_Surface *> pictures_;
};
