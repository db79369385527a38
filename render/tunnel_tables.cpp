// The tunnel tables, built once at start-up: for each of the 640x480 entries a
// depth and angle code and a grey shade, equal entry for entry to what one
// square root and one arc tangent per entry give, for a small part of the cost.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/common.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "render/render.h"

// Centre of the tables (TABLE_COLS x TABLE_ROWS in render.h).
static const int TABLE_CX = TABLE_COLS / 2;
static const int TABLE_CY = TABLE_ROWS / 2;
// Largest distance from the centre in the tables: sqrt(320^2 + 240^2).
static const int TABLE_MAX_DIST = 400;
// A half row holds |dx| = j = 0..320 (j = 320 only on the left). Its arrays
// are padded to whole groups of eight, so that the loops over them run in
// vector registers where the machine has them.
static const int HALF = TABLE_CX + 1;
static const int HALF_LANES = 328;
// Pi rounded to single precision, then widened: slightly above pi, which keeps
// the angle code of the entries straight above the centre at 255, not 256.
static const double TABLE_PI = (double)(float)M_PI;

// The angle code of entry (dx, dy) as the plain arithmetic gives it: the arc
// tangent of dx and dy, each through single precision, as 0..255.
static uint16_t plain_angle_code(int dx, int dy)
{
    double t = steady_atan2((float)dx, (float)dy);
    return (uint16_t)(int)((t / TABLE_PI + 1.0) * 128.0);
}

// --- Distances: depth codes and shades ---

// The distance of every entry (j, y) of a half row, carried from one row to
// the next further out: d is the integer square root of j^2 + y^2 and rem
// what is left over, j^2 + y^2 - d^2, from 0 to 2d.
//
// The plain arithmetic takes the root of the integer sum through single and
// double precision and truncates it. The sum is at most 160,000, exact in
// single precision, and the correctly rounded root of a sum just below a
// square m^2 stays at least 1/800 below m, so the truncated root is the
// integer root. One row further out the true root grows by less than 1, so d
// grows by at most 1: when the sum reaches (d + 1)^2, that is rem > 2d.
//
// The lanes are 16 bits where the compiler has vector registers (eight to a
// 128-bit register); elsewhere, as on a handheld without 16-bit arithmetic,
// whole words, which spare a narrowing after every step. Both hold every
// value: d <= 400, rem <= 2d + 2y - 1 < 1300.
#if defined(__SSE2__)
typedef int16_t DistanceLane;
#else
typedef int32_t DistanceLane;
#endif

struct HalfDistances {
    DistanceLane d[HALF_LANES];
    DistanceLane rem[HALF_LANES];
};

// The distances of the centre row, y = 0: d = j, nothing left over.
static void start_distances(HalfDistances &h)
{
    for (int j = 0; j < HALF_LANES; j++) {
        h.d[j] = (DistanceLane)j;
        h.rem[j] = 0;
    }
}

// Moves every distance out by one row, to row y: the sum grows by 2y - 1
// (by nothing for the centre row, y = 0). Gives the half row's grey levels
// on the way: d up to 255, then 255; the centre (d = 0) shares the level of
// d = 1.
static void step_distances(DistanceLane *__restrict d, DistanceLane *__restrict rem, int y,
                           uint8_t *__restrict shade)
{
    DistanceLane grow = (DistanceLane)(y > 0 ? 2 * y - 1 : 0);
    for (int j = 0; j < HALF_LANES; j++) {
        DistanceLane r = (DistanceLane)(rem[j] + grow);
        DistanceLane twice = (DistanceLane)(2 * d[j]);
        bool next = r > twice;
        rem[j] = (DistanceLane)(next ? r - twice - 1 : r);
        DistanceLane now = (DistanceLane)(d[j] + next);
        d[j] = now;
        shade[j] = (uint8_t)(now < 1 ? 1 : now > 255 ? 255 : now);
    }
}

// Depth codes by distance, already in the high byte: 16384 / d modulo 256,
// 0 at the centre.
static void make_depth_codes(uint16_t *depth_of)
{
    depth_of[0] = 0;
    for (int d = 1; d <= TABLE_MAX_DIST; d++)
        depth_of[d] = (uint16_t)(((16384 / d) & 0xFF) << 8);
}

// --- Angles ---

// The code of an arc tangent t steps from k - 1 to k where t reaches about
// TABLE_PI * (k / 128 - 1); each such angle is a ray from the centre. An entry
// whose own ray is within ANGLE_MARGIN of one of those is "unsure" and is
// given the arc tangent itself. The margin covers the error of the arc
// tangent and the rounding of the step angles and of the crossing arithmetic
// below (all near 1e-15 rad), and also the gap between pi and TABLE_PI
// (8.7e-8 rad), which the quadrants mirrored top to bottom need (write_rows).
static const double ANGLE_MARGIN = 1e-7;

// The rays of codes 129..191, the steps that the entries below the centre and
// right of it pass. The ray of code k meets row y at dx = y * tan(angle); an
// entry at most 400 from the centre whose ray is within ANGLE_MARGIN of it
// lies within 400 * ANGLE_MARGIN / cos(angle) of that crossing along the row
// (its distance from the ray is the cosine times its distance along the row).
// The crossings are worked out in fixed point, 32 fraction bits: integer
// arithmetic in every row, exact to 2^-33 per unit of y, below 1e-7 in the
// tables, which the window takes in as well.
static const int FIRST_RAY = 129;
static const int RAY_COUNT = 63;
static const double FIXED_ONE = 4294967296.0;

struct CodeRays {
    int64_t slope[RAY_COUNT];    // tan(angle) in units of 2^-32
    uint32_t window[RAY_COUNT];  // half-width of the unsure stretch, units of 2^-32
};

static void make_code_rays(CodeRays &rays)
{
    for (int i = 0; i < RAY_COUNT; i++) {
        double a = TABLE_PI * ((FIRST_RAY + i) / 128.0 - 1.0);
        rays.slope[i] = (int64_t)(tan(a) * FIXED_ONE + 0.5);
        rays.window[i] = (uint32_t)((TABLE_MAX_DIST * ANGLE_MARGIN / cos(a) + 1e-7) * FIXED_ONE) + 1;
    }
}

// Fills code[from..to) with value, eight codes per step; the last step may
// spill up to seven codes past `to`, which the next run or the padding takes.
// Where the compiler has no 8-byte registers, the 8-byte copies would be
// library calls, and the codes are stored one by one, eight per step all the
// same.
static void fill_codes(uint16_t *code, int from, int to, uint16_t value)
{
#if defined(__x86_64__) || defined(__aarch64__)
    uint64_t four = value * 0x0001000100010001ull;
    for (int j = from; j < to; j += 8) {
        memcpy(code + j, &four, sizeof four);
        memcpy(code + j + 4, &four, sizeof four);
    }
#else
    for (int j = from; j < to; j += 8)
        for (int k = 0; k < 8; k++)
            code[j + k] = value;
#endif
}

// Entries of a half row that are too close to a step to decide by position.
struct UnsureList {
    int count;
    int j[RAY_COUNT];
};

// Angle codes of the entries (j, y) below the centre, y > 0, j = 0..320. As j
// grows the entry's ray turns from straight down (angle 0) towards straight
// right (pi/2), passing the rays of codes 129 to 191 in turn: every lower code
// starts at or below angle 0 and 192 starts beyond pi/2. So the row is a run
// of codes that grows by one at each crossing, starting from 128, and every
// code is in 128..191. (The entry straight below the centre lies on the step
// to code 128 itself; write_rows settles it.)
static void lower_right_codes(int y, const CodeRays &rays, uint16_t *code, UnsureList &unsure)
{
    unsure.count = 0;
    int j = 0;
    uint16_t value = 128;
    for (int i = 0; i < RAY_COUNT; i++) {
        int64_t x = y * rays.slope[i];
        int whole = (int)(x >> 32);
        if (whole >= HALF)
            break;
        // The first entry past the crossing. An entry on the crossing itself
        // is unsure, so which side it falls is of no account.
        fill_codes(code, j, whole + 1, value);
        j = whole + 1;
        value++;
        uint32_t frac = (uint32_t)x;
        int nearest = frac < 0x80000000u ? whole : whole + 1;
        if ((frac < rays.window[i] || frac > 0u - rays.window[i]) && nearest <= TABLE_CX)
            unsure.j[unsure.count++] = nearest;
    }
    fill_codes(code, j, HALF, value);
}

// --- Rows ---

// The uv entries of the lower right quarter, w[j] = depth code | angle code
// for j = 0..320, and from them the right halves of the rows above (w ^ 0x7F)
// and below (w) the centre.
static void write_right_halves(uint16_t *__restrict w, uint16_t *__restrict above, uint16_t *__restrict below,
                               const DistanceLane *__restrict d, const uint16_t *__restrict depth_of,
                               const uint16_t *__restrict code)
{
    for (int j = 0; j < TABLE_CX; j++) {
        uint16_t entry = depth_of[d[j]] | code[j];
        w[j] = entry;
        above[j] = entry ^ 0x7F;
        below[j] = entry;
    }
    w[TABLE_CX] = depth_of[d[TABLE_CX]] | code[TABLE_CX];
}

// The left halves, j = 320..1 from the left edge inwards: w ^ 0x80 above the
// centre, w ^ 0xFF below it.
static void write_left_halves(uint16_t *__restrict above, uint16_t *__restrict below, const uint16_t *__restrict w)
{
    for (int i = 0; i < TABLE_CX; i++) {
        above[i] = w[TABLE_CX - i] ^ 0x80;
        below[i] = w[TABLE_CX - i] ^ 0xFF;
    }
}

// The left half of a shade row, the mirror of its right half:
// row[i] = shade[320 - i]. With SSE2, sixteen at a time: the words of a
// 16-byte block put in reverse order, then the two bytes of each word
// swapped (the compiler does not reverse bytes in vector registers itself).
static void write_shade_row(uint8_t *__restrict row, const uint8_t *__restrict shade)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= TABLE_CX; i += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)(shade + TABLE_CX - i - 15));
        v = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128((__m128i *)(row + i), v);
    }
#endif
    for (; i < TABLE_CX; i++)
        row[i] = shade[TABLE_CX - i];
}

// Entry (dx, dy) of the uv table.
static uint16_t &uv_entry(int dx, int dy)
{
    return game.tunnel_uv[(TABLE_CY + dy) * TABLE_COLS + TABLE_CX + dx];
}

// Gives entry (dx, dy) the angle code `code`, keeping its depth code.
static void set_code(int dx, int dy, uint16_t code)
{
    uint16_t &uv = uv_entry(dx, dy);
    uv = (uint16_t)((uv & 0xFF00) | code);
}

// Codes along the four diagonals from the centre, as the arc tangent gives
// them: every entry of one diagonal has its ray at the same odd multiple of
// pi/4, 2.2e-8 or 6.6e-8 rad from the nearest step (pi against TABLE_PI
// again), too near for the mirrors but far beyond the arc tangent's error, so
// one arc tangent serves the whole diagonal.
struct DiagonalCodes {
    uint16_t lower_right, lower_left, upper_right, upper_left;
};

// Settles an unsure entry (j, y) below the centre and its three mirrors in
// the tables with the arc tangent's codes.
static void settle(int j, int y, const DiagonalCodes &diagonal)
{
    bool below = TABLE_CY + y < TABLE_ROWS, right = j < TABLE_CX;
    if (j == y) {
        set_code(-j, -y, diagonal.upper_left);
        set_code(j, -y, diagonal.upper_right);
        if (below) {
            set_code(-j, y, diagonal.lower_left);
            set_code(j, y, diagonal.lower_right);
        }
        return;
    }
    for (int dy : {-y, y}) {
        if (dy > 0 && !below)
            continue;
        set_code(-j, dy, plain_angle_code(-j, dy));
        if (right)
            set_code(j, dy, plain_angle_code(j, dy));
    }
}

// The uv rows y below and above the centre (y > 0), all four quadrants from
// the codes c of the lower right one, which are 128..191:
// - mirrored left to right, an entry's angle t becomes -t, and the step of
//   code k the step of 256 - k, so an entry that passed n steps passes the
//   other 255 - n: 255 - c, that is c ^ 0xFF;
// - mirrored top to bottom, t becomes pi - t, and the step of code k >= 129
//   the step of 384 - k moved by pi - TABLE_PI, which the margin covers: an
//   entry that passed c - 128 of the steps 129..255 passes the other ones,
//   383 - c, that is c ^ 0x7F;
// - both: t - pi, which passes c - 128 steps: c ^ 0x80.
// The entry straight below the centre lies on the step to code 128 and gets
// the arc tangent; straight above it the ray is at pi, far from any step, and
// it gets 255 like the mirror says. Unsure entries are settled at the end.
static void write_rows(int y, const DistanceLane *d, const uint16_t *depth_of, const uint16_t *code,
                       const UnsureList &unsure, const DiagonalCodes &diagonal)
{
    uint16_t *above = game.tunnel_uv + (TABLE_CY - y) * TABLE_COLS;
    // Row 240 + y lies outside the tables for y = 240; it is written aside.
    bool below_in_table = TABLE_CY + y < TABLE_ROWS;
    uint16_t outside[TABLE_COLS];
    uint16_t *below = below_in_table ? game.tunnel_uv + (TABLE_CY + y) * TABLE_COLS : outside;
    uint16_t w[HALF];
    write_right_halves(w, above + TABLE_CX, below + TABLE_CX, d, depth_of, code);
    write_left_halves(above, below, w);
    if (below_in_table)
        set_code(0, y, plain_angle_code(0, y));
    for (int i = 0; i < unsure.count; i++)
        settle(unsure.j[i], y, diagonal);
}

// The centre row: right of the centre every entry's ray is at pi/2, 4.4e-8
// rad short of the step to code 192 and far from the others, a gap that the
// arc tangent's error cannot bridge; so one arc tangent gives the code of the
// whole side, and likewise on the left at -pi/2. The centre entry (atan2 of 0
// and 0) lies on the step to code 128 and gets its own. In this row d = |dx|.
static void write_centre_row(const uint16_t *depth_of)
{
    uint16_t *uv = game.tunnel_uv + TABLE_CY * TABLE_COLS;
    uint16_t right = plain_angle_code(1, 0), left = plain_angle_code(-1, 0);
    for (int j = 1; j < TABLE_CX; j++)
        uv[TABLE_CX + j] = depth_of[j] | right;
    for (int j = 1; j <= TABLE_CX; j++)
        uv[TABLE_CX - j] = depth_of[j] | left;
    uv[TABLE_CX] = depth_of[0] | plain_angle_code(0, 0);
}

// A block of `bytes` that starts on a cache line, as draw_tunnel_open's
// strips expect (every table row then starts on one too); freed with free().
static void *alloc_lines_or_die(size_t bytes)
{
    void *p = nullptr;
    if (posix_memalign(&p, TABLE_LINE_BYTES, bytes) != 0)
        platform_exit(1, "Out of memory", "tunnel tables");
    return p;
}

void build_tunnel_tables()
{
    // Built once per process; a second call refills the same blocks.
    if (!game.tunnel_uv)
        game.tunnel_uv = (uint16_t *)alloc_lines_or_die(sizeof(uint16_t) * TABLE_COLS * TABLE_ROWS);
    if (!game.tunnel_shade)
        game.tunnel_shade = (uint8_t *)alloc_lines_or_die(sizeof(uint8_t) * TABLE_COLS * TABLE_ROWS);
    uint16_t depth_of[TABLE_MAX_DIST + 1];
    make_depth_codes(depth_of);
    CodeRays rays;
    make_code_rays(rays);
    HalfDistances dist;
    start_distances(dist);
    uint16_t code[HALF_LANES];
    uint8_t shade[HALF_LANES];
    UnsureList unsure;
    DiagonalCodes diagonal = {plain_angle_code(1, 1), plain_angle_code(-1, 1), plain_angle_code(1, -1),
                              plain_angle_code(-1, -1)};
    // Rows y below and above the centre share their distances, so their
    // depth codes and shades.
    for (int y = 0; y <= TABLE_CY; y++) {
        step_distances(dist.d, dist.rem, y, shade);
        uint8_t *shade_above = game.tunnel_shade + (TABLE_CY - y) * TABLE_COLS;
        memcpy(shade_above + TABLE_CX, shade, TABLE_CX * sizeof *shade);
        write_shade_row(shade_above, shade);
        if (y == 0) {
            write_centre_row(depth_of);
            continue;
        }
        lower_right_codes(y, rays, code, unsure);
        write_rows(y, dist.d, depth_of, code, unsure, diagonal);
        if (TABLE_CY + y < TABLE_ROWS)
            memcpy(game.tunnel_shade + (TABLE_CY + y) * TABLE_COLS, shade_above, TABLE_COLS * sizeof *shade);
    }
}
