// The one record that holds the whole game: every room reads and writes its
// fields directly. The fields are grouped by how long they live: made once at
// start-up, kept for the whole run, replaced by every level load, and started
// anew by every attempt (the last group is a record of its own, so that a
// tool can save and restore an attempt whole).
#pragma once

#include <SDL/SDL.h>
#include <stdint.h>

struct Coin;

// The six phases of play, held in `phase` and `requested_phase`.
enum Phase : int32_t {
    PHASE_BOOT = 0,       // before the first level load; no frame runs
    PHASE_GET_READY = 1,  // level just loaded, ball drops in
    PHASE_GO = 2,         // ball at rest, "Go!" shown
    PHASE_PLAYING = 3,    // the simulation runs
    PHASE_FALLING = 4,    // the ball sinks into the tunnel
    PHASE_FINISHED = 5    // results of the level
};

// Bits of a set of held directions, in the input record and in replays alike.
enum ReplayHold {
    REPLAY_LEFT = 1,
    REPLAY_RIGHT = 2,
    REPLAY_UP = 4,
    REPLAY_DOWN = 8
};

// What the player does, as the simulation reads it each step: the shell
// fills it from key and pad-button events, replays and tools set it directly.
// The pad's axes are not here: the step reads them itself, once per step.
struct Input {
    int32_t held;  // ReplayHold bits: the directions held now
};

// Everything one attempt at a level changes: started anew by every load
// (start_attempt), advanced by the simulation, read by the frame.
struct AttemptState {
    // --- Ball (map pixels, or map pixels per step) ---
    float ball_x, ball_y;         // centre of the ball
    float vel_x, vel_y;           // the pair that moves the ball
    float spin_x, spin_y;         // surface speed of the ball; the controls act on it
    float spin_travel;            // spin length summed since the last frame

    // --- Camera ---
    float scroll_x, scroll_y;     // pixels: screen position = map position + scroll

    // --- Clocks (ms) ---
    int32_t sim_ticks;            // instant the simulation has reached, steps of 10
    int32_t play_start_ticks;     // clock value when this attempt's play began

    // --- Score of the attempt ---
    int32_t coins_taken;          // coins collected in this attempt
    int32_t exit_credited;        // flag 0/1: the exit award of this attempt is paid

    // --- Controls ---
    Input input;                  // held directions; none held when an attempt starts
};

// Room for the font's ink runs (GameState::glyph_ink): the shipped font
// needs about a third of it.
const int GLYPH_INK_MAX = 8192;
const int GLYPH_RUN_MAX = 4096;

struct GameState {
    // === Made once at start-up, kept until the process ends ===

    // --- Video and pictures ---
    SDL_Surface *screen;          // 320x240 32-bit screen the game draws on: the video surface, owned by SDL,
                                  // or, with a display, the game's own surface converted into it
    SDL_Surface *display;         // 320x240 16-bit RGB565 video surface when the display has that depth, else null
    SDL_Surface *tile_image;      // tile strip, TILE_PIC_COUNT cells stacked, screen format
    SDL_Surface *font_image;      // font cells WxW stacked, screen format
    SDL_Surface *tunnel_texture;  // texture wrapped around the tunnel, screen format
    uint16_t *tunnel_uv;          // TABLE_COLS x TABLE_ROWS entries: high byte depth code, low byte angle code
    uint8_t *tunnel_shade;        // TABLE_COLS x TABLE_ROWS grey levels that darken the texture (x 0x010101)

    // --- Input device ---
    SDL_Joystick *joystick;       // pad (device 0) or null; axes read by the simulation

    // --- Font metrics ---
    int32_t glyph_left[256];      // first inked column of cell g (character 33 + g)
    int32_t glyph_width[256];     // last inked column minus first inked column
    // The ink of the cells as runs, each cell's made the first time it is
    // drawn whole (render/font.cpp): run r of cell g, glyph_first_run[g] <= r
    // < glyph_first_run[g] + glyph_run_count[g], is cell row
    // glyph_run_row[r], drawn columns glyph_run_col[r] .. + len - 1, its ink
    // words from glyph_ink[glyph_run_ink[r]]. Only cells whose
    // glyph_has_runs is set have runs; the others are drawn from the picture.
    // measure_glyphs empties the pools.
    int32_t glyph_first_run[256], glyph_run_count[256];
    bool glyph_runs_tried[256], glyph_has_runs[256];
    int32_t glyph_runs_used, glyph_ink_used;
    uint16_t glyph_run_row[GLYPH_RUN_MAX], glyph_run_col[GLYPH_RUN_MAX];
    uint16_t glyph_run_len[GLYPH_RUN_MAX], glyph_run_ink[GLYPH_RUN_MAX];
    uint32_t glyph_ink[GLYPH_INK_MAX];

    // --- Ball surface dots (both buffers made once) ---
    float *ball_dots_base;        // BALL_DOT_COUNT x (x, y, z) unit vectors: orientation at each attempt's start
    float *ball_dots;             // BALL_DOT_COUNT x (x, y, z): current orientation; copied from the base
                                  // when an attempt starts, turned by every draw of the ball

    // === Kept for the whole run ===

    int32_t score;                // points over the whole run; survives every load
    int32_t level_number;         // N of the level file that the next load reads
    Phase requested_phase;        // phase to switch to before the next frame
    Phase phase;                  // current phase
    int32_t phase_start_ticks;    // ms: clock when the current phase was entered

    // === Replaced by every level load ===

    uint8_t *tiles;               // TileCode per cell, rows x cols bytes, row by row
    uint8_t *wall_edges;          // EdgeFlags per cell, same shape as `tiles`
    int32_t level_cols;           // map width in cells
    int32_t level_rows;           // map height in cells
    Coin *coins;                  // the level's coins, heap, `coin_count` records; their
                                  // `taken` flags belong to the attempt
    int32_t coin_count;           // entries in `coins`
    int32_t *coin_cells;          // per coin, its cell (row x cols + column), heap, ascending:
                                  // the loader's index of `coins` by cell; null for a list
                                  // made by hand, which is then walked whole
    char *level_name;             // NUL-terminated title shown on the top line
    int32_t time_limit;           // seconds
    float start_x, start_y;       // map pixels: centre of the start cell (kept from the
                                  // previous level when this one has none)

    // === Started anew by every attempt ===

    AttemptState attempt;
};

extern GameState game;
