// The whole game driven through its real main loop with scripted key events
// and a controlled clock: drop-in, go, play, the exit, the results, the next
// level, a fall and its restart with the score kept, and quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/common.h"
#include "level/level.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

const char *const LEVEL_FINISH = "#######\n#S_o_E#\n#######\n@60@Roll right@\n";
const char *const LEVEL_FALL = "#####\n#S_..\n#####\n@20@Mind the gap@\n";

void push_key(decltype(SDL_Event::type) type, SDLKey key)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// One pass of the main loop `ms` after the previous one.
bool pass_after(uint32_t ms)
{
    test_clock_ms += ms;
    return run_main_loop_pass();
}

// Runs passes of 16 ms until `phase` is current; false if it never comes.
bool run_until_phase(int phase, int max_passes = 2000)
{
    for (int i = 0; i < max_passes && game.phase != phase; i++)
        if (!pass_after(16))
            return false;
    return game.phase == phase;
}

uint32_t screen_pixel(int x, int y)
{
    return ((const uint32_t *)game.screen->pixels)[y * (game.screen->pitch / 4) + x];
}

TEST(GameEndToEnd, PlaysThroughFinishFallRestartAndQuit)
{
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    std::string dir = make_temp_dir("e2e");
    std::string data = std::string(source_dir()) + "/data/";
    for (const char *picture : PICTURE_FILE_NAMES)
        write_file(dir + "/" + picture, read_file(data + picture));
    write_file(dir + "/level0.txt", LEVEL_FINISH);
    write_file(dir + "/level1.txt", LEVEL_FALL);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    open_test_screen();
    test_clock_ms = 50000;
    test_clock_step = 0;
    if (!game.tunnel_texture)
        init_game();
    game.phase = PHASE_BOOT;
    game.requested_phase = PHASE_GET_READY;
    game.level_number = 0;
    game.score = 0;

    // Drop-in, then "Go!", then play.
    ASSERT_TRUE(pass_after(0));
    EXPECT_EQ(game.phase, PHASE_GET_READY);
    EXPECT_STREQ(game.level_name, "Roll right");
    EXPECT_EQ(screen_pixel(5, 120), 0x003F9Fu);  // the huge ball of the first frame
    ASSERT_TRUE(run_until_phase(PHASE_GO));
    EXPECT_GT(test_clock_ms - 50000, 1000u);
    ASSERT_TRUE(run_until_phase(PHASE_PLAYING));

    // Hold Right to the exit, taking the coin on the way.
    push_key(SDL_KEYDOWN, SDLK_RIGHT);
    ASSERT_TRUE(pass_after(16));
    EXPECT_EQ(game.attempt.input.held & REPLAY_RIGHT, REPLAY_RIGHT);
    ASSERT_TRUE(run_until_phase(PHASE_FINISHED));
    EXPECT_EQ(game.attempt.coins_taken, 1);
    int32_t seconds = (game.attempt.sim_ticks - game.attempt.play_start_ticks) / 1000;
    EXPECT_LT(seconds, 5);
    int32_t finish_score = game.score;
    EXPECT_EQ(finish_score, 10 + 100 + 25 * (60 - seconds));
    char line[TEXT_BUFFER_SIZE];
    format_status_line(1, line);
    EXPECT_EQ(std::string(line), "Score:" + std::to_string(finish_score));
    push_key(SDL_KEYUP, SDLK_RIGHT);

    // The results wait for the command; Return starts level 1.
    ASSERT_TRUE(pass_after(3000));
    EXPECT_EQ(game.phase, PHASE_FINISHED);
    push_key(SDL_KEYUP, SDLK_RETURN);
    ASSERT_TRUE(pass_after(16));
    ASSERT_TRUE(pass_after(16));
    EXPECT_EQ(game.phase, PHASE_GET_READY);
    EXPECT_EQ(game.level_number, 1);
    EXPECT_STREQ(game.level_name, "Mind the gap");

    // Roll into the gap: the fall, then the same level again, score kept.
    ASSERT_TRUE(run_until_phase(PHASE_PLAYING));
    push_key(SDL_KEYDOWN, SDLK_RIGHT);
    ASSERT_TRUE(run_until_phase(PHASE_FALLING));
    EXPECT_EQ(game.score, finish_score);
    ASSERT_TRUE(run_until_phase(PHASE_GET_READY));
    EXPECT_EQ(game.level_number, 1);
    EXPECT_EQ(game.attempt.input.held & REPLAY_RIGHT, 0);  // the load dropped the held key
    EXPECT_EQ(game.attempt.ball_x, 48.0f);
    EXPECT_EQ(game.score, finish_score);

    // Escape ends the loop; events behind it are not handled.
    push_key(SDL_KEYUP, SDLK_ESCAPE);
    push_key(SDL_KEYDOWN, SDLK_LEFT);
    EXPECT_FALSE(pass_after(16));
    EXPECT_EQ(game.attempt.input.held & REPLAY_LEFT, 0);
    SDL_Event leftover;
    while (SDL_PollEvent(&leftover)) {
    }
    ASSERT_EQ(chdir(old_cwd), 0);
}
}  // namespace
