// The scene: the level as the camera shows it, over the tunnel. The floor's
// tiles, the coins with their shadows, and the ball as the phase shows it.
// The frame (shell/frame.cpp) and levelshot both draw through here.
#include <math.h>

#include "core/common.h"
#include "core/game_state.h"
#include "level/level.h"
#include "render/render.h"

const uint32_t COIN_SHADOW_COLOUR = 0x000000;

// Screen point of the tunnel's vanishing point along one axis, where the
// falling ball ends up. A map without cells keeps it at the screen's centre.
static float tunnel_centre(float scroll, float centre, float span, int32_t cells)
{
    if (cells == 0)
        return centre;
    return (float)trunc_to_int(((centre - scroll) * -span) / (float)(cells * CELL_SIZE) + span);
}

void draw_falling_ball(float left)
{
    const AttemptState &a = game.attempt;
    float s = left * left;
    float tx = tunnel_centre(a.scroll_x, 160.0f, 320.0f, game.level_cols);
    float ty = tunnel_centre(a.scroll_y, 120.0f, 240.0f, game.level_rows);
    int32_t x = trunc_to_int(tx * (1.0f - s) + s * (a.scroll_x + a.ball_x));
    int32_t y = trunc_to_int(ty * (1.0f - s) + s * (a.scroll_y + a.ball_y));
    draw_ball(x, y, trunc_to_int(s * (float)BALL_RADIUS), BALL_BODY_COLOUR, BALL_BACK_COLOUR,
              BALL_FRONT_COLOUR, 0.0f, 0.0f);
}

// Screen coordinate of cell `i` along one axis.
static int32_t cell_screen_pos(int32_t i, float scroll)
{
    return trunc_to_int((float)(i * CELL_SIZE) + scroll);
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

void draw_floor()
{
    float scroll_x = game.attempt.scroll_x, scroll_y = game.attempt.scroll_y;
    int32_t row_first = first_cell_after(game.level_rows, scroll_y, -CELL_SIZE);
    int32_t row_end = first_cell_after(game.level_rows, scroll_y, SCREEN_HEIGHT - 1);
    int32_t col_first = first_cell_after(game.level_cols, scroll_x, -CELL_SIZE);
    int32_t col_end = first_cell_after(game.level_cols, scroll_x, SCREEN_WIDTH - 1);
    for (int32_t r = row_first; r < row_end; r++) {
        const uint8_t *row = game.tiles + (size_t)r * (size_t)game.level_cols;
        int32_t y = cell_screen_pos(r, scroll_y);
        for (int32_t c = col_first; c < col_end; c++) {
            int32_t picture = tile_picture(row[c]);
            if (picture >= 0)
                draw_tile(cell_screen_pos(c, scroll_x), y, picture);
        }
    }
}

void draw_coins()
{
    float scroll_x = game.attempt.scroll_x, scroll_y = game.attempt.scroll_y;
    for (int32_t i = 0; i < game.coin_count; i++) {
        const Coin &coin = game.coins[i];
        if (coin.taken)
            continue;
        fill_disc(trunc_to_int((coin.x + 2.0f) + scroll_x), trunc_to_int((coin.y + 2.0f) + scroll_y),
                  coin.radius, COIN_SHADOW_COLOUR);
        fill_disc(trunc_to_int(coin.x + scroll_x), trunc_to_int(coin.y + scroll_y), coin.radius, coin.colour);
    }
}

void draw_player_ball(float drop_left)
{
    const AttemptState &a = game.attempt;
    int32_t x = trunc_to_int(a.ball_x + a.scroll_x);
    int32_t y = trunc_to_int(a.ball_y + a.scroll_y);
    if (game.phase == PHASE_GET_READY) {
        float k = drop_left;
        draw_ball(x, y, trunc_to_int(k * k * 200.0f + (float)BALL_RADIUS), BALL_BODY_COLOUR, BALL_BACK_COLOUR,
                  BALL_FRONT_COLOUR, k * 0.4f, k * 3.14159274f);
    } else if (game.phase != PHASE_FALLING) {
        float heading = (float)atan2((double)a.spin_y, (double)a.spin_x);
        draw_ball(x, y, BALL_RADIUS, BALL_BODY_COLOUR, BALL_BACK_COLOUR, BALL_FRONT_COLOUR,
                  a.spin_travel / 10.0f, heading);
    }
}
