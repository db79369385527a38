// One frame, back to front: the tunnel, the falling ball, the floor, the
// coins, the ball, the texts. Everything is painted anew every frame.
#include <math.h>

#include "level/level.h"
#include "render/render.h"
#include "shell/shell.h"
#include "sim/sim.h"

const uint32_t BALL_BODY_COLOUR = 0x003F9F;
const uint32_t BALL_BACK_COLOUR = 0x7F7FFF;
const uint32_t BALL_FRONT_COLOUR = 0xFFFFFF;
const uint32_t COIN_SHADOW_COLOUR = 0x000000;
const int32_t BALL_RADIUS = 12;

int32_t trunc_to_int(float v)
{
    if (v != v)
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)v;
}

int32_t tile_picture(uint8_t code)
{
    switch (code) {
    case TILE_VOID: return -1;
    case TILE_START: return 2;
    case TILE_EXIT: return 1;
    case TILE_PUSH_LEFT: return 7;
    case TILE_PUSH_RIGHT: return 5;
    case TILE_PUSH_UP: return 4;
    case TILE_PUSH_DOWN: return 6;
    case TILE_WALL: return 3;
    case TILE_SLIPPERY: return 9;
    case TILE_ROUGH: return 8;
    default: return 0;
    }
}

// Screen-space tunnel window for the camera: the map point at the screen's
// centre moves the window across the tables' spare 320 columns and 240 rows.
// A map without cells keeps the vanishing point centred.
static int32_t tunnel_offset(float scroll, float centre, float span, int32_t cells)
{
    if (cells == 0)
        return (int32_t)centre;
    return trunc_to_int(((centre - scroll) * span) / (float)(cells * 32));
}

// Screen point of the tunnel's vanishing point along one axis, where the
// falling ball ends up.
static float tunnel_centre(float scroll, float centre, float span, int32_t cells)
{
    if (cells == 0)
        return centre;
    return (float)trunc_to_int(((centre - scroll) * -span) / (float)(cells * 32) + span);
}

// How far into the current phase's one-second animation we are: returns
// 1 - t, or 0 with `next` requested once the second is over.
static float animation_left(int32_t now, int32_t next)
{
    float t = (float)ticks_since(now, game.phase_start_ticks) / 1000.0f;
    if (t > 1.0f) {
        game.requested_phase = next;
        return 0.0f;
    }
    return 1.0f - t;
}

// The ball sliding from where it left the floor into the tunnel's centre.
static void draw_falling_ball(int32_t now)
{
    float k = animation_left(now, PHASE_GET_READY);
    float s = k * k;
    float tx = tunnel_centre(game.scroll_x, 160.0f, 320.0f, game.level_cols);
    float ty = tunnel_centre(game.scroll_y, 120.0f, 240.0f, game.level_rows);
    int32_t x = trunc_to_int(tx * (1.0f - s) + s * (game.scroll_x + game.ball_x));
    int32_t y = trunc_to_int(ty * (1.0f - s) + s * (game.scroll_y + game.ball_y));
    draw_ball(x, y, trunc_to_int(s * 12.0f), BALL_BODY_COLOUR, BALL_BACK_COLOUR,
              BALL_FRONT_COLOUR, 0.0f, 0.0f);
}

// Screen coordinate of cell `i` along one axis.
static int32_t cell_screen_pos(int32_t i, float scroll)
{
    return trunc_to_int((float)(i * 32) + scroll);
}

// First cell index in [0, count] whose tile starts after `low` on screen.
// The screen position grows monotonically with the index (float addition of
// a fixed scroll preserves order), so a binary search finds it exactly.
static int32_t first_cell_after(int32_t count, float scroll, int32_t low)
{
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (cell_screen_pos(mid, scroll) > low)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The floor: every cell that can reach the screen, with its tile picture.
// Cells wholly off the screen would be clipped away whole, so they are
// skipped without being visited.
static void draw_floor()
{
    int32_t row_first = first_cell_after(game.level_rows, game.scroll_y, -32);
    int32_t row_end = first_cell_after(game.level_rows, game.scroll_y, 239);
    int32_t col_first = first_cell_after(game.level_cols, game.scroll_x, -32);
    int32_t col_end = first_cell_after(game.level_cols, game.scroll_x, 319);
    for (int32_t r = row_first; r < row_end; r++) {
        const uint8_t *row = game.tiles + (size_t)r * (size_t)game.level_cols;
        int32_t y = cell_screen_pos(r, game.scroll_y);
        for (int32_t c = col_first; c < col_end; c++) {
            int32_t picture = tile_picture(row[c]);
            if (picture >= 0)
                draw_tile(cell_screen_pos(c, game.scroll_x), y, picture);
        }
    }
}

// Every coin still on the floor, each over its own shadow.
static void draw_coins()
{
    for (int32_t i = 0; i < game.coin_count; i++) {
        const Coin &coin = game.coins[i];
        if (coin.taken)
            continue;
        fill_disc(trunc_to_int((coin.x + 2.0f) + game.scroll_x),
                  trunc_to_int((coin.y + 2.0f) + game.scroll_y), coin.radius, COIN_SHADOW_COLOUR);
        fill_disc(trunc_to_int(coin.x + game.scroll_x), trunc_to_int(coin.y + game.scroll_y),
                  coin.radius, coin.colour);
    }
}

// The ball on the floor: dropping in from full screen size when a level
// starts, otherwise rolling by the spin gathered since the last frame.
static void draw_player_ball(int32_t now)
{
    int32_t x = trunc_to_int(game.ball_x + game.scroll_x);
    int32_t y = trunc_to_int(game.ball_y + game.scroll_y);
    if (game.phase == PHASE_GET_READY) {
        float k = animation_left(now, PHASE_GO);
        draw_ball(x, y, trunc_to_int(k * k * 200.0f + 12.0f), BALL_BODY_COLOUR, BALL_BACK_COLOUR,
                  BALL_FRONT_COLOUR, k * 0.4f, k * 3.14159274f);
    } else if (game.phase != PHASE_FALLING) {
        float heading = (float)atan2((double)game.spin_y, (double)game.spin_x);
        draw_ball(x, y, BALL_RADIUS, BALL_BODY_COLOUR, BALL_BACK_COLOUR, BALL_FRONT_COLOUR,
                  game.spin_travel / 10.0f, heading);
    }
}

void run_frame()
{
    int32_t now = (int32_t)SDL_GetTicks();
    if (game.phase == PHASE_PLAYING)
        step_simulation(now);
    bool must_lock = SDL_MUSTLOCK(game.screen);
    if (must_lock && SDL_LockSurface(game.screen) < 0)
        return;

    draw_tunnel(now, tunnel_offset(game.scroll_x, 160.0f, 320.0f, game.level_cols),
                tunnel_offset(game.scroll_y, 120.0f, 240.0f, game.level_rows));
    // The falling ball goes under the floor, so tiles hide it.
    if (game.phase == PHASE_FALLING)
        draw_falling_ball(now);
    draw_floor();
    draw_coins();
    draw_player_ball(now);
    game.spin_travel = 0.0f;
    draw_status_lines();
    draw_phase_texts(now);

    if (must_lock)
        SDL_UnlockSurface(game.screen);
    SDL_UpdateRect(game.screen, 0, 0, 320, 240);
}
