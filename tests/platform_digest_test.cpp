// Digests of what the arithmetic feeds into the pictures: the tunnel
// tables, the ball's dots as they turn, and a frame of tunnel and ball; and
// of the game's own generator, trig functions and arc tangent, and of the
// ball's heading along every shipped solution. The other tests compare the game with plain
// formulas computed on the same machine; these compare it with the results
// of an x86-64 desktop, written down below, so that a cross build (32-bit
// ARM soft-float, a handheld's own libraries) run under emulation, or the
// browser build under Node.js, proves it draws the same to the bit.
// The digests were recorded from a run, not worked out: they catch a change,
// not an error (the plain-formula tests catch those). After an intended
// change to these drawings, take the new digests from the failure messages
// of an x86-64 run.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/common.h"
#include "core/game_state.h"
#include "render/render.h"
#include "sim/sim.h"
#include "tests/render_fixture.h"
#include "tests/support.h"
#include "tools/replay/replay.h"
#include "tools/tool_files/screen_digest.h"

namespace {

class PlatformDigestTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        game.tunnel_uv = nullptr;
        game.tunnel_shade = nullptr;
        game.ball_dots_base = nullptr;
        game.ball_dots = nullptr;
    }
    void TearDown() override
    {
        free(game.tunnel_uv);
        free(game.tunnel_shade);
        free(game.ball_dots_base);
        free(game.ball_dots);
        RenderTest::TearDown();
    }
    // The dots as the game makes them, from the generator as never used.
    void make_dots()
    {
        steady_srand(1);
        make_ball_dots();
        steady_srand(1);
    }
};

// Turns of the ball: roll and the spin whose direction gives the heading.
// The large rolls (a frame long after the last one) include inputs at which
// glibc's two builds of sinf and cosf disagree.
struct Turn {
    float roll;
    float spin_x, spin_y;
};

const Turn TURNS[] = {
    {0.1f, 3.0f, 0.0f},          {0.37f, 2.5f, -1.75f},      {1.2113f, -0.3f, 7.9f},
    {2.5f, -11.4f, -0.01f},      {17.278738f, 0.7f, 0.7f},   {32.72977829f, 5.0f, -12.0f},
    {98.68684387f, -1e-3f, 4.0f}, {84.7253418f, 9.0f, 2.0f},  {67.52783203f, -6.0f, -6.5f},
    {0.0f, 0.0f, 0.0f},
};

TEST_F(PlatformDigestTest, TunnelTablesMatchTheDesktop)
{
    build_tunnel_tables();
    uint64_t uv = digest_words(game.tunnel_uv, 640 * 480 / 2);
    // The shades as the pixels 0x00LLLLLL that the grey levels stand for.
    std::vector<uint32_t> shade_pixels(game.tunnel_shade, game.tunnel_shade + 640 * 480);
    for (uint32_t &p : shade_pixels)
        p *= 0x010101u;
    uint64_t shade = digest_words(shade_pixels.data(), 640 * 480);
    EXPECT_EQ(uv, 0x60901484791ed5cbull) << std::hex << "tunnel_uv digest 0x" << uv;
    EXPECT_EQ(shade, 0xe2f4111beafd9364ull) << std::hex << "tunnel_shade digest 0x" << shade;
}

TEST_F(PlatformDigestTest, BallDotsAndTheirTurnsMatchTheDesktop)
{
    make_dots();
    uint64_t base = digest_words(game.ball_dots_base, 3 * BALL_DOT_COUNT);
    EXPECT_EQ(base, 0x3a8fa466e7a56e8aull) << std::hex << "ball_dots_base digest 0x" << base;
    // Every turn's dots join the digest, so the first turn that parts shows.
    uint64_t turned = DIGEST_START;
    for (const Turn &t : TURNS) {
        float heading = (float)steady_atan2(t.spin_y, t.spin_x);
        draw_ball(160, 120, 100, 0x003F9F, 0x7F7FFF, 0xFFFFFF, t.roll, heading);
        turned = digest_words(game.ball_dots, 3 * BALL_DOT_COUNT, turned);
    }
    EXPECT_EQ(turned, 0x74914f43ac25d3dfull) << std::hex << "turned dots digest 0x" << turned;
}

TEST_F(PlatformDigestTest, TunnelAndBallFrameMatchesTheDesktop)
{
    // A texture whose every texel differs from its neighbours.
    SDL_Surface *texture = picture(256, 256, 256);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++)
            pixel_at(texture, u, v) = ((uint32_t)(u * 256 + v) * 2654435761u >> 8) & 0xFFFFFF;
    game.tunnel_texture = texture;
    forget_tunnel_texture();
    build_tunnel_tables();
    make_dots();
    uint64_t frames = DIGEST_START;
    int32_t time = 0;
    for (const Turn &t : TURNS) {
        time += 777;
        draw_tunnel(time, 100 + time % 97, 60 + time % 53);
        float heading = (float)steady_atan2(t.spin_y, t.spin_x);
        draw_ball(170, 110, 90, 0x003F9F, 0x7F7FFF, 0xFFFFFF, t.roll, heading);
        ScreenPixels screen = grab_screen();
        frames = digest_words(screen.data(), screen.size(), frames);
    }
    game.tunnel_texture = nullptr;
    EXPECT_EQ(frames, 0x3acdc237a3baa5c8ull) << std::hex << "frames digest 0x" << frames;
}

TEST(PlatformDigest, SteadyRandMatchesTheDesktop)
{
    steady_srand(1);
    uint64_t h = DIGEST_START;
    for (int i = 0; i < 1000000; i++) {
        uint32_t w = (uint32_t)steady_rand();
        h = digest_words(&w, 1, h);
    }
    steady_srand(1);
    EXPECT_EQ(h, 0x8b12006d0a30178cull) << std::hex << "steady_rand digest 0x" << h;
}

// The sweeps below take every 4099th float input (about a million, every
// exponent, both signs, infinities and NaNs among them); the whole range is
// steady_sweep's work.
const uint64_t SWEEP_STRIDE = 4099;

// The float whose bit pattern is `bits`.
float float_of_bits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// A result's bits for a digest; a NaN counts as NaN, since its bits are the
// processor's own.
uint32_t result_bits(float f)
{
    return isnan(f) ? 0x7FC00000u : float_bits(f);
}

TEST(PlatformDigest, SteadySineAndCosineMatchTheDesktop)
{
    uint64_t hs = DIGEST_START, hc = hs;
    for (uint64_t i = 0; i < (1ull << 32); i += SWEEP_STRIDE) {
        float a = float_of_bits((uint32_t)i);
        uint32_t s = result_bits(steady_sinf(a)), c = result_bits(steady_cosf(a));
        hs = digest_words(&s, 1, hs);
        hc = digest_words(&c, 1, hc);
    }
    EXPECT_EQ(hs, 0xb0b2dd12184740fbull) << std::hex << "steady_sinf digest 0x" << hs;
    EXPECT_EQ(hc, 0x5dd8e1efec4156e0ull) << std::hex << "steady_cosf digest 0x" << hc;
}

// The game's square roots: sqrtf on floats, and sqrt on floats widened to
// double (scoring's distances, the discs' half-widths). Every 4099th float
// input as above. The desktop's roots are correctly rounded, so a C library
// whose root is an ulp off anywhere in the sample fails here.
TEST(PlatformDigest, SquareRootsMatchTheDesktop)
{
    uint64_t hf = DIGEST_START, hd = hf;
    for (uint64_t i = 0; i < (1ull << 32); i += SWEEP_STRIDE) {
        float a = float_of_bits((uint32_t)i);
        double rd = sqrt((double)a);
        uint32_t f = result_bits(sqrtf(a));
        uint64_t d = 0x7FF8000000000000ull;
        if (!isnan(rd))
            memcpy(&d, &rd, sizeof d);
        uint32_t dw[2] = {(uint32_t)d, (uint32_t)(d >> 32)};
        hf = digest_words(&f, 1, hf);
        hd = digest_words(dw, 2, hd);
    }
    EXPECT_EQ(hf, 0x197536412dec28c3ull) << std::hex << "sqrtf digest 0x" << hf;
    EXPECT_EQ(hd, 0x3516ff7b552ad85cull) << std::hex << "sqrt digest 0x" << hd;
}

// The heading the frame computes from the spin, float(steady_atan2), after
// every step of every shipped solution: the inputs the game really gives it.
TEST(PlatformDigest, HeadingsAlongTheShippedSolutionsMatchTheDesktop)
{
    std::string data = std::string(source_dir()) + "/data";
    uint64_t h = DIGEST_START;
    int64_t steps = 0;
    // The first fifteen levels' proofs: the set whose headings the desktop
    // digest below was taken over; later levels add proofs of their own.
    for (int n = 0; n < 15; n++) {
        Replay replay;
        std::string error;
        ASSERT_TRUE(read_replay((data + "/solutions/level" + std::to_string(n) + ".replay").c_str(), &replay, &error))
            << error;
        // No runs: the level is loaded and put into play, nothing more.
        Replay start = {replay.level_number, {}};
        ASSERT_EQ(play_replay(start, data.c_str()).result, REPLAY_ROLLING) << "level " << n;
        for (const ReplayRun &run : replay.runs) {
            for (int32_t i = 0; i < run.steps && game.requested_phase == PHASE_PLAYING; i++, steps++) {
                play_steps(run.held, 1);
                float heading = (float)steady_atan2(game.attempt.spin_y, game.attempt.spin_x);
                uint32_t w = float_bits(heading);
                h = digest_words(&w, 1, h);
            }
        }
    }
    EXPECT_GT(steps, 10000);
    EXPECT_EQ(h, 0x619195db1a87caa5ull) << std::hex << "heading digest 0x" << h << " over " << std::dec << steps << " steps";
}

// The same heading for spins no solution reaches: float(steady_atan2) over
// pairs drawn from magnitudes 2^-30 to 2^10 of either sign, one x in
// sixteen zero. (Taken first with glibc's atan2, whose floats are the same
// for every pair here and along the solutions above.)
TEST(PlatformDigest, HeadingOfAnySpinMatchesTheDesktop)
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto any_spin = [&next]() {
        uint64_t r = next();
        float v = ldexpf(1.0f + (float)(r & 0xFFFFFF) / 16777216.0f, (int)((r >> 24) % 41) - 30);
        return (r >> 40) & 1 ? -v : v;
    };
    uint64_t h = DIGEST_START;
    for (int i = 0; i < (1 << 18); i++) {
        float x = any_spin(), y = any_spin();
        if ((next() & 15) == 0)
            x = 0.0f;
        float heading = (float)steady_atan2(y, x);
        uint32_t w = float_bits(heading);
        h = digest_words(&w, 1, h);
    }
    EXPECT_EQ(h, 0xdf77a1c4e3460ddcull) << std::hex << "heading digest 0x" << h;
}

}  // namespace
