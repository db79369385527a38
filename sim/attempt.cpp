// The start of an attempt: after every level load, the ball, its motion, the
// controls, the camera, the dots and the clocks begin anew. The score stays.
#include <string.h>

#include "core/common.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "sim/sim.h"

void start_attempt()
{
    AttemptState &a = game.attempt;
    a.spin_travel = 0;
    a.input.held = 0;
    a.vel_x = 0;
    a.vel_y = 0;
    a.spin_x = 0;
    a.spin_y = 0;
    a.exit_credited = 0;
    // The dots are made at start-up; a test may load a level without them.
    if (game.ball_dots && game.ball_dots_base)
        memcpy(game.ball_dots, game.ball_dots_base, BALL_DOT_COUNT * 3 * sizeof(float));
    a.coins_taken = 0;
    a.ball_x = game.start_x;
    a.ball_y = game.start_y;
    // Centres the start on the screen.
    a.scroll_x = (float)SCREEN_CENTRE_X - game.start_x;
    a.scroll_y = (float)SCREEN_CENTRE_Y - game.start_y;
    a.sim_ticks = (int32_t)platform_clock_ms();
    a.play_start_ticks = (int32_t)platform_clock_ms();
}
