// Levels: the level file format, its parser, and the cell, edge and coin
// types. The parser works on a file's bytes alone: opening files and choosing
// what to load is the shell's business (shell/level_load.cpp). Plain C
// arrays only: the game's start-up does without the C++ library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/common.h"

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

// Every coin's colour and radius.
const uint32_t COIN_COLOUR = 0xFFFF00;
const int32_t COIN_RADIUS = 8;

// Largest map the loader accepts, in cells; a bigger one is treated like a
// file that cannot be opened.
const int64_t LEVEL_MAX_CELLS = 16777216;
// The reason parse_level gives for a map of more cells than that.
extern const char *const LEVEL_TOO_LARGE;

// Most bytes a level file may have. The largest map with a CR LF after every
// row, even at one cell a row, takes three bytes a cell; a fourth leaves as
// many again for blanks and the trailer. Reading stops beyond it.
const int64_t LEVEL_MAX_BYTES = 4 * LEVEL_MAX_CELLS;
// The reason a level load gives for a file longer than that.
extern const char *const LEVEL_TOO_LONG;

// What watch_level_bytes has seen of a file so far; zeroed before the first
// byte.
struct LevelSizeWatch {
    int64_t bytes;            // bytes seen
    int64_t characters;       // characters of the first line before its line end
    int64_t cells_before_at;  // cell characters (codes above 32) of the first line before its first "@"
    bool at_seen;             // the first line has an "@" so far
    int separator;            // CR or LF that ended the first line; 0 while in it
    int64_t cols;             // the width, once the first line has ended
    int64_t rows;             // rows so far, once the first line has ended (1 then)
    bool rows_done;           // an "@" after the first line ended the row count
};

// Characters a trailer field keeps; the field buffer is one byte longer.
const int LEVEL_FIELD_MAX = 79;

// Room for any level file name, terminator included.
const int LEVEL_FILE_NAME_SIZE = 32;

// A level parsed but not yet made current: the shell builds one whole and
// only then commits it, so a load that fails half-way leaves the previous
// level untouched.
struct StagedLevel {
    int64_t cols;         // cells per row
    int64_t rows;         // rows of cells
    uint8_t *tiles;       // TileCode per cell, rows x cols, heap (at least 1 byte)
    uint8_t *wall_edges;  // EdgeFlags per cell, same shape, heap
    Coin *coins;          // coin_count records, heap (at least 1 record)
    int32_t coin_count;   // "o" cells of the map
    int32_t *coin_cells;  // per coin, its cell (row x cols + column), ascending, heap
    char *name;           // NUL-terminated title, heap
    int32_t time_limit;   // seconds
    bool has_start;       // an "S" cell was found
    float start_x;        // map pixels: centre of the last "S" cell
    float start_y;
};

// One line of the grid as the parser counts rows: the text between two row
// separators (the last one ends at the trailer's "@" or the file's end).
struct GridLine {
    int64_t start;  // byte offset of its first character
    int64_t end;    // byte offset one past its last character
    int64_t cells;  // characters in it that take a map cell (codes above 32)
};

// Where in the bytes the parser found what it read, for a tool that points
// into the text (levelcheck). Offsets are byte offsets into the file; the
// arrays are heap, released by free_level_source.
struct LevelSource {
    int separator;                     // '\n' or '\r' ending the first line; -1 when none does
    GridLine *grid_lines;              // the lines as the height pass counted them:
    int64_t grid_line_count;           // `rows` of them once the height pass is done
    int64_t grid_text_end;             // the "@" that ended the height pass, or the file size
    int64_t tail_start;                // text after the last row separator, up to
                                       // grid_text_end: no row of the map
    int64_t *cell_offset;              // per cell taken, in cell order: its character;
    int64_t cell_count;                // cells past the count are ones the file never reached
    int64_t grid_end;                  // where the grid pass stopped
    bool has_trailer;                  // an "@" follows the grid
    int64_t time_start, time_end;      // the time field's text [start, end)
    int64_t name_start, name_end;      // the name field's text [start, end); at the end without a trailer
    bool name_closed;                  // the name field ends with its own "@"
};

// --- Reading a file's bytes (level/level_watch.cpp) ---

// Looks at the next `size` bytes of a level file as they are read (a
// FileCheck, `context` a LevelSizeWatch): returns null while the bytes so far
// can still be a level parse_level accepts, or the reason they cannot be:
// LEVEL_TOO_LARGE as soon as the width or the row count pass what the parser
// accepts (exactly the files it would refuse), LEVEL_TOO_LONG past
// LEVEL_MAX_BYTES.
const char *watch_level_bytes(void *context, const uint8_t *piece, size_t size);

// --- Map characters (level/level_grid.cpp) ---

// The TileCode a level file's character stores; characters outside the
// twelve map characters give TILE_VOID.
uint8_t tile_code_of(int ch);

// --- Parsing and committing (level/level_parse.cpp) ---

// The name of level N's file, "level<N>.txt": the one place it is formatted.
void format_level_file_name(int32_t level_number, char (&name)[LEVEL_FILE_NAME_SIZE]);

// Parses a level file's bytes into `level` (zeroed by the caller); a file
// without a trailer is named `file_name`. Fills `source` when it is not null;
// a map too large leaves it after the height pass. Returns null, or the
// reason why these bytes cannot be played (too large, out of memory); then
// `level` holds what was allocated and goes to free_staged_level, and its
// `cols` and `rows` are the measured size.
const char *parse_level(const uint8_t *bytes, size_t size, const char *file_name, StagedLevel *level,
                        LevelSource *source);

// Releases the arrays of a LevelSource that parse_level filled.
void free_level_source(LevelSource *source);

// Releases whatever a parse allocated, for a level that is not committed.
void free_staged_level(StagedLevel *level);

// Replaces the game's level with the staged one, which it now owns: map,
// flags, coins, name, time limit, and the start when the level has one.
void commit_level(const StagedLevel *level);

// --- Coins by cell (level/level_coins.cpp) ---

// The cells [*first, *last] along an axis of `count` cells whose coin centres
// (the floats nearest 32c + 16) can lie strictly between `low` and `high` map
// pixels, with a cell to spare on each side; *first > *last when none can.
void cells_between(double low, double high, int32_t count, int32_t *first, int32_t *last);

// The coins of the game's level in columns `col_first` to `col_last` of row
// `row`: indices [*begin, *end) of `game.coins`. Needs `game.coin_cells`.
void coins_of_cells(int32_t row, int32_t col_first, int32_t col_last, int32_t *begin, int32_t *end);
