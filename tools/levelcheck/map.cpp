// The loaded map seen as a graph of floor cells: which cells connect, and how
// far each lies from a target cell. Reads the game's map, changes nothing.
#include <math.h>

#include <queue>

#include "core/game_state.h"
#include "level/level.h"
#include "tools/levelcheck/levelcheck.h"

// Distances between neighbouring cell centres, in pixels.
static const float STRAIGHT = 32.0f;
static const float DIAGONAL = 45.254834f;
// What distance_at gives where no path leads to the target.
static const float UNREACHABLE = 1.0e9f;

bool cell_is_floor(int64_t cell)
{
    uint8_t t = game.tiles[cell];
    return t != TILE_VOID && t != TILE_WALL;
}

std::vector<uint8_t> flood_fill(int64_t from)
{
    int64_t cols = game.level_cols, rows = game.level_rows;
    std::vector<uint8_t> seen((size_t)(cols * rows), 0);
    if (from < 0 || from >= cols * rows || !cell_is_floor(from))
        return seen;
    std::vector<int64_t> stack(1, from);
    seen[(size_t)from] = 1;
    while (!stack.empty()) {
        int64_t cell = stack.back();
        stack.pop_back();
        int64_t c = cell % cols, r = cell / cols;
        const int64_t next[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
        for (const auto &n : next) {
            if (n[0] < 0 || n[0] >= cols || n[1] < 0 || n[1] >= rows)
                continue;
            int64_t i = n[1] * cols + n[0];
            if (!seen[(size_t)i] && cell_is_floor(i)) {
                seen[(size_t)i] = 1;
                stack.push_back(i);
            }
        }
    }
    return seen;
}

// True when cell (c, r) lies on the map and is floor.
static bool floor_at(int64_t c, int64_t r)
{
    return c >= 0 && c < game.level_cols && r >= 0 && r < game.level_rows && cell_is_floor(r * game.level_cols + c);
}

std::vector<float> distance_field(const std::vector<int64_t> &targets)
{
    int64_t cols = game.level_cols;
    std::vector<float> dist((size_t)(cols * game.level_rows), -1.0f);
    typedef std::pair<float, int64_t> Entry;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    for (int64_t target : targets) {
        dist[(size_t)target] = 0;
        open.push({0.0f, target});
    }
    while (!open.empty()) {
        Entry e = open.top();
        open.pop();
        if (e.first > dist[(size_t)e.second])
            continue;
        int64_t c = e.second % cols, r = e.second / cols;
        for (int dr = -1; dr <= 1; dr++) {
            for (int dc = -1; dc <= 1; dc++) {
                if ((dc == 0 && dr == 0) || !floor_at(c + dc, r + dr))
                    continue;
                // A diagonal step needs both cells beside it: the ball cannot
                // squeeze past a wall's or a hole's corner.
                bool diagonal = dc != 0 && dr != 0;
                if (diagonal && (!floor_at(c + dc, r) || !floor_at(c, r + dr)))
                    continue;
                float d = e.first + (diagonal ? DIAGONAL : STRAIGHT);
                int64_t n = (r + dr) * cols + (c + dc);
                if (dist[(size_t)n] < 0 || d < dist[(size_t)n]) {
                    dist[(size_t)n] = d;
                    open.push({d, n});
                }
            }
        }
    }
    return dist;
}

float distance_at(const std::vector<float> &field, float x, float y)
{
    int64_t c = (int64_t)floorf(x / 32.0f), r = (int64_t)floorf(y / 32.0f);
    // From a floor cell only the neighbours one can roll to count, so that a
    // cell behind a wall does not look close; from anywhere else, all do.
    bool on_floor = floor_at(c, r);
    float best = UNREACHABLE;
    for (int64_t dr = -1; dr <= 1; dr++) {
        for (int64_t dc = -1; dc <= 1; dc++) {
            int64_t nc = c + dc, nr = r + dr;
            if (!floor_at(nc, nr))
                continue;
            if (on_floor && dc != 0 && dr != 0 && (!floor_at(nc, r) || !floor_at(c, nr)))
                continue;
            float d = field[(size_t)(nr * game.level_cols + nc)];
            if (d < 0)
                continue;
            float ex = x - (float)(nc * 32 + 16), ey = y - (float)(nr * 32 + 16);
            float total = d + sqrtf(ex * ex + ey * ey);
            if (total < best)
                best = total;
        }
    }
    return best;
}
