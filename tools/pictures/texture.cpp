// The tunnel texture: 256x256, columns run once around the tube and rows run
// along it. Every feature repeats with a period that divides 256, so the
// picture joins itself seamlessly at all four edges.
#include "tools/pictures/paint.h"
#include "tools/pictures/pictures.h"

namespace {

const int SIDE = 256;
// Glowing grid: 16 lines around the tube, 8 rings along it.
const int GRID_U = 16, GRID_V = 32;

// Dusk colours for the swirling base: t from 0 (deep indigo) to 1 (amber).
Colour dusk(double t)
{
    static const uint32_t STOPS[] = {0x0A0620, 0x2A0C5C, 0x6A1A8A, 0xC02C78, 0xFF7A48, 0xFFC070};
    const int last = 5;
    t = clamp01(t) * last;
    int i = (int)t;
    if (i >= last)
        i = last - 1;
    return mix(colour_of(STOPS[i]), colour_of(STOPS[i + 1]), t - i);
}

// Distance from c to the nearest multiple of `period`.
double grid_distance(int c, int period)
{
    int m = c % period;
    return m < period - m ? m : period - m;
}

// Number of the grid line nearest to c, counting the line at SIDE as line 0
// again so that the glow on both sides of the seam belongs to one line.
int nearest_line(int c, int period) { return ((c + period / 2) / period) % (SIDE / period); }

// A soft glow: 1 on the line, falling off over a few pixels.
double glow(double d, double width) { return 1.0 / (1.0 + (d * d) / (width * width)); }

// Colour of texel (u, v).
uint32_t texel(int u, int v)
{
    double x = u, y = v;
    // Warped turbulence: the warp bends the bands into flowing shapes.
    double warp = wrapped_fractal(x, y, 4, SIDE, 3, 101u);
    double bands = wrapped_fractal(x + 64.0 * warp, y + 32.0 * warp, 4, SIDE, 4, 202u);
    double swirl = 0.5 + 0.5 * sin_turns(x / SIDE * 2.0 + y / SIDE + 1.5 * bands);
    Colour c = dusk(0.15 + 0.75 * swirl * swirl);
    // Neon grid in cyan: a thin bright core in a wide soft halo, with pulses
    // of light running along the lines.
    double du = grid_distance(u, GRID_U), dv = grid_distance(v, GRID_V);
    double pulse_u = 0.6 + 0.4 * sin_turns(y / SIDE * 4.0 + nearest_line(u, GRID_U) * 0.375);
    double pulse_v = 0.6 + 0.4 * sin_turns(x / SIDE * 3.0 + nearest_line(v, GRID_V) * 0.25);
    double gu = pulse_u * (0.7 * glow(du, 0.55) + 0.3 * glow(du, 2.5));
    double gv = pulse_v * (0.7 * glow(dv, 0.55) + 0.3 * glow(dv, 2.5));
    double g = clamp01(gu + gv);
    Colour neon = colour_of(0x50E8FF);
    c = add(scale(c, 1.0 - 0.55 * g), scale(neon, g));
    return word_of(c);
}

}  // namespace

Picture make_texture_picture()
{
    Picture p = make_blank_picture(SIDE, SIDE);
    for (int v = 0; v < SIDE; v++)
        for (int u = 0; u < SIDE; u++)
            pixel_at(p, u, v) = texel(u, v);
    return p;
}
