// The shared helpers of core/common.h.
#include "core/common.h"

#include <stdlib.h>

#include "platform/platform.h"

int32_t tile_picture(uint8_t code)
{
    // Codes and strip positions are numbered independently, so each pair is spelled out: TILE_EXIT
    // is code 3 but picture 1.
    switch (code) {
    case TILE_VOID: return -1;
    case TILE_START: return TILE_PIC_START;
    case TILE_EXIT: return TILE_PIC_EXIT;
    case TILE_PUSH_LEFT: return TILE_PIC_PUSH_LEFT;
    case TILE_PUSH_RIGHT: return TILE_PIC_PUSH_RIGHT;
    case TILE_PUSH_UP: return TILE_PIC_PUSH_UP;
    case TILE_PUSH_DOWN: return TILE_PIC_PUSH_DOWN;
    case TILE_WALL: return TILE_PIC_WALL;
    case TILE_SLIPPERY: return TILE_PIC_SLIPPERY;
    case TILE_ROUGH: return TILE_PIC_ROUGH;
    // TILE_COIN lands here along with TILE_FLOOR, so code 5 gives picture 0.
    default: return TILE_PIC_FLOOR;
    }
}

void *alloc_or_die(size_t bytes, const char *what)
{
    void *p = malloc(bytes);
    // malloc may return null for zero bytes, so callers need a nonzero size.
    if (!p)
        platform_exit(1, "Out of memory", what);
    return p;
}
