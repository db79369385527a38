// What the loader derives from the tiles once the file is closed: the start,
// the wall-edge flags of every cell and the coin list.
#include <stdlib.h>

#include "level/loader.h"

// Centre in map pixels of the cell in column or row `cell`.
static float cell_centre(int64_t cell)
{
    return (float)(CELL_SIZE * cell + CELL_SIZE / 2);
}

// ORs `bit` into the flags of cell (c, r).
static void flag(StagedLevel *level, int64_t c, int64_t r, uint8_t bit)
{
    level->wall_edges[r * level->cols + c] |= bit;
}

// Marks the wall at (c, r) in each neighbour inside the map: the bit a
// neighbour gets names the direction in which it sees this wall.
static void flag_wall_neighbours(StagedLevel *level, int64_t c, int64_t r)
{
    bool has_left = c > 0;
    bool has_right = c < level->cols - 1;
    if (r > 0) {
        if (has_left)
            flag(level, c - 1, r - 1, EDGE_DOWN_RIGHT);
        flag(level, c, r - 1, EDGE_DOWN);
        if (has_right)
            flag(level, c + 1, r - 1, EDGE_DOWN_LEFT);
    }
    if (has_left)
        flag(level, c - 1, r, EDGE_RIGHT);
    if (has_right)
        flag(level, c + 1, r, EDGE_LEFT);
    if (r < level->rows - 1) {
        if (has_left)
            flag(level, c - 1, r + 1, EDGE_UP_RIGHT);
        flag(level, c, r + 1, EDGE_UP);
        if (has_right)
            flag(level, c + 1, r + 1, EDGE_UP_LEFT);
    }
}

// One pass in cell order: the last start wins, walls flag their neighbours,
// coins are counted. Rows and columns are walked as such, so that a large
// map costs no division per cell.
static void scan_cells(StagedLevel *level)
{
    const uint8_t *tile = level->tiles;
    level->coin_count = 0;
    for (int64_t r = 0; r < level->rows; r++) {
        for (int64_t c = 0; c < level->cols; c++, tile++) {
            if (*tile == TILE_START) {
                level->has_start = true;
                level->start_x = cell_centre(c);
                level->start_y = cell_centre(r);
            } else if (*tile == TILE_WALL) {
                flag_wall_neighbours(level, c, r);
            } else if (*tile == TILE_COIN) {
                level->coin_count += 1;
            }
        }
    }
}

// Allocates the coin list and fills it with one untaken coin per "o" cell,
// in cell order, and beside it each coin's cell.
static const char *make_coins(StagedLevel *level)
{
    size_t count = (size_t)(level->coin_count > 0 ? level->coin_count : 1);
    level->coins = (Coin *)malloc(sizeof(Coin) * count);
    level->coin_cells = (int32_t *)malloc(sizeof(int32_t) * count);
    if (!level->coins || !level->coin_cells)
        return "out of memory for the coins";
    const uint8_t *tile = level->tiles;
    Coin *coin = level->coins;
    int32_t *cell = level->coin_cells;
    for (int64_t r = 0; r < level->rows; r++) {
        for (int64_t c = 0; c < level->cols; c++, tile++) {
            if (*tile == TILE_COIN) {
                *coin++ = {cell_centre(c), cell_centre(r), COIN_COLOUR, COIN_RADIUS, 0};
                *cell++ = (int32_t)(r * level->cols + c);
            }
        }
    }
    return nullptr;
}

const char *derive_level(StagedLevel *level)
{
    level->has_start = false;
    scan_cells(level);
    return make_coins(level);
}
