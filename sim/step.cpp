// The fixed 10 ms simulation step and the catch-up loop that runs it.
// Walls live in walls.cpp, coins and the exit award in scoring.cpp.
#include <math.h>

#include "core/game_state.h"
#include "level/level.h"
#include "platform/platform.h"
#include "sim/sim.h"

// Every float expression below is written in the exact order and grouping
// the game's motion is defined by; the build forbids fused multiply-adds, so
// each operation rounds to single precision on its own.

// Tile code under the ball before it moves; outside the grid the floor acts
// as plain floor with no effect of its own.
static int32_t floor_under_ball()
{
    int32_t column, row;
    if (!game.tiles || !find_map_cell(game.attempt.ball_x, game.attempt.ball_y, &column, &row))
        return TILE_FLOOR;
    return game.tiles[map_cell_index(column, row)];
}

// Held directions act on the spin, 0.1 per step each; left then right, up
// then down, so opposite holds cancel up to rounding.
static void apply_held_controls()
{
    int32_t held = game.attempt.input.held;
    if (held & REPLAY_LEFT)
        game.attempt.spin_x = game.attempt.spin_x - 0.1f;
    if (held & REPLAY_RIGHT)
        game.attempt.spin_x = game.attempt.spin_x + 0.1f;
    if (held & REPLAY_UP)
        game.attempt.spin_y = game.attempt.spin_y - 0.1f;
    if (held & REPLAY_DOWN)
        game.attempt.spin_y = game.attempt.spin_y + 0.1f;
}

// Pad axes, read once per step each: full deflection adds almost 0.1.
static void apply_joystick()
{
    if (!game.joystick)
        return;
    int16_t ax = platform_pad_axis(game.joystick, 0);
    game.attempt.spin_x = (((float)ax * (1.0f / 32768)) * 0.1f) + game.attempt.spin_x;
    int16_t ay = platform_pad_axis(game.joystick, 1);
    game.attempt.spin_y = (((float)ay * (1.0f / 32768)) * 0.1f) + game.attempt.spin_y;
}

// What the floor cell itself does: falling, the exit, the conveyors.
static void apply_floor_effect(int32_t tile)
{
    switch (tile) {
    case TILE_VOID:
        game.requested_phase = PHASE_FALLING;
        break;
    case TILE_EXIT:
        award_exit_bonus();
        game.requested_phase = PHASE_FINISHED;
        break;
    case TILE_PUSH_LEFT:
        game.attempt.vel_x = game.attempt.vel_x - 0.04f;
        game.attempt.spin_x = game.attempt.spin_x - 0.04f;
        break;
    case TILE_PUSH_RIGHT:
        game.attempt.vel_x = game.attempt.vel_x + 0.04f;
        game.attempt.spin_x = game.attempt.spin_x + 0.04f;
        break;
    case TILE_PUSH_UP:
        game.attempt.vel_y = game.attempt.vel_y - 0.04f;
        game.attempt.spin_y = game.attempt.spin_y - 0.04f;
        break;
    case TILE_PUSH_DOWN:
        game.attempt.vel_y = game.attempt.vel_y + 0.04f;
        game.attempt.spin_y = game.attempt.spin_y + 0.04f;
        break;
    default:
        break;
    }
}

// Couples spin and velocity through the floor. Each new velocity uses the
// old spin of its axis; each new spin uses the new velocity.
static void couple_spin_and_velocity(int32_t tile)
{
    float vx, vy;
    if (tile == TILE_SLIPPERY) {
        // 1/64 exchanged per step, no damping.
        vx = ((game.attempt.vel_x * 63.0f) + game.attempt.spin_x) * 0.015625f;
        vy = ((game.attempt.vel_y * 63.0f) + game.attempt.spin_y) * 0.015625f;
        game.attempt.vel_x = vx;
        game.attempt.vel_y = vy;
        game.attempt.spin_x = (vx + (game.attempt.spin_x * 63.0f)) * 0.015625f;
        game.attempt.spin_y = (vy + (game.attempt.spin_y * 63.0f)) * 0.015625f;
    } else if (tile == TILE_ROUGH) {
        // 5 % braking, then the two are averaged.
        vx = ((game.attempt.vel_x * 0.95f) + game.attempt.spin_x) * 0.5f;
        vy = ((game.attempt.vel_y * 0.95f) + game.attempt.spin_y) * 0.5f;
        game.attempt.vel_x = vx;
        game.attempt.vel_y = vy;
        game.attempt.spin_x = (game.attempt.spin_x + vx) * 0.5f;
        game.attempt.spin_y = (game.attempt.spin_y + vy) * 0.5f;
    } else {
        // Plain floor: 1 % loss, then 1/8 of the way toward each other.
        vx = (((game.attempt.vel_x * 0.99f) * 7.0f) + game.attempt.spin_x) * 0.125f;
        vy = (((game.attempt.vel_y * 0.99f) * 7.0f) + game.attempt.spin_y) * 0.125f;
        game.attempt.vel_x = vx;
        game.attempt.vel_y = vy;
        game.attempt.spin_x = (vx + (game.attempt.spin_x * 7.0f)) * 0.125f;
        game.attempt.spin_y = (vy + (game.attempt.spin_y * 7.0f)) * 0.125f;
    }
}

// The camera closes 1/20 of the way to the point 25 steps ahead of the ball
// put at the screen's centre. A true division: /20 is not *0.05.
static void follow_with_camera()
{
    game.attempt.scroll_x = (((float)SCREEN_CENTRE_X - (game.attempt.ball_x + (game.attempt.vel_x * 25.0f))) + (game.attempt.scroll_x * 19.0f)) / 20.0f;
    game.attempt.scroll_y = (((float)SCREEN_CENTRE_Y - (game.attempt.ball_y + (game.attempt.vel_y * 25.0f))) + (game.attempt.scroll_y * 19.0f)) / 20.0f;
}

// A centre past a border falls; exactly on a border line is still on the map.
static void check_map_border()
{
    float right = (float)((int64_t)game.level_cols * CELL_SIZE);
    float bottom = (float)((int64_t)game.level_rows * CELL_SIZE);
    if (game.attempt.ball_x > right || game.attempt.ball_x < 0.0f || game.attempt.ball_y > bottom || game.attempt.ball_y < 0.0f)
        game.requested_phase = PHASE_FALLING;
}

// One 10 ms step. The floor cell is the one under the ball before it moves;
// the walls see the moved ball; the border test and coins see it after the
// walls.
static void run_one_step()
{
    int32_t tile = floor_under_ball();
    apply_held_controls();
    apply_joystick();
    apply_floor_effect(tile);
    couple_spin_and_velocity(tile);
    game.attempt.ball_x = game.attempt.ball_x + game.attempt.vel_x;
    game.attempt.ball_y = game.attempt.ball_y + game.attempt.vel_y;
    follow_with_camera();
    game.attempt.spin_travel = sqrtf((game.attempt.spin_x * game.attempt.spin_x) + (game.attempt.spin_y * game.attempt.spin_y)) + game.attempt.spin_travel;
    collide_walls();
    check_map_border();
    collect_coins();
}

void step_simulation(int32_t now)
{
    if (ticks_since(now, game.attempt.sim_ticks) <= 0) {
        platform_pause();
        return;
    }
    // Phase requests do not stop the loop: every due step runs. The clock
    // advances through unsigned arithmetic so that it wraps instead of
    // overflowing, and is compared with `now` by their difference.
    do {
        run_one_step();
        game.attempt.sim_ticks = (int32_t)((uint32_t)game.attempt.sim_ticks + 10u);
    } while (ticks_since(now, game.attempt.sim_ticks) > 0);
}

int32_t play_steps(int32_t held, int32_t steps)
{
    game.attempt.input.held = held;
    for (int32_t i = 1; i <= steps; i++) {
        // One step per call, as at any frame rate of 100 or more; the
        // instant is formed with unsigned arithmetic so that a clock at
        // INT32_MAX wraps as the loop's own clock does.
        step_simulation((int32_t)((uint32_t)game.attempt.sim_ticks + 1u));
        if (game.requested_phase == PHASE_FALLING || game.requested_phase == PHASE_FINISHED)
            return i;
    }
    return steps;
}
