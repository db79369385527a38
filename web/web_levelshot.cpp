// What levelshot asks of SDL beyond the game's part, for the page's map
// pictures: copying the screen into the big map surface and writing it as
// a BMP, which the page can show and offer as a file. PNG needs libpng,
// which the browser build does not carry: levelshot there writes BMP only.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/levelshot/levelshot.h"
#include "web/web.h"

// Puts `value` into `p` as `bytes` little-endian bytes.
static void put_le(uint8_t *p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(value >> (8 * i));
}

extern "C" {

// Copies `src` (all of it, or `srcrect`) to `dst` at `dstrect`'s corner,
// clipped to both surfaces; both hold 32-bit pixels of the same format.
int SDL_UpperBlit(SDL_Surface *src, const SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect)
{
    int sx = srcrect ? srcrect->x : 0, sy = srcrect ? srcrect->y : 0;
    int w = srcrect ? srcrect->w : src->w, h = srcrect ? srcrect->h : src->h;
    int dx = dstrect ? dstrect->x : 0, dy = dstrect ? dstrect->y : 0;
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (sx + w > src->w) w = src->w - sx;
    if (sy + h > src->h) h = src->h - sy;
    if (dx + w > dst->w) w = dst->w - dx;
    if (dy + h > dst->h) h = dst->h - dy;
    for (int y = 0; y < h; y++)
        memcpy((uint8_t *)dst->pixels + (size_t)(dy + y) * dst->pitch + (size_t)dx * 4,
               (const uint8_t *)src->pixels + (size_t)(sy + y) * src->pitch + (size_t)sx * 4, (size_t)(w > 0 ? w : 0) * 4);
    return 0;
}

// Writes `s` as an uncompressed 24-bit bottom-up BMP.
int SDL_SaveBMP_RW(SDL_Surface *s, SDL_RWops *rw, int freedst)
{
    if (!rw)
        return -1;
    FILE *fp = (FILE *)rw->hidden.unknown.data1;
    size_t row_bytes = ((size_t)s->w * 3 + 3) & ~(size_t)3;
    uint8_t header[54] = {'B', 'M'};
    put_le(header + 2, (uint32_t)(54 + row_bytes * s->h), 4);
    put_le(header + 10, 54, 4);
    put_le(header + 14, 40, 4);
    put_le(header + 18, (uint32_t)s->w, 4);
    put_le(header + 22, (uint32_t)s->h, 4);
    put_le(header + 26, 1, 2);
    put_le(header + 28, 24, 2);
    put_le(header + 34, (uint32_t)(row_bytes * s->h), 4);
    bool ok = fwrite(header, 1, sizeof header, fp) == sizeof header;
    uint8_t *row = (uint8_t *)calloc(row_bytes, 1);
    ok = ok && row;
    for (int y = s->h - 1; ok && y >= 0; y--) {
        const uint32_t *from = (const uint32_t *)((const uint8_t *)s->pixels + (size_t)y * s->pitch);
        for (int x = 0; x < s->w; x++)
            put_le(row + 3 * x, from[x], 3);  // 0x00RRGGBB little-endian is B, G, R
        ok = fwrite(row, 1, row_bytes, fp) == row_bytes;
    }
    free(row);
    if (freedst) {
        ok = fclose(fp) == 0 && ok;
        free(rw);
    }
    return ok ? 0 : -1;
}

}  // extern "C"

bool save_png(SDL_Surface *, const char *)
{
    web_set_error("the browser build writes BMP only: name the picture .bmp");
    return false;
}
