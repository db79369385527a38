// What must hold after any load_level, whatever the file held: checked by the
// level fuzzer on every input and by the tests on every fixture and regression.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "level/level.h"
#include "core/game_state.h"

// The twelve codes the loader may store.
inline bool is_tile_code(uint8_t code)
{
    static const uint8_t codes[] = {TILE_VOID, TILE_FLOOR, TILE_START, TILE_EXIT,
                                    TILE_COIN, TILE_PUSH_LEFT, TILE_PUSH_RIGHT, TILE_PUSH_UP,
                                    TILE_PUSH_DOWN, TILE_WALL, TILE_SLIPPERY, TILE_ROUGH};
    for (uint8_t c : codes) {
        if (c == code)
            return true;
    }
    return false;
}

// The flags of every cell worked out from the tiles, one direction at a
// time: the cells whose neighbour in direction k lies inside the map are
// walked, and bit k is set where that neighbour is a wall. (The loader works
// the other way round, from each wall out to its neighbours.)
inline std::vector<uint8_t> expected_edges()
{
    static const int dc[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    static const int dr[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    int64_t cols = game.level_cols, rows = game.level_rows;
    std::vector<uint8_t> flags((size_t)(cols * rows), 0);
    for (int k = 0; k < 8; k++) {
        int64_t c0 = dc[k] < 0 ? 1 : 0, c1 = dc[k] > 0 ? cols - 1 : cols;
        int64_t r0 = dr[k] < 0 ? 1 : 0, r1 = dr[k] > 0 ? rows - 1 : rows;
        for (int64_t r = r0; r < r1; r++) {
            const uint8_t *neighbour = game.tiles + (r + dr[k]) * cols + dc[k];
            uint8_t *out = flags.data() + r * cols;
            for (int64_t c = c0; c < c1; c++)
                out[c] |= (uint8_t)((neighbour[c] == TILE_WALL) << k);
        }
    }
    return flags;
}

// Checks one cell against its expected flags and, for a coin cell, the next
// coin record. Returns the fault or "".
inline std::string cell_fault(int64_t c, int64_t r, uint8_t flags, int32_t *coins)
{
    int64_t i = r * game.level_cols + c;
    std::string where = "cell (" + std::to_string(c) + ", " + std::to_string(r) + ")";
    if (!is_tile_code(game.tiles[i]))
        return where + " holds code " + std::to_string(game.tiles[i]);
    if (game.wall_edges[i] != flags)
        return where + " has flags " + std::to_string(game.wall_edges[i]) + " instead of " + std::to_string(flags);
    if (game.tiles[i] != TILE_COIN)
        return "";
    if (*coins >= game.coin_count)
        return "more coin cells than coin_count " + std::to_string(game.coin_count);
    const Coin &coin = game.coins[(*coins)++];
    if (coin.x != (float)(32 * c + 16) || coin.y != (float)(32 * r + 16) || coin.colour != 0xFFFF00 ||
        coin.radius != 8 || coin.taken != 0)
        return "the coin of " + where + " is wrong";
    return "";
}

// Walks the map, its flags and its coins; returns the first fault or "".
inline std::string map_fault()
{
    std::vector<uint8_t> flags = expected_edges();
    int32_t coins = 0;
    for (int64_t r = 0; r < game.level_rows; r++) {
        for (int64_t c = 0; c < game.level_cols; c++) {
            // Cheap test first: building the message is only for a fault.
            int64_t i = r * game.level_cols + c;
            if (game.tiles[i] != TILE_COIN && game.wall_edges[i] == flags[(size_t)i] &&
                is_tile_code(game.tiles[i]))
                continue;
            std::string fault = cell_fault(c, r, flags[(size_t)i], &coins);
            if (!fault.empty())
                return fault;
        }
    }
    if (coins != game.coin_count)
        return "coin_count " + std::to_string(game.coin_count) + " but " + std::to_string(coins) + " coin cells";
    return "";
}

// The start a load must have chosen: the last "S" cell, else the old start.
inline void expected_start(float old_x, float old_y, float *x, float *y)
{
    *x = old_x;
    *y = old_y;
    const uint8_t *tile = game.tiles;
    for (int64_t r = 0; r < game.level_rows; r++) {
        for (int64_t c = 0; c < game.level_cols; c++, tile++) {
            if (*tile == TILE_START) {
                *x = (float)(32 * c + 16);
                *y = (float)(32 * r + 16);
            }
        }
    }
}

// Every invariant of a loaded level; `old_start_x/y` is the start before the
// load. Returns the first fault or "".
inline std::string level_fault(float old_start_x, float old_start_y)
{
    if (!game.tiles || !game.wall_edges || !game.coins || !game.level_name)
        return "a level buffer is null";
    if (game.level_cols < 0 || game.level_rows < 1 ||
        (int64_t)game.level_cols * game.level_rows > LEVEL_MAX_CELLS)
        return "impossible size " + std::to_string(game.level_cols) + " x " + std::to_string(game.level_rows);
    if (strlen(game.level_name) > 79)
        return "name longer than 79 characters";
    if (game.attempt.coins_taken != 0)
        return "coins_taken not reset";
    std::string fault = map_fault();
    if (!fault.empty())
        return fault;
    float x, y;
    expected_start(old_start_x, old_start_y, &x, &y);
    if (game.start_x != x || game.start_y != y || game.attempt.ball_x != x || game.attempt.ball_y != y)
        return "start or ball not on the last start cell";
    if (game.attempt.scroll_x != 160 - x || game.attempt.scroll_y != 120 - y)
        return "scroll does not centre the start";
    if (game.attempt.input.held != 0 || game.attempt.vel_x != 0 ||
        game.attempt.vel_y != 0 || game.attempt.spin_x != 0 || game.attempt.spin_y != 0 || game.attempt.spin_travel != 0 || game.attempt.exit_credited)
        return "controls or motion not reset";
    return "";
}
