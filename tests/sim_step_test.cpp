// The simulation step: the catch-up loop, one step from rest, terminal
// speeds, floor effects, the camera, the map border, the pad axes, and
// positions whose cell lies outside the grid.
#include <math.h>
#include <stdint.h>

#include "tests/sim_fixture.h"

namespace {

class StepTest : public SimTest {};

// The catch-up loop: how many steps one call runs and where the clock ends.
// On slippery floor with velocity and spin both 1 the ball moves exactly 1
// pixel per step, so its x counts the steps.
TEST_F(StepTest, CatchUpRunsEveryDueStep)
{
    struct Case {
        int32_t sim, now, steps, sim_after;
    };
    const Case cases[] = {
        {1000, 1001, 1, 1010}, {1000, 1030, 3, 1030}, {1000, 1031, 4, 1040},
        {1000, 1010, 1, 1010}, {-20, -1, 2, 0},       {-5, 3, 1, 5},
        {1000, 1000, 0, 1000}, {1000, 999, 0, 1000},  {1000, -1000, 0, 1000},
    };
    make_map({"==========", "==========", "=========="});
    for (const Case &c : cases) {
        place_ball(100, 48, 1, 0, 1, 0);
        game.attempt.sim_ticks = c.sim;
        step_simulation(c.now);
        EXPECT_EQ(game.attempt.ball_x, 100.0f + c.steps) << c.sim << " -> " << c.now;
        EXPECT_EQ(game.attempt.sim_ticks, c.sim_after) << c.sim << " -> " << c.now;
    }
}

// The same loop where the int32 readings pass 2^31 ms and turn negative:
// readings are compared by their wrapped difference, so the steps run are
// those due, not none (a clock past the wrap looking earlier) nor 429
// million (a simulation past the wrap looking earlier than the clock).
TEST_F(StepTest, CatchUpRunsEveryDueStepAcrossTheClockWrap)
{
    struct Case {
        int32_t sim;
        int32_t later;  // ms from sim to now, negative when now is earlier
        int32_t steps;
    };
    const Case cases[] = {
        {INT32_MAX - 4, 35, 4}, {INT32_MAX - 4, 5, 1}, {INT32_MAX, 1, 1},
        {INT32_MAX - 5, 5, 1},  {INT32_MAX - 1, 21, 3}, {INT32_MIN + 5, -9, 0},
        {INT32_MAX - 9, 0, 0},
    };
    make_map({"==========", "==========", "=========="});
    for (const Case &c : cases) {
        int32_t now = (int32_t)((uint32_t)c.sim + (uint32_t)c.later);
        place_ball(100, 48, 1, 0, 1, 0);
        game.attempt.sim_ticks = c.sim;
        step_simulation(now);
        EXPECT_EQ(game.attempt.ball_x, 100.0f + c.steps) << c.sim << " -> " << now;
        EXPECT_EQ(game.attempt.sim_ticks, (int32_t)((uint32_t)c.sim + 10u * (uint32_t)c.steps)) << c.sim << " -> " << now;
    }
}

// play_steps (replays, the solver, the tools) runs one step a call from
// any clock, INT32_MAX included, where forming the next instant must wrap
// rather than overflow.
TEST_F(StepTest, PlayStepsRunsOneStepACallAcrossTheClockWrap)
{
    make_map({"==========", "==========", "=========="});
    for (int32_t sim : {INT32_MAX, INT32_MAX - 10, INT32_MAX - 1, 1000}) {
        place_ball(100, 48, 1, 0, 1, 0);
        game.attempt.sim_ticks = sim;
        EXPECT_EQ(play_steps(0, 3), 3) << sim;
        EXPECT_EQ(game.attempt.ball_x, 103.0f) << sim;
        EXPECT_EQ(game.attempt.sim_ticks, (int32_t)((uint32_t)sim + 30u)) << sim;
    }
}

// No step due: nothing at all changes, not even the camera or spin travel.
TEST_F(StepTest, NoStepDueChangesNothing)
{
    make_map({"___", "___"});
    place_ball(40, 40, 3, -2, 5, 6);
    game.attempt.input.held = REPLAY_RIGHT;
    game.attempt.scroll_x = 7;
    game.attempt.scroll_y = 9;
    game.attempt.spin_travel = 1.5f;
    game.attempt.sim_ticks = 500;
    step_simulation(500);
    EXPECT_EQ(game.attempt.sim_ticks, 500);
    EXPECT_EQ(game.attempt.ball_x, 40.0f);
    EXPECT_EQ(game.attempt.ball_y, 40.0f);
    EXPECT_EQ(game.attempt.vel_x, 3.0f);
    EXPECT_EQ(game.attempt.vel_y, -2.0f);
    EXPECT_EQ(game.attempt.spin_x, 5.0f);
    EXPECT_EQ(game.attempt.spin_y, 6.0f);
    EXPECT_EQ(game.attempt.scroll_x, 7.0f);
    EXPECT_EQ(game.attempt.scroll_y, 9.0f);
    EXPECT_EQ(game.attempt.spin_travel, 1.5f);
    EXPECT_EQ(game.requested_phase, PHASE_PLAYING);
}

// From rest on plain floor holding right: the spin gets 0.1, the coupling
// gives the velocity 1/8 of it and the spin keeps 7/8 of 0.1 plus 1/8 of
// the new velocity.
TEST_F(StepTest, OneStepFromRestOnPlainFloor)
{
    make_map({"___", "___", "___"});
    place_ball(48, 48);
    game.attempt.scroll_x = 112;
    game.attempt.scroll_y = 72;
    game.attempt.input.held = REPLAY_RIGHT;
    one_step();
    EXPECT_EQ(game.attempt.vel_x, 0.0125f);
    EXPECT_EQ(game.attempt.spin_x, 0.0890625f);  // 0x1.6cccccp-4
    EXPECT_EQ(game.attempt.vel_y, 0.0f);
    EXPECT_EQ(game.attempt.spin_y, 0.0f);
    EXPECT_EQ(game.attempt.ball_x, 48.0f + 0.0125f);
    EXPECT_EQ(game.attempt.ball_y, 48.0f);
    EXPECT_EQ(game.attempt.spin_travel, 0.0890625f);
    // The camera moves 1/20 of the way toward a target 25 steps ahead.
    EXPECT_EQ(game.attempt.scroll_x, 0x1.bfef5cp+6f);  // ~111.98375
    EXPECT_EQ(game.attempt.scroll_y, 72.0f);
    EXPECT_EQ(game.attempt.sim_ticks, 10);
}

// From rest on each conveyor without controls: 0.04 added to the velocity
// and to the spin of its axis, then the plain-floor coupling.
TEST_F(StepTest, OneStepFromRestOnConveyors)
{
    struct Case {
        char tile;
        float vel_x, vel_y, spin_x, spin_y;
    };
    const float v = 0x1.44d012p-5f;  // ~0.03965
    const float s = 0x1.475254p-5f;  // ~0.0399563
    const Case cases[] = {
        {'>', v, 0, s, 0}, {'<', -v, 0, -s, 0}, {'v', 0, v, 0, s}, {'^', 0, -v, 0, -s},
    };
    for (const Case &c : cases) {
        free(game.tiles);
        free(game.wall_edges);
        make_map({std::string(3, c.tile), std::string(3, c.tile), std::string(3, c.tile)});
        place_ball(48, 48);
        one_step();
        EXPECT_EQ(game.attempt.vel_x, c.vel_x) << c.tile;
        EXPECT_EQ(game.attempt.vel_y, c.vel_y) << c.tile;
        EXPECT_EQ(game.attempt.spin_x, c.spin_x) << c.tile;
        EXPECT_EQ(game.attempt.spin_y, c.spin_y) << c.tile;
    }
    EXPECT_NEAR(v, 0.03965, 1e-6);
    EXPECT_NEAR(s, 0.0399563, 1e-7);
}

// Holds right for `steps` steps on a one-cell map of `tile`, keeping the
// ball on that cell so only the floor and the controls act.
void hold_right_on(int steps)
{
    for (int i = 0; i < steps; i++) {
        game.attempt.ball_x = 16;
        game.attempt.ball_y = 16;
        step_simulation(game.attempt.sim_ticks + 1);
    }
}

// A held direction tops out where the 0.1 per step balances the floor's
// losses: about 11.43 on plain floor (spin 12.13) and 4.0 on rough floor.
TEST_F(StepTest, TerminalSpeedsOfAHeldDirection)
{
    make_map({"_"});
    game.attempt.input.held = REPLAY_RIGHT;
    hold_right_on(3000);
    EXPECT_NEAR(game.attempt.vel_x, 11.43f, 0.01f);
    EXPECT_NEAR(game.attempt.spin_x, 12.13f, 0.01f);
    float plain_speed = game.attempt.vel_x;
    hold_right_on(10);
    EXPECT_EQ(game.attempt.vel_x, plain_speed);

    game.tiles[0] = TILE_ROUGH;
    place_ball(16, 16);
    hold_right_on(3000);
    EXPECT_NEAR(game.attempt.vel_x, 4.0f, 0.01f);
    EXPECT_NEAR(game.attempt.spin_x, 4.1f, 0.01f);
}

// Slippery floor never damps the velocity: velocity and spin that agree
// stay exactly as they are, and a held direction keeps speeding the ball up
// far past the plain floor's limit.
TEST_F(StepTest, SlipperyFloorIsUndamped)
{
    make_map({"="});
    place_ball(16, 16, 3, -2, 3, -2);
    for (int i = 0; i < 500; i++) {
        game.attempt.ball_x = 16;
        game.attempt.ball_y = 16;
        one_step();
    }
    EXPECT_EQ(game.attempt.vel_x, 3.0f);
    EXPECT_EQ(game.attempt.vel_y, -2.0f);
    EXPECT_EQ(game.attempt.spin_x, 3.0f);
    EXPECT_EQ(game.attempt.spin_y, -2.0f);

    place_ball(16, 16);
    game.attempt.input.held = REPLAY_RIGHT;
    hold_right_on(3000);
    EXPECT_GT(game.attempt.vel_x, 100.0f);
    float before = game.attempt.vel_x;
    hold_right_on(10);
    EXPECT_GT(game.attempt.vel_x, before);
}

// Opposite directions together cancel (0.1 subtracted, then added back).
TEST_F(StepTest, OppositeHoldsCancel)
{
    make_map({"___", "___", "___"});
    place_ball(48, 48, 0, 0, 0.3f, -0.7f);
    game.attempt.input.held = REPLAY_LEFT | REPLAY_RIGHT | REPLAY_UP | REPLAY_DOWN;
    float expect_spin_x = (0.3f - 0.1f) + 0.1f;
    float expect_spin_y = (-0.7f - 0.1f) + 0.1f;
    one_step();
    // Plain-floor coupling of the cancelled spin from zero velocity.
    EXPECT_EQ(game.attempt.vel_x, expect_spin_x * 0.125f);
    EXPECT_EQ(game.attempt.vel_y, expect_spin_y * 0.125f);
    EXPECT_EQ(game.attempt.spin_x, ((expect_spin_x * 0.125f) + (expect_spin_x * 7.0f)) * 0.125f);
    EXPECT_EQ(game.attempt.spin_y, ((expect_spin_y * 0.125f) + (expect_spin_y * 7.0f)) * 0.125f);
}

// The pad: each axis read once per step, full deflection adding
// (a / 32768) * 0.1 to the spin before the floor acts.
TEST_F(StepTest, PadAxesAddToTheSpinOncePerStep)
{
    make_map({"==="});
    game.joystick = TEST_PAD;
    test_pad_axes[0] = -32768;
    test_pad_axes[1] = 16384;
    test_pad_reads[0] = test_pad_reads[1] = 0;
    place_ball(48, 16);
    game.attempt.sim_ticks = 0;
    step_simulation(1);
    // Slippery from rest: velocity gets 1/64 of the spin, spin keeps 63/64
    // of it plus 1/64 of the new velocity.
    float sx = -0.1f;
    float sy = (0.5f * 0.1f);
    EXPECT_EQ(game.attempt.vel_x, sx * 0.015625f);
    EXPECT_EQ(game.attempt.spin_x, ((sx * 0.015625f) + (sx * 63.0f)) * 0.015625f);
    EXPECT_EQ(game.attempt.vel_y, sy * 0.015625f);
    EXPECT_EQ(game.attempt.spin_y, ((sy * 0.015625f) + (sy * 63.0f)) * 0.015625f);
    EXPECT_EQ(test_pad_reads[0], 1);
    EXPECT_EQ(test_pad_reads[1], 1);
    step_simulation(game.attempt.sim_ticks + 30);
    EXPECT_EQ(test_pad_reads[0], 4);
    EXPECT_EQ(test_pad_reads[1], 4);
    // No pad: no reads.
    game.joystick = nullptr;
    one_step();
    EXPECT_EQ(test_pad_reads[0], 4);
}

// The floor cell is the one under the ball at the start of the step: a ball
// over the void falls even when its move takes it onto floor, and it still
// moves; one that moves onto the void does not fall in that step.
TEST_F(StepTest, FloorCellIsTakenBeforeTheMove)
{
    make_map({"._.", "___"});
    place_ball(31, 16, 2, 0, 2, 0);
    one_step();
    EXPECT_EQ(game.requested_phase, PHASE_FALLING);
    EXPECT_GT(game.attempt.ball_x, 32.0f);

    game.requested_phase = PHASE_PLAYING;
    place_ball(63, 16, 2, 0, 2, 0);
    one_step();
    EXPECT_EQ(game.requested_phase, PHASE_PLAYING);
    EXPECT_GT(game.attempt.ball_x, 64.0f);
    one_step();
    EXPECT_EQ(game.requested_phase, PHASE_FALLING);
}

// The map border: a centre exactly on a border line is on the map; just
// past one it falls. Outside the grid the floor counts as plain floor.
TEST_F(StepTest, MapBorderTest)
{
    struct Case {
        float x, y;
        bool falls;
    };
    const Case cases[] = {
        {96, 16, false},    {0, 0, false},     {0, 64, false},      {96, 64, false},
        {-0.001f, 16, true}, {16, -0.001f, true}, {96.01f, 16, true}, {16, 64.01f, true},
        {-40, 16, true},    {16, 1e9f, true},  {INFINITY, 16, true}, {-INFINITY, -INFINITY, true},
    };
    make_map({"___", "___"});
    for (const Case &c : cases) {
        game.requested_phase = PHASE_PLAYING;
        place_ball(c.x, c.y);
        one_step();
        EXPECT_EQ(game.requested_phase, c.falls ? PHASE_FALLING : PHASE_PLAYING) << c.x << "," << c.y;
        EXPECT_EQ(game.attempt.ball_x, c.x);
        EXPECT_EQ(game.attempt.ball_y, c.y);
    }
}

// A column equal to the width would fall on the next row's first byte; a
// position less than 32 left of the map truncates into column 0, which is
// inside. Only cells inside the grid are read (the exact-size arrays let
// the sanitizers see any stray read).
TEST_F(StepTest, CellsOutsideTheGridAreNeverRead)
{
    make_map({"__", "><"});
    game.wall_edges[2] = EDGE_LEFT | EDGE_UP | EDGE_UP_LEFT;
    // (64, 16): column 2 of a 2-wide map; byte 2 is the conveyor below.
    place_ball(64, 16);
    one_step();
    EXPECT_EQ(game.attempt.vel_x, 0.0f);
    EXPECT_EQ(game.attempt.ball_x, 64.0f);
    EXPECT_EQ(game.attempt.ball_y, 16.0f);
    EXPECT_EQ(game.requested_phase, PHASE_PLAYING);

    // (-0.5, 48) is in column 0, row 1: the right conveyor acts.
    game.wall_edges[2] = 0;
    place_ball(-0.5f, 48);
    one_step();
    EXPECT_GT(game.attempt.vel_x, 0.0f);
    EXPECT_EQ(game.requested_phase, PHASE_FALLING);

    // Far outside, and not numbers at all: plain floor, nothing read.
    const float far[][2] = {{-32, 16}, {-1e30f, 16}, {16, 64}, {16, 1e30f},
                            {NAN, 16}, {16, NAN},    {INFINITY, 16}, {16, -INFINITY}};
    for (const auto &p : far) {
        place_ball(p[0], p[1], 0, 0, 0, 0);
        one_step();
        EXPECT_EQ(game.attempt.vel_x, 0.0f);
        EXPECT_EQ(game.attempt.vel_y, 0.0f);
    }
}

// A map of no cells, whether its arrays are null or empty allocations, is
// safe in every stage.
TEST_F(StepTest, MapWithoutCellsIsSafe)
{
    game.tiles = (uint8_t *)malloc(0);
    game.wall_edges = (uint8_t *)malloc(0);
    game.coins = (Coin *)malloc(0);
    for (int shape = 0; shape < 3; shape++) {
        game.level_cols = shape == 1 ? 5 : 0;
        game.level_rows = shape == 2 ? 5 : 0;
        place_ball(0, 0, 1, 1, 1, 1);
        game.requested_phase = PHASE_PLAYING;
        step_simulation(game.attempt.sim_ticks + 50);
        EXPECT_EQ(game.requested_phase, PHASE_FALLING);
    }
    free(game.tiles);
    free(game.wall_edges);
    free(game.coins);
    game.tiles = game.wall_edges = nullptr;
    game.coins = nullptr;
    game.level_cols = game.level_rows = 0;
    game.requested_phase = PHASE_PLAYING;
    place_ball(0, 0);
    step_simulation(game.attempt.sim_ticks + 50);
    EXPECT_EQ(game.requested_phase, PHASE_PLAYING);
    EXPECT_EQ(game.attempt.ball_x, 0.0f);
}

// The camera: at rest it holds the ball at the screen centre; moving, it
// leads the ball, closing 1/20 of the distance to a point 25 steps ahead.
TEST_F(StepTest, CameraFollowsAheadOfTheBall)
{
    make_map({"=====", "=====", "====="});
    place_ball(48, 80);
    game.attempt.scroll_x = 160 - 48;
    game.attempt.scroll_y = 120 - 80;
    for (int i = 0; i < 20; i++)
        one_step();
    EXPECT_EQ(game.attempt.scroll_x, 112.0f);
    EXPECT_EQ(game.attempt.scroll_y, 40.0f);

    place_ball(48, 80, 2, -1, 2, -1);
    one_step();
    EXPECT_EQ(game.attempt.ball_x, 50.0f);
    EXPECT_EQ(game.attempt.ball_y, 79.0f);
    // ((160 - (50 + 50)) + 112 * 19) / 20 and ((120 - (79 - 25)) + 40 * 19) / 20.
    EXPECT_EQ(game.attempt.scroll_x, 109.4f);
    EXPECT_EQ(game.attempt.scroll_y, 41.3f);
}

// The exit: the award is credited and the finish requested in the step that
// begins over it. A ball that leaves the map in that same step falls.
TEST_F(StepTest, ExitStepRequestsTheFinish)
{
    make_map({"_E"});
    game.time_limit = 10;
    place_ball(48, 16);
    one_step();
    EXPECT_EQ(game.requested_phase, PHASE_FINISHED);
    EXPECT_EQ(game.score, 100 + 25 * 10);

    game.requested_phase = PHASE_PLAYING;
    game.attempt.exit_credited = 0;
    place_ball(60, 16, 5, 0, 5, 0);
    one_step();
    EXPECT_EQ(game.requested_phase, PHASE_FALLING);
    EXPECT_EQ(game.score, 2 * (100 + 25 * 10));
}

// One finish pays once: a call that runs several steps over the exit credits
// the award in the first only, yet requests the finish in each.
TEST_F(StepTest, ExitAwardCreditedOncePerFinish)
{
    make_map({"_EE_"});
    game.time_limit = 30;
    game.attempt.play_start_ticks = 0;
    game.attempt.sim_ticks = 2000;
    place_ball(40, 16, 0.5f, 0, 0.5f, 0);
    step_simulation(game.attempt.sim_ticks + 50);
    EXPECT_EQ(game.score, 100 + 25 * 28);
    EXPECT_EQ(game.attempt.exit_credited, 1);
    EXPECT_EQ(game.requested_phase, PHASE_FINISHED);

    // Already credited: the request is still made, nothing more is paid.
    game.requested_phase = PHASE_PLAYING;
    one_step();
    EXPECT_EQ(game.requested_phase, PHASE_FINISHED);
    EXPECT_EQ(game.score, 100 + 25 * 28);
}

// The award's seconds come from the wrapped difference of two readings: a
// finish 2 s after a start just before 2^31 ms pays as one anywhere else.
TEST_F(StepTest, ExitAwardAcrossTheClockWrap)
{
    make_map({"_EE_"});
    for (int32_t start : {0, INT32_MAX - 999, INT32_MAX}) {
        SCOPED_TRACE(start);
        game.time_limit = 30;
        game.score = 0;
        game.attempt.exit_credited = 0;
        game.attempt.play_start_ticks = start;
        game.attempt.sim_ticks = (int32_t)((uint32_t)start + 2000u);
        place_ball(40, 16, 0.5f, 0, 0.5f, 0);
        step_simulation((int32_t)((uint32_t)game.attempt.sim_ticks + 50u));
        EXPECT_EQ(game.score, 100 + 25 * 28);
    }
}

}  // namespace
