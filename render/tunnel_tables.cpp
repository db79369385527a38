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
#include "render/tunnel_rays.h"

// Centre of the tables (TABLE_COLS x TABLE_ROWS in render.h).
static const int TABLE_CX = TABLE_COLS / 2;
static const int TABLE_CY = TABLE_ROWS / 2;
// Largest distance from the centre in the tables: sqrt(320^2 + 240^2).
static const int TABLE_MAX_DIST = 400;
// A half row holds |dx| = j = 0..320 (j = 320 only on the left).
static const int HALF = TABLE_CX + 1;
// Entries after the tables' last one (and after the row written aside): the
// handheld's build writes the lower right quarter's rows in place, entry 320
// included, which lies at column 0 of the next row (written again when that
// row is built) or, for the last row, here; the mirror reads its words in
// pairs of entries, up to entry 321.
static const int TABLE_TAIL_ENTRIES = 2;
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

// What an entry takes from its distance: the depth code, already in the high
// byte (16384 / d modulo 256, 0 at the centre), and the grey level (d up to
// 255, then 255; the centre shares the level of d = 1). Whole words for the
// codes, which load without a shift of the index on the handheld; half words
// where the compiler has SSE2, where the rows are written from lanes.
#if defined(__SSE2__)
typedef uint16_t DepthCode;
#else
typedef uint32_t DepthCode;
#endif

struct ByDistance {
    DepthCode depth[TABLE_MAX_DIST + 1];
    uint8_t shade[TABLE_MAX_DIST + 1];
};

static void make_by_distance(ByDistance &by)
{
    for (int d = 0; d <= TABLE_MAX_DIST; d++) {
        by.depth[d] = (DepthCode)(d == 0 ? 0 : ((16384 / d) & 0xFF) << 8);
        by.shade[d] = (uint8_t)(d < 1 ? 1 : d > 255 ? 255 : d);
    }
}

// --- Angles ---

// The code of an arc tangent t steps from k - 1 to k where t reaches about
// TABLE_PI * (k / 128 - 1); each such angle is a ray from the centre. An entry
// whose own ray is within a margin of 1e-7 rad of one of those is "unsure"
// and is given the arc tangent itself. The margin covers the error of the arc
// tangent and the rounding of the step angles and of the crossing arithmetic
// below (all near 1e-15 rad), and also the gap between pi and TABLE_PI
// (8.7e-8 rad), which the quadrants mirrored top to bottom need (row_pair).
//
// The rays of codes 129..191, the steps that the entries below the centre and
// right of it pass. The ray of code k meets row y at dx = y * tan(angle); an
// entry at most 400 from the centre whose ray is within the margin of it
// lies within 400 * 1e-7 / cos(angle) of that crossing along the row
// (its distance from the ray is the cosine times its distance along the row).
// The crossings are worked out in fixed point, 32 fraction bits: integer
// arithmetic in every row, exact to 2^-33 per unit of y, below 1e-7 in the
// tables, which the window takes in as well. The rays, their slopes and
// windows, are in render/tunnel_rays.h.

// Entries of a half row that are too close to a step to decide by position.
struct UnsureList {
    int count;
    int j[RAY_COUNT];
};

// The angle codes of a quarter row as runs: code 128 + i for the entries
// before run_end[i], the last run ending at HALF.
struct CodeRuns {
    int count;
    int run_end[RAY_COUNT + 1];
};

// Angle codes of the entries (j, y) below the centre, y > 0, j = 0..320. As j
// grows the entry's ray turns from straight down (angle 0) towards straight
// right (pi/2), passing the rays of codes 129 to 191 in turn: every lower code
// starts at or below angle 0 and 192 starts beyond pi/2. So the row is a run
// of codes that grows by one at each crossing, starting from 128, and every
// code is in 128..191. (The entry straight below the centre lies on the step
// to code 128 itself; settle_rows settles it.)
static void lower_right_codes(int y, CodeRuns &runs, UnsureList &unsure)
{
    unsure.count = 0;
    int i = 0;
    for (; i < RAY_COUNT; i++) {
        int64_t x = y * CODE_RAYS[i].slope;
        int whole = (int)(x >> 32);
        if (whole >= HALF)
            break;
        // The first entry past the crossing. An entry on the crossing itself
        // is unsure, so which side it falls is of no account.
        runs.run_end[i] = whole + 1;
        uint32_t frac = (uint32_t)x;
        int nearest = frac < 0x80000000u ? whole : whole + 1;
        if ((frac < CODE_RAYS[i].window || frac > 0u - CODE_RAYS[i].window) && nearest <= TABLE_CX)
            unsure.j[unsure.count++] = nearest;
    }
    runs.run_end[i] = HALF;
    runs.count = i + 1;
}

// --- Rows ---

// Rows are written a word at a time: two uv entries or four shades, in the
// order they lie in memory. Every word written starts on a multiple of four
// bytes (the tables start on a cache line, and the rows are whole words).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
static inline uint32_t four_shades(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return a << 24 | b << 16 | c << 8 | d;
}
// The word of the second entry of `now` and the first of `next`, the two
// words that follow one another in memory, in their order swapped.
static inline uint32_t swapped_pair(uint32_t now, uint32_t next) { return (next & 0xFFFF0000u) | (now & 0xFFFF); }
#else
static inline uint32_t four_shades(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return a | b << 8 | c << 16 | d << 24;
}
static inline uint32_t swapped_pair(uint32_t now, uint32_t next)
{
    // The two entries in memory order, then turned half a word: on the
    // handheld the turn is a free shift of the next instruction's operand.
    uint32_t pair = now >> 16 | next << 16;
    return pair >> 16 | pair << 16;
}
#endif

// Stores a word at p, which starts on a multiple of four bytes.
static inline void put_word(void *p, uint32_t word)
{
    memcpy(__builtin_assume_aligned(p, 4), &word, sizeof word);
}

// The word at p, which starts on a multiple of four bytes.
static inline uint32_t get_word(const void *p)
{
    uint32_t word;
    memcpy(&word, __builtin_assume_aligned(p, 4), sizeof word);
    return word;
}

// Where a row pair y writes: the uv and shade rows above and below the
// centre, each at its centre column.
struct RowPair {
    uint16_t *uv_above, *uv_below;
    uint8_t *shade_above, *shade_below;
};

#if !defined(__SSE2__)
// --- Rows along the row ---

// Along a row y of the lower right quarter, the distance of entry j is the
// integer square root d of j^2 + y^2, carried from one entry to the next.
//
// The plain arithmetic takes the root of the integer sum through single and
// double precision and truncates it. The sum is at most 160,000, exact in
// single precision, and the correctly rounded root of a sum just below a
// square m^2 stays at least 1/800 below m, so the truncated root is the
// integer root. One entry further along the true root grows by less than 1,
// so d grows by at most 1: when the sum reaches (d + 1)^2.
struct RowDistance {
    int d;
    int gap;  // (d + 1)^2 - (j^2 + y^2), from 1 to 2d + 1
    int odd;  // 2j + 1, what the sum grows by to the next entry
};

// The distance of entry (0, y): d = y, 2y + 1 short of (y + 1)^2.
static RowDistance start_row(int y)
{
    return RowDistance{y, 2 * y + 1, 1};
}

// Moves the distance on to the next entry; (d + 2)^2 lies 2(d + 1) + 1
// above (d + 1)^2. Only the gap to the next square is carried, not the sum
// and the square: one instruction an entry fewer on the handheld.
static inline void step_row(RowDistance &r)
{
    r.gap -= r.odd;
    r.odd += 2;
    if (r.gap <= 0) {
        r.d++;
        r.gap += 2 * r.d + 1;
    }
}

// The lower right quarter's row y, the uv entries (depth code | angle code)
// and the grey levels of entries (j, y), j = 0..320, written where they
// lie in the tables: right of the centre, below it. Run of codes by run of
// codes. Kept out of line, as is mirror_quarter_row: inlined into the row
// loop the compiler runs out of registers on the handheld and spills.
__attribute__((noinline)) static void walk_quarter_row(int y, const uint32_t *__restrict depth, const uint8_t *__restrict shade,
                             const CodeRuns &runs, uint16_t *__restrict uv, uint8_t *__restrict s)
{
    RowDistance r = start_row(y);
    // Entry 0 is in the first run: no crossing lies left of it.
    uv[0] = (uint16_t)(depth[r.d] | 128);
    s[0] = shade[r.d];
    int j = 1;
    for (int i = 0; i < runs.count; i++) {
        uint32_t code = 128 + (uint32_t)i;
        for (int end = runs.run_end[i]; j < end; j++) {
            step_row(r);
            uv[j] = (uint16_t)(depth[r.d] | code);
            s[j] = shade[r.d];
        }
    }
}

// The other three quarters of rows y from the lower right one, which
// walk_quarter_row wrote (see row_pair for the mirrors): right of the centre
// w ^ 0x7F above it, left of it w ^ 0x80 above and w ^ 0xFF below, and the
// same grey levels on all four sides, a word at a time. The lower right
// quarter is read a word, two entries, at a time: the right half above takes
// its words as they are, the left halves the entries j + 2 and j + 1 at
// columns -(j + 2) and -(j + 1), from two neighbouring words; shades four to
// a word, the left half's entries j + 4 .. j + 1.
__attribute__((noinline)) static void mirror_quarter_row(const RowPair &to)
{
    const uint16_t *from = to.uv_below;
    uint16_t *above = to.uv_above, *above_left = above, *below_left = to.uv_below;
    uint32_t now = get_word(from);
    for (int n = TABLE_CX / 2; n > 0; n--, from += 2, above += 2) {
        uint32_t next = get_word(from + 2);
        uint32_t left = swapped_pair(now, next);
        put_word(above, now ^ 0x007F007Fu);
        above_left -= 2;
        below_left -= 2;
        put_word(above_left, left ^ 0x00800080u);
        put_word(below_left, left ^ 0x00FF00FFu);
        now = next;
    }
    const uint8_t *s = to.shade_below;
    uint8_t *shade_above_left = to.shade_above, *shade_below_left = to.shade_below;
    for (int n = TABLE_CX / 4; n > 0; n--, s += 4) {
        uint32_t left = four_shades(s[4], s[3], s[2], s[1]);
        shade_above_left -= 4;
        shade_below_left -= 4;
        put_word(shade_above_left, left);
        put_word(shade_below_left, left);
    }
    memcpy(to.shade_above, to.shade_below, TABLE_CX);
}
#else
// --- Rows in vector registers ---

// Where the compiler has SSE2 (every x86-64) the distances are carried down
// the rows instead, eight 16-bit lanes to a register: d is the integer root
// of j^2 + y^2 for every entry j of the half row and rem what is left over,
// j^2 + y^2 - d^2, from 0 to 2d. One row further out the sum grows by
// 2y - 1 and d by at most 1 (as along a row): when rem passes 2d. The lanes
// hold every value: d <= 400, rem <= 2d + 2y - 1 < 1300. The rows are then
// written from the lanes a half at a time, which the compiler also does in
// vector registers; along a row, one entry after the other, is the cheaper
// order only where it does not.
static const int HALF_LANES = 328;

struct HalfDistances {
    int16_t d[HALF_LANES];
    int16_t rem[HALF_LANES];
};

// The distances of the centre row, y = 0: d = j, nothing left over.
static void start_distances(HalfDistances &h)
{
    for (int j = 0; j < HALF_LANES; j++) {
        h.d[j] = (int16_t)j;
        h.rem[j] = 0;
    }
}

// Moves every distance out by one row, to row y > 0, and gives the half
// row's grey levels on the way (d >= 1 here).
static void step_distances(int16_t *__restrict d, int16_t *__restrict rem, int y, uint8_t *__restrict shade)
{
    int16_t grow = (int16_t)(2 * y - 1);
    for (int j = 0; j < HALF_LANES; j++) {
        int16_t r = (int16_t)(rem[j] + grow);
        int16_t twice = (int16_t)(2 * d[j]);
        bool next = r > twice;
        rem[j] = (int16_t)(next ? r - twice - 1 : r);
        int16_t now = (int16_t)(d[j] + next);
        d[j] = now;
        shade[j] = (uint8_t)(now > 255 ? 255 : now);
    }
}

// Fills code[from..to) with value, eight codes per step in two 8-byte
// copies; the last step may spill up to seven codes past `to`, which the
// next run or the padding takes.
static void fill_codes(uint16_t *code, int from, int to, uint16_t value)
{
    uint64_t four = value * 0x0001000100010001ull;
    for (int j = from; j < to; j += 8) {
        memcpy(code + j, &four, sizeof four);
        memcpy(code + j + 4, &four, sizeof four);
    }
}

// The right halves of the uv rows, w[j] = depth code | angle code for
// j = 0..320: w ^ 0x7F above, w below.
static void write_right_halves(uint16_t *__restrict w, uint16_t *__restrict above, uint16_t *__restrict below,
                               const int16_t *__restrict d, const uint16_t *__restrict depth,
                               const uint16_t *__restrict code)
{
    for (int j = 0; j < TABLE_CX; j++) {
        uint16_t entry = (uint16_t)(depth[d[j]] | code[j]);
        w[j] = entry;
        above[j] = entry ^ 0x7F;
        below[j] = entry;
    }
    w[TABLE_CX] = (uint16_t)(depth[d[TABLE_CX]] | code[TABLE_CX]);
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
// row[i] = shade[320 - i], sixteen at a time: the words of a 16-byte block
// put in reverse order, then the two bytes of each word swapped (the
// compiler does not reverse bytes in vector registers itself).
static void write_shade_row(uint8_t *__restrict row, const uint8_t *__restrict shade)
{
    int i = 0;
    for (; i + 16 <= TABLE_CX; i += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)(shade + TABLE_CX - i - 15));
        v = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storeu_si128((__m128i *)(row + i), v);
    }
    for (; i < TABLE_CX; i++)
        row[i] = shade[TABLE_CX - i];
}

// The rows y above and below the centre from the lanes of row y.
static void write_rows_from_lanes(const RowPair &to, const int16_t *d, const uint8_t *shade, const ByDistance &by,
                                  const CodeRuns &runs)
{
    uint16_t code[HALF_LANES];
    for (int i = 0, from = 0; i < runs.count; from = runs.run_end[i], i++)
        fill_codes(code, from, runs.run_end[i], (uint16_t)(128 + i));
    uint16_t w[HALF];
    write_right_halves(w, to.uv_above, to.uv_below, d, by.depth, code);
    write_left_halves(to.uv_above - TABLE_CX, to.uv_below - TABLE_CX, w);
    memcpy(to.shade_above, shade, TABLE_CX);
    memcpy(to.shade_below, shade, TABLE_CX);
    write_shade_row(to.shade_above - TABLE_CX, shade);
    memcpy(to.shade_below - TABLE_CX, to.shade_above - TABLE_CX, TABLE_CX);
}
#endif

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
// The entry straight below the centre lies on the step to code 128; its arc
// tangent, of 0 and y, is 0 for every y, so one code serves the whole column
// (`straight_below`). Straight above it the ray is at pi, far from any step,
// and it gets 255 like the mirror says. Unsure entries are settled at the end
// (settle_rows). Here: where rows y write.
static RowPair row_pair(int y)
{
    // Row 240 + y lies outside the tables for y = 240; it is written aside.
    // The quarter's entry 320 lies one past the right end of a row below the
    // centre (see walk_quarter_row): hence the rows' and tables' tails.
    bool below_in_table = TABLE_CY + y < TABLE_ROWS;
    alignas(4) static uint16_t outside_uv[TABLE_COLS + TABLE_TAIL_ENTRIES];
    alignas(4) static uint8_t outside_shade[TABLE_COLS + TABLE_TAIL_ENTRIES];
    RowPair to;
    to.uv_above = game.tunnel_uv + (TABLE_CY - y) * TABLE_COLS + TABLE_CX;
    to.uv_below = (below_in_table ? game.tunnel_uv + (TABLE_CY + y) * TABLE_COLS : outside_uv) + TABLE_CX;
    to.shade_above = game.tunnel_shade + (TABLE_CY - y) * TABLE_COLS + TABLE_CX;
    to.shade_below = (below_in_table ? game.tunnel_shade + (TABLE_CY + y) * TABLE_COLS : outside_shade) + TABLE_CX;
    return to;
}

// Settles the entries of rows y that the mirrors do not decide.
static void settle_rows(int y, const UnsureList &unsure, const DiagonalCodes &diagonal, uint16_t straight_below)
{
    if (TABLE_CY + y < TABLE_ROWS)
        set_code(0, y, straight_below);
    for (int i = 0; i < unsure.count; i++)
        settle(unsure.j[i], y, diagonal);
}

// The centre row: right of the centre every entry's ray is at pi/2, 4.4e-8
// rad short of the step to code 192 and far from the others, a gap that the
// arc tangent's error cannot bridge; so one arc tangent gives the code of the
// whole side, and likewise on the left at -pi/2. The centre entry (atan2 of 0
// and 0) lies on the step to code 128 and gets its own. In this row d = |dx|.
static void write_centre_row(const ByDistance &by)
{
    uint16_t *uv = game.tunnel_uv + TABLE_CY * TABLE_COLS + TABLE_CX;
    uint8_t *shade = game.tunnel_shade + TABLE_CY * TABLE_COLS + TABLE_CX;
    uint16_t right = plain_angle_code(1, 0), left = plain_angle_code(-1, 0);
    for (int j = 1; j < TABLE_CX; j++) {
        uv[j] = (uint16_t)(by.depth[j] | right);
        shade[j] = by.shade[j];
    }
    for (int j = 1; j <= TABLE_CX; j++) {
        uv[-j] = (uint16_t)(by.depth[j] | left);
        shade[-j] = by.shade[j];
    }
    uv[0] = (uint16_t)(by.depth[0] | plain_angle_code(0, 0));
    shade[0] = by.shade[0];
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
        game.tunnel_uv = (uint16_t *)alloc_lines_or_die(sizeof(uint16_t) * (TABLE_COLS * TABLE_ROWS + TABLE_TAIL_ENTRIES));
    if (!game.tunnel_shade)
        game.tunnel_shade = (uint8_t *)alloc_lines_or_die(sizeof(uint8_t) * (TABLE_COLS * TABLE_ROWS + TABLE_TAIL_ENTRIES));
    ByDistance by;
    make_by_distance(by);
    CodeRuns runs;
    UnsureList unsure;
    DiagonalCodes diagonal = {plain_angle_code(1, 1), plain_angle_code(-1, 1), plain_angle_code(1, -1),
                              plain_angle_code(-1, -1)};
    uint16_t straight_below = plain_angle_code(0, 1);
    write_centre_row(by);
#if defined(__SSE2__)
    HalfDistances dist;
    start_distances(dist);
    uint8_t shade[HALF_LANES];
#endif
    for (int y = 1; y <= TABLE_CY; y++) {
        lower_right_codes(y, runs, unsure);
        RowPair to = row_pair(y);
#if defined(__SSE2__)
        step_distances(dist.d, dist.rem, y, shade);
        write_rows_from_lanes(to, dist.d, shade, by, runs);
#else
        walk_quarter_row(y, by.depth, by.shade, runs, to.uv_below, to.shade_below);
        mirror_quarter_row(to);
#endif
        settle_rows(y, unsure, diagonal, straight_below);
    }
}
