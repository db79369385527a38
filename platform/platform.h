// What the game needs from the machine, and nothing else: the clock, the
// pause between catch-up steps, the pad's axes, a level file's bytes, ending
// the process, and presenting the screen. The game calls these; each build
// links one implementation: platform/sdl_*.cpp for the desktop game, a
// virtual clock for the tools and benchmarks, the tests' own for the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

// SDL 1.2's own declarations of its two handle types, so that this header
// names them without bringing in SDL.
struct SDL_Surface;
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

// --- Time (platform/sdl_clock.cpp; the virtual clock in platform/virtual_clock.cpp) ---

// Milliseconds since the platform started; the game stores them as int32.
uint32_t platform_clock_ms();

// Waits a moment (1 ms on the desktop) when the simulation has no step due,
// so that a fast machine does not spin.
void platform_pause();

// --- Input (platform/sdl_devices.cpp) ---

// Position of axis `axis` (0 across, 1 down) of `pad`, -32768 to 32767.
int16_t platform_pad_axis(SDL_Joystick *pad, int axis);

// --- Files and the process (platform/process.cpp) ---

// What platform_read_file found.
enum FileRead {
    FILE_READ = 0,        // `bytes` holds the whole file
    FILE_MISSING = 1,     // no file of that name exists
    FILE_UNREADABLE = 2   // it exists but cannot be had: `*reason` says why
};

// Looks at each piece of a file as it is read: returns null to read on, or
// the reason the file cannot be used, which stops the reading there.
typedef const char *(*FileCheck)(void *context, const uint8_t *piece, size_t size);

// Reads the whole regular file `name` (relative to the working directory, or
// a path) into a heap buffer that the caller frees: `*bytes` (null when
// nothing was read) and `*size`. Opening never waits (a FIFO), and anything
// but a regular file is refused unread. `check` (when not null) sees every
// piece as it arrives with `context`. Returns a FileRead; with
// FILE_UNREADABLE, `*reason` is the system's reason the file cannot be
// opened (a link loop, say), "its folder has been deleted", "not a regular
// file", "the file cannot be read" (a folder, a read error), or the reason
// `check` gave; with FILE_MISSING it is the system's "no such file".
int32_t platform_read_file(const char *name, FileCheck check, void *context, uint8_t **bytes, size_t *size,
                           const char **reason);

// Ends the process with `status`, after "<what>: <reason>" and a line end
// on the standard error stream when `what` is not null. The exit handlers run.
[[noreturn]] void platform_exit(int status, const char *what, const char *reason);

// --- Video (platform/display.cpp, platform/sdl_devices.cpp) ---

// Makes sure SDL will draw on a display that answers, before it starts.
// With SDL_VIDEODRIVER unset: an X display (DISPLAY) that answers the
// opening of a connection, else, when `wayland_drawn` (SDL 1.2 as
// sdl12-compat), a Wayland display (WAYLAND_DISPLAY) that answers a round
// trip, is chosen by setting SDL_VIDEODRIVER to x11 or wayland, so that SDL
// never falls back to drawing text on the terminal. A driver the user chose
// is kept, unless it is one that draws text (aalib, caca). Returns null when
// SDL may start, else the reason in words (kept until the next call).
const char *platform_choose_display(bool wayland_drawn);

// Presents the screen surface's top-left `width` x `height` pixels: the
// game's whole screen (SCREEN_WIDTH x SCREEN_HEIGHT).
void platform_present(SDL_Surface *screen, int32_t width, int32_t height);
