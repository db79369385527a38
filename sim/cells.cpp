// Which grid cell a map position falls in. Every lookup of `tiles` and
// `wall_edges` by position goes through here, so none can read past the grid.
#include "core/common.h"
#include "core/game_state.h"
#include "sim/sim.h"

bool find_map_cell(float x, float y, int32_t *column, int32_t *row)
{
    if (game.level_cols <= 0 || game.level_rows <= 0)
        return false;
    // x * (1/32) equals x / 32 exactly: the factor is a power of two.
    float cx = x * (1.0f / (float)CELL_SIZE);
    float cy = y * (1.0f / (float)CELL_SIZE);
    // Truncation toward zero puts (-1, 0) in cell 0. The tests are written so
    // that NaN fails them too, and they bound the value before any float to
    // int conversion, which would be undefined out of range.
    if (!(cx > -1.0f && cx < (float)game.level_cols))
        return false;
    if (!(cy > -1.0f && cy < (float)game.level_rows))
        return false;
    int32_t c = (int32_t)cx;
    int32_t r = (int32_t)cy;
    // A width above 2^24 rounds up as a float; the integers settle it.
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
