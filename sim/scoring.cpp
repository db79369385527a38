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

bool coin_in_reach(float d2, int32_t radius)
{
    // The loader's coins reach 8 + 12 = 20. The root rounds correctly, so it
    // keeps order, and sqrt(400) is 20 exactly while the float just below
    // 400 has a root below 20: for every float d2 that is not negative, the
    // root is below 20 just when d2 is below 400. That saves a double root
    // per coin tried, a library call on a processor without floating point.
    if (radius == COIN_RADIUS)
        return d2 < (float)((COIN_RADIUS + BALL_RADIUS) * (COIN_RADIUS + BALL_RADIUS));
    // Only the root and its comparison are double precision; reach is
    // the coin's radius plus the ball's 12 (exact as a double).
    return sqrt((double)d2) < (double)radius + (double)BALL_RADIUS;
}

// Takes `coin` when the ball touches it.
static void take_coin_in_reach(Coin &coin)
{
    if (coin.taken)
        return;
    float dx = coin.x - game.attempt.ball_x;
    float dy = coin.y - game.attempt.ball_y;
    float d2 = (dx * dx) + (dy * dy);
    if (coin_in_reach(d2, coin.radius)) {
        game.attempt.coins_taken += 1;
        coin.taken = 1;
        add_points(10);
    }
}

void collect_coins()
{
    // A level without coins has none to take: no cells to look through (a
    // third of a step's work on a processor without floating point).
    if (!game.coins || game.coin_count == 0)
        return;
    // A list made by hand (a test's) has no cell index: every coin is tried.
    if (!game.coin_cells) {
        for (int32_t i = 0; i < game.coin_count; i++)
            take_coin_in_reach(game.coins[i]);
        return;
    }
    // Only the loader's coins of the cells around the ball can be in reach.
    // Taken means sqrt(d2) < 8 + 12, so d2 < 400; the rounded sum of two
    // non-negative squares is at least either, so dx * dx < 400 and |dx| <
    // 20 (20 * 20 is exact and rounding keeps order), and the rounded
    // difference keeps order too: the coin's x lies strictly within 20 of
    // the ball's, y likewise. 32 on each side is more than enough. The
    // coins are tried in list order, row by row and along each row, as the
    // plain pass over the whole list would try them.
    double x = game.attempt.ball_x, y = game.attempt.ball_y;
    int32_t row_first, row_last, col_first, col_last;
    cells_between(y - 32.0, y + 32.0, game.level_rows, &row_first, &row_last);
    cells_between(x - 32.0, x + 32.0, game.level_cols, &col_first, &col_last);
    for (int32_t r = row_first; r <= row_last && col_first <= col_last; r++) {
        int32_t begin, end;
        coins_of_cells(r, col_first, col_last, &begin, &end);
        for (int32_t i = begin; i < end; i++)
            take_coin_in_reach(game.coins[i]);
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
