// The scene: the level as the camera shows it, over the tunnel. The floor's
// tiles, the coins with their shadows, and the ball as the phase shows it.
// The frame (shell/frame.cpp) and levelshot both draw through here.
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
    float tx = tunnel_centre(a.scroll_x, (float)SCREEN_CENTRE_X, (float)SCREEN_WIDTH, game.level_cols);
    float ty = tunnel_centre(a.scroll_y, (float)SCREEN_CENTRE_Y, (float)SCREEN_HEIGHT, game.level_rows);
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

// The gaps that covered runs [a[k], b[k]), sorted by a, leave in 0..319.
static void gaps_between(const int32_t *a, const int32_t *b, int32_t n, TunnelOpenSpans &gaps)
{
    gaps.count = 0;
    int32_t pos = 0;
    for (int32_t k = 0; k < n && pos < SCREEN_WIDTH; k++) {
        if (a[k] > pos) {
            gaps.x0[gaps.count] = (int16_t)pos;
            gaps.x1[gaps.count] = (int16_t)(a[k] < SCREEN_WIDTH ? a[k] : SCREEN_WIDTH);
            gaps.count++;
        }
        if (b[k] > pos)
            pos = b[k];
    }
    if (pos < SCREEN_WIDTH) {
        gaps.x0[gaps.count] = (int16_t)pos;
        gaps.x1[gaps.count] = SCREEN_WIDTH;
        gaps.count++;
    }
}

// Where the tunnel shows through the floor: draw_floor's cells, each tile
// hiding its CELL_SIZE x CELL_SIZE pixels. A screen row under two cell rows
// (rounding can make them touch) keeps the gaps of one of them, which only
// leaves more open; nothing counted as covered is ever left undrawn.
void find_open_rows(TunnelOpenRows &open)
{
    open_whole_screen(open);
    const TunnelOpenSpans *whole = open.rows[0];
    float scroll_x = game.attempt.scroll_x, scroll_y = game.attempt.scroll_y;
    int32_t row_first = first_cell_after(game.level_rows, scroll_y, -CELL_SIZE);
    int32_t row_end = first_cell_after(game.level_rows, scroll_y, SCREEN_HEIGHT - 1);
    int32_t col_first = first_cell_after(game.level_cols, scroll_x, -CELL_SIZE);
    int32_t col_end = first_cell_after(game.level_cols, scroll_x, SCREEN_WIDTH - 1);
    const int32_t max_runs = 14;
    for (int32_t r = row_first; r < row_end && open.used < 16; r++) {
        const uint8_t *row = game.tiles + (size_t)r * (size_t)game.level_cols;
        int32_t a[max_runs], b[max_runs], n = 0;
        for (int32_t c = col_first; c < col_end && n < max_runs; c++) {
            if (!tile_hides_what_is_under(tile_picture(row[c])))
                continue;
            int32_t x = cell_screen_pos(c, scroll_x);
            a[n] = x;
            b[n] = x + CELL_SIZE;
            n++;
        }
        if (n == 0)
            continue;
        TunnelOpenSpans &band = open.spans[open.used++];
        gaps_between(a, b, n, band);
        int32_t y = cell_screen_pos(r, scroll_y);
        for (int32_t j = y < 0 ? 0 : y; j < y + CELL_SIZE && j < SCREEN_HEIGHT; j++)
            if (open.rows[j] == whole)
                open.rows[j] = &band;
    }
}

// Draws `coin` and its shadow unless it has been taken.
static void draw_coin(const Coin &coin, float scroll_x, float scroll_y)
{
    if (coin.taken)
        return;
    fill_disc(trunc_to_int((coin.x + 2.0f) + scroll_x), trunc_to_int((coin.y + 2.0f) + scroll_y), coin.radius,
              COIN_SHADOW_COLOUR);
    fill_disc(trunc_to_int(coin.x + scroll_x), trunc_to_int(coin.y + scroll_y), coin.radius, coin.colour);
}

// Screen margin, in pixels, beyond which no coin of the loader's can show.
// A disc of radius 8 drawn at x <= -9 or x >= 328 (y: -9, 248) fills no
// pixel of the screen. Rounded sums keep order, and x + 2 rounds by at most
// 16 below 2^29 map pixels (the largest map): a coin whose exact x + scroll
// is -32 or less lands its disc at -32 or less and its shadow at -14 or
// less; at 352 or more, its disc at 352 or more and its shadow at 338 or
// more. Rows alike. A wider margin would only clip more discs away.
const double COIN_SCREEN_MARGIN = 32.0;

void draw_coins()
{
    float scroll_x = game.attempt.scroll_x, scroll_y = game.attempt.scroll_y;
    // A list made by hand (a test's) has no cell index: every coin is drawn.
    if (!game.coin_cells) {
        for (int32_t i = 0; i < game.coin_count; i++)
            draw_coin(game.coins[i], scroll_x, scroll_y);
        return;
    }
    // The loader's coins sit at their cells' centres: only those of the
    // cells on screen can show, and they are drawn in list order, as the
    // plain pass draws them, so that any overlap comes out the same.
    int32_t row_first, row_last, col_first, col_last;
    cells_between(-COIN_SCREEN_MARGIN - scroll_y, SCREEN_HEIGHT + COIN_SCREEN_MARGIN - scroll_y, game.level_rows,
                  &row_first, &row_last);
    cells_between(-COIN_SCREEN_MARGIN - scroll_x, SCREEN_WIDTH + COIN_SCREEN_MARGIN - scroll_x, game.level_cols,
                  &col_first, &col_last);
    for (int32_t r = row_first; r <= row_last && col_first <= col_last; r++) {
        int32_t begin, end;
        coins_of_cells(r, col_first, col_last, &begin, &end);
        for (int32_t i = begin; i < end; i++)
            draw_coin(game.coins[i], scroll_x, scroll_y);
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
        float heading = (float)steady_atan2(a.spin_y, a.spin_x);
        draw_ball(x, y, BALL_RADIUS, BALL_BODY_COLOUR, BALL_BACK_COLOUR, BALL_FRONT_COLOUR,
                  a.spin_travel / 10.0f, heading);
    }
}
