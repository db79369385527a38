// Golden runs: small levels played through the real loader and simulation
// with scripted held directions; the end state must match to the bit, so
// any change to the arithmetic or the order of the stages shows here. Only
// the first row was worked out by hand; the others were recorded from a run
// and tell that the motion changed, not that it is wrong.
#include "tests/sim_fixture.h"
#include "tools/replay/replay.h"

namespace {

// Walls around a coin, a rough patch, a conveyor and the exit.
const char GOLDEN_WALLS[] =
    "########\n"
    "#S__o__#\n"
    "#_##___#\n"
    "#_o#~~_#\n"
    "#___=>E#\n"
    "########\n"
    "@40@Golden walls@\n";

// Rooms with inner corners, slippery and rough floor, conveyors, coins.
const char GOLDEN_ROOMS[] =
    "##########\n"
    "#S_o_#___#\n"
    "#_##_#_~~#\n"
    "#_o____~~#\n"
    "#=====#_o#\n"
    "#<<__^#__#\n"
    "##########\n"
    "@25@Golden rooms@\n";

// No walls: conveyors toward the void, and an open bottom border.
const char GOLDEN_EDGE[] =
    "S>>_..\n"
    "__~=__\n";

// Final ball, velocity, spin, camera and spin travel, in that order.
struct EndState {
    float ball_x, ball_y, vel_x, vel_y, spin_x, spin_y, scroll_x, scroll_y, spin_travel;
};

// Each field of an EndState beside the attempt's field it holds.
struct EndField {
    const char *name;
    float EndState::*end;
    float AttemptState::*attempt;
};
const EndField END_FIELDS[] = {
    {"ball_x", &EndState::ball_x, &AttemptState::ball_x},
    {"ball_y", &EndState::ball_y, &AttemptState::ball_y},
    {"vel_x", &EndState::vel_x, &AttemptState::vel_x},
    {"vel_y", &EndState::vel_y, &AttemptState::vel_y},
    {"spin_x", &EndState::spin_x, &AttemptState::spin_x},
    {"spin_y", &EndState::spin_y, &AttemptState::spin_y},
    {"scroll_x", &EndState::scroll_x, &AttemptState::scroll_x},
    {"scroll_y", &EndState::scroll_y, &AttemptState::scroll_y},
    {"spin_travel", &EndState::spin_travel, &AttemptState::spin_travel},
};

// The attempt's end state as it stands.
EndState end_state_now()
{
    EndState state;
    for (const EndField &f : END_FIELDS)
        state.*f.end = game.attempt.*f.attempt;
    return state;
}

// Every field of the attempt equals `want`'s, to the bit.
void expect_end_state(const EndState &want)
{
    for (const EndField &f : END_FIELDS)
        EXPECT_EQ(game.attempt.*f.attempt, want.*f.end) << f.name;
}

struct GoldenCase {
    const char *name;
    const char *level;
    const char *script;  // the replay's runs
    int32_t result, steps, score, play_time_ms, coins_taken, requested_phase;
    EndState end;
};

const GoldenCase GOLDEN_CASES[] = {
    // Worked out by hand. One step from rest holding right: vel 0.0125, spin
    // 0.0890625, the camera 1/20 of the way to its target.
    {"one step", GOLDEN_WALLS, "1 R\n",
     REPLAY_ROLLING, 1, 0, 10, 0, PHASE_PLAYING,
     {0x1.80199ap+5f, 48.0f, 0.0125f, 0.0f, 0.0890625f, 0.0f, 0x1.bfef5cp+6f, 72.0f, 0.0890625f}},
    // The end states below were recorded from a run, not worked out: they
    // catch a change, not an error. A change meant to alter the motion takes
    // their new values from a run and says why.

    // Along the top row into the right wall with the coin, then down to the
    // exit: 10 + 100 + 25 * (40 - 1).
    {"walls, coin and exit", GOLDEN_WALLS, "120 R\n100 DR\n100 D\n",
     REPLAY_FINISHED, 182, 1085, 1820, 1, PHASE_FINISHED,
     {0x1.a7fac4p+7f, 0x1.09929cp+7f, -0x1.5dda1p-7f, 0x1.5a474p+1f, 0x1.433778p-2f, 0x1.8eaceep+1f,
      -0x1.aa4286p+5f, -0x1.853a44p+4f, 0x1.441508p+8f}},
    // ball (44, 102.3404), still rolling after every run.
    {"rooms, first tour", GOLDEN_ROOMS, "80 D\n60 R\n40 UR\n90 R\n50 DL\n100 U\n40 L\n200 -\n",
     REPLAY_ROLLING, 660, 10, 6600, 1, PHASE_PLAYING,
     {0x1.600018p+5f, 0x1.995c96p+6f, 0x1.f77036p-21f, 0x1.30c3ep-3f, 0x1.041b26p-20f, 0x1.3aeb5ep-3f,
      0x1.d00024p+6f, 0x1.0ae63ap+4f, 0x1.8a0e54p+9f}},
    // ball (54.7132, 54.9620), diagonals into the inner corners.
    {"rooms, second tour", GOLDEN_ROOMS, "60 DR\n50 R\n80 D\n30 UL\n100 L\n60 -\n80 RD\n",
     REPLAY_ROLLING, 460, 10, 4600, 1, PHASE_PLAYING,
     {0x1.b5b4b2p+5f, 0x1.b7b224p+5f, -0x1.dfb3e4p-4f, 0x1.66348ap-2f, 0x1.a2672p-3f, 0x1.5f2144p-1f,
      0x1.9357ecp+6f, 0x1.e6b94cp+5f, 0x1.37816p+9f}},
    // A nudge onto the conveyors, which carry the ball into the void
    // (x 130.6058 is column 4).
    {"conveyors into the void", GOLDEN_EDGE, "10 R\n300 -\n",
     REPLAY_FELL, 107, 0, 1070, 0, PHASE_FALLING,
     {0x1.05362cp+7f, 16.0f, 0x1.ec9648p+0f, 0.0f, 0x1.fcfd1cp+0f, 0.0f, 0x1.2a4c8ap+4f, 104.0f, 0x1.e5a1fep+6f}},
    // Down and right across rough and slippery floor, off the bottom border
    // (y 64.7526).
    {"off the bottom border", GOLDEN_EDGE, "20 D\n30 R\n200 -\n",
     REPLAY_FELL, 65, 0, 650, 0, PHASE_FALLING,
     {0x1.c150bcp+5f, 0x1.0302a4p+6f, 0x1.6437eap+0f, 0x1.a8170cp-1f, 0x1.71752ep+0f, 0x1.b63888p-1f,
      0x1.8628e6p+6f, 0x1.927114p+5f, 0x1.4b15c8p+6f}},
};

class GoldenRunTest : public SimTest {};

TEST_F(GoldenRunTest, EndStatesMatchToTheBit)
{
    std::string dir = make_temp_dir("sim_golden");
    for (const GoldenCase &c : GOLDEN_CASES) {
        SCOPED_TRACE(c.name);
        write_file(dir + "/level7.txt", c.level);
        Replay replay;
        std::string error;
        ASSERT_TRUE(parse_replay(std::string("vortexroll-replay 1\nlevel 7\n") + c.script, &replay, &error))
            << error;
        ReplayOutcome out = play_replay(replay, dir.c_str());
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.steps, c.steps);
        EXPECT_EQ(out.score, c.score);
        EXPECT_EQ(out.play_time_ms, c.play_time_ms);
        EXPECT_EQ(out.coins_taken, c.coins_taken);
        EXPECT_EQ(game.requested_phase, c.requested_phase);
        EXPECT_EQ(game.score, c.score);
        expect_end_state(c.end);
    }
}

// A game that runs several steps per frame ends the same way as the replay's
// one step per call, as long as it stops at the same step.
TEST_F(GoldenRunTest, StepsPerCallDoNotChangeTheMotion)
{
    std::string dir = make_temp_dir("sim_golden_batches");
    write_file(dir + "/level0.txt", GOLDEN_ROOMS);
    Replay replay;
    std::string error;
    ASSERT_TRUE(parse_replay("vortexroll-replay 1\nlevel 0\n300 DR\n", &replay, &error)) << error;
    ReplayOutcome out = play_replay(replay, dir.c_str());
    ASSERT_EQ(out.result, REPLAY_ROLLING);
    EndState single = end_state_now();

    replay.runs.clear();
    play_replay(replay, dir.c_str());
    game.attempt.input.held = REPLAY_DOWN | REPLAY_RIGHT;
    // 300 steps in calls of 7, 13, 1, ... steps: clock jumps of 61, 121, 1.
    const int32_t jumps[] = {61, 121, 1};
    int32_t steps = 0;
    for (int i = 0; steps < 300; i++) {
        int32_t n = (jumps[i % 3] + 9) / 10;
        if (steps + n > 300)
            n = 300 - steps;
        step_simulation(game.attempt.sim_ticks + n * 10 - 9);
        steps += n;
    }
    EXPECT_EQ(game.attempt.sim_ticks, 3000);
    expect_end_state(single);
}

}  // namespace
