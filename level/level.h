// Levels: the level file format, the loader, and the cell, edge and coin types.
#pragma once

#include <stdint.h>

// What a map cell holds; the values are fixed by the file format's meaning
// and other subsystems compare against them.
enum TileCode {
    TILE_VOID = 0,         // "." no floor: the ball falls
    TILE_FLOOR = 1,        // "_" plain floor
    TILE_START = 2,        // "S" floor where the ball starts
    TILE_EXIT = 3,         // "E" the exit
    TILE_COIN = 5,         // "o" floor carrying a coin
    TILE_PUSH_LEFT = 10,   // "<" conveyor
    TILE_PUSH_RIGHT = 11,  // ">" conveyor
    TILE_PUSH_UP = 12,     // "^" conveyor
    TILE_PUSH_DOWN = 13,   // "v" conveyor
    TILE_WALL = 24,        // "#" wall
    TILE_SLIPPERY = 25,    // "=" slippery floor
    TILE_ROUGH = 26        // "~" rough floor
};

// Per-cell bits telling which neighbours are walls, counter-clockwise from up.
enum EdgeFlags {
    EDGE_UP = 0x01,
    EDGE_UP_LEFT = 0x02,
    EDGE_LEFT = 0x04,
    EDGE_DOWN_LEFT = 0x08,
    EDGE_DOWN = 0x10,
    EDGE_DOWN_RIGHT = 0x20,
    EDGE_RIGHT = 0x40,
    EDGE_UP_RIGHT = 0x80
};

// One coin of the level, made for every "o" cell in cell order.
struct Coin {
    float x;          // centre, map pixels (32c + 16)
    float y;          // centre, map pixels (32r + 16)
    uint32_t colour;  // fill colour 0x00RRGGBB
    int32_t radius;   // disc radius in pixels
    int32_t taken;    // nonzero once collected
};

// Largest map the loader accepts, in cells; a bigger one is treated like a
// file that cannot be opened.
const int64_t LEVEL_MAX_CELLS = 16777216;

// The TileCode a level file's character stores; characters outside the
// twelve map characters give TILE_VOID.
uint8_t tile_code_of(int ch);

// Loads level `level_number` (or level 0 when its file cannot be opened) and
// starts a new attempt: map, flags, coins, name, time limit, ball, scroll,
// clocks, dots and controls.
void load_level();
