// Watching a level file's bytes as they are read, so that reading stops as
// soon as they can no longer be a level the parser accepts: the same width
// and row count measure_level (level_grid.cpp) will find, and a bound on the
// bytes.
#include "level/level.h"

const char *const LEVEL_TOO_LONG = "the file is longer than the game accepts";

// Takes the bytes of the first line at the start of `piece`, through its CR
// or LF when the piece holds it; *taken says how many. Returns whether the
// map is already wider than the parser accepts. The counts live in locals
// while the loop runs: a level's first line can be 16 million characters.
static bool watch_first_line(LevelSizeWatch *watch, const uint8_t *piece, size_t size, size_t *taken)
{
    int64_t characters = watch->characters, cells = watch->cells_before_at;
    bool at_seen = watch->at_seen;
    size_t i = 0;
    while (i < size) {
        int ch = piece[i++];
        if (ch == '\r' || ch == '\n') {
            // With a line end, the width is every character of the first line.
            watch->separator = ch;
            watch->cols = characters;
            watch->rows = 1;
            break;
        }
        characters += 1;
        if (at_seen)
            continue;
        at_seen = ch == '@';
        // Without one it is the cell characters before the first "@", never
        // more than the characters: past the limit, either width is too wide.
        cells += ch > 32 && !at_seen;
        if (cells > LEVEL_MAX_CELLS)
            break;
    }
    watch->characters = characters;
    watch->cells_before_at = cells;
    watch->at_seen = at_seen;
    *taken = i;
    return cells > LEVEL_MAX_CELLS || watch->cols > LEVEL_MAX_CELLS;
}

// Takes bytes after the first line: the rows are the first line and one per
// separator before the first "@" after it, bounded as measure_level bounds
// them. Returns whether there are already more than the parser accepts.
static bool watch_rows(LevelSizeWatch *watch, const uint8_t *piece, size_t size)
{
    int separator = watch->separator;
    int64_t rows = watch->rows;
    // Rows beyond the limit, or beyond limit / width (whole rows of a width
    // of at most the limit), are too many: one comparison a row.
    int64_t most_rows = watch->cols > 0 ? LEVEL_MAX_CELLS / watch->cols : LEVEL_MAX_CELLS;
    for (size_t i = 0; i < size; i++) {
        if (piece[i] == '@') {
            watch->rows_done = true;
            break;
        }
        if (piece[i] == separator) {
            rows += 1;
            if (rows > most_rows) {
                watch->rows = rows;
                return true;
            }
        }
    }
    watch->rows = rows;
    return false;
}

const char *watch_level_bytes(void *context, const uint8_t *piece, size_t size)
{
    LevelSizeWatch *watch = (LevelSizeWatch *)context;
    watch->bytes += (int64_t)size;
    if (watch->bytes > LEVEL_MAX_BYTES)
        return LEVEL_TOO_LONG;
    size_t taken = 0;
    if (watch->separator == 0 && watch_first_line(watch, piece, size, &taken))
        return LEVEL_TOO_LARGE;
    if (watch->separator != 0 && !watch->rows_done && watch_rows(watch, piece + taken, size - taken))
        return LEVEL_TOO_LARGE;
    return nullptr;
}
