// The controls and the phase machine: every key and pad button of the two
// tables, commands acting on release only, and the order of a phase change.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/common.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

// All four held-direction flags, in the order left, right, up, down.
struct Holds {
    // Each flag is exactly 0 or 1, so a test can get the opposite state as 1 minus the flag.
    int left, right, up, down;
    bool operator==(const Holds &o) const
    {
        return left == o.left && right == o.right && up == o.up && down == o.down;
    }
};

// Each masked bit is reduced to 1 or 0, because the REPLAY_ masks have different values and the
// tables below compare plain flags.
Holds holds()
{
    int32_t held = game.attempt.input.held;
    return {(held & REPLAY_LEFT) ? 1 : 0, (held & REPLAY_RIGHT) ? 1 : 0, (held & REPLAY_UP) ? 1 : 0,
            (held & REPLAY_DOWN) ? 1 : 0};
}

// Any nonzero value holds all four directions. The whole word is replaced, so nothing from an
// earlier case survives in it.
void set_holds(int value)
{
    game.attempt.input.held = value ? REPLAY_LEFT | REPLAY_RIGHT | REPLAY_UP | REPLAY_DOWN : 0;
}

// The event is zeroed first, so everything but the type and the key symbol reads as 0.
SDL_Event key_event(decltype(SDL_Event::type) type, SDLKey key)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    return e;
}

// The zeroed fields also make the event come from joystick 0.
SDL_Event pad_event(decltype(SDL_Event::type) type, Uint8 button)
{
    SDL_Event e{};
    e.type = type;
    e.jbutton.button = button;
    return e;
}

class ControlsTest : public ::testing::Test {
protected:
    // The game record is global and keeps what the previous test left. Equal phase and
    // requested_phase mean that no change is pending, so a later difference comes from the event
    // under test.
    void SetUp() override
    {
        set_holds(0);
        game.phase = game.requested_phase = PHASE_PLAYING;
    }
};

struct InputCase {
    const char *name;
    bool pad;       // pad button instead of key
    int code;       // key symbol or button number
    // Also gives the expected result of a release, as its complement.
    Holds pressed;  // flags after press from all clear
};

// Pad buttons 0 to 7 go counter-clockwise from up, the odd ones being diagonals that hold two
// flags at once. Rows with four zeros are inputs that must leave the directions alone.
const InputCase DIRECTION_CASES[] = {
    {"key up", false, SDLK_UP, {0, 0, 1, 0}},
    {"key down", false, SDLK_DOWN, {0, 0, 0, 1}},
    {"key right", false, SDLK_RIGHT, {0, 1, 0, 0}},
    {"key left", false, SDLK_LEFT, {1, 0, 0, 0}},
    {"key return", false, SDLK_RETURN, {0, 0, 0, 0}},
    {"key space", false, SDLK_SPACE, {0, 0, 0, 0}},
    {"key a", false, SDLK_a, {0, 0, 0, 0}},
    {"pad 0 up", true, 0, {0, 0, 1, 0}},
    {"pad 1 up-left", true, 1, {1, 0, 1, 0}},
    {"pad 2 left", true, 2, {1, 0, 0, 0}},
    {"pad 3 down-left", true, 3, {1, 0, 0, 1}},
    {"pad 4 down", true, 4, {0, 0, 0, 1}},
    {"pad 5 down-right", true, 5, {0, 1, 0, 1}},
    {"pad 6 right", true, 6, {0, 1, 0, 0}},
    {"pad 7 up-right", true, 7, {0, 1, 1, 0}},
    {"pad start", true, PAD_BUTTON_START, {0, 0, 0, 0}},
    {"pad 10 other", true, 10, {0, 0, 0, 0}},
};

TEST_F(ControlsTest, EveryKeyAndButtonSetsItsFlagsOnPressAndClearsThemOnRelease)
{
    for (const InputCase &c : DIRECTION_CASES) {
        SCOPED_TRACE(c.name);
        SDL_Event down = c.pad ? pad_event(SDL_JOYBUTTONDOWN, c.code) : key_event(SDL_KEYDOWN, (SDLKey)c.code);
        SDL_Event up = c.pad ? pad_event(SDL_JOYBUTTONUP, c.code) : key_event(SDL_KEYUP, (SDLKey)c.code);
        set_holds(0);
        EXPECT_FALSE(handle_event(down));
        EXPECT_TRUE(holds() == c.pressed);
        // Release clears exactly the flags the press set and leaves others.
        set_holds(1);
        EXPECT_FALSE(handle_event(up));
        // For pad button 1, pressed is {1, 0, 1, 0}, so releasing it with everything held must
        // leave {0, 1, 0, 1}.
        Holds released = {1 - c.pressed.left, 1 - c.pressed.right, 1 - c.pressed.up, 1 - c.pressed.down};
        EXPECT_TRUE(holds() == released);
        // The table includes the releases of return, space and start, which must not ask for a new
        // phase during play.
        EXPECT_EQ(game.requested_phase, PHASE_PLAYING);
    }
}

// The left key and pad button 1 (up-left) both set the left flag, and one release is enough to
// clear it.
TEST_F(ControlsTest, FlagsAreLevelsSetByTheLastEventNotCounts)
{
    handle_event(key_event(SDL_KEYDOWN, SDLK_LEFT));
    handle_event(pad_event(SDL_JOYBUTTONDOWN, 1));
    handle_event(pad_event(SDL_JOYBUTTONUP, 1));
    EXPECT_EQ(game.attempt.input.held & REPLAY_LEFT, 0);  // although the key is still down
    EXPECT_EQ(game.attempt.input.held & REPLAY_UP, 0);
}

TEST_F(ControlsTest, NextLevelCommandActsOnReleaseOnlyDuringTheResults)
{
    const SDL_Event commands[] = {key_event(SDL_KEYUP, SDLK_RETURN), key_event(SDL_KEYUP, SDLK_SPACE),
                                  pad_event(SDL_JOYBUTTONUP, PAD_BUTTON_START)};
    // Same order as commands, since index i pairs a press with its own release.
    const SDL_Event presses[] = {key_event(SDL_KEYDOWN, SDLK_RETURN), key_event(SDL_KEYDOWN, SDLK_SPACE),
                                 pad_event(SDL_JOYBUTTONDOWN, PAD_BUTTON_START)};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // Counts through the enum values, so this relies on PHASE_FINISHED lying outside the range
        // from PHASE_GET_READY to PHASE_FALLING.
        for (int phase = PHASE_GET_READY; phase <= PHASE_FALLING; phase++) {
            game.phase = game.requested_phase = (Phase)phase;
            EXPECT_FALSE(handle_event(commands[i]));
            EXPECT_EQ(game.requested_phase, phase);
        }
        game.phase = game.requested_phase = PHASE_FINISHED;
        // The press comes first: after the release the request has already changed, and a press
        // that acted too early would go unnoticed.
        EXPECT_FALSE(handle_event(presses[i]));
        EXPECT_EQ(game.requested_phase, PHASE_FINISHED);
        EXPECT_FALSE(handle_event(commands[i]));
        EXPECT_EQ(game.requested_phase, PHASE_GET_READY);
    }
}

TEST_F(ControlsTest, QuitOnReleaseOfEscapeOrSelectAndOnQuitEventInAnyPhase)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The return value of handle_event is what signals quitting: false for the presses, true for
    // the releases and the quit event.
    for (int phase = PHASE_GET_READY; phase <= PHASE_FINISHED; phase++) {
        game.phase = game.requested_phase = (Phase)phase;
        EXPECT_FALSE(handle_event(key_event(SDL_KEYDOWN, SDLK_ESCAPE)));
        EXPECT_FALSE(handle_event(pad_event(SDL_JOYBUTTONDOWN, PAD_BUTTON_SELECT)));
        EXPECT_TRUE(handle_event(key_event(SDL_KEYUP, SDLK_ESCAPE)));
        EXPECT_TRUE(handle_event(pad_event(SDL_JOYBUTTONUP, PAD_BUTTON_SELECT)));
        EXPECT_TRUE(handle_event(quit));
    }
}

class PhaseChangeTest : public ::testing::Test {
protected:
    // The clock step is global. Left at 1, it would make the clock move on with each reading in
    // later tests.
    void TearDown() override { test_clock_step = 0; }
};

TEST_F(PhaseChangeTest, EnteringPlayTakesTwoClockReadingsThenThePhaseStart)
{
    game.phase = PHASE_GO;
    game.requested_phase = PHASE_PLAYING;
    game.level_number = 4;
    test_clock_ms = 5000;
    // With a step of 1 each reading gets its own value, so 5000, 5001 and 5002 below show which
    // field was filled first, second and third.
    test_clock_step = 1;
    apply_phase_change();
    EXPECT_EQ(game.phase, PHASE_PLAYING);
    EXPECT_EQ(game.attempt.sim_ticks, 5000);
    EXPECT_EQ(game.attempt.play_start_ticks, 5001);
    EXPECT_EQ(game.phase_start_ticks, 5002);
    EXPECT_EQ(game.level_number, 4);
}

TEST_F(PhaseChangeTest, OnlyLeavingTheResultsAdvancesTheLevel)
{
    const int plain_moves[][2] = {{PHASE_GET_READY, PHASE_GO},
                                  {PHASE_PLAYING, PHASE_FALLING},
                                  {PHASE_PLAYING, PHASE_FINISHED}};
    for (auto &move : plain_moves) {
        game.level_number = 2;
        game.phase = (Phase)move[0];
        game.requested_phase = (Phase)move[1];
        test_clock_ms = 777;
        // A value unlike the clock's 777, so a write to sim_ticks on these moves would show.
        game.attempt.sim_ticks = 11;
        apply_phase_change();
        EXPECT_EQ(game.phase, move[1]);
        EXPECT_EQ(game.level_number, 2);
        EXPECT_EQ(game.phase_start_ticks, 777);
        EXPECT_EQ(game.attempt.sim_ticks, 11);  // the clock stands still outside play
    }
}
// Only levels 0 and 1 exist in the folder, so the advance from level 1 finds no level 2 and must
// go back to 0.
TEST_F(PhaseChangeTest, LeavingTheResultsLoadsTheNextLevelAndWrapsToLevelZero)
{
    std::string dir = make_temp_dir("phase_levels");
    write_file(dir + "/level0.txt", "S_E\n@10@zero@\n");
    write_file(dir + "/level1.txt", "S_E\n@10@one@\n");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Static, because the game record may keep pointing at this array after the test returns. It
    // is lent only where no dots are set yet.
    static float dots[3 * BALL_DOT_COUNT];
    if (!game.ball_dots_base)
        game.ball_dots_base = dots;
    if (!game.ball_dots)
        game.ball_dots = dots;

    game.score = 1234;
    // Starting from level 0, the three advances reach levels 1, 0 and 1.
    const char *expected[] = {"one", "zero", "one"};
    game.level_number = 0;
    for (const char *name : expected) {
        // Set again on each turn, since the change just applied left the phase at PHASE_GET_READY
        // and only leaving the results advances the level.
        game.phase = PHASE_FINISHED;
        game.requested_phase = PHASE_GET_READY;
        apply_phase_change();
        EXPECT_EQ(game.phase, PHASE_GET_READY);
        EXPECT_STREQ(game.level_name, name);
    }
    EXPECT_EQ(game.level_number, 1);
    // The score carries over from level to level, even through the wrap to level 0.
    EXPECT_EQ(game.score, 1234);
    // The working directory belongs to the whole process, so later tests would otherwise run
    // inside the temporary folder.
    ASSERT_EQ(chdir(old_cwd), 0);
}
}  // namespace
