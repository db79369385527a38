// Coins and the exit award: the reach of a coin to the last hundredth, all
// coins in reach taken in one step, and the award's whole seconds.
#include <limits.h>
#include <math.h>

#include "tests/sim_fixture.h"

namespace {

class ScoringTest : public SimTest {};

// Reach is radius + 12 = 20, strictly: exactly 20 away is out of reach.
TEST_F(ScoringTest, CoinReachIsStrict)
{
    struct Case {
        float ball_x, ball_y;
        bool taken;
    };
    const Case cases[] = {
        {120, 100, false},    {119.99f, 100, true}, {100, 80, false},  {100, 80.01f, true},
        {112, 116, false},    {112, 115.99f, true}, {80, 100, false},  {100, 100, true},
    };
    for (const Case &c : cases) {
        make_coins({{100, 100}});
        game.score = 5;
        game.attempt.coins_taken = 0;
        place_ball(c.ball_x, c.ball_y);
        collect_coins();
        EXPECT_EQ(game.coins[0].taken, c.taken ? 1 : 0) << c.ball_x << "," << c.ball_y;
        EXPECT_EQ(game.attempt.coins_taken, c.taken ? 1 : 0);
        EXPECT_EQ(game.score, c.taken ? 15 : 5);
    }
}

// The loader's radius decides reach without the root: around the edge of
// reach, 2^20 floats on each side of 400, and at the ends of the range, it
// agrees with the root in double precision that every other radius takes.
TEST(CoinReach, LoaderRadiusAgreesWithTheRoot)
{
    auto by_root = [](float d2) { return sqrt((double)d2) < (double)COIN_RADIUS + (double)BALL_RADIUS; };
    int wrong = 0;
    float up = 400.0f, down = 400.0f;
    for (int i = 0; i < (1 << 20); i++, up = nextafterf(up, INFINITY), down = nextafterf(down, 0.0f)) {
        wrong += coin_in_reach(up, COIN_RADIUS) != by_root(up);
        wrong += coin_in_reach(down, COIN_RADIUS) != by_root(down);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(coin_in_reach(nextafterf(400.0f, 0.0f), COIN_RADIUS));
    EXPECT_FALSE(coin_in_reach(400.0f, COIN_RADIUS));
    for (float d2 : {0.0f, 1e-45f, 3.4e38f, INFINITY, NAN})
        EXPECT_EQ(coin_in_reach(d2, COIN_RADIUS), by_root(d2)) << d2;
    // Another radius keeps the root: 30 + 12 = 42.
    EXPECT_TRUE(coin_in_reach(nextafterf(1764.0f, 0.0f), 30));
    EXPECT_FALSE(coin_in_reach(1764.0f, 30));
}

// Every coin in reach goes in the same call, in list order; taken coins are
// never counted again; coins out of reach stay.
TEST_F(ScoringTest, AllCoinsInReachTakenAtOnce)
{
    make_coins({{100, 100}, {300, 300}, {110, 100}, {95, 95}});
    game.coins[3].taken = 1;
    game.score = 40;
    place_ball(105, 100);
    collect_coins();
    EXPECT_EQ(game.score, 60);
    EXPECT_EQ(game.attempt.coins_taken, 2);
    EXPECT_EQ(game.coins[0].taken, 1);
    EXPECT_EQ(game.coins[1].taken, 0);
    EXPECT_EQ(game.coins[2].taken, 1);
    collect_coins();
    EXPECT_EQ(game.score, 60);
    EXPECT_EQ(game.attempt.coins_taken, 2);
}

// A coin's own radius sets its reach; no coins, or no list, is nothing.
TEST_F(ScoringTest, ReachFollowsRadiusAndEmptyListsAreSafe)
{
    make_coins({{0, 0}});
    game.coins[0].radius = 30;
    place_ball(41.99f, 0);
    collect_coins();
    EXPECT_EQ(game.attempt.coins_taken, 1);

    game.coin_count = 0;
    game.coins[0].taken = 0;
    collect_coins();
    EXPECT_EQ(game.attempt.coins_taken, 1);
    free(game.coins);
    game.coins = nullptr;
    game.coin_count = 3;
    collect_coins();
    EXPECT_EQ(game.score, 10);
}

// The award: 100 plus 25 per whole second left, elapsed truncated to whole
// seconds first; never less than 100.
TEST_F(ScoringTest, ExitAwardCountsWholeSecondsLeft)
{
    struct Case {
        int32_t start, sim, limit;
        int64_t gain;
    };
    const Case cases[] = {
        {1000, 13345, 60, 1300},  // 12 s gone, 48 left
        {0, 60999, 60, 100},      // 0 left
        {0, 61000, 60, 100},      // -1 left: no time part
        {5001, 5000, 60, 1600},   // -1 ms counts as 0 s
        {0, 0, 0, 100},           // a limit of 0
        {0, 999, 1, 125},
        {0, 5000, -5, 100},
        {0, 0, INT32_MIN, 100},
        {INT32_MAX, INT32_MIN, 10, 350},  // 1 ms across the clock's wrap
    };
    for (const Case &c : cases) {
        game.attempt.play_start_ticks = c.start;
        game.attempt.sim_ticks = c.sim;
        game.time_limit = c.limit;
        game.score = 1000;
        game.attempt.exit_credited = 0;
        award_exit_bonus();
        EXPECT_EQ(game.score, 1000 + c.gain) << c.sim - (int64_t)c.start << " ms, limit " << c.limit;
        EXPECT_EQ(game.attempt.exit_credited, 1);
    }
}

// Once an attempt's award is paid, later calls pay nothing.
TEST_F(ScoringTest, ExitAwardPaysOncePerAttempt)
{
    game.time_limit = 60;
    game.attempt.exit_credited = 0;
    award_exit_bonus();
    award_exit_bonus();
    EXPECT_EQ(game.score, 1600);
    game.attempt.exit_credited = 0;
    award_exit_bonus();
    EXPECT_EQ(game.score, 3200);
}

// A limit no level should have cannot overflow the total into a negative
// score: it stops at the largest int32, and later coins keep it there.
TEST_F(ScoringTest, HugeTimeLimitSaturatesTheTotal)
{
    game.score = 5;
    game.time_limit = INT32_MAX;
    game.attempt.exit_credited = 0;
    award_exit_bonus();
    EXPECT_EQ(game.score, INT32_MAX);
    make_coins({{100, 100}});
    place_ball(100, 100);
    collect_coins();
    EXPECT_EQ(game.attempt.coins_taken, 1);
    EXPECT_EQ(game.score, INT32_MAX);
}

}  // namespace
