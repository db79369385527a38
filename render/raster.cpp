// Raster primitives: filled discs and 32x32 tiles, clipped to the 320x240
// screen once per row (discs) or once per tile, then written in plain runs.
#include <math.h>
#include <string.h>

#include "core/common.h"
#include "core/game_state.h"
#include "render/int_root.h"
#include "render/render.h"

// The visible area is the fixed SCREEN_WIDTH x SCREEN_HEIGHT, not the screen
// surface's own size; tiles are CELL_SIZE pixels on a side.

// Cuts the run of n pixels from column s (source column u) to columns 0..319:
// the left cut first, then the right one. False when nothing is left.
static bool clip_span(int64_t &s, int64_t &n, int64_t &u)
{
    if (s < 0) {
        n += s;
        u = -s;
        s = 0;
    }
    if (s + n >= SCREEN_WIDTH)
        n = SCREEN_WIDTH - s;
    return n > 0;
}

// First word of screen row r (0..239), addressed through the screen's pitch.
static uint32_t *screen_row(int64_t r)
{
    SDL_Surface *screen = game.screen;
    return (uint32_t *)screen->pixels + r * (screen->pitch / 4);
}

// Fills n pixels with colour: where the compiler has 16-byte registers, four
// to a 16-byte copy, then the rest; elsewhere (a handheld, where such a copy
// is a library call) four plain stores at a time. n is a clipped span, at
// most a screen row: a 32-bit count, which the handheld keeps in one
// register where a 64-bit one took two and carried between them.
static void fill_run(uint32_t *out, int32_t n, uint32_t colour)
{
    int32_t k = 0;
#if defined(__SSE2__)
    const uint32_t four[4] = {colour, colour, colour, colour};
    for (; k + 4 <= n; k += 4)
        memcpy(out + k, four, sizeof four);
#else
    for (; k + 4 <= n; k += 4) {
        out[k] = colour;
        out[k + 1] = colour;
        out[k + 2] = colour;
        out[k + 3] = colour;
    }
#endif
    for (; k < n; k++)
        out[k] = colour;
}

// Half-width of disc row i: the root of i * (2 * radius - i), truncated. The
// product goes through single precision and the root through double precision;
// up to radius 4096 the product is below 2^24, so the float is exact and the
// truncated root is the integer root. Up to radius 1024, which every disc of
// the game keeps to, the integer root is worked out as such (the handheld has
// no FPU); larger radii take the plain root. 64-bit integers keep absurd radii
// from overflowing.
static int64_t disc_half_width(int64_t i, int64_t radius)
{
    int64_t n = i * (2 * radius - i);
    if (n <= (int64_t)INT_ROOT_SMALL_LIMIT)
        return int_root_small((uint32_t)n);
    return (int64_t)sqrt((double)(float)n);
}

// Half-widths of every row of the discs up to DISC_ROWS_RADIUS, made the
// first time a disc of that radius is drawn: the coins and the ball's dots
// draw the same few radii frame after frame, each row a root otherwise.
static const int DISC_ROWS_RADIUS = 64;
static bool disc_rows_made[DISC_ROWS_RADIUS + 1];
static uint8_t disc_rows[DISC_ROWS_RADIUS + 1][2 * DISC_ROWS_RADIUS];

// The half-widths of the rows of a disc of radius 1..DISC_ROWS_RADIUS.
static const uint8_t *disc_rows_of(int32_t radius)
{
    uint8_t *rows = disc_rows[radius];
    if (!disc_rows_made[radius]) {
        for (int32_t i = 0; i < 2 * radius; i++)
            rows[i] = (uint8_t)disc_half_width(i, radius);
        disc_rows_made[radius] = true;
    }
    return rows;
}

void fill_disc(int32_t x, int32_t y, int32_t radius, uint32_t colour)
{
    if (radius <= 0)
        return;
    const uint8_t *rows = radius <= DISC_ROWS_RADIUS ? disc_rows_of(radius) : nullptr;
    int64_t r = radius;
    int64_t top = (int64_t)y - r;  // screen row of disc row i = 0
    // Only the disc rows that land on rows 0..239 can draw anything; the
    // others would all fail the row test. Row 0 has half-width 0 and is
    // always empty.
    int64_t i_first = top < 0 ? -top : 1;
    int64_t i_last = 2 * r - 1;
    if (i_last > SCREEN_HEIGHT - 1 - top)
        i_last = SCREEN_HEIGHT - 1 - top;
    for (int64_t i = i_first; i <= i_last; i++) {
        int64_t h = rows ? rows[i] : disc_half_width(i, r);
        int64_t s = x - h, n = 2 * h, u = 0;
        if (!clip_span(s, n, u))
            continue;
        fill_run(screen_row(top + i) + s, (int32_t)n, colour);
    }
}

// True when the tile strip holds whole tile `index`.
static bool strip_holds_tile(const SDL_Surface *tiles, int32_t index)
{
    return index >= 0 && tiles->w >= CELL_SIZE && (int64_t)index * CELL_SIZE + CELL_SIZE <= tiles->h;
}

bool tile_hides_what_is_under(int32_t index)
{
    // A strip that must be locked may fail to lock and then draws nothing.
    const SDL_Surface *tiles = game.tile_image;
    return !SDL_MUSTLOCK(tiles) && strip_holds_tile(tiles, index);
}

void draw_tile(int32_t x, int32_t y, int32_t index)
{
    // A tile wholly off the screen costs two comparisons: most map cells are.
    if (x <= -CELL_SIZE || x >= SCREEN_WIDTH || y <= -CELL_SIZE || y >= SCREEN_HEIGHT)
        return;
    SDL_Surface *tiles = game.tile_image;
    // A tile number the strip does not hold draws nothing rather than reading
    // past the picture.
    if (!strip_holds_tile(tiles, index))
        return;

    // Every row of a tile has the same horizontal run, so it is clipped once.
    int64_t s = x, n = CELL_SIZE, u = 0;
    if (!clip_span(s, n, u))
        return;
    int64_t j_first = y < 0 ? -(int64_t)y : 0;
    int64_t j_last = CELL_SIZE - 1;
    if (j_last > SCREEN_HEIGHT - 1 - y)
        j_last = SCREEN_HEIGHT - 1 - y;

    bool must_lock = SDL_MUSTLOCK(tiles);
    if (must_lock && SDL_LockSurface(tiles) < 0)
        return;
    const uint32_t *src = (const uint32_t *)tiles->pixels;
    int64_t src_stride = tiles->pitch / 4;
    int64_t src_top = (int64_t)index * CELL_SIZE;
    // A whole row is one fixed-size copy, which the compiler inlines.
    const uint32_t *from = src + src_top * src_stride + u;
    if (n == CELL_SIZE) {
        for (int64_t j = j_first; j <= j_last; j++)
            memcpy(screen_row(y + j) + s, from + j * src_stride, CELL_SIZE * 4);
    } else {
        for (int64_t j = j_first; j <= j_last; j++)
            memcpy(screen_row(y + j) + s, from + j * src_stride, (size_t)n * 4);
    }
    if (must_lock)
        SDL_UnlockSurface(tiles);
}
