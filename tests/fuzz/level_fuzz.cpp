// libFuzzer target for the level loader: each input is written as level1.txt
// in a private folder, loaded through load_level, and the result walked and
// checked. Built with clang by tools/level_fuzz.cmake, apart from game_core.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tests/fuzz/level_invariants.h"

// The loader is built alone here, so the two shell pieces it uses come from
// this file: the record, and a start-up failure that must never happen
// because level 0 is always a small good level.
GameState game;

void fail_startup(const char *what, const char *reason)
{
    fprintf(stderr, "level fuzz: load_level gave up: %s: %s\n", what, reason);
    abort();
}

// A clock that moves on every reading, so the order of the two readings shows.
static uint32_t fuzz_clock = 1000;
extern "C" Uint32 SDL_GetTicks(void) { return fuzz_clock++; }

static float dots_base[30];
static float dots[30];

// Level 0 is what a rejected input falls back to.
static const char LEVEL_ZERO[] = "S_\n@5@Zero@";

// Writes `size` bytes to `name`, replacing it; aborts when the disk refuses.
static void write_bytes(const char *name, const uint8_t *data, size_t size)
{
    FILE *file = fopen(name, "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror(name);
        abort();
    }
}

// The private folder the level files are written to, and the folder the
// fuzzer was started in: each load runs in the first and returns to the
// second, so that relative corpus and artifact paths keep working.
static char folder[] = "/tmp/level_fuzz.XXXXXX";
static char home[4096];

// Moves into `dir`; aborts when it cannot.
static void enter(const char *dir)
{
    if (chdir(dir) != 0) {
        perror(dir);
        abort();
    }
}

// Exit handler: removes the private folder after a clean run.
static void remove_folder()
{
    enter(folder);
    unlink("level0.txt");
    unlink("level1.txt");
    enter(home);
    rmdir(folder);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!getcwd(home, sizeof home) || !mkdtemp(folder)) {
        perror("level fuzz folder");
        abort();
    }
    enter(folder);
    write_bytes("level0.txt", (const uint8_t *)LEVEL_ZERO, sizeof LEVEL_ZERO - 1);
    enter(home);
    for (int i = 0; i < 30; i++)
        dots_base[i] = (float)i;
    game.ball_dots_base = dots_base;
    game.ball_dots = dots;
    atexit(remove_folder);
    return 0;
}

// Aborts with `fault` when it is not empty.
static void require(const std::string &fault, size_t size)
{
    if (fault.empty())
        return;
    fprintf(stderr, "level fuzz: %s (input of %zu bytes)\n", fault.c_str(), size);
    abort();
}

// What this input alone tells about the result, without a second loader:
// a short input always fits, one without "@" has no trailer, one without
// line ends or "@" is a single row of its cell characters.
static std::string oracle_fault(const uint8_t *data, size_t size)
{
    // rows + cols - 1 <= size, so up to 8191 bytes rows x cols <= 2^24.
    if (size <= 8191 && game.level_number != 1)
        return "a short input fell back to level 0";
    if (game.level_number != 1)
        return "";
    if (game.play_start_ticks != game.sim_ticks + 1)
        return "clocks not read in order";
    for (int i = 0; i < 30; i++) {
        if (dots[i] != dots_base[i])
            return "dots not copied";
    }
    if (memchr(data, '@', size))
        return "";
    if (game.time_limit != 10 || strcmp(game.level_name, "level1.txt") != 0)
        return "no trailer but not the default time and name";
    if (memchr(data, '\n', size) || memchr(data, '\r', size))
        return "";
    int32_t cells = 0;
    for (size_t i = 0; i < size; i++)
        cells += data[i] > 32;
    if (game.level_rows != 1 || game.level_cols != cells)
        return "a file without line ends is not one row of its cells";
    return "";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    enter(folder);
    write_bytes("level1.txt", data, size);
    game.level_number = 1;
    // Leftovers that the load must clear.
    game.hold_left = game.hold_up = 1;
    game.vel_x = game.spin_y = game.spin_travel = 3.0f;
    game.exit_credited = 1;
    game.coins_taken = 2;
    memset(dots, 0xA5, sizeof dots);
    float old_x = game.start_x, old_y = game.start_y;

    load_level();
    enter(home);

    require(level_fault(old_x, old_y), size);
    require(oracle_fault(data, size), size);
    return 0;
}
