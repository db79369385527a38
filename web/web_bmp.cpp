// Pictures in the browser: BMP bytes read into surfaces in the game's own
// 0x00RRGGBB format, the same pixels SDL's reader and converter give on the
// desktop, without the browser's image decoding (which would treat the
// fourth byte of a 32-bit picture as transparency).
#include <stdlib.h>
#include <string.h>

#include "shell/bmp_check.h"
#include "web/web.h"

// The whole file in memory (size in *size), or null.
static uint8_t *read_all(FILE *fp, long *size)
{
    if (fseek(fp, 0, SEEK_END) != 0 || (*size = ftell(fp)) < 54 || fseek(fp, 0, SEEK_SET) != 0)
        return nullptr;
    uint8_t *bytes = (uint8_t *)malloc((size_t)*size);
    if (bytes && fread(bytes, 1, (size_t)*size, fp) != (size_t)*size) {
        free(bytes);
        return nullptr;
    }
    return bytes;
}

// Copies the rows of a checked picture into `s`, bottom-up unless `top_down`.
static void copy_rows(SDL_Surface *s, const uint8_t *data, int bytes_per_pixel, size_t row_bytes, bool top_down)
{
    for (int y = 0; y < s->h; y++) {
        const uint8_t *row = data + (size_t)(top_down ? y : s->h - 1 - y) * row_bytes;
        uint32_t *out = (uint32_t *)((uint8_t *)s->pixels + y * s->pitch);
        for (int x = 0; x < s->w; x++) {
            const uint8_t *bgr = row + (size_t)x * bytes_per_pixel;
            out[x] = (uint32_t)bgr[2] << 16 | (uint32_t)bgr[1] << 8 | bgr[0];
        }
    }
}

SDL_Surface *web_read_bmp(FILE *fp)
{
    long size = 0;
    uint8_t *b = read_all(fp, &size);
    // The game's own header check first, with its reason; then the fields
    // as it read them.
    char reason[200];
    if (!b || !check_bmp_header(b, (size_t)(size < (long)BMP_HEADER_BYTES ? size : (long)BMP_HEADER_BYTES),
                                (int64_t)size, reason, sizeof reason)) {
        web_set_error(b ? reason : "not a BMP picture");
        free(b);
        return nullptr;
    }
    BmpFields f;
    read_bmp_fields(b, f);
    uint32_t offset = f.data_offset;
    int64_t width = f.width, rows = f.height;
    int bpp = (int)f.bits;
    uint32_t compression = f.compression;
    bool top_down = f.top_down;
    size_t row_bytes = (((size_t)width * bpp + 31) / 32) * 4;
    SDL_Surface *s = nullptr;
    if ((bpp == 24 || bpp == 32) && compression == 0 && width > 0 && rows > 0 && rows <= 16384 && width <= 16384 &&
        offset + row_bytes * (uint64_t)rows <= (uint64_t)size)
        s = SDL_CreateRGBSurface(0, (int)width, (int)rows, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    else
        web_set_error("the browser reads only uncompressed 24- and 32-bit BMP pictures");
    if (s)
        copy_rows(s, b + offset, bpp / 8, row_bytes, top_down);
    free(b);
    return s;
}
