// The tunnel background: the per-frame window of the 640x480 tables
// (render/tunnel_tables.cpp) drawn with the turning, flowing texture.
#include <string.h>

#include "core/common.h"
#include "core/game_state.h"
#include "render/render.h"
#include "render/tunnel_span.h"

// Clamps v to lo..hi.
static int32_t clamp_int(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The texture as the tunnel reads it, kept from frame to frame: 512 rows of
// 256 texels, column c holding the texture's column c moved down by
// column_turn[c] rows (modulo 256), twice over. A frame shifted by (su, sv)
// reads entry uv at word uv + (S << 8) + su of it, S = (sv + K) & 0xFF, when
// column c is turned by K + 1 for c < su and by K for the others: the low
// byte's carry (u + su > 255) lands on the next row, which the turn takes
// back. So the frame's shift is one pointer, and from one frame to the next
// only the column that su passes is rewritten, where a copy of the whole
// texture each frame read 256 KB.
static const int TEXELS_ROWS = 512;
static uint32_t tunnel_texels[TEXELS_ROWS * 256];
static uint8_t column_turn[256];
// The surface, pixels and pitch the copy was made from; null for none.
static const SDL_Surface *texels_surface;
static const void *texels_pixels;
static int texels_pitch;

void forget_tunnel_texture()
{
    texels_surface = nullptr;
}

// Writes column c of tunnel_texels turned down by `turn` rows.
static void turn_column(int c, uint8_t turn)
{
    const SDL_Surface *tex = game.tunnel_texture;
    const uint32_t *src = (const uint32_t *)tex->pixels + c;
    int stride = tex->pitch / 4;
    for (int r = 0; r < TEXELS_ROWS; r++)
        tunnel_texels[r * 256 + c] = src[((r - turn) & 0xFF) * stride];
}

// Copies the texture when it is not the one copied last, already turned
// for the column shift su: the columns left of su one row further down.
static void copy_texture(uint32_t su)
{
    const SDL_Surface *tex = game.tunnel_texture;
    if (texels_surface == tex && texels_pixels == tex->pixels && texels_pitch == tex->pitch)
        return;
    const uint32_t *src = (const uint32_t *)tex->pixels;
    int stride = tex->pitch / 4;
    for (int r = 0; r < TEXELS_ROWS; r++) {
        memcpy(tunnel_texels + r * 256, src + ((r - 1) & 0xFF) * stride, su * 4);
        memcpy(tunnel_texels + r * 256 + su, src + (r & 0xFF) * stride + su, (256 - su) * 4);
    }
    for (uint32_t c = 0; c < 256; c++)
        column_turn[c] = c < su;
    texels_surface = tex;
    texels_pixels = tex->pixels;
    texels_pitch = tex->pitch;
}

// Turns the columns for the frame's column shift su and returns K. Column
// 255 is never below su, so K = its turn rewrites the fewest columns when su
// moved on a little; after su wrapped to 0, K one more than before does
// (column 0's turn less one for su > 0 is that choice). The one of the two
// that rewrites fewer columns is taken.
static uint8_t turn_columns(uint32_t su)
{
    uint8_t keep_last = column_turn[255], keep_first = (uint8_t)(column_turn[0] - (su > 0));
    int rewrites_last = 0, rewrites_first = 0;
    for (uint32_t c = 0; c < 256; c++) {
        uint8_t below = c < su;
        rewrites_last += column_turn[c] != (uint8_t)(keep_last + below);
        rewrites_first += column_turn[c] != (uint8_t)(keep_first + below);
    }
    uint8_t k = rewrites_first < rewrites_last ? keep_first : keep_last;
    for (uint32_t c = 0; c < 256; c++) {
        uint8_t want = (uint8_t)(k + (c < su));
        if (column_turn[c] != want) {
            turn_column((int)c, want);
            column_turn[c] = want;
        }
    }
    return k;
}

// Paints the visible area black: the tunnel of a texture too small to wrap
// around it, which start-up never lets through.
static void clear_screen_area()
{
    SDL_Surface *screen = game.screen;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        memset((uint32_t *)screen->pixels + y * (screen->pitch / 4), 0, SCREEN_WIDTH * 4);
}

void open_whole_screen(TunnelOpenRows &open)
{
    TunnelOpenSpans &whole = open.spans[0];
    whole.count = 1;
    whole.x0[0] = 0;
    whole.x1[0] = SCREEN_WIDTH;
    open.used = 1;
    for (int32_t y = 0; y < SCREEN_HEIGHT; y++)
        open.rows[y] = &whole;
}

void draw_tunnel(int32_t time, int32_t offset_x, int32_t offset_y)
{
    TunnelOpenRows open;
    open_whole_screen(open);
    draw_tunnel_open(time, offset_x, offset_y, open);
}

// Table columns per strip: two cache lines of shades, four of uv entries.
static const int TUNNEL_STRIP = 64;

// Screen columns [sx, sx_end) of the open runs of every row; uv, shade and
// out point at the first row's entries and pixel for screen column 0.
static void draw_strip(int sx, int sx_end, const uint16_t *uv, const uint8_t *shade, uint32_t *out,
                       int out_stride, const TunnelOpenRows &open, const uint32_t *texels)
{
    for (int y = 0; y < SCREEN_HEIGHT; y++, uv += TABLE_COLS, shade += TABLE_COLS, out += out_stride) {
        const TunnelOpenSpans &row = *open.rows[y];
        for (int32_t k = 0; k < row.count; k++) {
            int x0 = row.x0[k] > sx ? row.x0[k] : sx, x1 = row.x1[k] < sx_end ? row.x1[k] : sx_end;
            if (x0 < x1)
                tunnel_span(out + x0, uv + x0, shade + x0, texels, x1 - x0);
        }
    }
}

void draw_tunnel_open(int32_t time, int32_t offset_x, int32_t offset_y, const TunnelOpenRows &open)
{
    const SDL_Surface *tex = game.tunnel_texture;
    if (tex->w < 256 || tex->h < 256) {
        clear_screen_area();
        return;
    }
    // The screen's window of entries stays inside the tables.
    offset_x = clamp_int(offset_x, 0, TABLE_COLS - SCREEN_WIDTH);
    offset_y = clamp_int(offset_y, 0, TABLE_ROWS - SCREEN_HEIGHT);
    // With every row covered, the frame's texture is not even made.
    int32_t open_runs = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        open_runs += open.rows[y]->count;
    if (open_runs == 0)
        return;
    // One texture column per 32 ms around the tube, one row per 16 ms along
    // it; signed division truncates toward zero, and only the low byte counts.
    uint32_t su = (uint32_t)(time / 32) & 0xFF, sv = (uint32_t)(time / 16) & 0xFF;
    copy_texture(su);
    uint32_t k = turn_columns(su);
    const uint32_t *texels = tunnel_texels + (((sv + k) & 0xFF) << 8) + su;

    // Strips of TUNNEL_STRIP table columns, each from the top of the screen
    // to the bottom: the texels that neighbouring rows share are still in
    // the cache when the next row reads them, and each cache line of the
    // tables (a strip starts on one) is read once.
    int e0 = offset_y * TABLE_COLS + offset_x;
    SDL_Surface *screen = game.screen;
    int strip_end;
    for (int sx = 0; sx < SCREEN_WIDTH; sx = strip_end) {
        strip_end = ((offset_x + sx) / TUNNEL_STRIP + 1) * TUNNEL_STRIP - offset_x;
        if (strip_end > SCREEN_WIDTH)
            strip_end = SCREEN_WIDTH;
        draw_strip(sx, strip_end, game.tunnel_uv + e0, game.tunnel_shade + e0, (uint32_t *)screen->pixels,
                   screen->pitch / 4, open, texels);
    }
}
