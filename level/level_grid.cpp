// The passes over the grid section of a level file: its size, then its cells.
// The trailer after the grid is read by level_trailer.cpp.
#include <stdlib.h>
#include <string.h>

#include "level/loader.h"
#include "platform/platform.h"

const char *const LEVEL_TOO_LARGE = "the map has more cells than the game accepts";

// What a width pass saw of the first line.
struct FirstLine {
    int64_t characters;  // every character before the line end
    int64_t cells;       // cell characters (codes above 32) before the first "@"
    int64_t all_cells;   // cell characters in the whole line
    int64_t first_at;    // offset of its first "@"; -1 when it has none
    int separator;       // CR or LF that ended the line; EOF when none did
};

// Appends `line` to the grid lines of `source`, doubling the array when its
// count reaches a power of two; a tool that cannot have the memory ends as
// start-up would.
static void add_grid_line(LevelSource *source, GridLine line)
{
    int64_t n = source->grid_line_count;
    if ((n & (n - 1)) == 0) {
        size_t room = (size_t)(n > 0 ? 2 * n : 1);
        void *grown = realloc(source->grid_lines, room * sizeof(GridLine));
        if (!grown)
            platform_exit(1, "Out of memory", "level source positions");
        source->grid_lines = (GridLine *)grown;
    }
    source->grid_lines[n] = line;
    source->grid_line_count = n + 1;
}

// Reads the first line up to its CR or LF, or to the end of a file that has none.
static FirstLine read_first_line(LevelText *text)
{
    FirstLine line = {0, 0, 0, -1, EOF};
    LevelText at = *text;  // read through a local copy, which stays in registers
    int ch;
    while ((ch = next_byte(&at)) != EOF && ch != '\r' && ch != '\n') {
        line.characters += 1;
        if (ch == '@' && line.first_at < 0)
            line.first_at = (int64_t)at.pos - 1;
        if (ch > 32) {
            line.all_cells += 1;
            line.cells += line.first_at < 0;
        }
    }
    *text = at;
    line.separator = ch;
    return line;
}

// Counts the rows: the first line plus one per separator before the first "@".
// In a CR LF file the separator is CR, so the LFs are not counted. Each row
// after the first is the text before its separator; `source` gets them.
static int64_t count_rows(LevelText *text, int separator, LevelSource *source)
{
    int64_t rows = 1;
    LevelText at = *text;  // read through a local copy, which stays in registers
    int64_t start = (int64_t)at.pos, cells = 0;
    int ch;
    while ((ch = next_byte(&at)) != EOF && ch != '@') {
        if (ch == separator) {
            rows += 1;
            if (source)
                add_grid_line(source, {start, (int64_t)at.pos - 1, cells});
            start = (int64_t)at.pos;
            cells = 0;
        }
        cells += ch > 32;
    }
    *text = at;
    if (source) {
        source->grid_text_end = ch == '@' ? (int64_t)text->pos - 1 : (int64_t)text->pos;
        source->tail_start = start < source->grid_text_end ? start : source->grid_text_end;
    }
    return rows;
}

// The first grid line as `source` shows it: with a line end, the whole first
// line; without, one row of the text before the first "@".
static void note_first_line(const FirstLine &line, int64_t size, LevelSource *source)
{
    if (line.separator == EOF) {
        int64_t end = line.first_at < 0 ? size : line.first_at;
        source->separator = -1;
        add_grid_line(source, {0, end, line.cells});
        source->grid_text_end = source->tail_start = end;
        return;
    }
    source->separator = line.separator;
    add_grid_line(source, {0, line.characters, line.all_cells});
}

const char *measure_level(LevelText *text, StagedLevel *level, LevelSource *source)
{
    FirstLine line = read_first_line(text);
    if (source)
        note_first_line(line, (int64_t)text->size, source);
    // A file with no line end at all is a single row. Its width is what the
    // grid pass will fill: the cell characters before the trailer, so that
    // blanks between them cannot push the trailer's "@" into the map.
    level->cols = line.separator == EOF ? line.cells : line.characters;
    level->rows = line.separator == EOF ? 1 : count_rows(text, line.separator, source);
    // Each side is bounded on its own as well, so that a map of no cells
    // but millions of rows still keeps rows x 32 pixels inside an int32.
    if (level->cols > LEVEL_MAX_CELLS || level->rows > LEVEL_MAX_CELLS ||
        level->cols * level->rows > LEVEL_MAX_CELLS)
        return LEVEL_TOO_LARGE;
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

void read_grid(LevelText *text, StagedLevel *level, LevelSource *source)
{
    text->pos = 0;
    int64_t cells = level->cols * level->rows;
    int64_t index = 0;
    int ch;
    if (source) {
        source->cell_offset = (int64_t *)malloc(sizeof(int64_t) * (size_t)(cells > 0 ? cells : 1));
        if (!source->cell_offset)
            platform_exit(1, "Out of memory", "level source positions");
    }
    // Line ends take no cell: the grid is one flat run of cell characters,
    // and blanks and control codes (0 to 32) are skipped wherever they are.
    // A local copy of the place, and of the tiles' address: a store through
    // a byte pointer could change either as far as the compiler knows.
    LevelText at = *text;
    uint8_t *tiles = level->tiles;
    while (index < cells && (ch = next_byte(&at)) != EOF) {
        if (ch > 32) {
            tiles[index++] = tile_code_of(ch);
            if (source)
                source->cell_offset[source->cell_count++] = (int64_t)at.pos - 1;
        }
    }
    *text = at;
    memset(level->tiles + index, TILE_VOID, (size_t)(cells - index));
    if (source)
        source->grid_end = (int64_t)text->pos;
}
