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

// The texture turned and shifted for one frame: word e = (v << 8) | u holds
// texel ((u + su) & 0xFF, (v + sv) & 0xFF), so that a uv entry indexes it
// directly. Rewritten by every draw_tunnel call; it carries nothing over.
static uint32_t tunnel_shifted[256 * 256];

// Copies the texture into tunnel_shifted with the frame's shifts: each row is
// the source row sv further down, rotated left by su columns.
static void shift_texture(uint32_t su, uint32_t sv)
{
    const SDL_Surface *tex = game.tunnel_texture;
    for (uint32_t v = 0; v < 256; v++) {
        const uint32_t *src = (const uint32_t *)tex->pixels + ((v + sv) & 0xFF) * (tex->pitch / 4);
        uint32_t *dst = tunnel_shifted + v * 256;
        memcpy(dst, src + su, (256 - su) * 4);
        memcpy(dst + (256 - su), src, su * 4);
    }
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
    shift_texture((uint32_t)(time / 32) & 0xFF, (uint32_t)(time / 16) & 0xFF);

    SDL_Surface *screen = game.screen;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        int e0 = (offset_y + y) * TABLE_COLS + offset_x;
        const uint16_t *uv = game.tunnel_uv + e0;
        const uint32_t *shade = game.tunnel_shade + e0;
        uint32_t *out = (uint32_t *)screen->pixels + y * (screen->pitch / 4);
        const TunnelOpenSpans &row = *open.rows[y];
        for (int32_t k = 0; k < row.count; k++) {
            int x0 = row.x0[k];
            tunnel_span(out + x0, uv + x0, shade + x0, tunnel_shifted, row.x1[k] - x0);
        }
    }
}
