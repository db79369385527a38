// What every room of the game shares: the screen and cell sizes, the tile
// codes and the layout of the tile strip, the pictures' file names, the
// ball's size, colours and dots, and a few small helpers. Nothing here knows
// the game record.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// --- Screen and map geometry ---

// The one screen: 320 x 240 pixels of 32 bits, 0x00RRGGBB. 64-bit, so that
// clipping sums with them never overflow.
const int64_t SCREEN_WIDTH = 320;
const int64_t SCREEN_HEIGHT = 240;
// The screen's centre: where an attempt's camera puts the start, where the
// camera aims the ball's look-ahead point, and the tunnel's vanishing point
// on a map without cells.
const int64_t SCREEN_CENTRE_X = SCREEN_WIDTH / 2;
const int64_t SCREEN_CENTRE_Y = SCREEN_HEIGHT / 2;
// Map pixels per cell side; a tile picture is one cell.
const int64_t CELL_SIZE = 32;

// --- Tiles ---

// What a map cell holds; the values are fixed by the file format's meaning
// and every room compares against them.
enum TileCode {
    TILE_VOID = 0,         // "." no floor: the ball falls
    TILE_FLOOR = 1,        // "_" plain floor
    TILE_START = 2,        // "S" floor where the ball starts
    TILE_EXIT = 3,         // "E" the exit
    TILE_COIN = 5,         // "o" floor carrying a coin
    TILE_PUSH_LEFT = 10,   // "<" conveyor
    TILE_PUSH_RIGHT = 11,  // ">" conveyor
    TILE_PUSH_UP = 12,     // "^" conveyor
    TILE_PUSH_DOWN = 13,   // "v" conveyor
    TILE_WALL = 24,        // "#" wall
    TILE_SLIPPERY = 25,    // "=" slippery floor
    TILE_ROUGH = 26        // "~" rough floor
};

// The pictures of the tile strip (tiles2.bmp), one cell each, stacked top to
// bottom in this order: the picture maker draws them so, the frame and the
// icon read them so.
enum TilePicture {
    TILE_PIC_FLOOR = 0,
    TILE_PIC_EXIT = 1,
    TILE_PIC_START = 2,
    TILE_PIC_WALL = 3,
    TILE_PIC_PUSH_UP = 4,
    TILE_PIC_PUSH_RIGHT = 5,
    TILE_PIC_PUSH_DOWN = 6,
    TILE_PIC_PUSH_LEFT = 7,
    TILE_PIC_ROUGH = 8,
    TILE_PIC_SLIPPERY = 9,
    TILE_PIC_COUNT = 10
};

// The picture of the tile strip that shows a cell of tile code `code`: plain
// floor for codes without a picture of their own, -1 for void (not drawn).
int32_t tile_picture(uint8_t code);

// --- Pictures ---

// The game's three picture files, which start-up reads from the working
// folder: the tunnel's texture, the tile strip and the font's cells. The
// picture maker writes them under these names, and the tools look for them
// by them.
const char *const TEXTURE_PICTURE_FILE = "texture17.bmp";
const char *const TILES_PICTURE_FILE = "tiles2.bmp";
const char *const FONT_PICTURE_FILE = "font.bmp";
const int PICTURE_FILE_COUNT = 3;
const char *const PICTURE_FILE_NAMES[PICTURE_FILE_COUNT] = {TEXTURE_PICTURE_FILE, TILES_PICTURE_FILE,
                                                            FONT_PICTURE_FILE};

// --- The ball ---

// Radius in pixels wherever it matters: drawing, walls, corners, coin reach.
const int32_t BALL_RADIUS = 12;
const uint32_t BALL_BODY_COLOUR = 0x003F9F;
const uint32_t BALL_BACK_COLOUR = 0x7F7FFF;   // dots on the far side
const uint32_t BALL_FRONT_COLOUR = 0xFFFFFF;  // dots on the near side
// Dots on the ball's surface, each a unit vector of three floats (x, y, z).
const int32_t BALL_DOT_COUNT = 10;

// --- Helpers ---

// The bits of a float, and the float of some bits: how the trigonometry and
// its sweep name exact values.
inline uint32_t float_bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

inline float bits_float(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

// Converts a float to whole pixels toward zero; values beyond the int32
// range saturate and NaN gives 0, so no input can make the conversion
// undefined. Inline: the scene calls it for every cell and coin it draws.
inline int32_t trunc_to_int(float v)
{
    if (v != v)
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)v;
}

// Milliseconds from clock reading `then` to reading `now`, taken modulo 2^32
// so that it stays right when the clock passes 2^31 ms (24.8 days) and its
// int32 copies turn negative. Readings are compared by this, never directly.
inline int32_t ticks_since(int32_t now, int32_t then)
{
    return (int32_t)((uint32_t)now - (uint32_t)then);
}

// malloc that ends the process with "Out of memory: <what>" and status 1
// when it fails; for what start-up makes once.
void *alloc_or_die(size_t bytes, const char *what);
