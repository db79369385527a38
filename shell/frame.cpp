// One frame, back to front: the tunnel, the falling ball, the floor, the
// coins, the ball, the texts. Everything is painted anew every frame; the
// scene itself is drawn by render/scene.cpp.
#include "core/common.h"
#include "platform/platform.h"
#include "render/render.h"
#include "render/rgb565.h"
#include "shell/shell.h"
#include "sim/sim.h"

// Screen-space tunnel window for the camera: the map point at the screen's
// centre moves the window across the tables' spare columns and rows (a
// screen's width and height of them).
// A map without cells keeps the vanishing point centred.
static int32_t tunnel_offset(float scroll, float centre, float span, int32_t cells)
{
    if (cells == 0)
        return (int32_t)centre;
    return trunc_to_int(((centre - scroll) * span) / (float)(cells * CELL_SIZE));
}

// How far into the current phase's one-second animation we are: returns
// 1 - t, or 0 with `next` requested once the second is over.
static float animation_left(int32_t now, Phase next)
{
    float t = (float)ticks_since(now, game.phase_start_ticks) / 1000.0f;
    if (t > 1.0f) {
        game.requested_phase = next;
        return 0.0f;
    }
    return 1.0f - t;
}

void run_frame()
{
    int32_t now = (int32_t)platform_clock_ms();
    if (game.phase == PHASE_PLAYING)
        step_simulation(now);
    bool must_lock = SDL_MUSTLOCK(game.screen);
    if (must_lock && SDL_LockSurface(game.screen) < 0)
        return;

    // Only what the floor leaves open: the tiles drawn next hide the rest.
    TunnelOpenRows open;
    find_open_rows(open);
    draw_tunnel_open(now, tunnel_offset(game.attempt.scroll_x, (float)SCREEN_CENTRE_X, (float)SCREEN_WIDTH, game.level_cols),
                     tunnel_offset(game.attempt.scroll_y, (float)SCREEN_CENTRE_Y, (float)SCREEN_HEIGHT, game.level_rows), open);
    // The falling ball goes under the floor, so tiles hide it.
    if (game.phase == PHASE_FALLING)
        draw_falling_ball(animation_left(now, PHASE_GET_READY));
    draw_floor();
    draw_coins();
    draw_player_ball(game.phase == PHASE_GET_READY ? animation_left(now, PHASE_GO) : 0.0f);
    game.attempt.spin_travel = 0.0f;
    draw_status_lines();
    draw_phase_texts(now);

    if (must_lock)
        SDL_UnlockSurface(game.screen);
    present_screen();
}

void present_screen()
{
    if (!game.display) {
        platform_present(game.screen, SCREEN_WIDTH, SCREEN_HEIGHT);
        return;
    }
    bool must_lock = SDL_MUSTLOCK(game.display);
    if (must_lock && SDL_LockSurface(game.display) < 0)
        return;
    rgb565_rows(game.display->pixels, game.display->pitch, game.screen->pixels, game.screen->pitch, SCREEN_WIDTH,
                SCREEN_HEIGHT);
    if (must_lock)
        SDL_UnlockSurface(game.display);
    platform_present(game.display, SCREEN_WIDTH, SCREEN_HEIGHT);
}
