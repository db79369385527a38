// The checks levelcheck runs on one file: first on its text, at the places
// the game's parser read, then on the map the parser made of it.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/game_state.h"
#include "level/level.h"
#include "shell/shell.h"
#include "tools/levelcheck/levelcheck.h"
#include "tools/tool_files/tool_files.h"

// Beyond this many, diagnostics of one kind are summed up in one line.
static const int MAX_REPEATS = 10;

// printf into a std::string.
static std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char *fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Adds an error (or a warning) at byte `offset` of the file, or for the
// whole file when `offset` is negative.
static void report(CheckReport *out, const ScannedLevel &scan, bool error, int64_t offset, const std::string &message)
{
    Diagnostic d;
    d.error = error;
    d.note = false;
    d.pos = offset < 0 ? TextPos{0, 0} : text_position(scan, offset);
    d.message = message;
    out->items.push_back(d);
}

// Adds a note, which is neither an error nor a warning.
static void note(CheckReport *out, const ScannedLevel &scan, int64_t offset, const std::string &message)
{
    report(out, scan, false, offset, message);
    out->items.back().note = true;
}

// Offset of the character that took map cell `cell`; the end of the file for
// cells the file never reached.
static int64_t cell_text_offset(const ScannedLevel &scan, int64_t cell)
{
    return cell < scan.source.cell_count ? scan.source.cell_offset[cell] : (int64_t)scan.bytes.size();
}

// "1 place" or "3 places".
static std::string places(int64_t n)
{
    return format("%lld place%s", (long long)n, n == 1 ? "" : "s");
}

// "cell runs on" or "3 cells run on".
static std::string cells_run_on(int64_t n)
{
    return n == 1 ? "cell runs on" : format("%lld cells run on", (long long)n);
}

// "cell fills" or "3 cells fill".
static std::string cells_fill(int64_t n)
{
    return n == 1 ? "cell fills" : format("%lld cells fill", (long long)n);
}

// The first line's blanks count toward the width but take no cell.
static void check_first_line(CheckReport *out, const ScannedLevel &scan)
{
    const GridLine &first = scan.source.grid_lines[0];
    if (scan.source.separator < 0 || first.cells == scan.cols)
        return;
    int64_t blank = first.start;
    while (blank < first.end && (unsigned char)scan.bytes[(size_t)blank] > 32)
        blank++;
    report(out, scan, true, blank,
           format("the first line has %lld characters, so the map is %lld cells wide, but blanks take no cell "
                  "(%lld here): every row after it shifts",
                  (long long)scan.cols, (long long)scan.cols, (long long)(scan.cols - first.cells)));
    out->root = (int64_t)out->items.size() - 1;
}

// Offset of the (n+1)-th cell character of `line`.
static int64_t nth_cell_in_line(const ScannedLevel &scan, const GridLine &line, int64_t n)
{
    for (int64_t i = line.start; i < line.end; i++) {
        if ((unsigned char)scan.bytes[(size_t)i] > 32 && n-- == 0)
            return i;
    }
    return line.end;
}

// Grid lines with more or fewer cells than the first line shift the rest of
// the flat grid.
static void check_ragged_lines(CheckReport *out, const ScannedLevel &scan)
{
    int64_t shift = 0;
    int reported = 0, more = 0;
    for (int64_t k = 1; k < scan.source.grid_line_count; k++) {
        const GridLine &line = scan.source.grid_lines[k];
        int64_t diff = line.cells - scan.cols;
        if (diff == 0)
            continue;
        shift += diff;
        if (reported == MAX_REPEATS) {
            more++;
            continue;
        }
        reported++;
        std::string message;
        if (line.cells == 0 && k + 1 == scan.source.grid_line_count && shift == diff) {
            // Only a blank last line: a row of holes, the grid otherwise
            // sound. Before a trailer the row takes its cells from the
            // trailer's text: said in full once the level is loaded.
            report(out, scan, false, line.start,
                   format("this empty line before the %s adds row %lld to the map, a row of %lld holes",
                          scan.source.has_trailer ? "trailer" : "end of the file", (long long)(k + 1),
                          (long long)scan.cols));
            out->root = (int64_t)out->items.size() - 1;
            out->blank_line = out->root;
            continue;
        }
        if (line.cells == 0 && k + 1 == scan.source.grid_line_count) {
            message = format("an empty line before the %s adds a row of %lld cells to the map",
                             scan.source.has_trailer ? "trailer" : "end of the file", (long long)scan.cols);
        } else if (diff > 0) {
            message = format("this line has %lld cells where the first line has %lld: its last %s into the next "
                             "row, and every later cell moves %s on",
                             (long long)line.cells, (long long)scan.cols, cells_run_on(diff).c_str(),
                             places(diff).c_str());
        } else {
            message = format("this line has %lld cells where the first line has %lld: the next row's first %s "
                             "it, and every later cell moves %s back",
                             (long long)line.cells, (long long)scan.cols, cells_fill(-diff).c_str(),
                             places(-diff).c_str());
        }
        if (shift == 0)
            message += " (undoing the shift before it)";
        else if (shift != diff)
            message += format(" (%+lld in all from here)", (long long)shift);
        int64_t at = diff > 0 ? nth_cell_in_line(scan, line, scan.cols) : line.end;
        report(out, scan, true, at, message);
        out->root = (int64_t)out->items.size() - 1;
    }
    if (more > 0)
        note(out, scan, -1, format("%d more lines differ in length from the first", more));
    for (int64_t i = scan.source.tail_start; i < scan.source.grid_text_end; i++) {
        if ((unsigned char)scan.bytes[(size_t)i] > 32) {
            report(out, scan, true, i,
                   format("this line does not end with a line end before the %s, so it is no row of the map",
                          scan.source.has_trailer ? "trailer" : "end of the file"));
            out->root = (int64_t)out->items.size() - 1;
            break;
        }
    }
}

// Makes the items from `from` on notes under the root cause, the item
// `out->root`: what follows from one mistake is said once, under it.
static void adopt_as_notes(CheckReport *out, size_t from)
{
    Diagnostic &root = out->items[(size_t)out->root];
    for (size_t i = from; i < out->items.size(); i++) {
        Diagnostic d = out->items[i];
        d.error = false;
        d.note = true;
        root.notes.push_back(d);
    }
    out->items.resize(from);
}

// The grid pass takes exactly rows x cols cells: a short grid borrows them
// from the trailer's text or leaves them void at the end of the file. Said
// as a note under the line that made it short, when there is one.
static void check_grid_length(CheckReport *out, const ScannedLevel &scan)
{
    int64_t cells = scan.cols * scan.rows;
    int64_t taken = scan.source.cell_count;
    size_t from = out->items.size();
    if (taken < cells) {
        report(out, scan, true, (int64_t)scan.bytes.size(),
               format("the file ends %lld cell%s short of a %lld x %lld map: the missing cells are holes",
                      (long long)(cells - taken), cells - taken == 1 ? "" : "s", (long long)scan.cols,
                      (long long)scan.rows));
    }
    for (int64_t i = 0; i < taken; i++) {
        if (scan.source.cell_offset[i] >= scan.source.grid_text_end) {
            out->trailer_shifted = true;
            report(out, scan, true, scan.source.cell_offset[i],
                   format("so the grid is %lld cell%s short: the map takes its last cells from here, the text "
                          "after it, and the trailer is read from the next \"@\" on",
                          (long long)(taken - i), taken - i == 1 ? "" : "s"));
            if (out->root < 0)
                out->items.back().message = "the grid" + out->items.back().message.substr(11);
            break;
        }
    }
    if (out->root >= 0)
        adopt_as_notes(out, from);
    else if (out->items.size() > from)
        out->root = (int64_t)out->items.size() - 1;
}

// Characters outside the twelve take a cell and leave a hole there.
static void check_characters(CheckReport *out, const ScannedLevel &scan)
{
    int count = 0;
    for (int64_t k = 0; k < scan.source.cell_count; k++) {
        int64_t offset = scan.source.cell_offset[k];
        if (offset >= scan.source.grid_text_end)
            break;
        unsigned char ch = (unsigned char)scan.bytes[(size_t)offset];
        if (is_map_character(ch))
            continue;
        if (++count <= MAX_REPEATS)
            report(out, scan, false, offset,
                   format("'%s' is not a map character: its cell becomes a hole",
                          printable(std::string(1, (char)ch)).c_str()));
    }
    if (count > MAX_REPEATS)
        note(out, scan, -1, format("%d more characters outside the map characters", count - MAX_REPEATS));
}

// Control bytes other than line ends and tabs take no cell in the grid: the
// game skips them, so a line holding one is a cell short where it shows none.
static void check_control_bytes(CheckReport *out, const ScannedLevel &scan)
{
    int count = 0;
    for (int64_t i = 0; i < scan.source.grid_text_end && i < (int64_t)scan.bytes.size(); i++) {
        unsigned char ch = (unsigned char)scan.bytes[(size_t)i];
        if (ch >= 32 || ch == '\n' || ch == '\r' || ch == '\t')
            continue;
        if (++count <= MAX_REPEATS)
            report(out, scan, false, i,
                   format("the control byte \"%s\" in the grid: the game skips it, it takes no cell",
                          printable(std::string(1, (char)ch)).c_str()));
    }
    if (count > MAX_REPEATS)
        note(out, scan, -1, format("%d more control bytes in the grid", count - MAX_REPEATS));
}

// The game reads the time field as a whole number and stops at the first
// character that cannot continue it: "12.5" is 12, "1:30" and "1e9" are 1.
static void check_time_text(CheckReport *out, const ScannedLevel &scan)
{
    std::string field = scan.bytes.substr((size_t)scan.source.time_start,
                                          (size_t)(scan.source.time_end - scan.source.time_start));
    field = field.substr(0, LEVEL_FIELD_MAX);
    char *end = nullptr;
    strtol(field.c_str(), &end, 10);
    size_t at = (size_t)(end - field.c_str());
    // No number at all is the time limit of 0, warned of on its own.
    if (at == 0 || field.find_first_not_of(" \t\n\r\v\f", at) == std::string::npos)
        return;
    bool fraction = (field[at] == '.' || field[at] == ',') && at + 1 < field.size() && field[at + 1] >= '0' &&
                    field[at + 1] <= '9';
    if (fraction)
        report(out, scan, false, scan.source.time_start + (int64_t)at,
               format("a time limit with a fraction: the game reads whole seconds, \"%s\" as %d s",
                      printable(field).c_str(), (int)game.time_limit));
    else
        report(out, scan, false, scan.source.time_start + (int64_t)at,
               format("text after the time limit's number: the game reads \"%s\" as %d s and ignores \"%s\"",
                      printable(field).c_str(), (int)game.time_limit, printable(field.substr(at)).c_str()));
}

// A NUL byte in the name ends it there for the game.
static void check_name_bytes(CheckReport *out, const ScannedLevel &scan)
{
    int64_t end = std::min(scan.source.name_end, scan.source.name_start + (int64_t)LEVEL_FIELD_MAX);
    for (int64_t i = scan.source.name_start; i < end; i++) {
        if (scan.bytes[(size_t)i] == 0) {
            report(out, scan, false, i,
                   format("a NUL byte in the name: the game ends the name here and shows \"%s\"",
                          printable(game.level_name).c_str()));
            return;
        }
    }
}

// Whatever follows the trailer's closing "@" is never read.
static void check_text_after_trailer(CheckReport *out, const ScannedLevel &scan)
{
    if (!scan.source.name_closed)
        return;
    for (int64_t i = scan.source.name_end + 1; i < (int64_t)scan.bytes.size(); i++) {
        if ((unsigned char)scan.bytes[(size_t)i] > 32) {
            report(out, scan, false, i, "text after the trailer's closing \"@\": the game never reads it");
            return;
        }
    }
}

// The trailer's own warnings: missing, fields cut, time field left open.
static void check_trailer_text(CheckReport *out, const ScannedLevel &scan)
{
    if (!scan.source.has_trailer) {
        report(out, scan, false, -1,
               format("no trailer (\"@time@name@\"): the time limit is 10 s and the name is the file's name, "
                      "\"%s\" when played as level %d",
                      printable(game.level_name).c_str(), (int)scan.level_number));
        return;
    }
    if (scan.source.time_end - scan.source.time_start > LEVEL_FIELD_MAX)
        report(out, scan, false, scan.source.time_start + LEVEL_FIELD_MAX,
               "the time field is cut after 79 characters: the rest of it is ignored");
    if (scan.source.name_end - scan.source.name_start > LEVEL_FIELD_MAX)
        report(out, scan, false, scan.source.name_start + LEVEL_FIELD_MAX,
               "the name is cut after 79 characters: the rest of it is ignored");
    bool ends_in_time = scan.source.name_start == (int64_t)scan.bytes.size() &&
                        scan.source.time_end == (int64_t)scan.bytes.size();
    if (ends_in_time)
        report(out, scan, false, scan.source.time_start,
               format("the file ends inside the time field: the game reads a time limit of %d s and shows an empty "
                      "name",
                      (int)game.time_limit));
    else if (!scan.source.name_closed)
        report(out, scan, false, scan.source.name_start,
               format("the name has no closing \"@\": the game takes the rest of the file as the name and shows "
                      "\"%s\"",
                      printable(game.level_name).c_str()));
    check_time_text(out, scan);
    check_name_bytes(out, scan);
    check_text_after_trailer(out, scan);
}

// Warns when the title line "'name', time limit:Ns" does not fit the screen.
static void check_title_width(CheckReport *out, const ScannedLevel &scan)
{
    char shown[TEXT_BUFFER_SIZE];
    format_status_line(0, shown);
    fit_text_to_screen(5, shown);
    std::string full = std::string("'") + game.level_name + format("', time limit:%ds", (int)game.time_limit);
    if (full == shown)
        return;
    int64_t at = scan.source.has_trailer ? scan.source.name_start : -1;
    report(out, scan, false, at,
           format("the name is too wide for the title line: the screen shows only \"%s\"",
                  printable(shown).c_str()));
}

// Gathers the start and exit cells of the loaded map.
static void find_cells(uint8_t code, std::vector<int64_t> *cells)
{
    int64_t total = (int64_t)game.level_cols * game.level_rows;
    for (int64_t i = 0; i < total; i++) {
        if (game.tiles[i] == code)
            cells->push_back(i);
    }
}

// Start, exit and coins on the loaded map, and what the start can reach.
static void check_map(CheckReport *out, const ScannedLevel &scan)
{
    std::vector<int64_t> starts, exits, coins;
    find_cells(TILE_START, &starts);
    find_cells(TILE_EXIT, &exits);
    find_cells(TILE_COIN, &coins);
    if (starts.empty())
        report(out, scan, true, -1, "no start (\"S\"): the ball would start where the previous level's start was");
    for (size_t i = 0; i + 1 < starts.size() && i < (size_t)MAX_REPEATS; i++) {
        TextPos last = text_position(scan, cell_text_offset(scan, starts.back()));
        report(out, scan, false, cell_text_offset(scan, starts[i]),
               format("more than one start: the ball starts on the last one, at line %lld column %lld",
                      (long long)last.line, (long long)last.column));
    }
    if (starts.size() > (size_t)MAX_REPEATS + 1)
        note(out, scan, -1, format("%lld more starts before the last one",
                                   (long long)(starts.size() - 1 - (size_t)MAX_REPEATS)));
    if (exits.empty())
        report(out, scan, true, -1, "no exit (\"E\"): the level can never be finished");
    if (starts.empty())
        return;
    std::vector<uint8_t> reach = flood_fill(starts.back());
    bool exit_reached = false;
    for (int64_t e : exits)
        exit_reached = exit_reached || reach[(size_t)e];
    if (!exits.empty() && !exit_reached)
        report(out, scan, true, cell_text_offset(scan, exits[0]),
               "the exit cannot be reached from the start over floor cells");
    int count = 0;
    for (int64_t c : coins) {
        if (reach[(size_t)c] || ++count > MAX_REPEATS)
            continue;
        report(out, scan, false, cell_text_offset(scan, c), "this coin cannot be reached from the start over floor cells");
    }
    if (count > MAX_REPEATS)
        note(out, scan, -1, format("%d more coins cannot be reached", count - MAX_REPEATS));
}

// The checks that need the text only, before anything is loaded.
static void check_text(CheckReport *out, const ScannedLevel &scan)
{
    if (scan.cols == 0) {
        report(out, scan, true, 0, "the map has no cells: the first line is empty");
        return;
    }
    check_first_line(out, scan);
    check_ragged_lines(out, scan);
    check_grid_length(out, scan);
    check_characters(out, scan);
    check_control_bytes(out, scan);
}

// Runs the checks on the map the parser made, committed into the game.
static void check_loaded(CheckReport *out, const ScannedLevel &scan, bool font_loaded)
{
    out->loaded = true;
    out->cols = game.level_cols;
    out->rows = game.level_rows;
    out->coins = game.coin_count;
    out->time_limit = game.time_limit;
    out->name = game.level_name;
    size_t trailer_items = out->items.size();
    if (out->trailer_shifted && out->blank_line >= 0) {
        // The blank line's row took the trailer's text: the time limit and
        // the name come from what is left of it.
        Diagnostic &blank = out->items[(size_t)out->blank_line];
        blank.error = true;
        blank.message = format("this empty line before the trailer adds row %lld to the map, whose %lld cells are "
                               "taken from the trailer's text: the game reads a time limit of %d s and shows the "
                               "name \"%s\"",
                               (long long)scan.rows, (long long)scan.cols, (int)game.time_limit,
                               printable(game.level_name).c_str());
    }
    if (out->trailer_shifted) {
        if (scan.source.has_trailer)
            note(out, scan, scan.source.time_start,
                 format("so the time field starts here: the game reads a time limit of %d s and the name \"%s\"",
                        (int)game.time_limit, printable(game.level_name).c_str()));
        else
            note(out, scan, -1, "so no trailer is left: the time limit is 10 s and the name the file's name");
    }
    check_trailer_text(out, scan);
    if (game.time_limit <= 0)
        report(out, scan, false, scan.source.time_start,
               format("a time limit of %d s: the clock shows 0 from the start and the exit pays no time bonus",
                      (int)game.time_limit));
    if (font_loaded)
        check_title_width(out, scan);
    // A trailer read from the wrong place is one more consequence of the
    // line that shifted the grid, not a mistake of its own.
    if (out->trailer_shifted && out->root >= 0)
        adopt_as_notes(out, trailer_items);
    if (scan.cols > 0)
        check_map(out, scan);
}

// True when the positions of a map of `cols` x `rows` cells can be had: a
// tool must not end through the game's own exit when they cannot, so the
// memory is asked for (and given back) before the parser needs it.
static bool positions_fit(int64_t cols, int64_t rows)
{
    size_t lines = 1;
    while ((int64_t)lines < rows + 1)
        lines *= 2;
    void *cells = malloc(sizeof(int64_t) * (size_t)(cols * rows > 0 ? cols * rows : 1));
    void *grid_lines = malloc(sizeof(GridLine) * lines);
    bool fit = cells && grid_lines;
    free(cells);
    free(grid_lines);
    return fit;
}

// Reads the file and parses it as the game would load it, with the places of
// what the parser read. Returns an empty text, or why nothing more can be
// checked; a map the loader refuses leaves its reason in `refused`.
static std::string read_and_parse(const char *path, ScannedLevel *scan, StagedLevel *level,
                                  const char **refused)
{
    std::string error;
    if (!read_whole_file(path, &scan->bytes, &error))
        return error;
    int32_t number = level_number_of_path(path);
    scan->level_number = number < 0 ? 0 : number;
    char file_name[LEVEL_FILE_NAME_SIZE];
    format_level_file_name(scan->level_number, file_name);
    const uint8_t *bytes = (const uint8_t *)scan->bytes.data();
    // First as the game loads it, keeping nothing per line: the size test
    // and the map's memory come before any positions are stored.
    *refused = parse_level(bytes, scan->bytes.size(), file_name, level, nullptr);
    scan->cols = level->cols;
    scan->rows = level->rows;
    if (*refused)
        return "";
    free_staged_level(level);
    *level = {};
    if (!positions_fit(scan->cols, scan->rows)) {
        *refused = "out of memory for the places of its cells and lines";
        return "";
    }
    find_line_starts(scan);
    *refused = parse_level(bytes, scan->bytes.size(), file_name, level, &scan->source);
    return "";
}

// Checks the file read into `scan`, which the parser has staged in `level`
// (or refused, with the reason in `refused`).
static CheckReport check_parsed(ScannedLevel &scan, StagedLevel *level, const char *refused, bool font_loaded)
{
    CheckReport out = {};
    out.root = -1;
    out.blank_line = -1;
    if (refused) {
        free_staged_level(level);
        if (refused == LEVEL_TOO_LARGE)
            report(&out, scan, true, -1,
                   format("the map is %lld x %lld cells, more than the %lld the game accepts: it would play level 0 "
                          "instead",
                          (long long)scan.cols, (long long)scan.rows, (long long)LEVEL_MAX_CELLS));
        else
            report(&out, scan, true, -1, std::string("the game cannot load it: ") + refused);
        return out;
    }
    check_text(&out, scan);
    commit_level(level);
    check_loaded(&out, scan, font_loaded);
    return out;
}

CheckReport check_level_file(const char *path, bool font_loaded)
{
    ScannedLevel scan = {};
    StagedLevel level = {};
    const char *refused = nullptr;
    std::string error = read_and_parse(path, &scan, &level, &refused);
    if (!error.empty()) {
        CheckReport out = {};
        out.root = -1;
        out.blank_line = -1;
        Diagnostic d = {true, false, {0, 0}, error, {}};
        out.items.push_back(d);
        return out;
    }
    CheckReport out = check_parsed(scan, &level, refused, font_loaded);
    free_level_source(&scan.source);
    return out;
}
