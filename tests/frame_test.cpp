// The frame: phase timers under a controlled clock, the drop-in, the texts
// of the status and results lines, coins, cutting long lines, empty maps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "level/level.h"
#include "render/render.h"
#include "shell/shell.h"
#include "tests/frame_fixture.h"

namespace {

uint32_t screen_pixel(int x, int y)
{
    return ((const uint32_t *)game.screen->pixels)[y * (game.screen->pitch / 4) + x];
}

class FrameTest : public ShippedFrameTest {
protected:
    // Loads `level` as level 0 and enters `phase` at the current clock.
    void start_level(const std::string &level, int phase = PHASE_GET_READY)
    {
        std::string dir = make_temp_dir("frame");
        write_file(dir + "/level0.txt", level);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        game.level_number = 0;
        game.phase = PHASE_BOOT;
        game.requested_phase = PHASE_GET_READY;
        apply_phase_change();
        if (phase != PHASE_GET_READY) {
            game.requested_phase = (Phase)phase;
            apply_phase_change();
        }
    }

    // Runs one frame `ms` into the current phase.
    void frame_at(int32_t ms)
    {
        test_clock_ms = (uint32_t)game.phase_start_ticks + (uint32_t)ms;
        run_frame();
    }

    // In the results, the frames at 2500 and 2501 ms differ only where the
    // prompt appears (both instants show the same tunnel): rows from 200 and
    // columns from 100, more than 100 pixels of them.
    void expect_only_the_prompt_appears()
    {
        frame_at(2500);
        ScreenPixels hidden = grab_screen();
        frame_at(2501);
        ScreenPixels shown = grab_screen();
        int changed = 0;
        for (int i = 0; i < 320 * 240; i++) {
            if (hidden[i] != shown[i]) {
                changed++;
                EXPECT_GE(i / 320, 200) << "pixel " << i % 320 << "," << i / 320;
                EXPECT_GE(i % 320, 100) << "pixel " << i % 320 << "," << i / 320;
            }
        }
        EXPECT_GT(changed, 100);
    }
};

const char *const SMALL_LEVEL = "#######\n#S_o_E#\n#######\n@60@Frame test@\n";

TEST_F(FrameTest, DropInStartsFullScreenAndSettlesAtTheStartAfterOneSecond)
{
    start_level(SMALL_LEVEL);
    frame_at(0);
    // Radius 212 at the screen centre covers the whole screen.
    int body = 0;
    for (uint32_t p : grab_screen())
        body += p == 0x003F9F;
    EXPECT_GT(body, 320 * 240 / 2);
    EXPECT_EQ(game.requested_phase, PHASE_GET_READY);

    frame_at(1000);
    EXPECT_EQ(game.requested_phase, PHASE_GET_READY);
    // Radius 12 at (160, 120): the widest row covers columns 148 to 171.
    EXPECT_EQ(screen_pixel(148, 120), 0x003F9Fu);
    EXPECT_NE(screen_pixel(147, 120), 0x003F9Fu);
    EXPECT_NE(screen_pixel(172, 120), 0x003F9Fu);

    frame_at(1001);
    EXPECT_EQ(game.requested_phase, PHASE_GO);
}

// Every phase timer ends after its time, wherever the clock stands when the
// phase begins: at the tests' usual reading, and just before the readings
// pass 2^31 ms and turn negative.
TEST_F(FrameTest, PhaseTimersEndAfterTheirTimeAnywhereOnTheClock)
{
    struct Timer {
        int phase, end_ms, next;
    };
    const Timer timers[] = {{PHASE_GET_READY, 1000, PHASE_GO},
                            {PHASE_GO, 500, PHASE_PLAYING},
                            {PHASE_FALLING, 1000, PHASE_GET_READY}};
    for (uint32_t begin : {100000u, 0x80000000u - 300}) {
        for (const Timer &t : timers) {
            SCOPED_TRACE(testing::Message() << "phase " << t.phase << " from " << begin << " ms");
            test_clock_ms = begin;
            start_level(SMALL_LEVEL, t.phase);
            frame_at(t.end_ms);
            EXPECT_EQ(game.requested_phase, t.phase);
            frame_at(t.end_ms + 1);
            EXPECT_EQ(game.requested_phase, t.next);
        }
    }

    // The results' prompt appears after 2.5 s, at 2^31 + 2399 and + 2400 ms.
    test_clock_ms = 0x80000000u - 101;
    start_level(SMALL_LEVEL, PHASE_FINISHED);
    expect_only_the_prompt_appears();
}

TEST_F(FrameTest, ResultsPromptBlinksAfterTwoAndAHalfSeconds)
{
    const struct {
        int32_t e;
        bool shown;
    } cases[] = {{0, false}, {2000, false}, {2500, false}, {2501, true}, {3999, true},
                 {4000, false}, {4500, false}, {4501, true}, {6400, false}, {6600, true}};
    char line[TEXT_BUFFER_SIZE];
    for (auto c : cases) {
        EXPECT_EQ(format_results_line(3, c.e, line), c.shown) << c.e;
        EXPECT_STREQ(line, "Hit Start for next level!");
    }
    EXPECT_FALSE(format_results_line(1, 500, line));
    EXPECT_TRUE(format_results_line(1, 501, line));
    EXPECT_FALSE(format_results_line(2, 1000, line));
    EXPECT_TRUE(format_results_line(2, 1001, line));

    // On screen: the prompt alone changes between 2500 and 2501 ms.
    start_level(SMALL_LEVEL, PHASE_FINISHED);
    game.phase_start_ticks = 0;
    expect_only_the_prompt_appears();
}

TEST_F(FrameTest, ResultsAndStatusLinesShowTimeAndBonus)
{
    start_level(SMALL_LEVEL, PHASE_FINISHED);
    game.attempt.play_start_ticks = 1000;
    game.attempt.sim_ticks = 1000 + 12345;
    game.score = 4321;
    game.attempt.coins_taken = 0;
    char line[TEXT_BUFFER_SIZE];
    format_results_line(1, 600, line);
    EXPECT_STREQ(line, "Time:12.35s Bonus:1175");
    format_results_line(2, 1200, line);
    EXPECT_STREQ(line, "Coins:0%");
    format_status_line(0, line);
    EXPECT_STREQ(line, "'Frame test', time limit:60s");
    format_status_line(1, line);
    EXPECT_STREQ(line, "Score:4321");
    format_status_line(2, line);
    EXPECT_STREQ(line, "Time:48");

    // Past the limit: the time shows 0 and the bonus 0.
    game.attempt.sim_ticks = 1000 + 75000;
    format_status_line(2, line);
    EXPECT_STREQ(line, "Time:0");
    format_results_line(1, 600, line);
    EXPECT_STREQ(line, "Time:75.00s Bonus:0");

    // A level without coins counts as all taken.
    game.coin_count = 0;
    format_results_line(2, 1200, line);
    EXPECT_STREQ(line, "Coins:100%");
}

// The time and bonus come from the wrapped difference of two readings: a
// play that began just before 2^31 ms shows as one that began anywhere else.
TEST_F(FrameTest, ResultsAndStatusLinesAcrossTheClockWrap)
{
    start_level(SMALL_LEVEL, PHASE_FINISHED);
    char line[TEXT_BUFFER_SIZE];
    for (int32_t start : {INT32_MAX - 999, INT32_MAX}) {
        SCOPED_TRACE(start);
        game.attempt.play_start_ticks = start;
        game.attempt.sim_ticks = (int32_t)((uint32_t)start + 12345u);
        format_results_line(1, 600, line);
        EXPECT_STREQ(line, "Time:12.35s Bonus:1175");
        format_status_line(2, line);
        EXPECT_STREQ(line, "Time:48");
    }
}

TEST_F(FrameTest, TakenCoinIsDrawnNeitherAsCoinNorShadow)
{
    start_level(SMALL_LEVEL, PHASE_GO);
    ASSERT_EQ(game.coin_count, 1);
    frame_at(100);
    std::vector<uint32_t> with_coin = grab_screen();
    game.coin_count = 0;
    frame_at(100);
    std::vector<uint32_t> no_coins = grab_screen();
    game.coin_count = 1;
    game.coins[0].taken = 1;
    frame_at(100);
    EXPECT_TRUE(grab_screen() == no_coins);
    EXPECT_FALSE(with_coin == no_coins);
    // The coin's centre sits 64 pixels right of the ball at the screen centre.
    EXPECT_EQ(with_coin[120 * 320 + 224], 0xFFFF00u);
}

TEST_F(FrameTest, LongLinesAreCutAtTheLastWholeCharacterThatFits)
{
    std::string name(79, 'W');
    start_level("S_E\n@10@" + name + "@\n", PHASE_GO);
    char line[TEXT_BUFFER_SIZE];
    format_status_line(0, line);
    ASSERT_EQ(strlen(line), 79u);  // cut to its buffer first
    std::string full = line;
    fit_text_to_screen(5, line);
    size_t kept = strlen(line);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, full.size());
    int32_t right = 5;
    for (size_t i = 0; i < kept; i++)
        right += full[i] == ' ' ? game.font_image->w / 2 : game.glyph_width[(unsigned char)full[i] - 33];
    EXPECT_LE(right, 319);  // the shadow's last column
    EXPECT_GT(right + game.glyph_width[(unsigned char)full[kept] - 33], 319);
    frame_at(0);  // and drawing it stays on the screen (the sanitizers watch)
}

TEST_F(FrameTest, MapWithoutCellsDrawsWithoutDividingByZero)
{
    start_level("\n@5@Nothing here@\n", PHASE_PLAYING);
    EXPECT_EQ(game.level_cols * game.level_rows, 0);
    game.attempt.input.held = REPLAY_RIGHT;
    frame_at(0);
    frame_at(50);
    EXPECT_EQ(game.requested_phase, PHASE_FALLING);
    game.requested_phase = PHASE_FALLING;
    apply_phase_change();
    frame_at(500);
}
}  // namespace
