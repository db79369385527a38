// The one record that holds the whole game: every subsystem reads and writes
// its fields directly. Per-level fields are replaced by each load; everything
// under "made once at start-up" lives until the process ends.
#pragma once

#include <SDL/SDL.h>
#include <stdint.h>

struct Coin;

// Milliseconds from clock reading `then` to reading `now`, taken modulo 2^32
// so that it stays right when SDL's clock passes 2^31 ms (24.8 days) and its
// int32 copies turn negative. Readings are compared by this, never directly.
inline int32_t ticks_since(int32_t now, int32_t then)
{
    return (int32_t)((uint32_t)now - (uint32_t)then);
}

// The six phases of play; stored as int32 in `phase` and `requested_phase`.
enum Phase {
    PHASE_BOOT = 0,       // before the first level load; no frame runs
    PHASE_GET_READY = 1,  // level just loaded, ball drops in
    PHASE_GO = 2,         // ball at rest, "Go!" shown
    PHASE_PLAYING = 3,    // the simulation runs
    PHASE_FALLING = 4,    // the ball sinks into the tunnel
    PHASE_FINISHED = 5    // results of the level
};

struct GameState {
    // --- Video and pictures (made once at start-up) ---
    SDL_Surface *screen;          // 320x240 32-bit video surface, owned by SDL
    SDL_Surface *tile_image;      // tile strip, 32x32 tiles stacked, screen format
    SDL_Surface *font_image;      // font cells WxW stacked, screen format
    SDL_Surface *tunnel_texture;  // texture wrapped around the tunnel, screen format
    uint16_t *tunnel_uv;          // 640x480 entries: high byte depth code, low byte angle code
    uint32_t *tunnel_shade;       // 640x480 grey pixels 0x00LLLLLL that darken the texture

    // --- Input device ---
    SDL_Joystick *joystick;       // pad (device 0) or null; axes read by the simulation

    // --- Coins (per level) ---
    int32_t coin_count;           // entries in `coins`
    int32_t coins_taken;          // coins collected in this attempt
    Coin *coins;                  // the level's coins, heap, `coin_count` records

    // --- Clocks and level number ---
    int32_t sim_ticks;            // ms: instant the simulation has reached, steps of 10
    int32_t play_start_ticks;     // ms: clock value when this attempt's play began
    int32_t level_number;         // N of "level%d.txt" that the next load reads

    // --- Ball ---
    float ball_x, ball_y;         // map pixels: centre of the ball
    float vel_x, vel_y;           // map pixels per step: the pair that moves the ball
    float start_x, start_y;       // map pixels: centre of the level's start cell
    float spin_x, spin_y;         // map pixels per step: surface speed of the ball
    float spin_travel;            // map pixels: spin length summed since the last frame

    // --- Controls ---
    int32_t hold_left, hold_right, hold_up, hold_down;  // flags 0/1: held directions

    // --- Score and camera ---
    int32_t score;                // points over the whole run; survives every load
    float scroll_x, scroll_y;     // pixels: screen position = map position + scroll
    int32_t exit_credited;        // flag 0/1: the exit award of this attempt is paid

    // --- Level map (per level) ---
    uint8_t *tiles;               // TileCode per cell, rows x cols bytes, row by row
    uint8_t *wall_edges;          // EdgeFlags per cell, same shape as `tiles`
    char *level_name;             // NUL-terminated title shown on the top line
    int32_t time_limit;           // seconds
    int32_t level_cols;           // map width in cells
    int32_t level_rows;           // map height in cells

    // --- Font metrics (made once at start-up) ---
    int32_t glyph_left[256];      // first inked column of cell g (character 33 + g)
    int32_t glyph_width[256];     // last inked column minus first inked column

    // --- Ball surface dots (made once at start-up) ---
    float *ball_dots_base;        // 10 x (x, y, z) unit vectors: orientation at each load
    float *ball_dots;             // 10 x (x, y, z): current orientation, rotated per draw

    // --- Phases ---
    int32_t requested_phase;      // Phase to switch to before the next frame
    int32_t phase;                // current Phase
    int32_t phase_start_ticks;    // ms: clock when the current phase was entered
};

extern GameState game;
