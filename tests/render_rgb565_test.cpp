// The game's conversion of its 32-bit screen to a 16-bit RGB565 display
// (render/rgb565.h) against SDL's own: every colour, every way a row can lie,
// and the whole present_screen path.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "core/common.h"
#include "core/game_state.h"
#include "render/rgb565.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

const int WIDE = 4096, BAND = 256;  // a band of 2^20 pixels

// A 32-bit 0x00RRGGBB surface and a 16-bit RGB565 one of w x h.
SDL_Surface *rgb888(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

SDL_Surface *rgb565(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

// The unused top byte of pixel i: busy, and different from its neighbours'.
uint32_t top_byte(uint32_t i)
{
    return (i * 2654435761u) & 0xFF000000u;
}

// SDL's conversion of `src` (32-bit) into a fresh 16-bit surface; the caller frees it.
SDL_Surface *sdl_converted(SDL_Surface *src)
{
    SDL_Surface *out = rgb565(src->w, src->h);
    if (out && SDL_BlitSurface(src, nullptr, out, nullptr) != 0) {
        SDL_FreeSurface(out);
        return nullptr;
    }
    return out;
}

// Row y of a 16-bit surface.
const uint16_t *row16(const SDL_Surface *s, int y)
{
    return (const uint16_t *)((const uint8_t *)s->pixels + y * s->pitch);
}

class Rgb565Test : public ::testing::Test {
  protected:
    void SetUp() override { open_test_screen(); }
};

// All 2^24 colours, each with a busy top byte, in bands of 2^20: the rows
// through rgb565_row (on the handheld its ARM9 loop) and through the plain
// C rounds, against SDL's blit to an RGB565 surface.
TEST_F(Rgb565Test, EveryColourMatchesSdlsConversion)
{
    SDL_Surface *src = rgb888(WIDE, BAND);
    ASSERT_NE(src, nullptr);
    std::vector<uint16_t> ours((size_t)WIDE), plain((size_t)WIDE);
    for (uint32_t band = 0; band < 16; band++) {
        for (int y = 0; y < BAND; y++) {
            uint32_t *row = (uint32_t *)((uint8_t *)src->pixels + y * src->pitch);
            for (int x = 0; x < WIDE; x++) {
                uint32_t colour = (band << 20) | ((uint32_t)y << 12) | (uint32_t)x;
                row[x] = colour | top_byte(colour);
            }
        }
        SDL_Surface *sdl = sdl_converted(src);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        int wrong_rows = 0;
        for (int y = 0; y < BAND; y++) {
            const uint32_t *row = (const uint32_t *)((const uint8_t *)src->pixels + y * src->pitch);
            rgb565_row(ours.data(), row, WIDE);
            rgb565_quads_portable((uint32_t *)(void *)plain.data(), row, WIDE);
            wrong_rows += memcmp(ours.data(), row16(sdl, y), WIDE * 2) != 0;
            wrong_rows += memcmp(plain.data(), row16(sdl, y), WIDE * 2) != 0;
            if (wrong_rows > 0) {
                for (int x = 0; x < WIDE; x++)
                    ASSERT_EQ(ours[x], row16(sdl, y)[x]) << "pixel " << std::hex << row[x];
                FAIL() << "the plain rounds differ in band " << band << " row " << y;
            }
        }
        SDL_FreeSurface(sdl);
    }
    SDL_FreeSurface(src);
}

// Rows of every length up to a few rounds and the screen's, starting on a
// word of the display and between two: each pixel as SDL converts it, and
// nothing written before the row's start or past its end.
TEST_F(Rgb565Test, RowsOfEveryLengthAndStartMatchAndStayInside)
{
    const int lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 318, 319, 320};
    const uint16_t GUARD = 0xA5C3;
    for (int n : lengths) {
        SDL_Surface *src = rgb888(n, 1);
        ASSERT_NE(src, nullptr);
        uint32_t *in = (uint32_t *)src->pixels;
        for (int x = 0; x < n; x++)
            in[x] = ((uint32_t)(x + 1) * 0x9E3779B9u) ^ ((uint32_t)n << 7);
        SDL_Surface *sdl = sdl_converted(src);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        for (int start = 0; start < 2; start++) {
            // Word-aligned storage; `start` pixels in puts the row between two words.
            std::vector<uint32_t> words((size_t)n / 2 + 4, 0xA5C3A5C3u);
            uint16_t *out = (uint16_t *)(void *)words.data() + 2 + start;
            rgb565_row(out, in, n);
            EXPECT_EQ(out[-1], GUARD) << "length " << n << ", start " << start;
            EXPECT_EQ(out[n], GUARD) << "length " << n << ", start " << start;
            for (int x = 0; x < n; x++)
                EXPECT_EQ(out[x], row16(sdl, 0)[x]) << "length " << n << ", start " << start << ", pixel " << x;
        }
        SDL_FreeSurface(sdl);
        SDL_FreeSurface(src);
    }
}

// Only 16-bit RGB565 without a palette is a display the game converts for.
TEST(Rgb565Display, OnlyRgb565IsConvertedFor)
{
    struct Case {
        int bits;
        uint32_t red, green, blue;
        bool palette, converted;
    } cases[] = {
        {16, 0xF800, 0x07E0, 0x001F, false, true},   // the handheld's framebuffer
        {16, 0x7C00, 0x03E0, 0x001F, false, false},  // 5-5-5
        {16, 0x001F, 0x07E0, 0xF800, false, false},  // blue on top
        {16, 0xF800, 0x07E0, 0x001F, true, false},   // with a palette
        {32, 0xFF0000, 0xFF00, 0xFF, false, false},  // the desktop's
        {8, 0, 0, 0, true, false},
    };
    SDL_Palette palette = {};
    for (const Case &c : cases) {
        SDL_PixelFormat f = {};
        f.BitsPerPixel = (Uint8)c.bits;
        f.BytesPerPixel = (Uint8)((c.bits + 7) / 8);
        f.Rmask = c.red;
        f.Gmask = c.green;
        f.Bmask = c.blue;
        f.palette = c.palette ? &palette : nullptr;
        EXPECT_EQ(display_is_rgb565(&f), c.converted) << c.bits << " bits, red " << std::hex << c.red;
    }
    EXPECT_FALSE(display_is_rgb565(nullptr));
}

// present_screen with a 16-bit display: the display shows SDL's conversion
// of the screen, whether its rows follow each other without a gap (one
// conversion of the whole) or are longer than the screen's and start between
// two words on every other row; the screen is left as it was.
TEST_F(Rgb565Test, PresentShowsSdlsConversionOfTheScreen)
{
    uint32_t *screen_pixels = (uint32_t *)game.screen->pixels;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            uint32_t i = (uint32_t)(y * SCREEN_WIDTH + x);
            screen_pixels[y * (game.screen->pitch / 4) + x] = (i * 0x01000193u) ^ top_byte(i + 7);
        }
    std::vector<uint32_t> before(screen_pixels, screen_pixels + SCREEN_HEIGHT * (game.screen->pitch / 4));
    SDL_Surface *sdl = sdl_converted(game.screen);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();

    for (int pitch : {SCREEN_WIDTH * 2, SCREEN_WIDTH * 2 + 6}) {
        const uint16_t GUARD = 0x5A5A;
        std::vector<uint16_t> frame_buffer((size_t)pitch / 2 * SCREEN_HEIGHT + 4, GUARD);
        // Past a word's first half when the rows are longer: odd rows then start on a word.
        uint16_t *first = frame_buffer.data() + (pitch % 4 == 0 ? 2 : 1);
        SDL_Surface *display = SDL_CreateRGBSurfaceFrom(first, SCREEN_WIDTH, SCREEN_HEIGHT, 16, pitch, 0xF800, 0x07E0,
                                                        0x001F, 0);
        ASSERT_NE(display, nullptr);
        game.display = display;
        present_screen();
        game.display = nullptr;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            ASSERT_EQ(memcmp(row16(display, y), row16(sdl, y), SCREEN_WIDTH * 2), 0) << "pitch " << pitch << ", row " << y;
        EXPECT_EQ(first[-1], GUARD) << "pitch " << pitch;
        EXPECT_EQ(first[pitch / 2 * (SCREEN_HEIGHT - 1) + SCREEN_WIDTH], GUARD) << "pitch " << pitch;
        SDL_FreeSurface(display);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen_pixels));
    SDL_FreeSurface(sdl);
}

}  // namespace
