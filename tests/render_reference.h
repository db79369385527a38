// Plain versions of the drawing operations, written straight from their
// formulas (one channel, one pixel, one arc tangent at a time) for the tests
// and benchmarks to hold the game's faster drawers to. Not part of the game.
#pragma once

#include <math.h>
#include <stdint.h>

#include "core/common.h"
#include "core/game_state.h"
#include "render/render.h"

namespace plain {

// Channel `shift` of pixel p as 0..255.
inline uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

inline uint32_t average(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((channel(a, shift) + channel(b, shift)) >> 1) << shift;
    return out;
}

inline uint32_t multiply(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((channel(a, shift) * channel(b, shift)) >> 8) << shift;
    return out;
}

inline uint32_t add_saturated(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t sum = channel(a, shift) + channel(b, shift);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

// Screen pixel (c, r) through the screen's pitch.
inline uint32_t &screen_at(int c, int r)
{
    return ((uint32_t *)game.screen->pixels)[r * (game.screen->pitch / 4) + c];
}

// One span with the row test, the left cut and the right cut; calls
// put(column, source column) for every pixel left.
template <class Put>
inline void span(int r, int s, int n, Put put)
{
    int u = 0;
    if ((uint32_t)r > 239)
        return;
    if (s < 0) {
        n += s;
        u = -s;
        s = 0;
    }
    if (s + n >= 320)
        n = 320 - s;
    for (int k = 0; k < n; k++)
        put(s + k, u + k);
}

inline void fill_disc(int x, int y, int radius, uint32_t colour)
{
    if (2 * radius <= 0)
        return;
    for (int i = 0; i < 2 * radius; i++) {
        int r = y - radius + i;
        int h = (int)sqrt((double)(float)(i * (2 * radius - i)));
        span(r, x - h, 2 * h, [&](int c, int) { screen_at(c, r) = colour; });
    }
}

inline void draw_tile(int x, int y, int index)
{
    const SDL_Surface *tiles = game.tile_image;
    const uint32_t *src = (const uint32_t *)tiles->pixels;
    for (int i = 0; i < 32; i++) {
        int row = 32 * index + i;
        span(y + i, x, 32, [&](int c, int u) { screen_at(c, y + i) = src[row * (tiles->pitch / 4) + u]; });
    }
}

// One glyph, tested pixel by pixel against the screen's edges.
inline void draw_glyph(long x, long y, int code, int mode)
{
    const SDL_Surface *font = game.font_image;
    int w = font->w, g = code - 33;
    if (code < 33 || code > 255 || g >= font->h / w)
        return;
    const uint32_t *src = (const uint32_t *)font->pixels;
    for (int j = 0; j < w; j++) {
        for (int k = 0; k < game.glyph_width[g]; k++) {
            uint32_t ink = src[(g * w + j) * (font->pitch / 4) + game.glyph_left[g] + k];
            long sx = x + k, sy = y + j;
            if (ink == 0 || sx < 0 || sx >= 320 || sy < 0 || sy >= 240)
                continue;
            uint32_t &p = screen_at((int)sx, (int)sy);
            if (mode == -1)
                p = multiply(p, ink ^ 0xFFFFFF);
            else if (mode == 0)
                p = average(ink, p);
            else if (mode == 1)
                p = add_saturated(ink, p);
            else
                p = ink;
        }
    }
}

inline void draw_text(int x, int y, const char *text)
{
    long pen = x;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        if (pen < 320) {
            draw_glyph(pen + 1, (long)y + 1, *p, -1);
            draw_glyph(pen, y, *p, 0);
        }
        if (*p <= 32)
            pen += game.font_image->w / 2;
        else if (*p - 33 < game.font_image->h / game.font_image->w)
            pen += game.glyph_width[*p - 33];
    }
}

// Tunnel table entry (c, r), one square root and one arc tangent each.
inline void tunnel_entry(int c, int r, uint16_t &uv, uint32_t &shade)
{
    int dx = c - 320, dy = r - 240;
    int d = (int)sqrt((double)(float)(dx * dx + dy * dy));
    int depth = d > 0 ? (16384 / d) % 256 : 0;
    shade = d == 0 ? 0x010101 : d < 256 ? (uint32_t)d * 0x010101 : 0xFFFFFF;
    double p = (double)(float)M_PI;
    int a = (int)((steady_atan2((float)dx, (float)dy) / p + 1.0) * 128.0);
    uv = (uint16_t)(depth * 256 + a);
}

inline void build_tunnel_tables(uint16_t *uv, uint32_t *shade)
{
    for (int r = 0; r < 480; r++)
        for (int c = 0; c < 640; c++)
            tunnel_entry(c, r, uv[r * 640 + c], shade[r * 640 + c]);
}

// The tunnel with one multiply per channel, from the game's tables.
inline void draw_tunnel(int time, int offset_x, int offset_y)
{
    offset_x = offset_x < 0 ? 0 : offset_x > 320 ? 320 : offset_x;
    offset_y = offset_y < 0 ? 0 : offset_y > 240 ? 240 : offset_y;
    int su = time / 32, sv = time / 16;
    const SDL_Surface *tex = game.tunnel_texture;
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++) {
            int e = (offset_y + y) * 640 + (offset_x + x);
            int uv = game.tunnel_uv[e];
            int u = ((uv & 0xFF) + su) & 0xFF;
            int v = ((uv >> 8) + sv) & 0xFF;
            uint32_t texel = ((const uint32_t *)tex->pixels)[v * (tex->pitch / 4) + u];
            screen_at(x, y) = multiply(texel, game.tunnel_shade[e] * 0x010101u);
        }
    }
}

// The rotations take the game's steady sine and cosine, which the trig tests
// hold to the C library's (glibc's) and the platform digests to the
// desktop's; what is compared here is the arithmetic of the turn.
inline void rotate_xy(float *dots, float a)
{
    float c = steady_cosf(a), s = steady_sinf(a);
    for (int k = 0; k < BALL_DOT_COUNT; k++) {
        float x = dots[3 * k], y = dots[3 * k + 1];
        dots[3 * k] = c * x - s * y;
        dots[3 * k + 1] = s * x + c * y;
    }
}

inline void rotate_zx(float *dots, float a)
{
    float c = steady_cosf(a), s = steady_sinf(a);
    for (int k = 0; k < BALL_DOT_COUNT; k++) {
        float x = dots[3 * k], z = dots[3 * k + 2];
        dots[3 * k + 2] = c * z - s * x;
        dots[3 * k] = s * z + c * x;
    }
}

// The ball from its own copy of the dots, which it turns as the game does.
inline void draw_ball(float *dots, int x, int y, int radius, uint32_t body, uint32_t back, uint32_t front,
                      float roll, float heading)
{
    int d = radius / 6;
    fill_disc(x, y, radius, body);
    rotate_xy(dots, -heading);
    rotate_zx(dots, roll);
    rotate_xy(dots, heading);
    float reach = (float)(radius - d);
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < BALL_DOT_COUNT; k++) {
            bool front_dot = dots[3 * k + 2] >= 0;
            if (front_dot != (pass == 1))
                continue;
            fill_disc((int)(dots[3 * k] * reach + (float)x), (int)(dots[3 * k + 1] * reach + (float)y), d,
                      pass == 1 ? front : back);
        }
    }
}

}  // namespace plain
