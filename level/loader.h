// The stages of the level loader and the staged level they fill; only the
// level/*.cpp files include this, everyone else goes through load_level.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "level/level.h"

// A level read from its file but not yet made current: load_level builds one
// whole and only then swaps it into the game, so a load that fails half-way
// leaves the previous level untouched.
struct StagedLevel {
    int64_t cols;         // cells per row
    int64_t rows;         // rows of cells
    uint8_t *tiles;       // TileCode per cell, rows x cols, heap (at least 1 byte)
    uint8_t *wall_edges;  // EdgeFlags per cell, same shape, heap
    Coin *coins;          // coin_count records, heap (at least 1 record)
    int32_t coin_count;   // "o" cells of the map
    char *name;           // NUL-terminated title, heap
    int32_t time_limit;   // seconds
    bool has_start;       // an "S" cell was found
    float start_x;        // map pixels: centre of the last "S" cell
    float start_y;
};

// Characters a trailer field keeps; the field buffer is one byte longer.
const int LEVEL_FIELD_MAX = 79;

// --- File passes (level/level_grid.cpp) ---

// Measures the map from the file at its first byte: width from the first
// line, height from the row separators before the first "@". Returns null,
// or a reason when the map is too large for LEVEL_MAX_CELLS.
const char *measure_level(FILE *file, StagedLevel *level);
// Allocates the tile and edge arrays for the measured size; returns null, or
// a reason when the memory cannot be had.
const char *allocate_map(StagedLevel *level);
// Rewinds and fills `tiles` from the flat sequence of cell characters; cells
// the file does not reach hold TILE_VOID.
void read_grid(FILE *file, StagedLevel *level);

// --- Trailer (level/level_trailer.cpp) ---

// Reads the time limit and the name from where the grid pass stopped; a file
// without a trailer gets 10 seconds and `file_name`. Returns null, or a
// reason when the name cannot be allocated.
const char *read_trailer(FILE *file, const char *file_name, StagedLevel *level);

// --- Derived pass (level/level_derived.cpp) ---

// Finds the start, flags the neighbours of every wall and builds the coin
// list. Returns null, or a reason when the coin list cannot be allocated.
const char *derive_level(StagedLevel *level);
