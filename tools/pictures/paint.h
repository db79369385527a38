// Drawing helpers for the picture maker: colours in floating point, a sine
// and a noise that give the same bits on every machine, and plotting.
#pragma once

#include <stdint.h>

#include "tools/pictures/pictures.h"

// A colour with channels on the 0..255 scale, unclamped while mixing.
struct Colour {
    double r, g, b;
};

// The colour of a 0x00RRGGBB word.
Colour colour_of(uint32_t word);
// Rounds and clamps to a 0x00RRGGBB word.
uint32_t word_of(Colour c);
// a + (b - a) * t.
Colour mix(Colour a, Colour b, double t);
// Every channel times k.
Colour scale(Colour c, double k);
// Channel-wise sum.
Colour add(Colour a, Colour b);

// Sine of an angle given in turns. Built from + and * only, so the result is
// the same bit for bit wherever the tool runs (a libm sin is not).
double sin_turns(double turns);
// Cosine of an angle in turns.
double cos_turns(double turns);
// 0 below e0, 1 above e1, a smooth ramp between.
double smooth_step(double e0, double e1, double x);
// x clamped to 0..1.
double clamp01(double x);

// A well-mixed 32-bit hash of three integers.
uint32_t hash3(uint32_t a, uint32_t b, uint32_t c);
// Hash of three integers as a number in 0..1.
double hash01(uint32_t a, uint32_t b, uint32_t c);
// Smooth value noise in 0..1 on a lattice of `cells` x `cells` cells over a
// `period` x `period` square; it wraps at the square's edges.
double wrapped_noise(double x, double y, int cells, int period, uint32_t seed);
// Sum of `octaves` wrapped noises, each with twice the cells of the last and
// half the weight, rescaled to 0..1.
double wrapped_fractal(double x, double y, int cells, int period, int octaves, uint32_t seed);

// The pixel (x, y) of a picture; the caller keeps x and y inside.
uint32_t &pixel_at(Picture &p, int x, int y);
// Blends `c` over the pixel (x, y) with opacity `alpha` (0..1); ignores
// positions outside the picture.
void blend_pixel(Picture &p, int x, int y, Colour c, double alpha);
