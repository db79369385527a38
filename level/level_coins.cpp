// Finding a level's coins by their cells: the coins of a few rows and
// columns without a pass over every coin, so that a step and a frame cost
// the same on a map of millions of coins as on a small one.
#include <math.h>

#include "core/game_state.h"
#include "level/level.h"

void cells_between(double low, double high, int32_t count, int32_t *first, int32_t *last)
{
    // A centre is the float nearest 32c + 16; below 2^29 map pixels (the
    // largest map) it is off by at most 16. So a centre strictly between
    // `low` and `high` has c in ((low - 32) / 32, high / 32); one more cell
    // on each side covers any rounding of these divisions. A NaN finds none.
    *first = 0;
    *last = -1;
    if (!(low <= high) || count <= 0)
        return;
    double lo = floor((low - 32.0) / 32.0) - 1.0;
    double hi = ceil(high / 32.0) + 1.0;
    if (hi < 0.0 || lo > (double)(count - 1))
        return;
    *first = lo < 0.0 ? 0 : (int32_t)lo;
    *last = hi > (double)(count - 1) ? count - 1 : (int32_t)hi;
}

void coins_of_cells(int32_t row, int32_t col_first, int32_t col_last, int32_t *begin, int32_t *end)
{
    // The coins are in cell order, so those of one row's run of cells are
    // one run of the list: found by two binary searches of their cells.
    int64_t low_cell = (int64_t)row * game.level_cols + col_first;
    int64_t high_cell = (int64_t)row * game.level_cols + col_last;
    int32_t lo = 0, hi = game.coin_count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (game.coin_cells[mid] < low_cell)
            lo = mid + 1;
        else
            hi = mid;
    }
    *begin = lo;
    // Most runs hold no coin: then the first coin past the run is this one.
    if (lo == game.coin_count || game.coin_cells[lo] > high_cell) {
        *end = lo;
        return;
    }
    hi = game.coin_count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (game.coin_cells[mid] <= high_cell)
            lo = mid + 1;
        else
            hi = mid;
    }
    *end = lo;
}
