// levelcheck's own reading of a level file's text: the same passes as the
// game's loader (width, height, flat grid, trailer), keeping the byte offset
// behind every cell and field so that diagnostics can point into the text.
#include <algorithm>

#include "level/level.h"
#include "tools/levelcheck.h"

bool is_map_character(int ch)
{
    return ch == '.' || tile_code_of(ch) != TILE_VOID;
}

// Codes 0 to 32 (blanks, line ends, control characters) take no cell.
static bool takes_cell(unsigned char ch)
{
    return ch > 32;
}

// Where the text lines begin, for line:column positions: LF, CR LF and a
// lone CR each end a line, whatever the loader takes as its row separator.
static void find_line_starts(ScannedLevel *scan)
{
    const std::string &b = scan->bytes;
    scan->line_starts.assign(1, 0);
    for (size_t i = 0; i < b.size(); i++) {
        if (b[i] == '\n' || (b[i] == '\r' && (i + 1 == b.size() || b[i + 1] != '\n')))
            scan->line_starts.push_back((int64_t)i + 1);
    }
}

// The width pass: the first line runs to its first CR or LF. A file with no
// line end at all is one row of the cell characters before its first "@".
static void measure_width(ScannedLevel *scan)
{
    const std::string &b = scan->bytes;
    size_t end = b.find_first_of("\r\n");
    if (end != std::string::npos) {
        scan->separator = (unsigned char)b[end];
        scan->first_line_length = (int64_t)end;
        scan->cols = (int64_t)end;
        return;
    }
    scan->separator = -1;
    scan->first_line_length = (int64_t)b.size();
    size_t at = b.find('@');
    size_t stop = at == std::string::npos ? b.size() : at;
    scan->cols = std::count_if(b.begin(), b.begin() + (int64_t)stop, [](char c) { return takes_cell((unsigned char)c); });
}

// The height pass: one row for the first line and one per row separator
// after its line end, up to the first "@" or the end. So every row but the
// first is the text before a separator; text after the last one is no row.
static void measure_height(ScannedLevel *scan)
{
    const std::string &b = scan->bytes;
    int64_t size = (int64_t)b.size();
    scan->grid_lines.clear();
    if (scan->separator < 0) {
        size_t at = b.find('@');
        scan->grid_text_end = at == std::string::npos ? size : (int64_t)at;
        scan->grid_lines.push_back({0, scan->grid_text_end, 0});
        scan->tail_start = scan->grid_text_end;
        scan->rows = 1;
        return;
    }
    scan->grid_lines.push_back({0, scan->first_line_length, 0});
    int64_t start = scan->first_line_length + 1;
    int64_t i = start;
    while (i < size && b[i] != '@') {
        if ((unsigned char)b[i] == scan->separator) {
            scan->grid_lines.push_back({start, i, 0});
            start = i + 1;
        }
        i++;
    }
    scan->grid_text_end = i;
    scan->tail_start = std::min(start, i);
    scan->rows = (int64_t)scan->grid_lines.size();
}

// Counts the cell characters of every grid line.
static void count_line_cells(ScannedLevel *scan)
{
    for (GridLine &line : scan->grid_lines) {
        line.cells = 0;
        for (int64_t i = line.start; i < line.end; i++)
            line.cells += takes_cell((unsigned char)scan->bytes[i]);
    }
}

// The grid pass: one flat run of cell characters from the first byte, until
// the map is full or the file ends.
static void read_cells(ScannedLevel *scan)
{
    const std::string &b = scan->bytes;
    int64_t cells = scan->cols * scan->rows;
    int64_t i = 0;
    scan->cell_offset.clear();
    while ((int64_t)scan->cell_offset.size() < cells && i < (int64_t)b.size()) {
        if (takes_cell((unsigned char)b[i]))
            scan->cell_offset.push_back(i);
        i++;
    }
    scan->grid_end = i;
}

// Reads one trailer field from `from`: its text runs to the next "@" (which
// is consumed) or the end. Returns where reading goes on.
static int64_t read_field(const std::string &b, int64_t from, int64_t *start, int64_t *end, bool *closed)
{
    size_t at = b.find('@', (size_t)from);
    *start = from;
    *end = at == std::string::npos ? (int64_t)b.size() : (int64_t)at;
    *closed = at != std::string::npos;
    return *closed ? *end + 1 : *end;
}

// The trailer: skip to the first "@" after the grid, then the time field and
// the name field.
static void read_trailer(ScannedLevel *scan)
{
    const std::string &b = scan->bytes;
    int64_t size = (int64_t)b.size();
    size_t at = b.find('@', (size_t)scan->grid_end);
    scan->has_trailer = at != std::string::npos;
    scan->time_start = scan->time_end = scan->name_start = scan->name_end = size;
    scan->name_closed = false;
    if (!scan->has_trailer)
        return;
    bool time_closed;
    int64_t next = read_field(b, (int64_t)at + 1, &scan->time_start, &scan->time_end, &time_closed);
    read_field(b, next, &scan->name_start, &scan->name_end, &scan->name_closed);
}

void scan_level_text(const std::string &bytes, ScannedLevel *scan)
{
    scan->bytes = bytes;
    find_line_starts(scan);
    measure_width(scan);
    measure_height(scan);
    count_line_cells(scan);
    scan->too_large = scan->cols > LEVEL_MAX_CELLS || scan->rows > LEVEL_MAX_CELLS ||
                      scan->cols * scan->rows > LEVEL_MAX_CELLS;
    scan->cell_offset.clear();
    scan->grid_end = 0;
    scan->has_trailer = false;
    scan->time_start = scan->time_end = scan->name_start = scan->name_end = (int64_t)bytes.size();
    scan->name_closed = false;
    if (scan->too_large)
        return;
    read_cells(scan);
    read_trailer(scan);
}

TextPos text_position(const ScannedLevel &scan, int64_t offset)
{
    auto next = std::upper_bound(scan.line_starts.begin(), scan.line_starts.end(), offset);
    int64_t line = next - scan.line_starts.begin();
    return {line, offset - scan.line_starts[(size_t)line - 1] + 1};
}
