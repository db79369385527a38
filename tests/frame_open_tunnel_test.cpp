// The tunnel drawn only where the floor leaves it open: within its runs it
// draws what the whole tunnel draws, outside them it leaves the screen as it
// was, and a whole frame of every shipped level comes out the same whatever
// the screen held before, so no pixel the floor was thought to cover is left
// to show what was under it.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "core/game_state.h"
#include "level/level.h"
#include "render/render.h"
#include "shell/shell.h"
#include "tests/frame_fixture.h"

namespace {

// Fills the visible screen with a pattern that no drawing gives by chance.
void fill_screen(uint32_t seed)
{
    uint32_t *p = (uint32_t *)game.screen->pixels;
    int stride = game.screen->pitch / 4;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            p[y * stride + x] = ((uint32_t)(y * 320 + x) * 2654435761u ^ seed) & 0xFFFFFF;
}

class OpenTunnelTest : public ShippedFrameTest {};

// Runs in `spans` for every row: a few per row, at the edges, of every
// length from empty to the whole row, different from row to row.
TunnelOpenRows varied_rows(std::vector<TunnelOpenSpans> &spans)
{
    TunnelOpenRows open = {};
    spans.assign(240, TunnelOpenSpans{});
    for (int y = 0; y < 240; y++) {
        TunnelOpenSpans &s = spans[y];
        int x = y % 7 == 0 ? 0 : (y * 13) % 41;
        while (x < 320 && s.count < 16) {
            int n = (y * 7 + s.count * 29) % 67 + (y % 5 == 0 ? 300 : 0);
            int end = x + n < 320 ? x + n : 320;
            s.x0[s.count] = (int16_t)x;
            s.x1[s.count] = (int16_t)end;
            s.count++;
            x = end + 1 + (y + s.count) % 33;
        }
        if (y % 11 == 3)
            s.count = 0;  // a row wholly covered
        open.rows[y] = &s;
    }
    return open;
}

TEST_F(OpenTunnelTest, RunsGetTheWholeTunnelAndTheRestIsLeftAlone)
{
    std::vector<TunnelOpenSpans> spans;
    TunnelOpenRows open = varied_rows(spans);
    const int windows[][3] = {{2345, 130, 100}, {0, 0, 0}, {987654, 320, 240}, {-77, -5, 999}};
    for (const auto &w : windows) {
        draw_tunnel(w[0], w[1], w[2]);
        std::vector<uint32_t> whole = grab_screen();
        fill_screen(0x5A5A5A);
        std::vector<uint32_t> before = grab_screen();
        draw_tunnel_open(w[0], w[1], w[2], open);
        std::vector<uint32_t> drawn = grab_screen();
        int wrong = 0;
        for (int y = 0; y < 240; y++) {
            bool inside[320] = {};
            for (int k = 0; k < spans[y].count; k++)
                for (int x = spans[y].x0[k]; x < spans[y].x1[k]; x++)
                    inside[x] = true;
            for (int x = 0; x < 320; x++)
                wrong += drawn[y * 320 + x] != (inside[x] ? whole : before)[y * 320 + x];
        }
        EXPECT_EQ(wrong, 0) << "time " << w[0] << ", window " << w[1] << ", " << w[2];
    }
}

// Every shipped level with the camera at many places over it, whole cells
// and fractions of a pixel, in the phases that draw the ball at rest and the
// dropping one: the frame drawn over two different screens is the same, so
// every pixel left out of the tunnel was painted by the floor.
TEST_F(OpenTunnelTest, WholeFramesOfEveryLevelDoNotDependOnThePreviousScreen)
{
    std::string data = std::string(source_dir()) + "/data";
    ASSERT_EQ(chdir(data.c_str()), 0);
    int levels = 0, frames = 0;
    for (int level = 0; access(("level" + std::to_string(level) + ".txt").c_str(), R_OK) == 0; level++) {
        game.level_number = level;
        game.phase = PHASE_BOOT;
        game.requested_phase = PHASE_GET_READY;
        apply_phase_change();
        ASSERT_EQ(game.level_number, level);
        levels++;
        float width = (float)(game.level_cols * 32), height = (float)(game.level_rows * 32);
        const float fractions[] = {0.0f, 0.25f, 0.5f, 0.8125f};
        for (int i = 0; i < 6; i++) {
            for (int j = 0; j < 5; j++) {
                game.phase = (i + j) % 3 == 0 ? PHASE_GET_READY : PHASE_GO;
                game.phase_start_ticks = (int32_t)test_clock_ms - 300 * ((i + j) % 4);
                game.attempt.scroll_x = 200.0f - (width + 80.0f) * (float)i / 5.0f + fractions[(i + j) % 4];
                game.attempt.scroll_y = 150.0f - (height + 60.0f) * (float)j / 4.0f - fractions[(i * 3 + j) % 4];
                game.attempt.ball_x = 160.0f - game.attempt.scroll_x;
                game.attempt.ball_y = 120.0f - game.attempt.scroll_y;
                float dots[3 * BALL_DOT_COUNT];
                memcpy(dots, game.ball_dots, sizeof dots);
                fill_screen(0x123456);
                run_frame();
                std::vector<uint32_t> first = grab_screen();
                memcpy(game.ball_dots, dots, sizeof dots);
                fill_screen(0xEDCBA9);
                run_frame();
                EXPECT_TRUE(first == grab_screen())
                    << "level " << level << ", scroll " << game.attempt.scroll_x << ", " << game.attempt.scroll_y;
                frames++;
            }
        }
    }
    EXPECT_GE(levels, 15);
    EXPECT_EQ(frames, levels * 30);
}

}  // namespace
