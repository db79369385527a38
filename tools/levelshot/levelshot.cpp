// levelshot: pictures of a level for its designer, drawn by the game's own
// renderer headless. Either the screen as the game shows it after some steps
// of a replay, or the whole map at once with the replay's path over it.
// Usage: levelshot [--map] LEVEL.txt OUT.png [REPLAY [STEPS]]
// The pictures are found beside the level, then in the installed game's
// data (the build keeps a copy where a built levelshot looks). Installed, it is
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
#include "tools/game_files/game_files.h"
#include "tools/levelshot/levelshot.h"
#include "tools/replay/replay.h"

// The game's clock is the virtual one, set by this tool: pictures do not
// depend on when they are taken.

// Largest side of a map picture, in pixels.
static const int32_t MAP_MAX_SIDE = 8192;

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

// The game's version, set by the build.
#ifndef VORTEX_VERSION
#define VORTEX_VERSION "unknown"
#endif

// The command line, with the program's name in place of %s; the manual
// page's synopsis (tools/install/vortexroll-levelshot.6.in) follows it.
static const char USAGE[] =
    "Usage: %s [--map] LEVEL.txt OUT.png [REPLAY [STEPS]]\n"
    "       %s --help | --version\n"
    "\n"
    "Draws the level file LEVEL.txt with the game's own renderer and writes the\n"
    "picture to OUT.png (PNG; a name ending in .bmp gives a BMP):\n"
    "  without --map  the screen as the game shows it after STEPS 10 ms steps of\n"
    "                 REPLAY (all of it when STEPS is not given; without REPLAY,\n"
    "                 the level as it starts);\n"
    "  --map          the whole map, every coin in place, with the replay's path\n"
    "                 over it as small red squares.\n"
    "The replay's level number is ignored: it is played on LEVEL.txt.\n"
    "The game's pictures (texture17.bmp, tiles2.bmp, font.bmp) are taken from\n"
    "the level's folder when all three lie there, else from the installed\n"
    "game's data folder (the build's copy of it for a built levelshot).\n"
    "\n"
    "Exit status: 0 when the picture was written, 1 when the level, the replay,\n"
    "the pictures or the output cannot be had (the message names the file and\n"
    "the reason), 2 on bad usage.\n";

// Bad usage: the message, the usage, status 2.
[[noreturn]] static void usage_error(const char *message)
{
    fprintf(stderr, "%s: %s\n", program_name, message);
    fprintf(stderr, USAGE, program_name, program_name);
    exit(2);
}


// `path` made absolute against the working folder.
static std::string absolute(const char *path)
{
    char cwd[4096];
    if (path[0] == '/')
        return path;
    if (!getcwd(cwd, sizeof cwd))
        fail("cannot read the working folder", "");
    return std::string(cwd) + "/" + path;
}

// True when `name` ends in `suffix`.
static bool ends_with(const std::string &name, const char *suffix)
{
    size_t n = strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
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
    int count = argc - first;
    if (count < 2 || count > 4)
        usage_error(count < 2 ? "a level file and an output picture are needed" : "too many arguments");
    const char *level_path = argv[first];
    std::string out = absolute(argv[first + 1]);
    int32_t max_steps = REPLAY_MAX_STEPS;
    if (count == 4) {
        char *end = nullptr;
        long steps = strtol(argv[first + 3], &end, 10);
        if (!argv[first + 3][0] || *end || steps < 0 || steps > REPLAY_MAX_STEPS)
            usage_error("STEPS must be a whole number of steps");
        max_steps = (int32_t)steps;
    }
    // The replay's own level number names nothing here: it plays on the file given.
    Replay replay = {0, {}};
    std::string error;
    if (count >= 3 && !read_replay(argv[first + 2], &replay, &error))
        fail(argv[first + 2], (": " + error).c_str());
    replay.level_number = 0;
    std::string bytes = read_level(level_path);
    std::string pictures = find_pictures(level_path);
    if (pictures.empty())
        fail("the game's pictures (texture17.bmp, tiles2.bmp, font.bmp) are neither beside the level nor "
             "installed", "");

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !(game.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0)))
        fail("cannot open a screen: ", SDL_GetError());
    if (chdir(pictures.c_str()) != 0)
        fail("cannot enter ", pictures.c_str());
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
    bool written = ends_with(out, ".bmp") || ends_with(out, ".BMP") ? SDL_SaveBMP(picture, out.c_str()) == 0
                                                                     : save_png(picture, out.c_str());
    if (!written) {
        unlink(out.c_str());
        fail("cannot write ", out.c_str());
    }
    return 0;
}
