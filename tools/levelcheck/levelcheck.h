// levelcheck: checks level files the way the game reads them and searches
// for inputs that finish them. Shared between the tool's own files only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "level/level.h"

// --- The file and its text (tools/levelcheck/files.cpp) ---

// A place in the file text, both counted from 1; line 0 means the whole file.
struct TextPos {
    int64_t line;
    int64_t column;
};

// A level file as levelcheck sees it: its bytes, where its text lines start,
// and what the game's own parser read where.
struct ScannedLevel {
    std::string bytes;                 // the whole file
    std::vector<int64_t> line_starts;  // offsets where text lines begin (LF, CR LF, CR)
    int32_t level_number;              // N the game would load it as; 0 for other names
    int64_t cols, rows;                // the map's size as the parser measured it
    LevelSource source;                // the parser's positions
};

// Reads a whole file; false with the reason in `error`.
bool read_whole_file(const char *path, std::string *bytes, std::string *error);

// The level number the game would load `path` as: N for a file named
// "levelN.txt" exactly as the game formats it, -1 for any other name.
int32_t level_number_of_path(const char *path);

// Finds where the text lines of `scan->bytes` begin.
void find_line_starts(ScannedLevel *scan);

// Line and column of a byte offset; an offset at the end gives the place
// just after the last character.
TextPos text_position(const ScannedLevel &scan, int64_t offset);

// True for the twelve map characters.
bool is_map_character(int ch);

// Loads font.bmp (the first of `candidates` that loads) and measures it the
// way the game does; false when none can be had, with every candidate tried
// and why it failed in `*why` ("FILE: reason; FILE: reason").
bool load_game_font(const std::vector<std::string> &candidates, std::string *why);

// --- The map's graph (tools/levelcheck/map.cpp), on the committed game map ---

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

// --- Checks (tools/levelcheck/rules.cpp) ---

// What one check found.
struct Diagnostic {
    bool error;           // error, or else warning
    bool note;            // an informational line (neither)
    TextPos pos;          // place in the file; line 0 for the whole file
    std::string message;
    std::vector<Diagnostic> notes;  // consequences, printed under it as notes
};

// What the check of one file found, and the summary figures.
struct CheckReport {
    std::vector<Diagnostic> items;
    bool loaded;          // the level went through the game's loader
    int64_t cols, rows;
    int32_t coins;
    int32_t time_limit;
    std::string name;
    int64_t root;         // the item whose consequences become its notes; -1 for none
    int64_t blank_line;   // the item of an empty line before the trailer; -1 for none
    bool trailer_shifted; // the grid took cells from the text after it
};

// Checks one level file: its text as the parser read it, then the map the
// parser made of it, committed into the game record.
CheckReport check_level_file(const char *path, bool font_loaded);

// --- Searching for a finish (tools/levelcheck/solve.cpp) ---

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

// --- Playing one level in the game (tools/levelcheck/play.cpp) ---

// Starts `game` in a private folder where level0.txt links to the file at
// `path` and the pictures link to those in `pictures` (a folder ending in
// "/"), checks the file again after every save while the game runs
// (report_saved_level, measuring names when `font_loaded`), waits for the
// game and removes the folder, also when levelcheck is sent any signal that
// would end it, which is passed on to the game (a fault ends levelcheck and
// the game with it, and the next --play removes the folder). Returns the game's exit
// status (128 + a signal that ended it), or 1 when it cannot be started or
// its status cannot be had.
int play_level_file(const char *path, const std::string &game, const std::string &pictures, bool font_loaded);

// --- Reports (tools/levelcheck/report.cpp) ---

// Prints one file's diagnostics in place order, whole-file ones first, then
// its summary line, the file's name escaped; returns the number of errors,
// and the warnings' in `*warnings_out` when it is not null.
int print_report(const char *path, CheckReport *report, int *warnings_out);

// Checks the level file at `path` after a save during play and prints what
// the game will make of it at the next fall or finish.
void report_saved_level(const char *path, bool font_loaded);
