// Shared helpers for the tests: the tests' platform (the controllable clock
// and pad of tests/test_platform.cpp), a headless screen, temporary folders
// and running the real game as a process.
#pragma once

#include <stdint.h>
#include <string>

#include "platform/platform.h"

// True where the tests run on glibc: comparisons with the C library's own
// results hold there; elsewhere (a browser's C library) the platform digests
// hold the game's results to the desktop's instead.
#ifdef __GLIBC__
const bool ON_GLIBC = true;
#else
const bool ON_GLIBC = false;
#endif

// What a tool says when its standard output fills: `expected`, ending in
// ": No space left on device", as on glibc; off glibc the same words ending
// in ": some of it was lost" when `said` holds those instead, since musl
// buffers 1 KiB of a redirected standard output where glibc buffers 4 KiB,
// so a longer report fails while it is printed and the C library keeps no
// reason.
std::string full_output_message(const std::string &expected, const std::string &said);

// The value platform_clock_ms returns inside the test program; after each
// reading it moves on by test_clock_step (0 by default: a clock that stands
// still).
extern uint32_t test_clock_ms;
extern uint32_t test_clock_step;

// A stand-in pad: platform_pad_axis reports `test_pad_axes` for it and
// counts the reads of each axis; any other pad goes to SDL.
extern SDL_Joystick *const TEST_PAD;
extern int16_t test_pad_axes[2];
extern int test_pad_reads[2];

// Sets the game's level fields (map, flags, coins and their index, name) to
// none without freeing them: what other tests left there is not ours.
void forget_level();

// Frees the level fields a test filled, by a load or by hand, and sets them
// to none.
void free_level();

// Opens SDL (dummy driver) and a 320x240 32-bit screen once; sets game.screen.
void open_test_screen();

// A fresh empty folder under the build tree, private to this process; made
// anew on each call. The path is absolute.
std::string make_temp_dir(const std::string &name);

// Writes `bytes` to `path`, replacing it.
void write_file(const std::string &path, const std::string &bytes);

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string &path);

// What a finished process left behind.
struct ProcessResult {
    int status;           // exit status, or 128 + signal
    std::string err;      // everything written to stderr
};

// Runs `command` through the shell in `dir` and waits for it.
ProcessResult run_process(const std::string &dir, const std::string &command);

// Source tree root and the game executable, as the build knows them.
const char *source_dir();
const char *game_exe();
