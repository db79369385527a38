// A whole frame of the shipped pictures: tunnel, tiles, coins, the ball and
// text, drawn by the game and by the plain formulas, saved for a person to see.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include "core/common.h"
#include "render/render.h"
#include "tests/frame_fixture.h"
#include "tests/render_reference.h"

namespace {

class RenderFrameTest : public ShippedFrameTest {};

// A few rows of floor with every tile picture, a gap, coins and their
// shadows, the ball in play, and the status lines.
template <class Tile, class Disc, class Ball, class Text>
void draw_scene(Tile tile, Disc disc, Ball ball, Text text, float *dots)
{
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 9; c++)
            if ((r * 9 + c) % 11 != 4)
                tile(-17 + 37 * c - c * 5, 30 + 32 * r, (r * 9 + c) % 10);
    const int coins[][2] = {{47, 78}, {111, 110}, {175, 206}, {300, 40}};
    for (const auto &c : coins) {
        disc(c[0] + 2, c[1] + 2, 6, 0x000000);
        disc(c[0], c[1], 6, 0xFFD700);
    }
    ball(dots, 160, 120, 12, 0x003F9F, 0x7F7FFF, 0xFFFFFF, 0.3f, 0.8f);
    text(5, 5, "'The first roll', time limit:60s");
    text(5, 22, "Score:120");
    text(5, 39, "Time:48");
    text(200, 140, "Get ready!");
}

TEST_F(RenderFrameTest, ShippedPicturesDrawnAndSaved)
{
    // The ball turns the game's dots as it draws; the formulas turn a copy.
    float dots[3 * BALL_DOT_COUNT];
    memcpy(dots, game.ball_dots, sizeof dots);

    draw_tunnel(2345, 130, 100);
    draw_scene(draw_tile, fill_disc,
               [](float *, int x, int y, int r, uint32_t b, uint32_t k, uint32_t f, float roll, float heading) {
                   draw_ball(x, y, r, b, k, f, roll, heading);
               },
               draw_text, nullptr);
    ScreenPixels drawn = grab_screen();
    ASSERT_EQ(SDL_SaveBMP(game.screen, "render_frame.bmp"), 0);
    char cwd[512];
    printf("frame saved as %s/render_frame.bmp\n", getcwd(cwd, sizeof cwd) ? cwd : ".");

    put_screen(background_pattern());
    plain::draw_tunnel(2345, 130, 100);
    draw_scene(plain::draw_tile, plain::fill_disc, plain::draw_ball, plain::draw_text, dots);
    EXPECT_TRUE(same_screen(grab_screen(), drawn));
    EXPECT_EQ(memcmp(dots, game.ball_dots, sizeof dots), 0);

    // The saved file holds the frame.
    SDL_Surface *saved = SDL_LoadBMP("render_frame.bmp");
    ASSERT_NE(saved, nullptr);
    SDL_Surface *converted = SDL_ConvertSurface(saved, game.screen->format, 0);
    SDL_FreeSurface(saved);
    ASSERT_NE(converted, nullptr);
    put_screen(background_pattern());
    SDL_BlitSurface(converted, nullptr, game.screen, nullptr);
    SDL_FreeSurface(converted);
    EXPECT_TRUE(same_screen(drawn, grab_screen()));
}

}  // namespace
