// levelshot: pictures of a level for its designer, drawn by the game's own
// renderer headless. Either the screen as the game shows it after some steps
// of a replay, or the whole map at once with the replay's path over it.
// Usage: levelshot [--map] FOLDER N OUT.bmp [REPLAY [STEPS]]
// FOLDER holds levelN.txt and the three pictures.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "level/level.h"
#include "platform/virtual_clock.h"
#include "render/render.h"
#include "shell/shell.h"
#include "sim/sim.h"

// The game's clock is the virtual one, set by this tool: pictures do not
// depend on when they are taken.

// Largest side of a map picture, in pixels.
static const int32_t MAP_MAX_SIDE = 8192;

[[noreturn]] static void fail(const char *what, const char *detail)
{
    fprintf(stderr, "levelshot: %s%s\n", what, detail);
    exit(1);
}

// Ball centres after every step of `replay` (at most `max_steps`), from the
// level's start; the level is left loaded and the ball where the last step put it.
static std::vector<SDL_Rect> play_path(const Replay &replay, const char *folder, int32_t max_steps)
{
    Replay none = {replay.level_number, {}};
    if (play_replay(none, folder).result == REPLAY_NO_LEVEL)
        fail("cannot open the level in ", folder);
    std::vector<SDL_Rect> path;
    for (const ReplayRun &run : replay.runs) {
        for (int32_t i = 0; i < run.steps && (int32_t)path.size() < max_steps; i++) {
            play_steps(run.held, 1);
            path.push_back({(Sint16)trunc_to_int(game.attempt.ball_x), (Sint16)trunc_to_int(game.attempt.ball_y), 0, 0});
            if (game.requested_phase != PHASE_PLAYING)
                return path;
        }
    }
    return path;
}

// Draws the map window whose top-left map pixel is (wx, wy) on the screen:
// the game's own floor and coins, with the camera put on the window.
static void draw_window(int32_t wx, int32_t wy)
{
    game.attempt.scroll_x = (float)-wx;
    game.attempt.scroll_y = (float)-wy;
    draw_tunnel(0, 160, 120);
    draw_floor();
    draw_coins();
}

// The whole map, window by window, with the path as small red squares.
static SDL_Surface *draw_map(const std::vector<SDL_Rect> &path)
{
    int32_t w = game.level_cols * (int32_t)CELL_SIZE, h = game.level_rows * (int32_t)CELL_SIZE;
    if (w <= 0 || h <= 0 || w > MAP_MAX_SIDE || h > MAP_MAX_SIDE)
        fail("the map is empty or too large for a picture", "");
    SDL_Surface *map = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    // The map shows the level as an attempt starts, every coin in place; the
    // path shows where the ball took them.
    for (int32_t i = 0; i < game.coin_count; i++)
        game.coins[i].taken = 0;
    for (int32_t wy = 0; wy < h; wy += (int32_t)SCREEN_HEIGHT) {
        for (int32_t wx = 0; wx < w; wx += (int32_t)SCREEN_WIDTH) {
            SDL_LockSurface(game.screen);
            draw_window(wx, wy);
            SDL_UnlockSurface(game.screen);
            SDL_Rect to = {(Sint16)wx, (Sint16)wy, 0, 0};
            SDL_BlitSurface(game.screen, nullptr, map, &to);
        }
    }
    for (size_t i = 0; i < path.size(); i += 2) {
        SDL_Rect dot = {(Sint16)(path[i].x - 1), (Sint16)(path[i].y - 1), 3, 3};
        SDL_FillRect(map, &dot, 0xFF2020);
    }
    return map;
}

int main(int argc, char **argv)
{
    bool map_mode = argc > 1 && strcmp(argv[1], "--map") == 0;
    int first = map_mode ? 2 : 1;
    if (argc - first < 3 || argc - first > 5) {
        fputs("Usage: levelshot [--map] FOLDER N OUT.bmp [REPLAY [STEPS]]\n", stderr);
        return 2;
    }
    const char *folder = argv[first];
    int32_t level = atoi(argv[first + 1]);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        fail("cannot read the working folder", "");
    std::string out = argv[first + 2][0] == '/' ? argv[first + 2] : std::string(cwd) + "/" + argv[first + 2];
    Replay replay = {level, {}};
    std::string error;
    if (argc - first >= 4 && !read_replay(argv[first + 3], &replay, &error))
        fail("bad replay: ", error.c_str());
    replay.level_number = level;
    int32_t max_steps = argc - first == 5 ? atoi(argv[first + 4]) : REPLAY_MAX_STEPS;

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !(game.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0)))
        fail("cannot open a screen: ", SDL_GetError());
    if (chdir(folder) != 0)
        fail("cannot enter ", folder);
    init_game();
    std::vector<SDL_Rect> path = play_path(replay, ".", max_steps);
    SDL_Surface *picture = game.screen;
    if (map_mode) {
        picture = draw_map(path);
    } else {
        // The frame sees no step due: the clock stands where the steps ended.
        virtual_clock_ms = (uint32_t)game.attempt.sim_ticks + 1000;
        game.phase = PHASE_PLAYING;
        game.attempt.sim_ticks = (int32_t)virtual_clock_ms;
        game.attempt.play_start_ticks += 1000;
        game.attempt.spin_travel = 0;
        run_frame();
    }
    if (SDL_SaveBMP(picture, out.c_str()) != 0)
        fail("cannot write ", out.c_str());
    return 0;
}
