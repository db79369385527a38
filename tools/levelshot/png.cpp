// levelshot's PNG output: a picture written through libpng as 8-bit RGB.
#include <png.h>
#include <setjmp.h>
#include <stdio.h>

#include <vector>

#include "tools/levelshot/levelshot.h"

// Writes the rows of `rgb` (a 32-bit 0x00RRGGBB surface) to `file`; false
// when libpng gives up.
static bool write_rows(FILE *file, SDL_Surface *rgb)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null `info` stands for either creation failing; the destroy call accepts a null `png`.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp, so a jump back from libpng skips no destructor and the row is freed on
    // return.
    std::vector<png_byte> row((size_t)rgb->w * 3);
    // An error in any libpng call below lands here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)rgb->w, (png_uint_32)rgb->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < rgb->h; y++) {
        // `pitch` counts bytes and may include padding, so the row is found on a byte pointer
        // before the cast.
        const uint32_t *pixels = (const uint32_t *)((const uint8_t *)rgb->pixels + (size_t)y * rgb->pitch);
        for (int x = 0; x < rgb->w; x++) {
            // For example, 0x00FF2010 gives the bytes FF, 20, 10.
            row[(size_t)x * 3] = (png_byte)(pixels[x] >> 16);
            row[(size_t)x * 3 + 1] = (png_byte)(pixels[x] >> 8);
            row[(size_t)x * 3 + 2] = (png_byte)pixels[x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool save_png(SDL_Surface *picture, const char *path)
{
    // This 1 x 1 surface only lends its pixel format to the conversion.
    SDL_Surface *format = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *rgb = format ? SDL_ConvertSurface(picture, format->format, SDL_SWSURFACE) : nullptr;
    SDL_FreeSurface(format);
    FILE *file = rgb ? fopen(path, "wb") : nullptr;
    // A failed conversion leaves `file` null, so `rgb` is valid whenever `ok` holds.
    bool ok = file && SDL_LockSurface(rgb) == 0;
    if (ok) {
        ok = write_rows(file, rgb);
        SDL_UnlockSurface(rgb);
    }
    // Closing flushes buffered bytes, so a full disk may show only here.
    if (file && fclose(file) != 0)
        ok = false;
    SDL_FreeSurface(rgb);
    return ok;
}
