// libFuzzer target for the level parser: each input is parsed as level1.txt
// with its source positions, committed and started as a level load does, and
// the result walked and checked. Built with clang by tests/fuzz/CMakeLists.txt,
// apart from game_core.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/platform.h"
#include "sim/sim.h"
#include "tests/fuzz/level_invariants.h"

// The fuzzer's clock (the rest of its platform is platform/process.cpp): it moves on every reading, so
// the order of the two readings of a new attempt shows.
static uint32_t fuzz_clock = 1000;
uint32_t platform_clock_ms() { return fuzz_clock++; }

static float dots_base[30];
static float dots[30];

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (int i = 0; i < 30; i++)
        dots_base[i] = (float)i;
    game.ball_dots_base = dots_base;
    game.ball_dots = dots;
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

// What this input alone tells about the result, without a second parser:
// a short input always fits, one without "@" has no trailer, one without
// line ends or "@" is a single row of its cell characters.
static std::string oracle_fault(const uint8_t *data, size_t size, bool parsed)
{
    // rows + cols - 1 <= size, so up to 8191 bytes rows x cols <= 2^24.
    if (size <= 8191 && !parsed)
        return "a short input was refused";
    if (!parsed)
        return "";
    if (game.attempt.play_start_ticks != game.attempt.sim_ticks + 1)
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

// The positions the parser reported against the bytes and the map: every
// cell's character gives its tile, the rows are the map's, and the ranges lie
// in order inside the file.
static std::string source_fault(const uint8_t *data, size_t size, const LevelSource &source)
{
    int64_t end = (int64_t)size, cells = (int64_t)game.level_cols * game.level_rows;
    if (source.grid_line_count != game.level_rows)
        return "grid lines are not the map's rows";
    if (source.cell_count > cells)
        return "more cell positions than cells";
    for (int64_t i = 0; i < source.cell_count; i++) {
        int64_t at = source.cell_offset[i];
        if (at < 0 || at >= end || game.tiles[i] != tile_code_of(data[at]))
            return "cell " + std::to_string(i) + " is not the character at its position";
    }
    for (int64_t i = source.cell_count; i < cells; i++) {
        if (game.tiles[i] != TILE_VOID)
            return "a cell the file never reached is not void";
    }
    if (!(source.tail_start <= source.grid_text_end && source.grid_text_end <= end &&
          source.grid_end <= end && source.time_start <= source.time_end &&
          source.time_end <= source.name_start && source.name_start <= source.name_end &&
          source.name_end <= end))
        return "source ranges out of order";
    return "";
}

// The watch that stops a level's reading early refuses as too large exactly
// the inputs the parser refuses as too large, whatever pieces they come in.
static std::string watch_fault(const uint8_t *data, size_t size, const char *reason)
{
    LevelSizeWatch whole = {}, pieces = {};
    bool too_large = reason == LEVEL_TOO_LARGE;
    if ((watch_level_bytes(&whole, data, size) == LEVEL_TOO_LARGE) != too_large)
        return "the watch and the parser disagree on the size";
    const char *said = nullptr;
    for (size_t at = 0; at < size && !said; at += 7)
        said = watch_level_bytes(&pieces, data + at, size - at < 7 ? size - at : 7);
    if ((said == LEVEL_TOO_LARGE) != too_large)
        return "the watch in pieces and the parser disagree on the size";
    return "";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Leftovers that the new attempt must clear.
    game.attempt.input.held = REPLAY_LEFT | REPLAY_UP;
    game.attempt.vel_x = game.attempt.spin_y = game.attempt.spin_travel = 3.0f;
    game.attempt.exit_credited = 1;
    game.attempt.coins_taken = 2;
    memset(dots, 0xA5, sizeof dots);
    float old_x = game.start_x, old_y = game.start_y;

    StagedLevel level = {};
    LevelSource source;
    const char *reason = parse_level(data, size, "level1.txt", &level, &source);
    bool parsed = reason == nullptr;
    require(watch_fault(data, size, reason), size);
    if (!parsed) {
        free_staged_level(&level);
        free_level_source(&source);
        require(oracle_fault(data, size, false), size);
        return 0;
    }
    commit_level(&level);
    start_attempt();
    require(level_fault(old_x, old_y), size);
    require(oracle_fault(data, size, true), size);
    require(source_fault(data, size, source), size);
    free_level_source(&source);
    return 0;
}
