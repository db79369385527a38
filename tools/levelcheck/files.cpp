// levelcheck's files: a level file's bytes and the name the game would give
// it, where its text lines begin, and the game's font for measuring titles.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/game_state.h"
#include "level/level.h"
#include "render/render.h"
#include "shell/bmp_check.h"
#include "tools/levelcheck/levelcheck.h"
#include "tools/tool_files/tool_files.h"

bool read_whole_file(const char *path, std::string *bytes, std::string *error)
{
    // Read whole up to the game's byte limit (not stopped at the game's map
    // limits), so that the checks can say where a map grows too large.
    std::string reason;
    int32_t read = read_level_bytes(path, false, bytes, &reason);
    if (read != FILE_READ)
        *error = (read == FILE_MISSING ? "cannot open: " : "the game cannot load it: ") + reason;
    return read == FILE_READ;
}

int32_t level_number_of_path(const char *path)
{
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    // The digits after "level", read as a number, must give back the very
    // name when the game formats that number: no sign, no leading zero.
    if (strncmp(base, "level", 5) != 0)
        return -1;
    const char *p = base + 5;
    int64_t n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 10) {
        n = n * 10 + (*p - '0');
        p++;
        digits++;
    }
    if (digits == 0 || n > INT32_MAX)
        return -1;
    char name[LEVEL_FILE_NAME_SIZE];
    format_level_file_name((int32_t)n, name);
    return strcmp(base, name) == 0 ? (int32_t)n : -1;
}

bool is_map_character(int ch)
{
    return ch == '.' || tile_code_of(ch) != TILE_VOID;
}

void find_line_starts(ScannedLevel *scan)
{
    // LF, CR LF and a lone CR each end a line, whatever the parser takes as
    // its row separator.
    const std::string &b = scan->bytes;
    scan->line_starts.assign(1, 0);
    for (size_t i = 0; i < b.size(); i++) {
        if (b[i] == '\n' || (b[i] == '\r' && (i + 1 == b.size() || b[i + 1] != '\n')))
            scan->line_starts.push_back((int64_t)i + 1);
    }
}

TextPos text_position(const ScannedLevel &scan, int64_t offset)
{
    auto next = std::upper_bound(scan.line_starts.begin(), scan.line_starts.end(), offset);
    int64_t line = next - scan.line_starts.begin();
    return {line, offset - scan.line_starts[(size_t)line - 1] + 1};
}

// Loads one BMP as a 32-bit 0x00RRGGBB surface, as the game's screen format
// is; null with the reason in `why` when it is not a sound font picture.
static SDL_Surface *load_font_picture(const char *path, std::string *why)
{
    char reason[200];
    if (!check_bmp_file(path, reason, sizeof reason)) {
        *why = reason;
        return nullptr;
    }
    SDL_Surface *loaded = SDL_LoadBMP(path);
    if (!loaded) {
        *why = SDL_GetError();
        return nullptr;
    }
    SDL_Surface *format = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *converted = format ? SDL_ConvertSurface(loaded, format->format, SDL_SWSURFACE) : nullptr;
    SDL_FreeSurface(format);
    SDL_FreeSurface(loaded);
    if (!converted)
        *why = "out of memory for the picture";
    // Cells are W x W: a font needs a width and one whole cell.
    if (converted && (converted->w <= 0 || converted->h < converted->w)) {
        *why = "a font needs at least one whole square cell";
        SDL_FreeSurface(converted);
        converted = nullptr;
    }
    return converted;
}

bool load_game_font(const std::vector<std::string> &candidates, std::string *why)
{
    why->clear();
    for (const std::string &path : candidates) {
        if (path.empty())
            continue;
        std::string reason;
        SDL_Surface *font = load_font_picture(path.c_str(), &reason);
        if (!font) {
            *why += (why->empty() ? "" : "; ") + printable(path) + ": " + reason;
            continue;
        }
        game.font_image = font;
        measure_glyphs();
        return true;
    }
    return false;
}
