// The tile strip: ten 32x32 tiles stacked top to bottom, each drawn opaque
// edge to edge. Light falls from the top left on every tile, so raised parts
// are bright above and to the left and dark below and to the right.
#include <math.h>

#include "core/common.h"
#include "tools/pictures/paint.h"
#include "tools/pictures/pictures.h"

namespace {

const int T = (int)CELL_SIZE;  // tile side; the strip's order is core/common.h's TilePicture

// One tile being drawn: the strip and the tile's top row in it.
struct Tile {
    Picture *strip;
    int top;
};

void put(Tile t, int x, int y, Colour c) { pixel_at(*t.strip, x, t.top + y) = word_of(c); }

Colour get(Tile t, int x, int y) { return colour_of(pixel_at(*t.strip, x, t.top + y)); }

void blend(Tile t, int x, int y, Colour c, double alpha)
{
    if (x >= 0 && y >= 0 && x < T && y < T)
        blend_pixel(*t.strip, x, t.top + y, c, alpha);
}

// Lightens or darkens a colour: k > 0 towards white, k < 0 towards black.
Colour shade(Colour c, double k) { return k >= 0 ? mix(c, Colour{255, 255, 255}, k) : scale(c, 1.0 + k); }

// The floor's one-pixel rim: light on the top and left edges, dark on the
// bottom and right, so that a field of floor tiles shows a fine grid.
void bevel_rim(Tile t, double light, double dark)
{
    for (int i = 0; i < T; i++) {
        put(t, i, 0, shade(get(t, i, 0), light));
        put(t, 0, i, shade(get(t, 0, i), light));
        put(t, i, T - 1, shade(get(t, i, T - 1), -dark));
        put(t, T - 1, i, shade(get(t, T - 1, i), -dark));
    }
}

// Brushed metal plate in `base` with the rim.
void plate(Tile t, Colour base, uint32_t seed)
{
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            double streak = wrapped_noise(x, y * 8.0, 4, T, seed) - 0.5;
            double grain = hash01(x, y, seed) - 0.5;
            put(t, x, y, shade(base, 0.05 * streak + 0.04 * grain));
        }
    bevel_rim(t, 0.30, 0.35);
}

// A small round rivet with a highlight on its upper left.
void rivet(Tile t, int cx, int cy, Colour base)
{
    blend(t, cx + 1, cy + 1, Colour{0, 0, 0}, 0.35);
    blend(t, cx, cy, shade(base, 0.45), 1.0);
    blend(t, cx - 1, cy, shade(base, 0.25), 0.8);
    blend(t, cx, cy - 1, shade(base, 0.25), 0.8);
    blend(t, cx + 1, cy, shade(base, -0.30), 0.8);
    blend(t, cx, cy + 1, shade(base, -0.30), 0.8);
}

const Colour FLOOR = {104, 110, 124};

void draw_floor(Tile t)
{
    plate(t, FLOOR, 1u);
    rivet(t, 3, 3, FLOOR);
    rivet(t, 28, 3, FLOOR);
    rivet(t, 3, 28, FLOOR);
    rivet(t, 28, 28, FLOOR);
}

// Coverage of a ring between radii r0 and r1 around the tile's centre at the
// pixel (x, y), sampled 4x4 for smooth edges.
double ring_cover(int x, int y, double r0, double r1)
{
    int hits = 0;
    for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++) {
            double dx = x + (sx + 0.5) / 4.0 - 16.0, dy = y + (sy + 0.5) / 4.0 - 16.0;
            double d = sqrt(dx * dx + dy * dy);
            hits += d >= r0 && d < r1;
        }
    return hits / 16.0;
}

// The exit: a chequered flag square in a glowing green frame.
void draw_exit(Tile t)
{
    plate(t, FLOOR, 2u);
    Colour green = {60, 230, 110}, glow = {40, 200, 90};
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            int d = x < y ? x : y;
            d = d < T - 1 - x ? d : T - 1 - x;
            d = d < T - 1 - y ? d : T - 1 - y;  // distance from the tile's edge
            if (d >= 6) {
                bool dark = (((x - 6) / 4) + ((y - 6) / 4)) & 1;
                put(t, x, y, dark ? Colour{30, 34, 40} : Colour{236, 238, 240});
            } else if (d >= 4) {
                put(t, x, y, shade(green, d == 4 ? 0.25 : -0.10));
            } else if (d >= 1) {
                blend(t, x, y, glow, 0.22 * d);
            }
        }
}

// The start: a blue landing ring with four sighting marks.
void draw_start(Tile t)
{
    plate(t, FLOOR, 3u);
    Colour blue = {70, 170, 255};
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            blend(t, x, y, Colour{60, 110, 190}, 0.35 * ring_cover(x, y, 0.0, 12.5));
            blend(t, x, y, Colour{10, 20, 40}, 0.6 * ring_cover(x, y, 12.5, 13.0));
            blend(t, x, y, blue, ring_cover(x, y, 13.0, 15.0));
        }
    for (int i = 0; i < 5; i++) {
        for (int w = 15; w <= 16; w++) {
            put(t, w, 1 + i, shade(blue, 0.3));
            put(t, w, T - 2 - i, shade(blue, 0.3));
            put(t, 1 + i, w, shade(blue, 0.3));
            put(t, T - 2 - i, w, shade(blue, 0.3));
        }
    }
}

// The wall: a raised block with a four-pixel bevel.
void draw_wall(Tile t)
{
    Colour face = {178, 98, 56};
    const int B = 4;
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            double grain = wrapped_fractal(x, y, 4, T, 2, 40u) - 0.5 + 0.5 * (hash01(x, y, 41u) - 0.5);
            Colour c = shade(face, 0.12 * grain);
            int left = x, top = y, right = T - 1 - x, bottom = T - 1 - y;
            if (top < B && top <= left && top < right)
                c = shade(c, 0.38);
            else if (left < B && left < bottom)
                c = shade(c, 0.18);
            else if (bottom < B && bottom <= right)
                c = shade(c, -0.50);
            else if (right < B)
                c = shade(c, -0.32);
            put(t, x, y, c);
        }
    for (int i = 0; i < T; i++) {  // outline, so neighbouring blocks part
        put(t, i, T - 1, Colour{40, 18, 10});
        put(t, T - 1, i, Colour{40, 18, 10});
    }
}

// Conveyor art in its own frame: (u, v) with the belt running towards v = 0.
// Returns the belt colour; `arrow` tells whether an arrow covers the pixel.
Colour belt(int u, int v, bool *arrow)
{
    Colour c = {52, 56, 64};
    if (v % 4 == 1)
        c = Colour{78, 83, 94};  // ribs across the belt
    else if (v % 4 == 2)
        c = Colour{38, 41, 47};
    if (u < 3 || u > T - 4)  // rails along both sides
        c = (v % 8 < 2) ? Colour{150, 156, 166} : Colour{110, 116, 126};
    // Two chevrons pointing along -v, each 5 rows thick.
    *arrow = false;
    for (int k = 0; k < 2; k++) {
        int tip = 5 + 11 * k;
        int du = u < 16 ? 15 - u : u - 16;  // distance from the centre line
        int rel = v - tip - du;             // rows below the chevron's leading edge
        if (du <= 9 && rel >= 0 && rel < 5)
            *arrow = true;
    }
    return c;
}

// A conveyor whose arrows point in direction d: 0 up, 1 right, 2 down, 3 left.
void draw_conveyor(Tile t, int d)
{
    bool mask[T][T];
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            int u = x, v = y;  // up
            if (d == 1)
                u = y, v = T - 1 - x;
            else if (d == 2)
                u = x, v = T - 1 - y;
            else if (d == 3)
                u = y, v = x;
            put(t, x, y, belt(u, v, &mask[y][x]));
        }
    Colour yellow = {255, 200, 40};
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            bool shadowed = x > 0 && y > 0 && mask[y - 1][x - 1];
            if (mask[y][x]) {
                // Lit edges: the arrow's pixels with open floor above or left.
                bool lit = y == 0 || x == 0 || !mask[y - 1][x] || !mask[y][x - 1];
                put(t, x, y, lit ? shade(yellow, 0.45) : yellow);
            } else if (shadowed) {
                put(t, x, y, shade(get(t, x, y), -0.6));
            }
        }
    bevel_rim(t, 0.25, 0.45);
}

// Rough floor: coarse grit and pebbles on sandy stone.
void draw_rough(Tile t)
{
    Colour sand = {150, 124, 88};
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            double lump = wrapped_fractal(x, y, 8, T, 2, 80u) - 0.5;
            // Grit: a random step per pixel, squared (keeping its sign) so
            // that most grains are faint and a few stand out.
            double grit = hash01(x, y, 81u) - 0.5;
            put(t, x, y, shade(sand, 0.25 * lump + 1.1 * grit * fabs(grit)));
        }
    for (int i = 0; i < 18; i++) {  // pebbles, lit from the top left
        int px = 2 + hash3(i, 1, 82u) % 27, py = 2 + hash3(i, 2, 82u) % 27;
        put(t, px, py, shade(sand, 0.35));
        put(t, px + 1, py, shade(sand, 0.05));
        put(t, px, py + 1, shade(sand, -0.25));
        put(t, px + 1, py + 1, shade(sand, -0.55));
    }
    bevel_rim(t, 0.30, 0.40);
}

// Slippery floor: pale blue ice with glints and sparkles.
void draw_slippery(Tile t)
{
    for (int y = 0; y < T; y++)
        for (int x = 0; x < T; x++) {
            double depth = (x + y) / 62.0;
            Colour c = mix(Colour{214, 240, 252}, Colour{140, 196, 234}, depth);
            double frost = wrapped_fractal(x, y, 4, T, 3, 90u) - 0.5;
            c = shade(c, 0.2 * frost);
            // Glints: thin bright streaks running up to the right.
            int s = (x + y) % 21;
            if (s == 3 || s == 4)
                c = mix(c, Colour{255, 255, 255}, s == 3 ? 0.8 : 0.45);
            put(t, x, y, c);
        }
    // Two sparkles: a bright point with short rays.
    const int sparkles[][2] = {{8, 9}, {24, 19}};
    Colour white = {255, 255, 255};
    for (auto &s : sparkles) {
        put(t, s[0], s[1], white);
        for (int r = 1; r <= 2; r++) {
            double a = r == 1 ? 0.8 : 0.4;
            blend(t, s[0] - r, s[1], white, a);
            blend(t, s[0] + r, s[1], white, a);
            blend(t, s[0], s[1] - r, white, a);
            blend(t, s[0], s[1] + r, white, a);
        }
    }
    bevel_rim(t, 0.45, 0.30);
}

}  // namespace

Picture make_tiles_picture()
{
    Picture strip = make_blank_picture(T, T * TILE_PIC_COUNT);
    auto tile = [&](int n) { return Tile{&strip, n * T}; };
    draw_floor(tile(TILE_PIC_FLOOR));
    draw_exit(tile(TILE_PIC_EXIT));
    draw_start(tile(TILE_PIC_START));
    draw_wall(tile(TILE_PIC_WALL));
    draw_conveyor(tile(TILE_PIC_PUSH_UP), 0);
    draw_conveyor(tile(TILE_PIC_PUSH_RIGHT), 1);
    draw_conveyor(tile(TILE_PIC_PUSH_DOWN), 2);
    draw_conveyor(tile(TILE_PIC_PUSH_LEFT), 3);
    draw_rough(tile(TILE_PIC_ROUGH));
    draw_slippery(tile(TILE_PIC_SLIPPERY));
    return strip;
}
