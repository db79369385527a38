// Which grid cell a map position falls in. Every lookup of `tiles` and
// `wall_edges` by position goes through here, so none can read past the grid.
#include "core/common.h"
#include "core/game_state.h"
#include "sim/sim.h"

bool find_map_cell(float x, float y, int32_t *column, int32_t *row)
{
    if (game.level_cols <= 0 || game.level_rows <= 0)
        return false;
    // The cell is trunc(x / 32), truncated toward zero so that (-32, 0) is
    // column 0. Scaling by a power of two is exact and keeps order, so the
    // position is inside when -32 < x and trunc(x / 32) < the width; and
    // trunc(x / 32) is trunc(x) / 32 in integers. The float tests come
    // first, written so that NaN fails them, and bound x below 2^31 before
    // the conversion, which would be undefined out of range. No multiply
    // and no width turned into a float: each is a library call on a
    // processor without floating point, and this runs twice a step.
    if (!(x > -(float)CELL_SIZE && x < 2147483648.0f))
        return false;
    if (!(y > -(float)CELL_SIZE && y < 2147483648.0f))
        return false;
    int32_t c = (int32_t)x / (int32_t)CELL_SIZE;
    int32_t r = (int32_t)y / (int32_t)CELL_SIZE;
    if (c >= game.level_cols || r >= game.level_rows)
        return false;
    *column = c;
    *row = r;
    return true;
}

int64_t map_cell_index(int32_t column, int32_t row)
{
    return (int64_t)row * game.level_cols + column;
}
