// The game's own arc tangent: its bits at the edges (zeros of both signs,
// axes, infinities, the extreme ratios), its error over a sweep against a
// 113-bit reference (libquadmath, where the compiler has it) and against the
// C library, and the tunnel's angle codes, which must not change with it.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#if VORTEX_HAVE_QUADMATH
#include <quadmath.h>
#endif

#include "core/common.h"
#include "render/render.h"

namespace {

uint64_t double_bits(double d)
{
    uint64_t u;
    memcpy(&u, &d, sizeof u);
    return u;
}

// The spacing of doubles (or floats) at the magnitude of v, subnormals included.
double ulp_at(double v, int mantissa_bits, int min_exponent)
{
    int e;
    frexp(v, &e);
    return ldexp(1.0, (e - 1 < min_exponent ? min_exponent : e - 1) - mantissa_bits);
}

double double_ulp(double v)
{
    return ulp_at(v, 52, -1022);
}

double float_ulp(double v)
{
    return ulp_at(v, 23, -126);
}

struct EdgeCase {
    float y, x;
    double angle;  // the true angle rounded to double
};

const double PI_D = 0x1.921fb54442d18p+1, HALF_PI_D = 0x1.921fb54442d18p+0;
const double QUARTER_PI_D = 0x1.921fb54442d18p-1, THREE_QUARTER_PI_D = 0x1.2d97c7f3321d2p+1;
const float MAX_F = 0x1.fffffep+127f, TINY_F = 0x1p-149f;

const EdgeCase EDGE_CASES[] = {
    // Zeros: the signs pick 0 or pi, and the sign of y the sign of the result.
    {0.0f, 0.0f, 0.0},          {-0.0f, 0.0f, -0.0},          {0.0f, -0.0f, PI_D},
    {-0.0f, -0.0f, -PI_D},      {0.0f, 5.0f, 0.0},            {-0.0f, 5.0f, -0.0},
    {0.0f, -1.0f, PI_D},        {-0.0f, -1.0f, -PI_D},        {1.0f, 0.0f, HALF_PI_D},
    {-1.0f, -0.0f, -HALF_PI_D},
    // Infinities.
    {INFINITY, 3.0f, HALF_PI_D}, {-INFINITY, -3.0f, -HALF_PI_D}, {3.0f, INFINITY, 0.0},
    {-3.0f, INFINITY, -0.0},     {3.0f, -INFINITY, PI_D},        {-3.0f, -INFINITY, -PI_D},
    {INFINITY, INFINITY, QUARTER_PI_D}, {INFINITY, -INFINITY, THREE_QUARTER_PI_D},
    {-INFINITY, -INFINITY, -THREE_QUARTER_PI_D},
    // Diagonals, the extreme ratios, both sides of 1, the sixteenths the
    // reduction steps by, and subnormals.
    {1.0f, 1.0f, QUARTER_PI_D},  {-2.0f, -2.0f, -THREE_QUARTER_PI_D}, {MAX_F, MAX_F, QUARTER_PI_D},
    {TINY_F, MAX_F, 0x1.000001000001p-277}, {MAX_F, TINY_F, HALF_PI_D}, {TINY_F, -MAX_F, PI_D},
    {1.0f, 0x1.fffffep-1f, 0x1.921fb64442d2p-1}, {3.0f, 4.0f, 0x1.4978fa3269ee1p-1},
    {-1.0f, 16.0f, -0x1.ff55bb72cfdeap-5}, {1.0f, -1e-3f, 0x1.92613e7a54509p+0},
    {0.1f, 0.0999f, 0x1.92614728781afp-1}, {0x1p-126f, 0x1.fffffcp-127f, 0x1.921fb74442d38p-1},
};

TEST(SteadyAtan2, GivesTheTrueAngleAtTheEdges)
{
    for (const EdgeCase &c : EDGE_CASES) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << "atan2(" << c.y << ", " << c.x << ")");
        EXPECT_EQ(double_bits(steady_atan2(c.y, c.x)), double_bits(c.angle)) << std::hexfloat << steady_atan2(c.y, c.x);
    }
    EXPECT_TRUE(isnan(steady_atan2(NAN, 1.0f)));
    EXPECT_TRUE(isnan(steady_atan2(0.0f, NAN)));
    EXPECT_TRUE(isnan(steady_atan2(INFINITY, -NAN)));
}

// Pseudo-random pairs of three kinds: any finite floats (every exponent,
// subnormals and both signs), the spins' own sizes (-16..16), and pairs with
// exponents within 2^+-8 of each other (ratios near 1, all octants).
struct PairSweep {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    void pair(int kind, float *y, float *x)
    {
        uint64_t r = next();
        if (kind == 0) {
            *y = bits_float((uint32_t)r & 0xFF7FFFFFu);
            *x = bits_float((uint32_t)(r >> 32) & 0xFF7FFFFFu);
        } else if (kind == 1) {
            *y = (float)(int32_t)r * 0x1p-27f;
            *x = (float)(int32_t)(r >> 32) * 0x1p-27f;
        } else {
            uint64_t e = next();
            *y = bits_float(((uint32_t)r & 0x807FFFFFu) | (uint32_t)(120 + (e & 15)) << 23);
            *x = bits_float(((uint32_t)(r >> 32) & 0x807FFFFFu) | (uint32_t)(120 + ((e >> 4) & 15)) << 23);
        }
    }
};

// Measured over these pairs and 66 million more (every 97th float against
// 1 in three quadrants): at most 1.27 double units from the reference, so
// the float heading is the correctly rounded one but within a hair of half a
// unit. Libraries' own atan2 keep within about one double unit too, so two
// results are within a few units and their floats at most one apart.
TEST(SteadyAtan2, StaysWithinAnUlpOfTheReferenceAndTheLibrary)
{
    PairSweep sweep;
    double worst_lib = 0, worst_lib_float = 0;
#if VORTEX_HAVE_QUADMATH
    double worst_ref = 0, worst_ref_float = 0;
#endif
    for (int i = 0; i < 3 << 17; i++) {
        float y, x;
        sweep.pair(i % 3, &y, &x);
        double ours = steady_atan2(y, x), lib = atan2((double)y, (double)x);
        worst_lib = fmax(worst_lib, fabs(ours - lib) / double_ulp(lib));
        worst_lib_float = fmax(worst_lib_float, fabs((double)(float)ours - (double)(float)lib) / float_ulp(lib));
#if VORTEX_HAVE_QUADMATH
        __float128 ref = atan2q(y, x);
        worst_ref = fmax(worst_ref, (double)(fabsq(ours - ref) / double_ulp((double)ref)));
        worst_ref_float = fmax(worst_ref_float, (double)(fabsq((float)ours - ref) / float_ulp((double)ref)));
#endif
    }
    EXPECT_LE(worst_lib, 4.0);
    EXPECT_LE(worst_lib_float, 1.0);
#if VORTEX_HAVE_QUADMATH
    EXPECT_LE(worst_ref, 1.5);
    EXPECT_LE(worst_ref_float, 0.5 + 0x1p-26);
    EXPECT_GT(worst_ref, 0.5);  // the sweep reaches the rounding of the last sum
#else
    GTEST_SKIP() << "no libquadmath here: only the C library compared";
#endif
}

// The angle code of a tunnel table entry, as the tables compute it, from an
// arc tangent t of (dx, dy).
int angle_code(double t)
{
    return (int)((t / (double)(float)M_PI + 1.0) * 128.0);
}

// Every entry of the tables: the codes come out the same whichever arc
// tangent the tables take, ours, the C library's or the reference's, since
// no entry's exact code value lies within 8.9e-7 of a step but those that
// lie on one exactly (straight below the centre, and the centre).
TEST(SteadyAtan2, GivesTheTunnelTheSameAngleCodesAsTheLibrary)
{
    int differ = 0;
#if VORTEX_HAVE_QUADMATH
    int differ_ref = 0;
#endif
    for (int dy = -TABLE_ROWS / 2; dy < TABLE_ROWS / 2; dy++) {
        for (int dx = -TABLE_COLS / 2; dx < TABLE_COLS / 2; dx++) {
            int ours = angle_code(steady_atan2((float)dx, (float)dy));
            differ += ours != angle_code(atan2((double)(float)dx, (double)(float)dy));
#if VORTEX_HAVE_QUADMATH
            differ_ref += ours != angle_code((double)atan2q(dx, dy));
#endif
        }
    }
    EXPECT_EQ(differ, 0);
#if VORTEX_HAVE_QUADMATH
    EXPECT_EQ(differ_ref, 0);
#endif
}

}  // namespace
