// The passes of the level parser over a file's bytes; only the level/*.cpp
// files include this, everyone else goes through parse_level.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "level/level.h"

// The bytes being parsed and the place the next read takes, read one byte at
// a time as a stream is: next_byte gives EOF at the end and stays there.
struct LevelText {
    const uint8_t *bytes;
    size_t size;
    size_t pos;
};

// The next byte, or EOF at the end.
inline int next_byte(LevelText *text)
{
    return text->pos < text->size ? text->bytes[text->pos++] : EOF;
}

// --- Grid passes (level/level_grid.cpp) ---

// Measures the map from the first byte: width from the first line, height
// from the row separators before the first "@". Returns null, or a reason
// when the map is too large for LEVEL_MAX_CELLS.
const char *measure_level(LevelText *text, StagedLevel *level, LevelSource *source);
// Allocates the tile and edge arrays for the measured size; returns null, or
// a reason when the memory cannot be had.
const char *allocate_map(StagedLevel *level);
// Goes back to the first byte and fills `tiles` from the flat sequence of
// cell characters; cells the file does not reach hold TILE_VOID.
void read_grid(LevelText *text, StagedLevel *level, LevelSource *source);

// --- Trailer (level/level_trailer.cpp) ---

// Reads the time limit and the name from where the grid pass stopped; a file
// without a trailer gets 10 seconds and `file_name`. Returns null, or a
// reason when the name cannot be allocated.
const char *read_trailer(LevelText *text, const char *file_name, StagedLevel *level, LevelSource *source);

// --- Derived pass (level/level_derived.cpp) ---

// Finds the start, flags the neighbours of every wall and builds the coin
// list. Returns null, or a reason when the coin list cannot be allocated.
const char *derive_level(StagedLevel *level);
