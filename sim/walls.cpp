// Wall and corner collision: pushes the ball out of the walls around the
// cell holding its centre and reflects its motion.
#include <math.h>

#include "core/game_state.h"
#include "level/level.h"
#include "sim/sim.h"

// Push built by one call: side parts, then corner parts.
struct WallPush {
    float x, y;
    bool contact;
};

// How far into its cell the ball's centre can go before the ball touches a
// wall on the right or below: 20 pixels, exact in a float.
static const float FAR_SIDE_REACH = (float)(CELL_SIZE - BALL_RADIUS);

// Side walls overlap the ball within BALL_RADIUS of a side: the centre past
// FAR_SIDE_REACH or short of BALL_RADIUS inside the cell.
static void push_from_sides(uint8_t flags, float lx, float ly, WallPush *push)
{
    if ((flags & EDGE_RIGHT) && lx > FAR_SIDE_REACH) {
        push->x = 0.0f - (lx - FAR_SIDE_REACH);
        push->contact = true;
    }
    if ((flags & EDGE_LEFT) && lx < (float)BALL_RADIUS) {
        push->x = push->x + ((float)BALL_RADIUS - lx);
        push->contact = true;
    }
    if ((flags & EDGE_DOWN) && ly > FAR_SIDE_REACH) {
        push->y = 0.0f - (ly - FAR_SIDE_REACH);
        push->contact = true;
    }
    if ((flags & EDGE_UP) && ly < (float)BALL_RADIUS) {
        push->y = push->y + ((float)BALL_RADIUS - ly);
        push->contact = true;
    }
}

// A diagonal wall overlaps the ball when the shared corner point (cx, cy)
// lies closer than 12. The push is (12 - lx, 12 - ly) over the distance,
// which points away from that corner; its size is not the overlap.
static void push_from_corner(float lx, float ly, float cx, float cy, WallPush *push)
{
    float d2 = ((lx - cx) * (lx - cx)) + ((ly - cy) * (ly - cy));
    if (!(d2 < (float)(BALL_RADIUS * BALL_RADIUS)))
        return;
    float d = sqrtf(d2);
    if (d > 0.0f) {
        push->x = push->x + (((float)BALL_RADIUS - lx) / d);
        push->y = push->y + (((float)BALL_RADIUS - ly) / d);
        push->contact = true;
    }
}

// Moves the ball by the whole push (so a side part lands twice) and turns
// the velocity's part along it into -0.25 of itself; the spin gets the same
// change, worked out from the velocity.
static void reflect_along(const WallPush &push)
{
    game.attempt.ball_x = push.x + game.attempt.ball_x;
    game.attempt.ball_y = game.attempt.ball_y + push.y;
    float length = sqrtf((push.x * push.x) + (push.y * push.y));
    float nx = push.x / length;
    float ny = push.y / length;
    float k = ((nx * game.attempt.vel_x) + (ny * game.attempt.vel_y)) * -1.25f;
    game.attempt.vel_x = game.attempt.vel_x + (nx * k);
    game.attempt.vel_y = game.attempt.vel_y + (ny * k);
    game.attempt.spin_x = (nx * k) + game.attempt.spin_x;
    game.attempt.spin_y = (ny * k) + game.attempt.spin_y;
}

void collide_walls()
{
    int32_t column, row;
    // Outside the grid there are no wall flags: nothing to collide with.
    if (!game.wall_edges || !find_map_cell(game.attempt.ball_x, game.attempt.ball_y, &column, &row))
        return;
    // A cell with no wall beside it pushes nothing: most of a level's floor.
    uint8_t flags = game.wall_edges[map_cell_index(column, row)];
    if (flags == 0)
        return;
    float left = (float)((int64_t)column * CELL_SIZE);
    float top = (float)((int64_t)row * CELL_SIZE);
    float lx = game.attempt.ball_x - left;
    float ly = game.attempt.ball_y - top;

    WallPush push = {0.0f, 0.0f, false};
    push_from_sides(flags, lx, ly, &push);
    if (push.contact) {
        // First move by the side part; the corners see the moved centre.
        game.attempt.ball_x = push.x + game.attempt.ball_x;
        game.attempt.ball_y = game.attempt.ball_y + push.y;
        lx = game.attempt.ball_x - left;
        ly = game.attempt.ball_y - top;
    }
    if (flags & EDGE_UP_RIGHT)
        push_from_corner(lx, ly, (float)CELL_SIZE, 0.0f, &push);
    if (flags & EDGE_UP_LEFT)
        push_from_corner(lx, ly, 0.0f, 0.0f, &push);
    if (flags & EDGE_DOWN_RIGHT)
        push_from_corner(lx, ly, (float)CELL_SIZE, (float)CELL_SIZE, &push);
    if (flags & EDGE_DOWN_LEFT)
        push_from_corner(lx, ly, 0.0f, (float)CELL_SIZE, &push);
    if (push.contact)
        reflect_along(push);
}
