// Watching a level file's bytes as they are read, so that reading stops as
// soon as they can no longer be a level the parser accepts: the same width
// and row count measure_level (level_grid.cpp) will find, and a bound on the
// bytes.
#include "level/level.h"

const char *const LEVEL_TOO_LONG = "the file is longer than the game accepts";

// Takes one byte of the first line; returns whether the map is already wider
// than the parser accepts.
static bool watch_first_line(LevelSizeWatch *watch, int ch)
{
    if (ch == '\r' || ch == '\n') {
        // With a line end, the width is every character of the first line.
        watch->separator = ch;
        watch->cols = watch->characters;
        watch->rows = 1;
        return watch->cols > LEVEL_MAX_CELLS;
    }
    watch->characters += 1;
    watch->at_seen = watch->at_seen || ch == '@';
    // Without one it is the cell characters before the first "@", never
    // more than the characters: past the limit, either width is too wide.
    watch->cells_before_at += ch > 32 && !watch->at_seen;
    return watch->cells_before_at > LEVEL_MAX_CELLS;
}

const char *watch_level_bytes(void *context, const uint8_t *piece, size_t size)
{
    LevelSizeWatch *watch = (LevelSizeWatch *)context;
    watch->bytes += (int64_t)size;
    if (watch->bytes > LEVEL_MAX_BYTES)
        return LEVEL_TOO_LONG;
    for (size_t i = 0; i < size && !watch->rows_done; i++) {
        int ch = piece[i];
        if (watch->separator == 0) {
            if (watch_first_line(watch, ch))
                return LEVEL_TOO_LARGE;
            continue;
        }
        // The rows are the first line and one per separator before the
        // first "@" after it, bounded as measure_level bounds them.
        watch->rows_done = ch == '@';
        if (ch == watch->separator) {
            watch->rows += 1;
            if (watch->rows > LEVEL_MAX_CELLS || watch->cols * watch->rows > LEVEL_MAX_CELLS)
                return LEVEL_TOO_LARGE;
        }
    }
    return nullptr;
}
