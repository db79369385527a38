// levelcheck: checks level files the way the game reads them and searches
// for inputs that finish them. Shared between the tool's own files only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// --- Reading the file text (tools/levelcheck_scan.cpp) ---

// Characters a trailer field keeps; the game's field buffer holds one more.
const int64_t TRAILER_FIELD_MAX = 79;

// A place in the file text, both counted from 1; line 0 means the whole file.
struct TextPos {
    int64_t line;
    int64_t column;
};

// One line of the grid as the loader counts rows: the text between two
// row separators (the last one ends at the trailer's "@" or the file's end).
struct GridLine {
    int64_t start;  // byte offset of its first character
    int64_t end;    // byte offset one past its last character
    int64_t cells;  // characters in it that take a map cell (codes above 32)
};

// The file as the loader reads it, with the byte offset behind every cell,
// so that what the loader makes of the map can be shown in the text.
struct ScannedLevel {
    std::string bytes;                 // the whole file
    std::vector<int64_t> line_starts;  // offsets where text lines begin (LF, CR LF, CR)
    int separator;                     // '\n' or '\r' ending the first line; -1 when none does
    int64_t first_line_length;         // characters before the first line end
    int64_t cols;                      // map width in cells, as the loader measures it
    int64_t rows;                      // map height in cells
    bool too_large;                    // more cells than the game accepts: nothing below is filled
    std::vector<GridLine> grid_lines;  // `rows` lines
    int64_t grid_text_end;             // offset of the "@" that ends the height pass, or the file size
    int64_t tail_start;                // text after the last row separator, up to grid_text_end:
                                       // no row of the map
    std::vector<int64_t> cell_offset;  // per cell taken, in cell order: offset of its character;
                                       // cells past the end are the ones the file never reached
    int64_t grid_end;                  // offset where the grid pass stopped
    bool has_trailer;                  // an "@" follows the grid
    int64_t time_start, time_end;      // the time field's text [start, end)
    int64_t name_start, name_end;      // the name field's text [start, end); empty without a trailer
    bool name_closed;                  // the name field ends with its own "@"
};

// Reads `bytes` the way load_level reads a file.
void scan_level_text(const std::string &bytes, ScannedLevel *scan);

// Line and column of a byte offset; an offset at the end gives the place
// just after the last character.
TextPos text_position(const ScannedLevel &scan, int64_t offset);

// True for the twelve map characters.
bool is_map_character(int ch);

// --- Loading through the game (tools/levelcheck_load.cpp) ---

// Reads a whole file; false with the reason in `error`.
bool read_whole_file(const char *path, std::string *bytes, std::string *error);

// The level number the game would load `path` as: N for a file named
// "levelN.txt" exactly as the game formats it, -1 for any other name.
int32_t level_number_of_path(const char *path);

// A private folder holding a copy of a level file under the game's name for
// it, removed again by remove_level_folder.
struct LevelFolder {
    std::string dir;          // the folder
    std::string file;         // the copy inside it
    int32_t level_number;     // N of the copy's name levelN.txt
};

// Makes the folder and writes `bytes` into it as level N (N from `path`, or
// 0); false with the reason in `error`.
bool make_level_folder(const char *path, const std::string &bytes, LevelFolder *folder,
                       std::string *error);

// Removes the copy and its folder.
void remove_level_folder(const LevelFolder &folder);

// Loads the folder's level into the game with the game's own loader.
void load_level_from(const LevelFolder &folder);

// Loads font.bmp (the first of `candidates` that loads) and measures it the
// way the game does; false when none can be had.
bool load_game_font(const std::vector<std::string> &candidates);

// --- The map's graph (tools/levelcheck_map.cpp), on the loaded game map ---

// True for cells the ball can roll over: neither void nor wall.
bool cell_is_floor(int64_t cell);

// Cells reachable from `from` over floor cells, four ways; one flag per cell.
std::vector<uint8_t> flood_fill(int64_t from);

// Distance in pixels from every cell centre to the centre of the nearest of
// `targets`, over floor cells, moving straight or diagonally past no wall or
// void corner; negative where none can be reached.
std::vector<float> distance_field(const std::vector<int64_t> &targets);

// Distance from map point (x, y) to the target of `field`, read from the
// cell under the point and its eight neighbours; a large value when none
// of them leads there.
float distance_at(const std::vector<float> &field, float x, float y);

// --- Checks (tools/levelcheck_rules.cpp) ---

// What one check found.
struct Diagnostic {
    bool error;           // error, or else warning
    bool note;            // an informational line (neither)
    TextPos pos;          // place in the file; line 0 for the whole file
    std::string message;
};

// What the check of one file found, and the summary figures.
struct CheckReport {
    std::vector<Diagnostic> items;
    bool loaded;          // the level went through the game's loader
    int64_t cols, rows;
    int32_t coins;
    int32_t time_limit;
    std::string name;
};

// Checks one level file: the text scan, then the loaded map.
CheckReport check_level_file(const char *path, bool font_loaded);

// --- Searching for a finish (tools/levelcheck_solve.cpp) ---

// Knobs of the search.
struct SolveOptions {
    int32_t beam;          // states kept after every move
    int32_t move_steps;    // steps one held direction lasts
    int32_t per_cell;      // states kept in any one map cell
    bool prefer_coins;     // rank finishes by coins before points
};

// Searches for held directions that finish the level at `path`; writes the
// replay to `out_path` (none when empty) and prints the outcome. Returns the
// exit status: 0 finished within the time limit, 1 otherwise.
int solve_level_file(const char *path, const char *out_path, const SolveOptions &options);
