// The tunnel drawn only where the floor leaves it open: the floor's tiles are
// opaque copies, so the pixels they are about to cover need no tunnel. The
// scene finds the open runs of each screen row from the cells it draws; the
// tunnel fills just those runs, pixel for pixel as draw_tunnel would.
#pragma once

#include <stdint.h>

#include "core/common.h"

// Open runs of one screen row, [x0, x1) each, left to right. The tiles of
// one cell row, at most 12 across the screen, leave at most 13 gaps.
struct TunnelOpenSpans {
    int32_t count;
    int16_t x0[16];
    int16_t x1[16];
};

// The open runs of all the screen's rows: rows[y] points into `spans`, one list
// for every row that a cell row of the floor covers and one for whole rows.
struct TunnelOpenRows {
    const TunnelOpenSpans *rows[SCREEN_HEIGHT];
    TunnelOpenSpans spans[16];
    int32_t used;
};

// Fills `open` with one run a row, the whole width (render/tunnel.cpp): the
// tunnel drawn with it is the whole tunnel.
void open_whole_screen(TunnelOpenRows &open);

// Fills `open` with the runs of each screen row that the floor's cells, as
// draw_floor will draw them, leave open (render/scene.cpp).
void find_open_rows(TunnelOpenRows &open);

// True when draw_tile(x, y, index) paints every pixel of the tile that lies
// on the screen, so that whatever was under it does not show.
bool tile_hides_what_is_under(int32_t index);

// draw_tunnel limited to the open runs: every pixel of a run gets what
// draw_tunnel gives it, the pixels outside the runs are left as they are.
void draw_tunnel_open(int32_t time, int32_t offset_x, int32_t offset_y, const TunnelOpenRows &open);
