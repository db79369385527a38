// The ball sprite: its dots from the unseeded generator, the three rotations
// of each draw, and the order in which body, back and front dots are drawn.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/common.h"
#include "render/render.h"
#include "tests/render_fixture.h"
#include "tests/render_reference.h"

namespace {

const uint32_t BODY = 0x003F9F, BACK = 0x7F7FFF, FRONT = 0xFFFFFF;

class BallTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        game.ball_dots_base = base_;
        game.ball_dots = dots_;
    }
    // Sets dot k of the current orientation.
    static void set_dot(int k, float x, float y, float z)
    {
        game.ball_dots[3 * k] = x;
        game.ball_dots[3 * k + 1] = y;
        game.ball_dots[3 * k + 2] = z;
    }
    float base_[3 * BALL_DOT_COUNT] = {}, dots_[3 * BALL_DOT_COUNT] = {};
};

TEST_F(BallTest, DotsComeFromTheUnseededGeneratorInOrder)
{
    // The test may not own the tables' memory: make_ball_dots allocates.
    game.ball_dots_base = nullptr;
    game.ball_dots = nullptr;
    steady_srand(1);  // the state of a generator never seeded
    make_ball_dots();
    ASSERT_NE(game.ball_dots_base, nullptr);
    ASSERT_NE(game.ball_dots, nullptr);
    ASSERT_NE(game.ball_dots, game.ball_dots_base);
    float expected[3 * BALL_DOT_COUNT];
    steady_srand(1);
    for (int k = 0; k < BALL_DOT_COUNT; k++) {
        float *dot = expected + 3 * k;
        for (int i = 0; i < 3; i++)
            dot[i] = (float)(steady_rand() % 32768) - 16384.0f;
        float length = sqrtf((dot[0] * dot[0] + dot[1] * dot[1]) + dot[2] * dot[2]);
        for (int i = 0; i < 3; i++)
            dot[i] /= length;
    }
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(game.ball_dots_base[i], expected[i]) << "component " << i;
    // glibc's first three numbers, 1804289383, 846930886 and 1681692777, give
    // the first dot the direction (1383, -7226, -10135): x, then y, then z.
    float len = sqrtf(1383.0f * 1383.0f + 7226.0f * 7226.0f + 10135.0f * 10135.0f);
    EXPECT_NEAR(game.ball_dots_base[0], 1383.0f / len, 1e-6);
    EXPECT_NEAR(game.ball_dots_base[1], -7226.0f / len, 1e-6);
    EXPECT_NEAR(game.ball_dots_base[2], -10135.0f / len, 1e-6);
    free(game.ball_dots_base);
    free(game.ball_dots);
    steady_srand(1);  // leave the generator as if never used
}

TEST_F(BallTest, RotationsAboutTheAxisAcrossTheHeading)
{
    for (int k = 0; k < BALL_DOT_COUNT; k++)
        set_dot(k, 0.1f * k - 0.45f, 0.3f - 0.07f * k, (k % 2 ? 1.0f : -1.0f) * 0.5f);
    float start[3 * BALL_DOT_COUNT];
    memcpy(start, game.ball_dots, sizeof start);
    // No roll, no heading: every value stays.
    draw_ball(160, 120, 12, BODY, BACK, FRONT, 0.0f, 0.0f);
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(game.ball_dots[i], start[i]) << "component " << i;
    // No roll, some heading: back where they were, up to rounding.
    draw_ball(160, 120, 12, BODY, BACK, FRONT, 0.0f, 1.3f);
    for (int i = 0; i < 30; i++)
        EXPECT_NEAR(game.ball_dots[i], start[i], 1e-6) << "component " << i;

    // Heading 0, roll 0.1: the front dot (0, 0, 1) rolls to the right.
    set_dot(0, 0.0f, 0.0f, 1.0f);
    draw_ball(160, 120, 12, BODY, BACK, FRONT, 0.1f, 0.0f);
    EXPECT_EQ(game.ball_dots[0], sinf(0.1f));
    EXPECT_EQ(game.ball_dots[1], 0.0f);
    EXPECT_EQ(game.ball_dots[2], cosf(0.1f));
    EXPECT_NEAR(game.ball_dots[0], 0.0998f, 1e-4);
    EXPECT_NEAR(game.ball_dots[2], 0.995f, 1e-3);
    // Heading a quarter turn (down the screen): it rolls downward.
    set_dot(0, 0.0f, 0.0f, 1.0f);
    draw_ball(160, 120, 12, BODY, BACK, FRONT, 0.1f, 1.5707964f);
    EXPECT_NEAR(game.ball_dots[0], 0.0f, 1e-6);
    EXPECT_NEAR(game.ball_dots[1], 0.0998f, 1e-4);
}

TEST_F(BallTest, BodyThenBackDotsThenFrontDots)
{
    set_dot(0, 0.5f, 0.0f, -0.5f);    // back, under dot 1
    set_dot(1, 0.5f, 0.0f, 0.5f);     // front, over dot 0
    set_dot(2, 0.5f, 0.5f, -0.0f);    // -0 (it stays -0 through the turns) is front
    set_dot(3, 0.0f, 0.0f, 0.0f);     // a dot of length 0: front, at the centre
    for (int k = 4; k < BALL_DOT_COUNT; k++)
        set_dot(k, 0.0f, -0.5f, -0.8f);  // back, above the centre
    draw_ball(160, 120, 60, BODY, BACK, FRONT, 0.0f, 0.0f);
    // d = 10, reach = 50.
    EXPECT_EQ(pixel_at(game.screen, 185, 120), FRONT);
    ASSERT_TRUE(signbit(game.ball_dots[8]));
    EXPECT_EQ(pixel_at(game.screen, 185, 145), FRONT);
    EXPECT_EQ(pixel_at(game.screen, 160, 120), FRONT);
    EXPECT_EQ(pixel_at(game.screen, 160, 95), BACK);
    EXPECT_EQ(pixel_at(game.screen, 160, 150), BODY);
    EXPECT_EQ(pixel_at(game.screen, 160, 181), background_pattern()[181 * 320 + 160]);
}

TEST_F(BallTest, SmallBallsTurnTheirDotsWithoutDrawingThem)
{
    for (int k = 0; k < BALL_DOT_COUNT; k++)
        set_dot(k, 0.6f, -0.8f * (k % 3) / 2, 0.0f);
    float turned[3 * BALL_DOT_COUNT];
    memcpy(turned, game.ball_dots, sizeof turned);
    plain::rotate_xy(turned, -0.7f);
    plain::rotate_zx(turned, 0.3f);
    plain::rotate_xy(turned, 0.7f);
    draw_ball(100, 100, 5, BODY, BACK, FRONT, 0.3f, 0.7f);
    ScreenPixels drawn = grab_screen();
    put_screen(background_pattern());
    fill_disc(100, 100, 5, BODY);
    EXPECT_TRUE(same_screen(grab_screen(), drawn));
    EXPECT_EQ(memcmp(turned, game.ball_dots, sizeof turned), 0);
}

// A run of frames against the plain rotations and discs, from the drop-in
// ball of radius 212 to the ball in play, partly off the screen too.
TEST_F(BallTest, FramesMatchThePlainVersion)
{
    steady_srand(7);
    game.ball_dots_base = nullptr;
    game.ball_dots = nullptr;
    make_ball_dots();
    float theirs[3 * BALL_DOT_COUNT];
    memcpy(theirs, game.ball_dots, sizeof theirs);
    const struct {
        int x, y, radius;
        float roll, heading;
    } calls[] = {{160, 120, 212, 0.4f, 3.14159274f}, {160, 120, 100, 0.2f, 1.0f}, {160, 120, 12, 0.15f, -2.0f},
                 {5, 235, 12, 1.7f, 0.3f},           {330, 120, 12, -0.5f, 2.9f}, {160, 120, 0, 0.1f, 0.1f},
                 {40, -8, 30, 0.05f, -3.1f}};
    for (const auto &c : calls) {
        put_screen(background_pattern());
        plain::draw_ball(theirs, c.x, c.y, c.radius, BODY, BACK, FRONT, c.roll, c.heading);
        ScreenPixels expected = grab_screen();
        put_screen(background_pattern());
        draw_ball(c.x, c.y, c.radius, BODY, BACK, FRONT, c.roll, c.heading);
        EXPECT_TRUE(same_screen(expected, grab_screen())) << "ball at " << c.x << ", " << c.y << " radius " << c.radius;
        EXPECT_EQ(memcmp(theirs, game.ball_dots, sizeof theirs), 0) << "radius " << c.radius;
    }
    free(game.ball_dots_base);
    free(game.ball_dots);
    steady_srand(1);  // leave the generator as if never used
}

}  // namespace
