// Scoring: coins within reach of the ball and the exit award.
#include <math.h>

#include "core/game_state.h"
#include "level/level.h"
#include "sim/sim.h"

// Adds points to the run's total. The score only ever grows, so an absurd
// time limit in a level file stops it at the largest int32 instead of
// overflowing into a negative total.
static void add_points(int64_t points)
{
    int64_t total = (int64_t)game.score + points;
    game.score = total > INT32_MAX ? INT32_MAX : (int32_t)total;
}

void collect_coins()
{
    if (!game.coins)
        return;
    for (int32_t i = 0; i < game.coin_count; i++) {
        Coin &coin = game.coins[i];
        if (coin.taken)
            continue;
        float dx = coin.x - game.attempt.ball_x;
        float dy = coin.y - game.attempt.ball_y;
        float d2 = (dx * dx) + (dy * dy);
        // Only the root and its comparison are double precision; reach is
        // the coin's radius plus the ball's 12 (exact as a double).
        if (sqrt((double)d2) < (double)coin.radius + (double)BALL_RADIUS) {
            game.attempt.coins_taken += 1;
            coin.taken = 1;
            add_points(10);
        }
    }
}

void award_exit_bonus()
{
    // A finish pays once, however many steps of one call begin on the exit.
    if (game.attempt.exit_credited)
        return;
    game.attempt.exit_credited = 1;
    int32_t elapsed = (int32_t)((uint32_t)game.attempt.sim_ticks - (uint32_t)game.attempt.play_start_ticks);
    // Whole seconds, truncated toward zero before the subtraction; 64 bits
    // keep any time limit's difference exact.
    int64_t seconds = elapsed / 1000;
    int64_t left = (int64_t)game.time_limit - seconds;
    if (left >= 0)
        add_points(100 + 25 * left);
    else
        add_points(100);
}
