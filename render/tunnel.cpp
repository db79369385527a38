// The tunnel background: the two 640x480 lookup tables built once at start-up,
// and the per-frame window of them drawn with the turning, flowing texture.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "render/pixel_ops.h"
#include "render/render.h"
#include "shell/shell.h"

// Table size: twice the screen in each direction, centre (320, 240).
static const int TUNNEL_COLS = 640;
static const int TUNNEL_ROWS = 480;
static const int TUNNEL_CX = 320;
static const int TUNNEL_CY = 240;
// Largest distance from the centre in the tables: sqrt(320^2 + 240^2).
static const int TUNNEL_MAX_DIST = 400;
// Pi rounded to single precision, then widened: slightly above pi, which keeps
// the angle code of the entries straight above the centre at 255, not 256.
static const double TUNNEL_PI = (double)(float)M_PI;

// Angle code 0..255 from an arc tangent t in -pi..pi, in double precision.
static uint16_t tunnel_angle_code(double t)
{
    return (uint16_t)(int)((t / TUNNEL_PI + 1.0) * 128.0);
}

// Depth code (high byte of a uv entry, 16384 / d modulo 256) and shade for
// every distance d that occurs; d = 0 is the centre entry alone.
struct TunnelRings {
    uint16_t depth[TUNNEL_MAX_DIST + 1];
    uint32_t shade[TUNNEL_MAX_DIST + 1];
};

static void make_rings(TunnelRings &rings)
{
    rings.depth[0] = 0;
    rings.shade[0] = 0x010101;
    for (int d = 1; d <= TUNNEL_MAX_DIST; d++) {
        rings.depth[d] = (uint16_t)(((16384 / d) & 0xFF) << 8);
        rings.shade[d] = d < 256 ? (uint32_t)d * 0x010101u : 0xFFFFFFu;
    }
}

// Fills table row r. Two facts keep this equal to the plain per-entry
// arithmetic while paying half of it: the truncated root of the integer sum
// dx^2 + dy^2 (at most 160,000, exact in single precision) is its integer root,
// found here by walking up as |dx| grows; and the arc tangent is exactly odd in
// its first argument, so the entries left of the centre negate the arc tangents
// of those right of it. The test of all 307,200 entries against the plain
// formula holds both facts to account.
static void fill_tunnel_row(int r, const TunnelRings &rings)
{
    int dy = r - TUNNEL_CY;
    int dist[TUNNEL_CX + 1];
    double angle[TUNNEL_CX + 1];
    int d = abs(dy);
    for (int adx = 0; adx <= TUNNEL_CX; adx++) {
        int sum = adx * adx + dy * dy;
        while ((d + 1) * (d + 1) <= sum)
            d++;
        dist[adx] = d;
        angle[adx] = atan2((double)(float)adx, (double)(float)dy);
    }
    uint16_t *uv = game.tunnel_uv + r * TUNNEL_COLS;
    uint32_t *shade = game.tunnel_shade + r * TUNNEL_COLS;
    for (int c = 0; c < TUNNEL_COLS; c++) {
        int dx = c - TUNNEL_CX;
        int adx = abs(dx);
        double t = dx < 0 ? -angle[adx] : angle[adx];
        uv[c] = (uint16_t)(rings.depth[dist[adx]] | tunnel_angle_code(t));
        shade[c] = rings.shade[dist[adx]];
    }
}

void build_tunnel_tables()
{
    // Built once per process; a second call refills the same blocks.
    if (!game.tunnel_uv)
        game.tunnel_uv = (uint16_t *)alloc_or_die(sizeof(uint16_t) * TUNNEL_COLS * TUNNEL_ROWS, "tunnel tables");
    if (!game.tunnel_shade)
        game.tunnel_shade = (uint32_t *)alloc_or_die(sizeof(uint32_t) * TUNNEL_COLS * TUNNEL_ROWS, "tunnel tables");
    TunnelRings rings;
    make_rings(rings);
    for (int r = 0; r < TUNNEL_ROWS; r++)
        fill_tunnel_row(r, rings);
}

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
    for (int y = 0; y < 240; y++)
        memset((uint32_t *)screen->pixels + y * (screen->pitch / 4), 0, 320 * 4);
}

void draw_tunnel(int32_t time, int32_t offset_x, int32_t offset_y)
{
    const SDL_Surface *tex = game.tunnel_texture;
    if (tex->w < 256 || tex->h < 256) {
        clear_screen_area();
        return;
    }
    // The window of 320x240 entries stays inside the 640x480 tables.
    offset_x = clamp_int(offset_x, 0, TUNNEL_COLS - 320);
    offset_y = clamp_int(offset_y, 0, TUNNEL_ROWS - 240);
    // One texture column per 32 ms around the tube, one row per 16 ms along
    // it; signed division truncates toward zero, and only the low byte counts.
    shift_texture((uint32_t)(time / 32) & 0xFF, (uint32_t)(time / 16) & 0xFF);

    SDL_Surface *screen = game.screen;
    for (int y = 0; y < 240; y++) {
        int e0 = (offset_y + y) * TUNNEL_COLS + offset_x;
        const uint16_t *uv = game.tunnel_uv + e0;
        const uint32_t *shade = game.tunnel_shade + e0;
        uint32_t *out = (uint32_t *)screen->pixels + y * (screen->pitch / 4);
        // Every shade is a grey, so its low byte is the factor of all three
        // channels. Unrolled: the loop test would cost a fifth of each pixel.
#pragma GCC unroll 4
        for (int x = 0; x < 320; x++)
            out[x] = multiply_grey_inline(tunnel_shifted[uv[x]], shade[x] & 0xFF);
    }
}
