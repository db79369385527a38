// levelshot: pictures of a level for its designer, drawn by the game's own
// renderer headless. Either the screen as the game shows it after some steps
// of a replay, or the whole map at once with the replay's path over it.
// Usage: levelshot [--map] FOLDER N OUT.bmp [REPLAY [STEPS]]
// FOLDER holds levelN.txt and the three pictures. Installed, it is
// vortexroll-levelshot and names itself as it was started.
#include <errno.h>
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

// The game's version, set by the build.
#ifndef VORTEX_VERSION
#define VORTEX_VERSION "unknown"
#endif

// The command line, with the program's name in place of %s; the manual
// page's synopsis (tools/install/vortexroll-levelshot.6.in) follows it.
static const char USAGE[] =
    "Usage: %s [--map] FOLDER N OUT.bmp [REPLAY [STEPS]]\n"
    "       %s --help | --version\n"
    "\n"
    "Draws level N of FOLDER (which holds levelN.txt and the game's three\n"
    "pictures) with the game's own renderer and writes it as a BMP picture:\n"
    "the screen as the game shows it after STEPS 10 ms steps of REPLAY (all of\n"
    "it when STEPS is not given; without REPLAY, the level as it starts), or\n"
    "with --map the whole map with the replay's path over it as small red\n"
    "squares.\n"
    "\n"
    "Exit status: 0 when the picture was written, 1 on failure, 2 on bad usage.\n";

// The name the program was started under, for its messages.
static const char *program_name = "levelshot";

[[noreturn]] static void fail(const char *what, const char *detail)
{
    fprintf(stderr, "%s: %s%s\n", program_name, what, detail);
    exit(1);
}

// The bytes of the level file at `path`; a file that cannot be read, or
// that the game's loader refuses, ends the tool naming the file and the
// reason, never through the game's own fallback to level 0.
static std::string read_level(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        fail(path.c_str(), (std::string(": cannot open: ") + strerror(errno)).c_str());
    std::string bytes;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    int failed = ferror(file) ? errno : 0;
    fclose(file);
    if (failed)
        fail(path.c_str(), (std::string(": cannot read: ") + strerror(failed)).c_str());
    StagedLevel level = {};
    const char *refused = parse_level((const uint8_t *)bytes.data(), bytes.size(), "", &level, nullptr);
    free_staged_level(&level);
    if (refused)
        fail(path.c_str(), (std::string(": the game cannot load it: ") + refused).c_str());
    return bytes;
}

// Ball centres after every step of `replay` (at most `max_steps`), from the
// start of the level in `bytes`; the level is left loaded and the ball where
// the last step put it.
static std::vector<SDL_Rect> play_path(const Replay &replay, const std::string &bytes, int32_t max_steps)
{
    Replay none = {replay.level_number, {}};
    if (play_replay_level(none, bytes).result == REPLAY_NO_LEVEL)
        fail("the game cannot load the level", "");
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
    if (argc > 0 && argv[0][0]) {
        const char *slash = strrchr(argv[0], '/');
        program_name = slash ? slash + 1 : argv[0];
    }
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf(USAGE, program_name, program_name);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("%s (Vortex Roll) %s\n", program_name, VORTEX_VERSION);
        return 0;
    }
    bool map_mode = argc > 1 && strcmp(argv[1], "--map") == 0;
    int first = map_mode ? 2 : 1;
    if (argc - first < 3 || argc - first > 5) {
        fprintf(stderr, USAGE, program_name, program_name);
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

    char file_name[LEVEL_FILE_NAME_SIZE];
    format_level_file_name(level, file_name);
    std::string bytes = read_level(std::string(folder) + "/" + file_name);

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !(game.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0)))
        fail("cannot open a screen: ", SDL_GetError());
    if (chdir(folder) != 0)
        fail("cannot enter ", folder);
    init_game();
    std::vector<SDL_Rect> path = play_path(replay, bytes, max_steps);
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
