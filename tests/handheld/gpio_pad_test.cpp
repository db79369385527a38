// The handheld's pad on /dev/GPIO through our SDL (tools/handheld/
// sdl-gpio.patch): joystick 0 with 19 buttons and no axes, an event for each
// changed bit, the Linux joystick devices after it, and the game playing
// with it. Run under qemu-user with QEMU_LD_PREFIX=GPIO_ROOT (the build's
// test sets it): the program's /dev/GPIO and /dev/input/js0 are then the
// regular files GPIO_ROOT/dev/..., which the tests write.
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "core/common.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

const std::string PAD_FILE = std::string(GPIO_ROOT) + "/dev/GPIO";
const std::string JS_FILE = std::string(GPIO_ROOT) + "/dev/input/js0";

// Sets the buttons the pad's device reports: the 4 bytes of a read.
void set_pad(uint32_t mask)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = (char)(mask >> (8 * i));
    write_file(PAD_FILE, bytes);
}

// The joystick button events SDL has queued: (joystick, button, pressed).
std::vector<std::vector<int>> button_events()
{
    std::vector<std::vector<int>> seen;
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PollEvent(&e))
        if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP)
            seen.push_back({e.jbutton.which, e.jbutton.button, e.jbutton.state == SDL_PRESSED});
    return seen;
}

// SDL's video (the event queue) and joysticks, with the pad at rest and one
// button press waiting in the joystick device.
class GpioPadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("QEMU_LD_PREFIX"))
            GTEST_SKIP() << "needs qemu-user with QEMU_LD_PREFIX=" << GPIO_ROOT;
        set_pad(0);
        js_event press{};
        press.type = JS_EVENT_BUTTON;
        press.number = 1;
        press.value = 1;
        write_file(JS_FILE, std::string((const char *)&press, sizeof press));
        open_test_screen();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        button_events();
    }
    void TearDown() override
    {
        game.joystick = nullptr;
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
};

TEST_F(GpioPadTest, IsJoystickZeroWithNineteenButtonsAndTheJoystickDevicesFollow)
{
    ASSERT_EQ(SDL_NumJoysticks(), 2);
    EXPECT_STREQ(SDL_JoystickName(0), "GPIO pad");
    EXPECT_STREQ(SDL_JoystickName(1), "/dev/input/js0");
    SDL_Joystick *pad = SDL_JoystickOpen(0);
    SDL_Joystick *stick = SDL_JoystickOpen(1);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(SDL_JoystickNumButtons(pad), 19);
    EXPECT_EQ(SDL_JoystickNumAxes(pad), 0);
    EXPECT_EQ(SDL_JoystickNumHats(pad), 0);
    // The joystick device still delivers its events; the pad at rest none.
    EXPECT_EQ(button_events(), (std::vector<std::vector<int>>{{1, 1, 1}}));
    EXPECT_EQ(SDL_JoystickGetButton(stick, 1), 1);
}

TEST_F(GpioPadTest, SendsOneEventPerChangedBitAndIgnoresTheBitsAbove18)
{
    SDL_Joystick *pad = SDL_JoystickOpen(0);
    ASSERT_NE(pad, nullptr);
    std::vector<std::vector<int>> all_down, all_up;
    for (int b = 0; b < 19; b++) {
        if (b != 6)
            all_down.push_back({0, b, 1});
        all_up.push_back({0, b, 0});
    }
    struct Step {
        const char *what;
        uint32_t mask;
        std::vector<std::vector<int>> events;
    } steps[] = {
        {"right pressed", 0x40, {{0, 6, 1}}},
        {"right still held", 0x40, {}},
        {"bit 19 (the USB line) set", 0x80040, {}},
        {"every bit above 18 set", 0xFFF80040, {}},
        {"every button", 0xFFFFFFFF, all_down},
        {"none", 0, all_up},
        {"up-left and Select together", 0x202, {{0, 1, 1}, {0, 9, 1}}},
        {"up-left let go, right pressed", 0x240, {{0, 1, 0}, {0, 6, 1}}},
    };
    for (const Step &step : steps) {
        set_pad(step.mask);
        EXPECT_EQ(button_events(), step.events) << step.what;
        EXPECT_EQ(SDL_JoystickGetButton(pad, 6), (step.mask & 0x40) ? 1 : 0) << step.what;
    }
    // A short read (2 bytes) changes nothing.
    write_file(PAD_FILE, std::string(2, '\0'));
    EXPECT_EQ(button_events(), (std::vector<std::vector<int>>{})) << "short read";
    EXPECT_EQ(SDL_JoystickGetButton(pad, 9), 1);
}

const char *const LEVEL_OPEN = "#######\n#_____#\n#_____#\n#__S__#\n#_____#\n#____E#\n#######\n@60@Open@\n";
const char *const LEVEL_FINISH = "#######\n#S_o_E#\n#######\n@60@Roll right@\n";

// The game in a folder of its own, driven through its main loop with the
// tests' clock and the pad as joystick 0.
class GpioPadGameTest : public GpioPadTest {
protected:
    void SetUp() override
    {
        GpioPadTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        std::string dir = make_temp_dir("gpio");
        std::string data = std::string(source_dir()) + "/data/";
        for (const char *picture : PICTURE_FILE_NAMES)
            write_file(dir + "/" + picture, read_file(data + picture));
        write_file(dir + "/level0.txt", LEVEL_OPEN);
        write_file(dir + "/level1.txt", LEVEL_FINISH);
        write_file(dir + "/level2.txt", LEVEL_OPEN);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        if (!game.tunnel_texture)
            init_game();
        game.joystick = SDL_JoystickOpen(0);
        ASSERT_NE(game.joystick, nullptr);
        test_clock_step = 0;
    }
    void TearDown() override
    {
        if (old_cwd[0]) {
            EXPECT_EQ(chdir(old_cwd), 0);
        }
        GpioPadTest::TearDown();
    }
    // Starts level `number` and runs it to the moment play begins.
    void play_level(int number)
    {
        test_clock_ms = 50000;
        game.phase = PHASE_BOOT;
        game.requested_phase = PHASE_GET_READY;
        game.level_number = number;
        game.score = 0;
        for (int i = 0; i < 2000 && game.phase != PHASE_PLAYING; i++)
            ASSERT_TRUE(pass_after(16));
        ASSERT_EQ(game.phase, PHASE_PLAYING);
    }
    bool pass_after(uint32_t ms)
    {
        test_clock_ms += ms;
        return run_main_loop_pass();
    }
    std::pair<float, float> ball() const { return {game.attempt.ball_x, game.attempt.ball_y}; }
    char old_cwd[4096] = "";
};

TEST_F(GpioPadGameTest, HoldingBit6RollsTheBallAsTheRightKeyDoes)
{
    play_level(0);
    std::pair<float, float> start = ball();
    set_pad(0x40);
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(pass_after(16));
    std::pair<float, float> by_pad = ball();
    EXPECT_EQ(game.attempt.input.held, REPLAY_RIGHT);
    set_pad(0);
    ASSERT_TRUE(pass_after(16));

    play_level(0);
    SDL_Event right{};
    right.type = SDL_KEYDOWN;
    right.key.keysym.sym = SDLK_RIGHT;
    ASSERT_EQ(SDL_PushEvent(&right), 0);
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(pass_after(16));
    EXPECT_GT(by_pad.first, start.first);
    EXPECT_EQ(by_pad, ball());
}

TEST_F(GpioPadGameTest, Bit1AloneRollsUpAndLeft)
{
    play_level(0);
    std::pair<float, float> start = ball();
    set_pad(0x2);
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(pass_after(16));
    EXPECT_EQ(game.attempt.input.held, REPLAY_UP | REPLAY_LEFT);
    EXPECT_LT(ball().first, start.first);
    EXPECT_LT(ball().second, start.second);
}

TEST_F(GpioPadGameTest, Bit19DoesNothingAndReleasingBit9Quits)
{
    play_level(0);
    set_pad(0x80000);
    ASSERT_TRUE(pass_after(16));
    EXPECT_EQ(game.attempt.input.held, 0);
    set_pad(0x200);
    ASSERT_TRUE(pass_after(16));
    set_pad(0);
    EXPECT_FALSE(pass_after(16));
}

TEST_F(GpioPadGameTest, ReleasingBit8OnTheResultsStartsTheNextLevel)
{
    play_level(1);
    set_pad(0x40);
    for (int i = 0; i < 2000 && game.phase != PHASE_FINISHED; i++)
        ASSERT_TRUE(pass_after(16));
    ASSERT_EQ(game.phase, PHASE_FINISHED);
    set_pad(0x100);
    ASSERT_TRUE(pass_after(3000));
    EXPECT_EQ(game.phase, PHASE_FINISHED);
    set_pad(0);
    ASSERT_TRUE(pass_after(16));
    ASSERT_TRUE(pass_after(16));
    EXPECT_EQ(game.phase, PHASE_GET_READY);
    EXPECT_EQ(game.level_number, 2);
}

}  // namespace
