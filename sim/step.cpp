// The fixed 10 ms simulation step and the catch-up loop that runs it.
// Walls live in walls.cpp, coins and the exit award in scoring.cpp.
#include <math.h>

#include "level/level.h"
#include "shell/game_state.h"
#include "sim/sim.h"

// Every float expression below is written in the exact order and grouping
// the game's motion is defined by; the build forbids fused multiply-adds, so
// each operation rounds to single precision on its own.

// Tile code under the ball before it moves; outside the grid the floor acts
// as plain floor with no effect of its own.
static int32_t floor_under_ball()
{
    int32_t column, row;
    if (!game.tiles || !find_map_cell(game.ball_x, game.ball_y, &column, &row))
        return TILE_FLOOR;
    return game.tiles[map_cell_index(column, row)];
}

// Held directions act on the spin, 0.1 per step each; left then right, up
// then down, so opposite holds cancel up to rounding.
static void apply_held_controls()
{
    if (game.hold_left)
        game.spin_x = game.spin_x - 0.1f;
    if (game.hold_right)
        game.spin_x = game.spin_x + 0.1f;
    if (game.hold_up)
        game.spin_y = game.spin_y - 0.1f;
    if (game.hold_down)
        game.spin_y = game.spin_y + 0.1f;
}

// Pad axes, read once per step each: full deflection adds almost 0.1.
static void apply_joystick()
{
    if (!game.joystick)
        return;
    Sint16 ax = SDL_JoystickGetAxis(game.joystick, 0);
    game.spin_x = (((float)ax * (1.0f / 32768)) * 0.1f) + game.spin_x;
    Sint16 ay = SDL_JoystickGetAxis(game.joystick, 1);
    game.spin_y = (((float)ay * (1.0f / 32768)) * 0.1f) + game.spin_y;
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
        game.vel_x = game.vel_x - 0.04f;
        game.spin_x = game.spin_x - 0.04f;
        break;
    case TILE_PUSH_RIGHT:
        game.vel_x = game.vel_x + 0.04f;
        game.spin_x = game.spin_x + 0.04f;
        break;
    case TILE_PUSH_UP:
        game.vel_y = game.vel_y - 0.04f;
        game.spin_y = game.spin_y - 0.04f;
        break;
    case TILE_PUSH_DOWN:
        game.vel_y = game.vel_y + 0.04f;
        game.spin_y = game.spin_y + 0.04f;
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
        vx = ((game.vel_x * 63.0f) + game.spin_x) * 0.015625f;
        vy = ((game.vel_y * 63.0f) + game.spin_y) * 0.015625f;
        game.vel_x = vx;
        game.vel_y = vy;
        game.spin_x = (vx + (game.spin_x * 63.0f)) * 0.015625f;
        game.spin_y = (vy + (game.spin_y * 63.0f)) * 0.015625f;
    } else if (tile == TILE_ROUGH) {
        // 5 % braking, then the two are averaged.
        vx = ((game.vel_x * 0.95f) + game.spin_x) * 0.5f;
        vy = ((game.vel_y * 0.95f) + game.spin_y) * 0.5f;
        game.vel_x = vx;
        game.vel_y = vy;
        game.spin_x = (game.spin_x + vx) * 0.5f;
        game.spin_y = (game.spin_y + vy) * 0.5f;
    } else {
        // Plain floor: 1 % loss, then 1/8 of the way toward each other.
        vx = (((game.vel_x * 0.99f) * 7.0f) + game.spin_x) * 0.125f;
        vy = (((game.vel_y * 0.99f) * 7.0f) + game.spin_y) * 0.125f;
        game.vel_x = vx;
        game.vel_y = vy;
        game.spin_x = (vx + (game.spin_x * 7.0f)) * 0.125f;
        game.spin_y = (vy + (game.spin_y * 7.0f)) * 0.125f;
    }
}

// The camera closes 1/20 of the way to the point 25 steps ahead of the ball
// put at the screen centre (160, 120). A true division: /20 is not *0.05.
static void follow_with_camera()
{
    game.scroll_x = ((160.0f - (game.ball_x + (game.vel_x * 25.0f))) + (game.scroll_x * 19.0f)) / 20.0f;
    game.scroll_y = ((120.0f - (game.ball_y + (game.vel_y * 25.0f))) + (game.scroll_y * 19.0f)) / 20.0f;
}

// A centre past a border falls; exactly on a border line is still on the map.
static void check_map_border()
{
    float right = (float)((int64_t)game.level_cols * 32);
    float bottom = (float)((int64_t)game.level_rows * 32);
    if (game.ball_x > right || game.ball_x < 0.0f || game.ball_y > bottom || game.ball_y < 0.0f)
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
    game.ball_x = game.ball_x + game.vel_x;
    game.ball_y = game.ball_y + game.vel_y;
    follow_with_camera();
    game.spin_travel = sqrtf((game.spin_x * game.spin_x) + (game.spin_y * game.spin_y)) + game.spin_travel;
    collide_walls();
    check_map_border();
    collect_coins();
}

void step_simulation(int32_t now)
{
    if (ticks_since(now, game.sim_ticks) <= 0) {
        SDL_Delay(1);
        return;
    }
    // Phase requests do not stop the loop: every due step runs. The clock
    // advances through unsigned arithmetic so that it wraps instead of
    // overflowing, and is compared with `now` by their difference.
    do {
        run_one_step();
        game.sim_ticks = (int32_t)((uint32_t)game.sim_ticks + 10u);
    } while (ticks_since(now, game.sim_ticks) > 0);
}
