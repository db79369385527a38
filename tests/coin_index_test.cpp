// Coins found through their cells against the plain pass over every coin:
// the same coins taken in every step and the same screen drawn, on maps dense
// with coins, including a map tall enough that its centres are rounded.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "level/level.h"
#include "render/render.h"
#include "sim/sim.h"
#include "tests/render_fixture.h"

namespace {

class CoinIndexTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        forget_level();
    }
    void TearDown() override
    {
        free_level();
        RenderTest::TearDown();
    }

    // Parses `text` and makes it the game's level.
    static void commit_text(const std::string &text)
    {
        StagedLevel level = {};
        ASSERT_EQ(parse_level((const uint8_t *)text.data(), text.size(), "level1.txt", &level, nullptr), nullptr);
        commit_level(&level);
        ASSERT_NE(game.coin_cells, nullptr);
    }

    // Runs `work` as the plain pass over every coin would, on `coins`, the
    // score and the count of coins taken: the game walks the whole list when
    // its coins have no cell index.
    template <typename Work>
    static void plain_pass(std::vector<Coin> &coins, int32_t &score, int32_t &taken, Work work)
    {
        Coin *own = game.coins;
        int32_t *cells = game.coin_cells;
        int32_t own_score = game.score, own_taken = game.attempt.coins_taken;
        game.coins = coins.data();
        game.coin_cells = nullptr;
        game.score = score;
        game.attempt.coins_taken = taken;
        work();
        score = game.score;
        taken = game.attempt.coins_taken;
        game.coins = own;
        game.coin_cells = cells;
        game.score = own_score;
        game.attempt.coins_taken = own_taken;
    }
};

// A map of `cols` x `rows` cells: plain floor above row `row_from`, and from
// there each cell a coin with probability `density` and otherwise floor, a
// wall or void. Coins only where the ball goes keep the plain pass, which
// every step and frame here is held to, quick on a tall map, also under an
// emulator.
std::string random_map(std::mt19937 &random, int cols, int rows, double density, int row_from)
{
    const char others[] = {'_', '#', '.', '='};
    std::string text;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++)
            text += r < row_from ? '_' : random() % 1000 < density * 1000 ? 'o' : others[random() % 4];
        text += '\n';
    }
    return text + "@60@coins@";
}

// Ball positions: a random walk over the map and past its edges, with jumps
// to exactly 20 pixels (the reach) from a coin and just inside it.
std::vector<std::pair<float, float>> ball_walk(std::mt19937 &random, int cols, int rows, int steps, int row_from)
{
    // Plain arithmetic on the engine's numbers rather than a distribution,
    // whose results differ between C++ libraries: the same walk everywhere.
    auto move = [](std::mt19937 &r) { return (float)(r() % 18001) / 1000.0f - 9.0f; };
    std::vector<std::pair<float, float>> walk;
    float x = 16.0f, y = (float)row_from * 32.0f + 16.0f;
    for (int i = 0; i < steps; i++) {
        if (i % 37 == 0) {
            int c = (int)(random() % (unsigned)cols), r = row_from + (int)(random() % (unsigned)(rows - row_from));
            float edge[] = {20.0f, 19.999998f, -20.0f, -19.999998f, 0.0f, 12.0f};
            x = (float)(c * 32 + 16) + edge[random() % 6];
            y = (float)(r * 32 + 16) + edge[random() % 6];
        } else {
            x += move(random);
            y += move(random);
        }
        walk.push_back({x, y});
    }
    return walk;
}

struct DenseMap {
    const char *what;
    int cols, rows;
    double density;
    int row_from;  // first row the ball and the camera visit
    int steps;
    int most_at_once;  // coins the walk takes in one step, at most
};

const DenseMap DENSE_MAPS[] = {
    {"all coins", 40, 30, 1.0, 0, 3000, 2},
    {"mostly coins among walls and holes", 61, 47, 0.7, 0, 3000, 2},
    // Rows from 524288 on lie past 2^24 pixels, where centres are rounded.
    {"one column whose far rows have rounded centres", 1, 526200, 1.0, 524200, 300, 1},
    {"two columns, rounded", 2, 532000, 0.9, 530000, 300, 2},
};

TEST_F(CoinIndexTest, StepTakesTheSameCoinsAsThePlainPass)
{
    std::mt19937 random(19);
    for (const DenseMap &m : DENSE_MAPS) {
        SCOPED_TRACE(m.what);
        commit_text(random_map(random, m.cols, m.rows, m.density, m.row_from));
        std::vector<Coin> plain(game.coins, game.coins + game.coin_count);
        int32_t plain_score = game.score = 0, plain_taken = game.attempt.coins_taken = 0;
        int32_t most_at_once = 0;
        std::vector<std::pair<float, float>> walk = ball_walk(random, m.cols, m.rows, m.steps, m.row_from);
        for (size_t i = 0; i < walk.size(); i++) {
            // Every so often all coins come back, so the walk keeps taking them.
            if (i % 200 == 0) {
                for (int32_t k = 0; k < game.coin_count; k++)
                    game.coins[k].taken = plain[(size_t)k].taken = 0;
            }
            game.attempt.ball_x = walk[i].first;
            game.attempt.ball_y = walk[i].second;
            int32_t before = game.attempt.coins_taken;
            collect_coins();
            most_at_once = std::max(most_at_once, game.attempt.coins_taken - before);
            plain_pass(plain, plain_score, plain_taken, [] { collect_coins(); });
            ASSERT_EQ(game.score, plain_score) << "step " << i;
            ASSERT_EQ(game.attempt.coins_taken, plain_taken) << "step " << i;
            ASSERT_EQ(memcmp(game.coins, plain.data(), sizeof(Coin) * plain.size()), 0) << "step " << i;
        }
        // The walk did take coins, on the wide maps two in one step (no
        // point is within 20 of three centres 32 apart).
        EXPECT_GT(game.attempt.coins_taken, m.steps / 60);
        EXPECT_EQ(most_at_once, m.most_at_once);
    }
}

TEST_F(CoinIndexTest, FrameDrawsTheSameCoinsAsThePlainPass)
{
    std::mt19937 random(6);
    for (const DenseMap &m : DENSE_MAPS) {
        SCOPED_TRACE(m.what);
        commit_text(random_map(random, m.cols, m.rows, m.density, m.row_from));
        for (int32_t k = 0; k < game.coin_count; k++)
            game.coins[k].taken = random() % 5 == 0;
        std::vector<Coin> plain(game.coins, game.coins + game.coin_count);
        int32_t score = 0, taken = 0;
        auto offset = [](std::mt19937 &r) { return (float)(r() % 400001) / 1000.0f - 200.0f; };
        std::vector<std::pair<float, float>> walk =
            ball_walk(random, m.cols, m.rows, m.cols > 2 ? 400 : 40, m.row_from);
        const ScreenPixels background = background_pattern();
        for (const std::pair<float, float> &at : walk) {
            // The camera anywhere around the ball, fractions included, as far
            // as the map's edges and beyond.
            game.attempt.scroll_x = 160.0f - at.first + offset(random);
            game.attempt.scroll_y = 120.0f - at.second + offset(random);
            put_screen(background);
            draw_coins();
            ScreenPixels indexed = grab_screen();
            put_screen(background);
            plain_pass(plain, score, taken, [] { draw_coins(); });
            ASSERT_TRUE(same_screen(grab_screen(), indexed))
                << "scroll " << game.attempt.scroll_x << ", " << game.attempt.scroll_y;
        }
    }
}

// The cells an axis search returns hold every centre in its range, and no
// search past the map or with NaN reaches outside it.
TEST(CoinCellsTest, CellsBetweenCoverEveryCentreInRange)
{
    std::mt19937 random(3);
    const int32_t count = 600000;
    for (int i = 0; i < 20000; i++) {
        double low = (double)(int64_t)(random() % (32u * count + 400)) - 200.0 + (random() % 1000) / 1000.0;
        double high = low + (random() % 100);
        int32_t first, last;
        cells_between(low, high, count, &first, &last);
        ASSERT_GE(first, 0);
        ASSERT_LT(last, count);
        // Every cell whose centre, as the loader rounds it, lies in range.
        int64_t guess = (int64_t)(low / 32.0);
        for (int64_t c = guess - 4; c <= guess + 8; c++) {
            if (c < 0 || c >= count)
                continue;
            double centre = (double)(float)(32 * c + 16);
            if (centre > low && centre < high) {
                ASSERT_TRUE(c >= first && c <= last) << c << " in " << low << ".." << high;
            }
        }
    }
    int32_t first, last;
    cells_between(NAN, 10.0, count, &first, &last);
    EXPECT_GT(first, last);
    cells_between(-1e9, -1e8, count, &first, &last);
    EXPECT_GT(first, last);
    cells_between(1e12, 1e13, count, &first, &last);
    EXPECT_GT(first, last);
}

}  // namespace
