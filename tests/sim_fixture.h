// A gtest fixture for the simulation: a hand-made map in the game record
// (exact-size heap arrays, so the sanitizers see any read past the grid),
// and the record put back as it was after each test (tests/record_fixture.h).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "core/game_state.h"
#include "level/level.h"
#include "sim/sim.h"
#include "tests/record_fixture.h"
#include "tests/support.h"

class SimTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // A clean record: whatever other tests left is not ours to free.
        game = GameState{};
        use_own_dots();
        game.requested_phase = game.phase = PHASE_PLAYING;
    }

    // Builds a map from rows of level characters; every cell's flags are 0.
    static void make_map(const std::vector<std::string> &rows)
    {
        game.level_rows = (int32_t)rows.size();
        game.level_cols = rows.empty() ? 0 : (int32_t)rows[0].size();
        size_t cells = (size_t)game.level_rows * (size_t)game.level_cols;
        game.tiles = (uint8_t *)malloc(cells);
        game.wall_edges = (uint8_t *)calloc(cells, 1);
        for (size_t r = 0; r < rows.size(); r++) {
            for (size_t c = 0; c < rows[r].size(); c++)
                game.tiles[r * game.level_cols + c] = tile_code_of(rows[r][c]);
        }
    }

    // Replaces the coin list with `count` untaken coins of radius 8, a list
    // made by hand that has no cell index.
    static void make_coins(const std::vector<std::pair<float, float>> &centres)
    {
        free(game.coins);
        free(game.coin_cells);
        game.coin_cells = nullptr;
        game.coin_count = (int32_t)centres.size();
        game.coins = (Coin *)malloc(sizeof(Coin) * (centres.empty() ? 1 : centres.size()));
        for (size_t i = 0; i < centres.size(); i++)
            game.coins[i] = Coin{centres[i].first, centres[i].second, 0xFFFF00u, 8, 0};
    }

    // Sets the ball's position, velocity and spin in one go.
    static void place_ball(float x, float y, float vx = 0, float vy = 0, float sx = 0, float sy = 0)
    {
        game.attempt.ball_x = x;
        game.attempt.ball_y = y;
        game.attempt.vel_x = vx;
        game.attempt.vel_y = vy;
        game.attempt.spin_x = sx;
        game.attempt.spin_y = sy;
    }

    // Runs exactly one step.
    static void one_step() { step_simulation(game.attempt.sim_ticks + 1); }
};
