// Getting a level file into the game's own loader: a private folder holding a
// plain copy under the name the game looks for, and the font for measuring.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "level/level.h"
#include "render/render.h"
#include "shell/bmp_check.h"
#include "shell/game_state.h"
#include "tools/levelcheck.h"

// Largest file levelcheck reads: far beyond any map the game accepts.
static const size_t MAX_FILE_BYTES = 64u << 20;

bool read_whole_file(const char *path, std::string *bytes, std::string *error)
{
    FILE *file = fopen(path, "rb");
    if (!file) {
        *error = std::string("cannot open: ") + strerror(errno);
        return false;
    }
    bytes->clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (bytes->size() + got > MAX_FILE_BYTES) {
            fclose(file);
            *error = "cannot check: the file is larger than 64 MiB";
            return false;
        }
        bytes->append(chunk, got);
    }
    // A folder opens on Linux but cannot be read.
    int failed = ferror(file) ? errno : 0;
    fclose(file);
    if (failed) {
        *error = std::string("cannot read: ") + strerror(failed);
        return false;
    }
    return true;
}

int32_t level_number_of_path(const char *path)
{
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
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
    // The game formats "level%d.txt": no sign, no leading zero.
    if (digits == 0 || (digits > 1 && base[5] == '0') || n > INT32_MAX || strcmp(p, ".txt") != 0)
        return -1;
    return (int32_t)n;
}

bool make_level_folder(const char *path, const std::string &bytes, LevelFolder *folder, std::string *error)
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/levelcheck-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        *error = std::string("cannot make a temporary folder: ") + strerror(errno);
        return false;
    }
    int32_t number = level_number_of_path(path);
    folder->level_number = number < 0 ? 0 : number;
    folder->dir = name.data();
    char file_name[32];
    snprintf(file_name, sizeof file_name, "/level%d.txt", (int)folder->level_number);
    folder->file = folder->dir + file_name;
    FILE *out = fopen(folder->file.c_str(), "wb");
    bool written = out && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out && fclose(out) != 0)
        written = false;
    if (!written) {
        *error = std::string("cannot write a temporary copy: ") + strerror(errno);
        remove_level_folder(*folder);
        return false;
    }
    return true;
}

void remove_level_folder(const LevelFolder &folder)
{
    unlink(folder.file.c_str());
    rmdir(folder.dir.c_str());
}

void load_level_from(const LevelFolder &folder)
{
    // The loader reads "level%d.txt" from the working directory.
    int here = open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0 || chdir(folder.dir.c_str()) != 0) {
        fprintf(stderr, "levelcheck: cannot enter %s: %s\n", folder.dir.c_str(), strerror(errno));
        exit(2);
    }
    game.level_number = folder.level_number;
    load_level();
    if (fchdir(here) != 0) {
        fprintf(stderr, "levelcheck: cannot return to the working folder: %s\n", strerror(errno));
        exit(2);
    }
    close(here);
}

// Loads one BMP as a 32-bit 0x00RRGGBB surface, as the game's screen format
// is; null when it is not a sound picture.
static SDL_Surface *load_font_picture(const char *path)
{
    char reason[200];
    if (!check_bmp_file(path, reason, sizeof reason))
        return nullptr;
    SDL_Surface *loaded = SDL_LoadBMP(path);
    if (!loaded)
        return nullptr;
    SDL_Surface *format = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *converted = format ? SDL_ConvertSurface(loaded, format->format, SDL_SWSURFACE) : nullptr;
    SDL_FreeSurface(format);
    SDL_FreeSurface(loaded);
    // Cells are W x W: a font needs a width and one whole cell.
    if (converted && (converted->w <= 0 || converted->h < converted->w)) {
        SDL_FreeSurface(converted);
        converted = nullptr;
    }
    return converted;
}

bool load_game_font(const std::vector<std::string> &candidates)
{
    for (const std::string &path : candidates) {
        SDL_Surface *font = load_font_picture(path.c_str());
        if (!font)
            continue;
        game.font_image = font;
        measure_glyphs();
        return true;
    }
    return false;
}
