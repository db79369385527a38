// Loading a picture: whichever way the game reads it (the whole file in
// memory, or SDL from the file when it is large) and whether it is converted
// or kept as read (already in the screen's format), the surface holds word
// for word what SDL's reader and conversion make of the file.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include <SDL/SDL.h>

#include "shell/bmp_check.h"
#include "shell/shell.h"
#include "tests/render_fixture.h"
#include "tests/support.h"

namespace {

void put_le(std::string &b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        b.at(at + i) = (char)(v >> (8 * i));
}

// A bottom-up BMP of w x h at `bits` (24 or 32) per pixel, with a 40-byte
// header, or with BI_BITFIELDS masks after it when `masks` is not null.
// Every byte of every pixel differs from its neighbours', the fourth byte of
// a 32-bit pixel (which the screen's format leaves unused) included.
std::string pattern_bmp(int w, int h, int bits, const uint32_t *masks)
{
    size_t row = ((size_t)w * bits / 8 + 3) / 4 * 4, offset = 54 + (masks ? 12 : 0);
    std::string b(offset + row * h, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put_le(b, 2, (uint32_t)b.size(), 4);
    put_le(b, 10, (uint32_t)offset, 4);
    put_le(b, 14, 40, 4);
    put_le(b, 18, (uint32_t)w, 4);
    put_le(b, 22, (uint32_t)h, 4);
    put_le(b, 26, 1, 2);
    put_le(b, 28, (uint32_t)bits, 2);
    if (masks) {
        put_le(b, 30, 3, 4);
        for (int i = 0; i < 3; i++)
            put_le(b, 54 + 4 * i, masks[i], 4);
    }
    uint32_t seed = 12345;
    for (size_t i = offset; i < b.size(); i++) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (char)(seed >> 16);
    }
    return b;
}

struct PictureCase {
    const char *what;
    int w, h, bits;
    const uint32_t *masks;
};

const uint32_t BLUE_FIRST[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};

class LoadPictureTest : public RenderTest {};

TEST_F(LoadPictureTest, HoldsWhatSdlMakesOfTheFileWordForWord)
{
    const PictureCase cases[] = {
        {"32-bit, the screen's format: read whole, kept as read", 37, 23, 32, nullptr},
        {"32-bit, more than BMP_READ_WHOLE_BYTES: SDL reads the file", 520, 510, 32, nullptr},
        {"24-bit: converted", 37, 23, 24, nullptr},
        {"32-bit with blue in the high byte: converted", 37, 23, 32, BLUE_FIRST},
    };
    std::string dir = make_temp_dir("load_picture");
    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.what);
#ifdef __EMSCRIPTEN__
        // The browser's reader takes no masks of its own (web/web_bmp.cpp).
        if (c.masks)
            continue;
#endif
        std::string path = dir + "/picture.bmp", bytes = pattern_bmp(c.w, c.h, c.bits, c.masks);
        write_file(path, bytes);
        EXPECT_EQ(bytes.size() > (size_t)BMP_READ_WHOLE_BYTES, c.w == 520);

        SDL_Surface *read = SDL_LoadBMP(path.c_str());
        ASSERT_NE(read, nullptr) << SDL_GetError();
        SDL_Surface *expected = SDL_ConvertSurface(read, game.screen->format, 0);
        SDL_FreeSurface(read);
        ASSERT_NE(expected, nullptr) << SDL_GetError();
        SDL_Surface *loaded = load_picture(path.c_str());

        ASSERT_EQ(loaded->w, c.w);
        ASSERT_EQ(loaded->h, c.h);
        EXPECT_EQ(loaded->format->BitsPerPixel, 32);
        EXPECT_EQ(loaded->format->Rmask, 0xFF0000u);
        EXPECT_EQ(loaded->format->Amask, 0u);
        int wrong = 0;
        for (int r = 0; r < c.h; r++)
            for (int x = 0; x < c.w; x++)
                if (pixel_at(loaded, x, r) != pixel_at(expected, x, r) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << r << "): 0x" << std::hex << pixel_at(loaded, x, r)
                                  << ", SDL makes 0x" << pixel_at(expected, x, r);
        EXPECT_EQ(wrong, 0);
        SDL_FreeSurface(expected);
        SDL_FreeSurface(loaded);
    }
}

}  // namespace
