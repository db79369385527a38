// The passes over the grid section of a level file: its size, then its cells.
// The trailer after the grid is read by level_trailer.cpp.
#include <stdlib.h>
#include <string.h>

#include "level/loader.h"

// What a width pass saw of the first line.
struct FirstLine {
    int64_t characters;  // every character before the line end
    int64_t cells;       // cell characters (codes above 32) before the first "@"
    int separator;       // CR or LF that ended the line; EOF when none did
};

// Reads the first line up to its CR or LF, or to the end of a file that has none.
static FirstLine read_first_line(FILE *file)
{
    FirstLine line = {0, 0, EOF};
    bool seen_at = false;
    int ch;
    while ((ch = getc(file)) != EOF && ch != '\r' && ch != '\n') {
        line.characters += 1;
        seen_at = seen_at || ch == '@';
        if (!seen_at && ch > 32)
            line.cells += 1;
    }
    line.separator = ch;
    return line;
}

// Counts the rows: the first line plus one per separator before the first "@".
// In a CR LF file the separator is CR, so the LFs are not counted.
static int64_t count_rows(FILE *file, int separator)
{
    int64_t rows = 1;
    int ch;
    while ((ch = getc(file)) != EOF && ch != '@') {
        if (ch == separator)
            rows += 1;
    }
    return rows;
}

const char *measure_level(FILE *file, StagedLevel *level)
{
    FirstLine line = read_first_line(file);
    // A file with no line end at all is a single row. Its width is what the
    // grid pass will fill: the cell characters before the trailer, so that
    // blanks between them cannot push the trailer's "@" into the map.
    level->cols = line.separator == EOF ? line.cells : line.characters;
    level->rows = count_rows(file, line.separator);
    // Each side is bounded on its own as well, so that a map of no cells
    // but millions of rows still keeps rows x 32 pixels inside an int32.
    if (level->cols > LEVEL_MAX_CELLS || level->rows > LEVEL_MAX_CELLS ||
        level->cols * level->rows > LEVEL_MAX_CELLS)
        return "the map has more cells than the game accepts";
    return nullptr;
}

const char *allocate_map(StagedLevel *level)
{
    // At least one byte, so that a map of no cells still has real arrays.
    size_t bytes = (size_t)(level->cols * level->rows);
    level->tiles = (uint8_t *)malloc(bytes > 0 ? bytes : 1);
    level->wall_edges = (uint8_t *)calloc(bytes > 0 ? bytes : 1, 1);
    if (!level->tiles || !level->wall_edges)
        return "out of memory for the map";
    return nullptr;
}

uint8_t tile_code_of(int ch)
{
    switch (ch) {
    case '_': return TILE_FLOOR;
    case 'S': return TILE_START;
    case 'E': return TILE_EXIT;
    case 'o': return TILE_COIN;
    case '<': return TILE_PUSH_LEFT;
    case '>': return TILE_PUSH_RIGHT;
    case '^': return TILE_PUSH_UP;
    case 'v': return TILE_PUSH_DOWN;
    case '#': return TILE_WALL;
    case '=': return TILE_SLIPPERY;
    case '~': return TILE_ROUGH;
    default: return TILE_VOID;
    }
}

void read_grid(FILE *file, StagedLevel *level)
{
    rewind(file);
    int64_t cells = level->cols * level->rows;
    int64_t index = 0;
    int ch;
    // Line ends take no cell: the grid is one flat run of cell characters,
    // and blanks and control codes (0 to 32) are skipped wherever they are.
    while (index < cells && (ch = getc(file)) != EOF) {
        if (ch > 32)
            level->tiles[index++] = tile_code_of(ch);
    }
    memset(level->tiles + index, TILE_VOID, (size_t)(cells - index));
}
