// sinf and cosf with the same bits everywhere: the inputs where glibc's fused
// (x86-64 with FMA) and plain (ARM, older x86-64) builds disagree, and the
// ball rotations that use them.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "render/render.h"
#include "core/common.h"
#include "core/game_state.h"
#include "tests/support.h"

namespace {

struct Disagreement {
    bool sine;       // sinf, else cosf
    uint32_t input;  // a positive input
    uint32_t fused;  // the fused build's result bits
    uint32_t plain;  // the plain build's result bits, one unit away
};

// Measured over every float input with glibc 2.36 on both builds.
const Disagreement DISAGREEMENTS[] = {
    {false, 0x418a3adb, 0xb7b4f770, 0xb7b4f76f}, {false, 0x418a3adc, 0xb7a4f770, 0xb7a4f76f},
    {false, 0x418a3add, 0xb794f770, 0xb794f76f}, {false, 0x418a3ade, 0xb784f770, 0xb784f76f},
    {false, 0x41bc76d9, 0xbb803f6b, 0xbb803f6a}, {false, 0x4202eb4b, 0x3e821ce2, 0x3e821ce3},
    {true, 0x4255b0a9, 0xbc7d08a9, 0xbc7d08a8},  {false, 0x42687a55, 0xb552257c, 0xb552257b},
    {false, 0x4280ce28, 0x34fdd672, 0x34fdd671}, {false, 0x42870e40, 0xbc866cc4, 0xbc866cc3},
    {true, 0x42a35c07, 0xbadaa3b4, 0xbadaa3b5},  {true, 0x42a35d44, 0x3a44b889, 0x3a44b888},
    {true, 0x42a97360, 0x3dc7b08a, 0x3dc7b089},  {false, 0x42c55faa, 0xbe8a34d1, 0xbe8a34d2},
    {true, 0x42cf5854, 0x382ee64e, 0x382ee64f},  {false, 0x42d8d23e, 0xbcd25ea8, 0xbcd25ea7},
    {true, 0x42e87a55, 0xb5d2257c, 0xb5d2257b},
};

// Sets every dot to `dot` in a scratch table that stands in for the game's.
struct ScratchDots {
    float dots[3 * BALL_DOT_COUNT];
    float *saved;
    explicit ScratchDots(float x, float y, float z) : saved(game.ball_dots)
    {
        for (int k = 0; k < BALL_DOT_COUNT; k++) {
            dots[3 * k] = x;
            dots[3 * k + 1] = y;
            dots[3 * k + 2] = z;
        }
        game.ball_dots = dots;
    }
    ~ScratchDots() { game.ball_dots = saved; }
};

TEST(SteadyTrig, GivesTheFusedResultWhereTheBuildsDisagreeForBothSigns)
{
    for (const Disagreement &d : DISAGREEMENTS) {
        SCOPED_TRACE(testing::Message() << std::hex << "input 0x" << d.input);
        float a = bits_float(d.input);
        float library = d.sine ? sinf(a) : cosf(a);
        // This machine's library gives one of the two builds' answers.
        if (ON_GLIBC) {
            EXPECT_TRUE(float_bits(library) == d.fused || float_bits(library) == d.plain);
        }
        if (d.sine) {
            EXPECT_EQ(float_bits(steady_sinf(a)), d.fused);
            EXPECT_EQ(float_bits(steady_sinf(-a)), d.fused ^ 0x80000000u);
        } else {
            EXPECT_EQ(float_bits(steady_cosf(a)), d.fused);
            EXPECT_EQ(float_bits(steady_cosf(-a)), d.fused);
        }
    }
}

TEST(SteadyTrig, EqualsTheLibraryEverywhereElse)
{
    if (!ON_GLIBC)
        GTEST_SKIP() << "not glibc: PlatformDigest compares with the desktop instead";
    std::vector<float> inputs = {0.0f, -0.0f, 1e-30f, 0.1f, 1.0f, 3.14159265f, -2.5f,
                                 17.0f, 64.0f, 120.0f, 1e6f, -1e30f, INFINITY};
    // The neighbours of every listed input, and each input for the other function.
    for (const Disagreement &d : DISAGREEMENTS) {
        float a = bits_float(d.input);
        inputs.push_back(nextafterf(a, 0.0f));
        inputs.push_back(nextafterf(a, INFINITY));
        inputs.push_back(-nextafterf(a, INFINITY));
    }
    for (float a : inputs) {
        SCOPED_TRACE(testing::Message() << "input " << a);
        bool listed_sine = false, listed_cosine = false;
        for (const Disagreement &d : DISAGREEMENTS) {
            if (d.input == (float_bits(a) & 0x7FFFFFFFu))
                (d.sine ? listed_sine : listed_cosine) = true;
        }
        if (!listed_sine) {
            EXPECT_EQ(float_bits(steady_sinf(a)), float_bits(sinf(a)));
        }
        if (!listed_cosine) {
            EXPECT_EQ(float_bits(steady_cosf(a)), float_bits(cosf(a)));
        }
    }
    EXPECT_TRUE(isnan(steady_sinf(NAN)) && isnan(steady_cosf(NAN)));
    EXPECT_TRUE(isnan(steady_sinf(INFINITY)) && isnan(steady_cosf(-INFINITY)));
}

// The rotations read their cosine and sine off a unit dot: turning (1, 0, 0)
// in the x-y plane gives (c, s, 0), turning (0, 0, 1) in the z-x plane gives
// (s, 0, c). Each turn uses the steady functions, so the dots match on every
// machine even at the inputs where the library builds disagree.
TEST(SteadyTrig, BallRotationsUseTheSteadyResults)
{
    for (const Disagreement &d : DISAGREEMENTS) {
        SCOPED_TRACE(testing::Message() << std::hex << "input 0x" << d.input);
        float a = bits_float(d.input);
        {
            ScratchDots dots(1.0f, 0.0f, 0.0f);
            rotate_dots_xy(a);
            EXPECT_EQ(float_bits(dots.dots[0]), float_bits(steady_cosf(a)));
            EXPECT_EQ(float_bits(dots.dots[1]), float_bits(steady_sinf(a)));
        }
        {
            ScratchDots dots(0.0f, 0.0f, 1.0f);
            rotate_dots_zx(-a);
            EXPECT_EQ(float_bits(dots.dots[2]), float_bits(steady_cosf(-a)));
            EXPECT_EQ(float_bits(dots.dots[0]), float_bits(steady_sinf(-a)));
            EXPECT_EQ(float_bits(dots.dots[27]), float_bits(dots.dots[0]));
        }
    }
}

}  // namespace
