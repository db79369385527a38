// Wall and corner collision: the cases of a side wall, two side walls, a
// corner alone, a side with its corner, a ball already moving away, the
// strict thresholds, and cells outside the grid.
#include <math.h>

#include "tests/sim_fixture.h"

namespace {

class WallsTest : public SimTest {
protected:
    // A 3x3 map of floor; the ball sits in the middle cell (1, 1).
    void SetUp() override
    {
        SimTest::SetUp();
        make_map({"___", "___", "___"});
    }
};

struct WallCase {
    const char *name;
    uint8_t flags;                 // of the middle cell
    float lx, ly;                  // centre within the cell before
    float vx, vy, sx, sy;          // velocity and spin before
    float end_lx, end_ly;          // exact results
    float end_vx, end_vy, end_sx, end_sy;
    float near_lx, near_ly;        // the same, as rounded figures worked out by hand
    float near_vx, near_vy, near_sx, near_sy;
};

const WallCase WALL_CASES[] = {
    // Push (-2, 0), added twice: 4 pixels left in all.
    {"right side", EDGE_RIGHT, 22, 16, 2, 0, 1.5f, 0,
     18, 16, -0.5f, 0, -1, 0,
     18, 16, -0.5f, 0, -1, 0},
    // Push (0, 7): 14 pixels down.
    {"up side", EDGE_UP, 16, 5, 0.5f, -3, 0, -3,
     16, 19, 0.5f, 0.75f, 0, 0.75f,
     16, 19, 0.5f, 0.75f, 0, 0.75f},
    // Push (7, 7) along the diagonal.
    {"left and up sides", EDGE_LEFT | EDGE_UP, 5, 5, -1, -2, 0, 0,
     19, 19, 0.875f, -0.125f, 1.875f, 1.875f,
     19, 19, 0.875f, -0.125f, 1.875f, 1.875f},
    // Push (0.7071, 0.7071) from the corner (0, 0), added once.
    {"up-left corner", EDGE_UP_LEFT, 6, 6, -1, -1, -1, -1,
     0x1.ad414p+2f, 0x1.ad414p+2f, 0x1.000008p-2f, 0x1.000008p-2f, 0x1.000008p-2f, 0x1.000008p-2f,
     6.7071f, 6.7071f, 0.25f, 0.25f, 0.25f, 0.25f},
    // d^2 = 80; push (-1.3416, 0.8944) away from the corner (32, 0).
    {"up-right corner", EDGE_UP_RIGHT, 24, 4, 0, 0, 0, 0,
     0x1.6a88a4p+4f, 0x1.393e5p+2f, 0, 0, 0, 0,
     22.6584f, 4.8944f, 0, 0, 0, 0},
    // The side push moves the centre to ly = 12, 13 from the corner (0, 0):
    // the corner adds nothing and the direction is (0, 1).
    {"up side with up-left corner", EDGE_UP | EDGE_UP_LEFT, 5, 5, -1, -2, -1, -2,
     5, 19, -1, 0.5f, -1, 0.5f,
     5, 19, -1, 0.5f, -1, 0.5f},
    // Already moving away, the velocity is still reflected: -1 becomes 0.25.
    {"moving away from the right side", EDGE_RIGHT, 22, 16, -1, 0, 0, 0,
     18, 16, 0.25f, 0, 1.25f, 0,
     18, 16, 0.25f, 0, 1.25f, 0},
    // Strict tests: exactly 20 or 12 from a side, exactly 12 from a corner.
    {"right side at 20", EDGE_RIGHT, 20, 16, 1, 0, 1, 0,
     20, 16, 1, 0, 1, 0, 20, 16, 1, 0, 1, 0},
    {"left side at 12", EDGE_LEFT, 12, 16, -1, 0, -1, 0,
     12, 16, -1, 0, -1, 0, 12, 16, -1, 0, -1, 0},
    {"down side at 20", EDGE_DOWN, 16, 20, 0, 1, 0, 1,
     16, 20, 0, 1, 0, 1, 16, 20, 0, 1, 0, 1},
    {"up-left corner 12 away", EDGE_UP_LEFT, 12, 0, -1, -1, -1, -1,
     12, 0, -1, -1, -1, -1, 12, 0, -1, -1, -1, -1},
    {"down-right corner 12 away", EDGE_DOWN_RIGHT, 20, 32, 1, 1, 1, 1,
     20, 32, 1, 1, 1, 1, 20, 32, 1, 1, 1, 1},
    // A centre on the corner point itself: d = 0, no push, no contact.
    {"centre on the corner point", EDGE_UP_LEFT, 0, 0, -1, -1, -1, -1,
     0, 0, -1, -1, -1, -1, 0, 0, -1, -1, -1, -1},
    // Flags of walls the ball does not touch do nothing.
    {"walls out of reach", 0xFF, 16, 16, 3, -3, 1, 1,
     16, 16, 3, -3, 1, 1, 16, 16, 3, -3, 1, 1},
    // The side push leaves the corner beside that wall 12.65 away: only the
    // side acts, 5 pixels twice.
    {"down side with down-left corner", EDGE_DOWN | EDGE_DOWN_LEFT, 4, 25, 0, 2, 0, 0,
     4, 15, 0, -0.5f, 0, -2.5f,
     4, 15, 0, -0.5f, 0, -2.5f},
};

// Every case of the table, with the ball placed in cell (1, 1).
TEST_F(WallsTest, CollisionCases)
{
    for (const WallCase &c : WALL_CASES) {
        game.wall_edges[4] = c.flags;
        place_ball(32 + c.lx, 32 + c.ly, c.vx, c.vy, c.sx, c.sy);
        collide_walls();
        float lx = game.attempt.ball_x - 32, ly = game.attempt.ball_y - 32;
        EXPECT_EQ(lx, c.end_lx) << c.name;
        EXPECT_EQ(ly, c.end_ly) << c.name;
        EXPECT_EQ(game.attempt.vel_x, c.end_vx) << c.name;
        EXPECT_EQ(game.attempt.vel_y, c.end_vy) << c.name;
        EXPECT_EQ(game.attempt.spin_x, c.end_sx) << c.name;
        EXPECT_EQ(game.attempt.spin_y, c.end_sy) << c.name;
        EXPECT_NEAR(lx, c.near_lx, 1e-3) << c.name;
        EXPECT_NEAR(ly, c.near_ly, 1e-3) << c.name;
        EXPECT_NEAR(game.attempt.vel_x, c.near_vx, 1e-4) << c.name;
        EXPECT_NEAR(game.attempt.vel_y, c.near_vy, 1e-4) << c.name;
        EXPECT_NEAR(game.attempt.spin_x, c.near_sx, 1e-4) << c.name;
        EXPECT_NEAR(game.attempt.spin_y, c.near_sy, 1e-4) << c.name;
    }
}

// The push of a corner alone has the size (12 - lx, 12 - ly) / d, not the
// overlap, and the ball moves by it once: it keeps its direction's share.
TEST_F(WallsTest, CornerPushDirection)
{
    // Up-right corner, centre (24, 4): d = sqrt(80); push (-12, 8) / d.
    game.wall_edges[4] = EDGE_UP_RIGHT;
    place_ball(32 + 24, 32 + 4, 1, -1, 0, 0);
    collide_walls();
    float d = sqrtf(80.0f);
    float px = -12.0f / d, py = 8.0f / d;
    EXPECT_EQ(game.attempt.ball_x, px + 56.0f);
    EXPECT_EQ(game.attempt.ball_y, 36.0f + py);
    float length = sqrtf((px * px) + (py * py));
    float nx = px / length, ny = py / length;
    float k = ((nx * 1.0f) + (ny * -1.0f)) * -1.25f;
    EXPECT_EQ(game.attempt.vel_x, 1.0f + (nx * k));
    EXPECT_EQ(game.attempt.vel_y, -1.0f + (ny * k));
    EXPECT_EQ(game.attempt.spin_x, nx * k);
    EXPECT_EQ(game.attempt.spin_y, ny * k);
    EXPECT_NEAR(px, -1.3416f, 1e-4);
    EXPECT_NEAR(py, 0.8944f, 1e-4);
}

// The collision looks only at the cell holding the centre, found by
// truncation: inside the grid its own flags act, outside there are none.
TEST_F(WallsTest, OnlyCellsInsideTheGridHaveFlags)
{
    // Every byte of the map says "wall on every side".
    memset(game.wall_edges, 0xFF, 9);
    const float outside[][2] = {{96, 16}, {100, 40}, {16, 96}, {-32, 16}, {16, -40},
                                {1e20f, 1e20f}, {NAN, 16}, {16, INFINITY}};
    for (const auto &p : outside) {
        place_ball(p[0], p[1], 1, 1, 1, 1);
        collide_walls();
        EXPECT_EQ(game.attempt.vel_x, 1.0f) << p[0] << "," << p[1];
        EXPECT_EQ(game.attempt.vel_y, 1.0f) << p[0] << "," << p[1];
    }
    // Just left of the map truncates into column 0: its flags push right.
    place_ball(-4, 16, -1, 0, 0, 0);
    collide_walls();
    EXPECT_EQ(game.attempt.ball_x, 28.0f);
    EXPECT_EQ(game.attempt.vel_x, 0.25f);

    // A map without flag bytes has no walls.
    free(game.wall_edges);
    game.wall_edges = nullptr;
    place_ball(40, 40, 1, 1, 1, 1);
    collide_walls();
    EXPECT_EQ(game.attempt.ball_x, 40.0f);
}

}  // namespace

// The cell lookup against the plain form, x * (1/32) bounded by the width
// as a float and truncated, for every width the loader accepts up to its
// limit, at the edges of the grid and of the conversion and one float to
// each side of them.
TEST(CellLookup, EqualsThePlainScaledTruncation)
{
    auto plain = [](float v, int32_t count, int32_t *cell) {
        float scaled = v * (1.0f / 32.0f);
        if (!(scaled > -1.0f && scaled < (float)count))
            return false;
        *cell = (int32_t)scaled;
        return *cell < count;
    };
    int32_t saved_cols = game.level_cols, saved_rows = game.level_rows;
    for (int32_t count : {1, 3, 4096, 65281, (int32_t)LEVEL_MAX_CELLS}) {
        game.level_cols = count;
        game.level_rows = 1;
        std::vector<float> values = {NAN, INFINITY, -INFINITY, 1e-45f, -1e-45f, 1e-40f, -1e-40f, 0.0f, -0.0f,
                                     2147483648.0f, -2147483648.0f, 3e38f, -3e38f};
        for (float edge : {-32.0f, 0.0f, 16.0f, 32.0f, 64.0f, (float)count * 32.0f, (float)count * 32.0f - 32.0f,
                           536870912.0f, 2147483648.0f}) {
            float below = edge, above = edge;
            for (int k = 0; k < 3; k++, below = nextafterf(below, -INFINITY), above = nextafterf(above, INFINITY)) {
                values.push_back(below);
                values.push_back(above);
            }
        }
        for (float x : values) {
            int32_t column = -7, row = -7, want = -9;
            bool found = find_map_cell(x, 16.0f, &column, &row);
            ASSERT_EQ(found, plain(x, count, &want)) << x << " of " << count;
            if (found) {
                EXPECT_EQ(column, want) << x << " of " << count;
                EXPECT_EQ(row, 0);
            }
        }
    }
    game.level_cols = saved_cols;
    game.level_rows = saved_rows;
}
