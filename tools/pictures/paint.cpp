// Colour arithmetic, a portable sine and a wrapping value noise for the
// picture maker. Only +, -, *, / and floor are used on doubles: those round the
// same on every IEEE machine, so the pictures come out byte for byte alike.
#include "tools/pictures/paint.h"

#include <math.h>

Colour colour_of(uint32_t word)
{
    return Colour{(double)((word >> 16) & 0xFF), (double)((word >> 8) & 0xFF), (double)(word & 0xFF)};
}

// One channel rounded to the nearest integer and clamped to 0..255.
static uint32_t channel_byte(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return (uint32_t)(v + 0.5);
}

uint32_t word_of(Colour c)
{
    return (channel_byte(c.r) << 16) | (channel_byte(c.g) << 8) | channel_byte(c.b);
}

Colour mix(Colour a, Colour b, double t)
{
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scale(Colour c, double k) { return Colour{c.r * k, c.g * k, c.b * k}; }

Colour add(Colour a, Colour b) { return Colour{a.r + b.r, a.g + b.g, a.b + b.b}; }

double sin_turns(double turns)
{
    // Reduce to a quarter turn either side of zero, where the Taylor series
    // below is accurate to about 1e-11.
    double t = turns - floor(turns);
    if (t > 0.5)
        t -= 1.0;
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;
    double x = t * 6.283185307179586;
    double x2 = x * x;
    double s = -1.0 / 1307674368000.0;
    s = 1.0 / 6227020800.0 + x2 * s;
    s = -1.0 / 39916800.0 + x2 * s;
    s = 1.0 / 362880.0 + x2 * s;
    s = -1.0 / 5040.0 + x2 * s;
    s = 1.0 / 120.0 + x2 * s;
    s = -1.0 / 6.0 + x2 * s;
    s = 1.0 + x2 * s;
    return x * s;
}

double cos_turns(double turns) { return sin_turns(turns + 0.25); }

double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

double smooth_step(double e0, double e1, double x)
{
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

uint32_t hash3(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double hash01(uint32_t a, uint32_t b, uint32_t c) { return (hash3(a, b, c) >> 8) * (1.0 / 16777216.0); }

// Quintic fade: zero slope and curvature at both lattice points.
static double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double wrapped_noise(double x, double y, int cells, int period, uint32_t seed)
{
    double fx = x * cells / period, fy = y * cells / period;
    double ix = floor(fx), iy = floor(fy);
    double tx = fade(fx - ix), ty = fade(fy - iy);
    // Lattice indices wrap at `cells`, so the noise repeats every `period`.
    int x0 = (((int)ix % cells) + cells) % cells, y0 = (((int)iy % cells) + cells) % cells;
    int x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
    double a = hash01(x0, y0, seed), b = hash01(x1, y0, seed);
    double c = hash01(x0, y1, seed), d = hash01(x1, y1, seed);
    double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double wrapped_fractal(double x, double y, int cells, int period, int octaves, uint32_t seed)
{
    double sum = 0.0, weight = 1.0, total = 0.0;
    for (int o = 0; o < octaves; o++) {
        sum += weight * wrapped_noise(x, y, cells << o, period, seed + 7919u * o);
        total += weight;
        weight *= 0.5;
    }
    return sum / total;
}

uint32_t &pixel_at(Picture &p, int x, int y) { return p.pixels[(size_t)y * p.width + x]; }

void blend_pixel(Picture &p, int x, int y, Colour c, double alpha)
{
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || alpha <= 0.0)
        return;
    uint32_t &w = pixel_at(p, x, y);
    w = word_of(mix(colour_of(w), c, clamp01(alpha)));
}
