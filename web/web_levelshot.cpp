// What levelshot asks of SDL beyond the game's part, for the page's map
// pictures: copying the screen into the big map surface. levelshot writes
// the map as a BMP itself, which the page can show and offer as a file. PNG
// needs libpng, which the browser build does not carry: levelshot there
// writes BMP only.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/tool_files/png_file.h"
#include "web/web.h"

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

}  // extern "C"

bool write_png_file(const char *, int32_t, int32_t, int, PngRowSource, void *, const std::vector<std::string> &,
                    std::string *reason)
{
    *reason = "the browser build writes BMP only: name the picture .bmp";
    return false;
}
