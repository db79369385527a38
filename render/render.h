// Rendering: pixel operations, discs and tiles, the font, the tunnel, the ball.
#pragma once

#include <stdint.h>

#include "core/common.h"

// --- Pixel operations (render/pixel.cpp); pixels are 0x00RRGGBB ---

// Per channel (a + b) >> 1.
uint32_t pixel_average(uint32_t a, uint32_t b);
// Per channel (a * b) >> 8.
uint32_t pixel_multiply(uint32_t a, uint32_t b);
// Per channel min(a + b, 255).
uint32_t pixel_add_saturated(uint32_t a, uint32_t b);

// --- Raster primitives (render/raster.cpp); the screen must be locked ---

// Fills a disc of `radius` centred at (x, y) into the screen, clipped.
void fill_disc(int32_t x, int32_t y, int32_t radius, uint32_t colour);
// Copies tile `index` of the tile strip with its top-left at (x, y), clipped.
void draw_tile(int32_t x, int32_t y, int32_t index);
// True when draw_tile(x, y, index) paints every pixel of the tile that lies
// on the screen, so that whatever was under it does not show.
bool tile_hides_what_is_under(int32_t index);

// --- Font and text (render/font.cpp) ---

enum BlendMode {
    BLEND_DARKEN = -1,  // screen * (255 - ink) >> 8: the shadow
    BLEND_AVERAGE = 0,  // (screen + ink) >> 1: the body
    BLEND_ADD = 1       // min(screen + ink, 255)
};

// Measures every font cell's ink once at start-up.
void measure_glyphs();
// Draws one character with its top-left at (x, y) in the given blend mode.
void draw_glyph(int32_t x, int32_t y, int32_t code, int32_t mode);
// How far draw_text moves the pen after character `code`: half a cell for a
// space and the control codes before it, the glyph's trimmed width otherwise.
int32_t glyph_advance(int32_t code);
// Draws a line of text with its shadow, left to right.
void draw_text(int32_t x, int32_t y, const char *text);

// --- Tunnel (render/tunnel_tables.cpp builds the tables, render/tunnel.cpp draws) ---

// Size of the tunnel tables: twice the screen in each direction, so that the
// camera can move the screen's window across them.
const int TABLE_COLS = 2 * SCREEN_WIDTH;
const int TABLE_ROWS = 2 * SCREEN_HEIGHT;

// The tables start on this boundary, the handheld's cache line twice over,
// so that every row of both starts on a cache line.
const int TABLE_LINE_BYTES = 64;

// Allocates and fills the TABLE_COLS x TABLE_ROWS tunnel tables; exits with
// status 1 when the memory cannot be had. The blocks are freed with free().
void build_tunnel_tables();
// Tells the tunnel that the pixels of game.tunnel_texture changed in place
// (a different surface is noticed without it): draw_tunnel keeps a copy.
void forget_tunnel_texture();
// Fills the whole screen with the tunnel window at (offset_x, offset_y) at
// time `time` ms.
void draw_tunnel(int32_t time, int32_t offset_x, int32_t offset_y);

// The tunnel can be drawn only where the floor leaves it open: the floor's
// tiles are opaque copies, so the pixels they are about to cover need no
// tunnel. The scene finds the open runs of each screen row from the cells it
// draws (find_open_rows); the tunnel fills just those runs, pixel for pixel
// as draw_tunnel would.

// Open runs of one screen row, [x0, x1) each, left to right. The tiles of
// one cell row, at most 12 across the screen, leave at most 13 gaps.
struct TunnelOpenSpans {
    int32_t count;
    int16_t x0[16];
    int16_t x1[16];
};

// The open runs of all the screen's rows: rows[y] points into `spans`, one
// list for every row that a cell row of the floor covers and one for whole
// rows.
struct TunnelOpenRows {
    const TunnelOpenSpans *rows[SCREEN_HEIGHT];
    TunnelOpenSpans spans[16];
    int32_t used;
};

// Fills `open` with one run a row, the whole width: the tunnel drawn with it
// is the whole tunnel.
void open_whole_screen(TunnelOpenRows &open);
// draw_tunnel limited to the open runs: every pixel of a run gets what
// draw_tunnel gives it, the pixels outside the runs are left as they are.
void draw_tunnel_open(int32_t time, int32_t offset_x, int32_t offset_y, const TunnelOpenRows &open);

// --- Steady sine and cosine (render/steady_trig.cpp) ---

// sinf as an x86-64 desktop's glibc computes it, with the same bits on every
// machine and C library.
float steady_sinf(float a);
// cosf as an x86-64 desktop's glibc computes it, with the same bits on every
// machine and C library.
float steady_cosf(float a);

// --- Steady arc tangent (render/steady_atan2.cpp) ---

// atan2(y, x) in double precision, -pi..pi, with the same bits on every
// machine and C library; within about one double unit of the true angle.
double steady_atan2(float y, float x);

// --- Steady pseudo-random numbers (render/steady_rand.cpp) ---

// Restarts the generator as glibc's srand(seed) does.
void steady_srand(uint32_t seed);
// The next number of glibc's rand() sequence, 0..2^31-1, on every machine;
// a generator never seeded starts as if seeded with 1.
int32_t steady_rand();

// --- Ball sprite (render/ball.cpp) ---

// Allocates both dot tables and fills the base one from the next
// 3 x BALL_DOT_COUNT numbers of steady_rand.
void make_ball_dots();
// Rotates the current dots in the x-y plane by `a` radians.
void rotate_dots_xy(float a);
// Rotates the current dots in the z-x plane by `a` radians.
void rotate_dots_zx(float a);
// Draws the ball body and its dots, turning the dots by `roll` across `heading`.
void draw_ball(int32_t x, int32_t y, int32_t radius, uint32_t body_colour,
               uint32_t back_colour, uint32_t front_colour, float roll, float heading);

// --- Scene (render/scene.cpp): the level as the camera shows it; the screen must be locked ---

// The ball sliding from where it left the floor into the tunnel's centre;
// `left` is how much of the fall's second is left, 1 down to 0.
void draw_falling_ball(float left);
// The floor: every cell that can reach the screen, with its tile picture.
// Cells wholly off the screen are skipped without being visited.
void draw_floor();
// Fills `open` with the runs of each screen row that the floor's cells, as
// draw_floor will draw them, leave open.
void find_open_rows(TunnelOpenRows &open);
// Every coin still on the floor, each over its own shadow.
void draw_coins();
// The ball on the floor: dropping in from full screen size in
// PHASE_GET_READY, `drop_left` (1 down to 0) of the drop still to go; none
// while falling; otherwise rolling by the spin gathered since the last frame.
void draw_player_ball(float drop_left);
