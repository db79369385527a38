// Game shell, the top floor: start-up, the main loop, phases and controls,
// level loads, the frame and its texts. It includes the rooms below it; none
// of them includes it.
#pragma once

#include "core/game_state.h"
#include "level/level.h"

// --- Start-up (shell/startup.cpp) ---

// Brings up SDL with the pad, the screen, its caption and the hidden cursor,
// then init_game: the start of the game on the desktop and in the browser.
// Ends the process with a message and status 1 when no display answers
// (platform_choose_display), or SDL or the screen cannot be had.
void start_game();

// The game as the tools and benchmarks run it: SDL's video alone and the
// screen, then init_game; no pad, caption or cursor. False when no display
// answers (said on the standard error, as the game says it), or SDL or the
// screen cannot be had.
bool start_headless_game();

// Loads pictures, builds tables and dots, opens the pad, resets the state to
// PHASE_BOOT with PHASE_GET_READY requested, measures the font. Exits with
// status 1 and a message when a picture or a table cannot be had.
void init_game();

// True when `f` (null for none) is 16-bit RGB565 without a palette: a
// display the game opens at that depth, converting its 32-bit screen into
// it itself.
bool display_is_rgb565(const SDL_PixelFormat *f);

// Loads a BMP from the working directory and converts it to the screen's
// format; the caller owns the result. Never returns null: a missing or bad
// file ends the process with "Unable to load picture <name>: <reason>".
SDL_Surface *load_picture(const char *name);

// --- Main loop (shell/main_loop.cpp) ---

// One pass of the main loop: pending phase changes, one frame, the event
// queue. Returns false when the player asked to quit.
bool run_main_loop_pass();

// --- Phases and controls (shell/phases.cpp) ---

// The pad's buttons beyond the eight directions (0 to 7, from up
// counter-clockwise): releasing Start asks for the next level, releasing
// Select quits.
const int PAD_BUTTON_START = 8;
const int PAD_BUTTON_SELECT = 9;

// Performs one change from `phase` to `requested_phase`, with its entry action.
void apply_phase_change();

// Applies one SDL event to the input record and the commands; returns true
// when it asks to quit.
bool handle_event(const SDL_Event &event);

// --- Level loads (shell/level_load.cpp) ---

// Loads level `level_number` (or level 0 when its file cannot be opened or
// played) and starts a new attempt. A missing level0.txt ends the game with
// status 0; a level 0 that cannot be played ends it with a message and 1.
void load_level();

// Reads the level file at `path` the one way the game reads levels (regular
// files only; the reading stops as soon as the bytes cannot be a level the
// parser accepts) and parses it into `level`, named `file_name` where the
// file gives no name. Returns false when no such file exists; otherwise true
// with `*reason` null, or why the file cannot be read or played (`level` is
// then freed by the caller all the same). Tools load levels through it too.
bool stage_level_file(const char *path, const char *file_name, StagedLevel *level, const char **reason);

// --- Frame (shell/frame.cpp) ---

// Advances the simulation to now, draws and presents one whole frame, and
// runs the phase timers of the animations.
void run_frame();

// Presents the screen: converted into the 16-bit display first when there
// is one (render/rgb565.h), else as it is.
void present_screen();

// --- Texts of the frame (shell/hud.cpp) ---

// Size of every text buffer of the frame, terminator included.
const size_t TEXT_BUFFER_SIZE = 80;

// Formats status line `index` (0 title, 1 score, 2 seconds left) into `line`.
void format_status_line(int32_t index, char *line);
// Formats results line `index` (0 to 3) into `line`; returns whether it is
// shown `e` ms into the results.
bool format_results_line(int32_t index, int32_t e, char *line);

// Draws the level title, score and time lines at the top left.
void draw_status_lines();
// Draws the texts of the current phase; may request the next phase.
void draw_phase_texts(int32_t now);
// Cuts `text` in place so that every character, shadow included, ends
// inside the screen when drawn at x; returns the text.
char *fit_text_to_screen(int32_t x, char *text);
