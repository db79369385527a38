// The bitmap font: measuring the ink of each cell at start-up, keeping a
// cell's ink as runs once it is drawn, drawing one glyph in a blend mode,
// and lines of text with their drop shadow.
#include <string.h>

#include "core/common.h"
#include "core/game_state.h"
#include "render/pixel_ops.h"
#include "render/render.h"

// Size of the metric tables: cells past this are never measured.
static const int FONT_MAX_CELLS = 256;
// Character code held by cell 0; lower codes have no cell.
static const int FONT_FIRST_CODE = 33;

// Number of whole W x W cells in the font picture, capped at the metric tables.
static int font_cell_count(const SDL_Surface *font)
{
    if (font->w <= 0)
        return 0;
    int n = font->h / font->w;
    return n < FONT_MAX_CELLS ? n : FONT_MAX_CELLS;
}

// Finds the first and last ink columns of cell g; false when the cell is empty.
// Each row is looked at only where it could move an edge: from the left up
// to the leftmost ink so far, from the right down to the rightmost.
static bool measure_cell(const SDL_Surface *font, int g, int32_t &left, int32_t &right)
{
    int w = font->w;
    const uint32_t *pixels = (const uint32_t *)font->pixels;
    int64_t stride = font->pitch / 4;
    left = w;
    right = 0;
    for (int j = 0; j < w; j++) {
        const uint32_t *row = pixels + ((int64_t)g * w + j) * stride;
        for (int c = 0; c < left; c++) {
            if (row[c] != 0) {
                left = c;
                break;
            }
        }
        for (int c = w - 1; c > right; c--) {
            if (row[c] != 0) {
                right = c;
                break;
            }
        }
    }
    return left < w;
}

// Records the ink runs of cell g's drawn columns (glyph_left .. + width - 1)
// in the pools; false, with the pools as they were, when they do not fit (a
// font far larger than the shipped one), and the cell is drawn the long way.
static bool record_runs(const SDL_Surface *font, int g)
{
    int w = font->w, left = game.glyph_left[g], width = game.glyph_width[g];
    const uint32_t *pixels = (const uint32_t *)font->pixels;
    int64_t stride = font->pitch / 4;
    int32_t runs = game.glyph_runs_used, ink = game.glyph_ink_used;
    if (w > 65535)
        return false;
    for (int j = 0; j < w; j++) {
        const uint32_t *row = pixels + ((int64_t)g * w + j) * stride + left;
        for (int k = 0; k < width;) {
            if (row[k] == 0) {
                k++;
                continue;
            }
            int k0 = k;
            while (k < width && row[k] != 0)
                k++;
            if (runs == GLYPH_RUN_MAX || ink + (k - k0) > GLYPH_INK_MAX)
                return false;
            game.glyph_run_row[runs] = (uint16_t)j;
            game.glyph_run_col[runs] = (uint16_t)k0;
            game.glyph_run_len[runs] = (uint16_t)(k - k0);
            game.glyph_run_ink[runs] = (uint16_t)ink;
            memcpy(game.glyph_ink + ink, row + k0, (size_t)(k - k0) * 4);
            runs++;
            ink += k - k0;
        }
    }
    game.glyph_first_run[g] = game.glyph_runs_used;
    game.glyph_run_count[g] = runs - game.glyph_runs_used;
    game.glyph_runs_used = runs;
    game.glyph_ink_used = ink;
    return true;
}

// Whether cell g has runs, making them the first time it is asked.
static bool glyph_runs_ready(SDL_Surface *font, int g)
{
    if (!game.glyph_runs_tried[g]) {
        game.glyph_runs_tried[g] = true;
        bool must_lock = SDL_MUSTLOCK(font);
        if (must_lock && SDL_LockSurface(font) < 0)
            return false;
        game.glyph_has_runs[g] = record_runs(font, g);
        if (must_lock)
            SDL_UnlockSurface(font);
    }
    return game.glyph_has_runs[g];
}

void measure_glyphs()
{
    // Cells beyond the picture, and every cell when the picture cannot be
    // read, keep zero metrics: they draw nothing and do not move the pen.
    memset(game.glyph_left, 0, sizeof game.glyph_left);
    memset(game.glyph_width, 0, sizeof game.glyph_width);
    memset(game.glyph_runs_tried, 0, sizeof game.glyph_runs_tried);
    memset(game.glyph_has_runs, 0, sizeof game.glyph_has_runs);
    game.glyph_runs_used = game.glyph_ink_used = 0;
    SDL_Surface *font = game.font_image;
    bool must_lock = SDL_MUSTLOCK(font);
    if (must_lock && SDL_LockSurface(font) < 0)
        return;
    int n = font_cell_count(font);
    for (int g = 0; g < n; g++) {
        int32_t left, right;
        // An empty cell would measure as width -W; it is given width 0 so
        // that it draws nothing and leaves the pen where it is.
        if (!measure_cell(font, g, left, right))
            continue;
        game.glyph_left[g] = left;
        game.glyph_width[g] = right - left;
    }
    if (must_lock)
        SDL_UnlockSurface(font);
}

// One ink pixel i blended over screen pixel d in one mode.
template <int MODE>
static inline uint32_t blend_pixel(uint32_t d, uint32_t i)
{
    if (MODE == BLEND_DARKEN)
        return multiply_inline(d, i ^ 0x00FFFFFFu);
    if (MODE == BLEND_AVERAGE)
        return average_inline(i, d);
    if (MODE == BLEND_ADD)
        return add_saturated_inline(i, d);
    return i;
}

// Blends a run of n ink pixels onto the screen in one mode; black (0) ink
// leaves the screen pixel as it is.
template <int MODE>
static void blend_run(uint32_t *dst, const uint32_t *ink, int64_t n)
{
    for (int64_t k = 0; k < n; k++)
        if (ink[k] != 0)
            dst[k] = blend_pixel<MODE>(dst[k], ink[k]);
}

// Blends n ink pixels, none of them black, onto the screen in one mode.
template <int MODE>
static void blend_ink(uint32_t *dst, const uint32_t *ink, int n)
{
    for (int k = 0; k < n; k++)
        dst[k] = blend_pixel<MODE>(dst[k], ink[k]);
}

// Blends the runs of cell g, wholly on the screen at top-left (x, y).
template <int MODE>
static void blend_runs(int g, int64_t x, int64_t y)
{
    const SDL_Surface *screen = game.screen;
    int64_t dst_stride = screen->pitch / 4;
    uint32_t *dst = (uint32_t *)screen->pixels + y * dst_stride + x;
    int32_t end = game.glyph_first_run[g] + game.glyph_run_count[g];
    for (int32_t r = game.glyph_first_run[g]; r < end; r++)
        blend_ink<MODE>(dst + game.glyph_run_row[r] * dst_stride + game.glyph_run_col[r],
                        game.glyph_ink + game.glyph_run_ink[r], game.glyph_run_len[r]);
}

// The visible part of one glyph: rows j0..j1-1 of its cell and ink columns
// k0..k1-1 of its trimmed width, already clipped to the screen.
struct GlyphClip {
    int64_t j0, j1, k0, k1;
};

// Blends the clipped glyph of cell g (screen top-left x, y) in one mode.
template <int MODE>
static void blend_glyph(const SDL_Surface *font, int g, int64_t x, int64_t y, const GlyphClip &clip)
{
    const SDL_Surface *screen = game.screen;
    int64_t w = font->w;
    int64_t src_stride = font->pitch / 4, dst_stride = screen->pitch / 4;
    const uint32_t *src = (const uint32_t *)font->pixels + (game.glyph_left[g] + clip.k0);
    uint32_t *dst = (uint32_t *)screen->pixels + (x + clip.k0);
    for (int64_t j = clip.j0; j < clip.j1; j++)
        blend_run<MODE>(dst + (y + j) * dst_stride, src + (g * w + j) * src_stride, clip.k1 - clip.k0);
}

// Clips glyph g at (x, y) to the screen; false when nothing of it shows or
// when its metrics do not fit its cell.
static bool clip_glyph(const SDL_Surface *font, int g, int64_t x, int64_t y, GlyphClip &clip)
{
    int64_t w = font->w, left = game.glyph_left[g], width = game.glyph_width[g];
    if (width <= 0 || left < 0 || left + width > w)
        return false;
    clip.j0 = y < 0 ? -y : 0;
    clip.j1 = SCREEN_HEIGHT - y < w ? SCREEN_HEIGHT - y : w;
    clip.k0 = x < 0 ? -x : 0;
    clip.k1 = SCREEN_WIDTH - x < width ? SCREEN_WIDTH - x : width;
    return clip.j0 < clip.j1 && clip.k0 < clip.k1;
}

void draw_glyph(int32_t x, int32_t y, int32_t code, int32_t mode)
{
    // Space and the control codes before it have no cell and draw nothing.
    if (code < FONT_FIRST_CODE || code > 255)
        return;
    int g = code - FONT_FIRST_CODE;
    SDL_Surface *font = game.font_image;
    GlyphClip clip;
    if (g >= font_cell_count(font) || !clip_glyph(font, g, x, y, clip))
        return;
    if (clip.j0 == 0 && clip.j1 == font->w && clip.k0 == 0 && clip.k1 == game.glyph_width[g] &&
        glyph_runs_ready(font, g)) {
        switch (mode) {
        case BLEND_DARKEN: blend_runs<BLEND_DARKEN>(g, x, y); break;
        case BLEND_AVERAGE: blend_runs<BLEND_AVERAGE>(g, x, y); break;
        case BLEND_ADD: blend_runs<BLEND_ADD>(g, x, y); break;
        default: blend_runs<2>(g, x, y); break;
        }
        return;
    }
    bool must_lock = SDL_MUSTLOCK(font);
    if (must_lock && SDL_LockSurface(font) < 0)
        return;
    switch (mode) {
    case BLEND_DARKEN: blend_glyph<BLEND_DARKEN>(font, g, x, y, clip); break;
    case BLEND_AVERAGE: blend_glyph<BLEND_AVERAGE>(font, g, x, y, clip); break;
    case BLEND_ADD: blend_glyph<BLEND_ADD>(font, g, x, y, clip); break;
    default: blend_glyph<2>(font, g, x, y, clip); break;
    }
    if (must_lock)
        SDL_UnlockSurface(font);
}

int32_t glyph_advance(int32_t code)
{
    const SDL_Surface *font = game.font_image;
    if (code <= 32)
        return font->w / 2;
    int g = code - FONT_FIRST_CODE;
    if (g >= font_cell_count(font) || game.glyph_width[g] < 0)
        return 0;
    return game.glyph_width[g];
}

void draw_text(int32_t x, int32_t y, const char *text)
{
    // Glyph rows start at y and the shadow one lower: from row 240 on nothing
    // shows (and y + 1 cannot overflow).
    if (y >= SCREEN_HEIGHT)
        return;
    int64_t pen = x;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        // The pen only moves right, so once it is past the last column the
        // rest of the line cannot reach the screen.
        if (pen >= SCREEN_WIDTH)
            break;
        draw_glyph((int32_t)pen + 1, y + 1, *p, BLEND_DARKEN);
        draw_glyph((int32_t)pen, y, *p, BLEND_AVERAGE);
        pen += glyph_advance(*p);
    }
}
