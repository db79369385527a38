// levelshot: pictures of a level for its designer, drawn by the game's own
// renderer headless. Either the screen as the game shows it after some steps
// of a replay, or the whole map at once with the replay's path over it.
// Usage: levelshot [--map] LEVEL.txt OUT.png [REPLAY [STEPS]]
// The pictures are found beside the level, then in the installed game's
// data (the build keeps a copy where a built levelshot looks). Installed, it is
// vortexroll-levelshot and names itself as it was started.
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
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
#include "tools/pictures/pictures.h"
#include "tools/replay/replay.h"
#include "tools/tool_files/png_file.h"
#include "tools/tool_files/tool_files.h"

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

// The bytes of the level file at `path`, read as the game reads it; a file
// that cannot be read, or that the game's loader refuses, ends the tool
// naming the file and the game's reason, never through the game's own
// fallback to level 0.
static std::string read_level(const char *path)
{
    std::string bytes, reason;
    int32_t read = read_level_bytes(path, true, &bytes, &reason);
    if (read == FILE_MISSING)
        fail(printable(path).c_str(), (": cannot open: " + reason).c_str());
    if (read != FILE_READ)
        fail(printable(path).c_str(), (": the game cannot load it: " + reason).c_str());
    StagedLevel level = {};
    const char *refused = parse_level((const uint8_t *)bytes.data(), bytes.size(), "", &level, nullptr);
    free_staged_level(&level);
    if (refused)
        fail(printable(path).c_str(), (std::string(": the game cannot load it: ") + refused).c_str());
    return bytes;
}

// Ball centres after every other step of `replay` (at most `max_steps`
// steps), from the start of the level in `bytes`, the dots of a map's path;
// none kept unless `keep_path` (a screen picture needs only where the steps
// end, and a long replay's path would take much memory). The level is left
// loaded and the ball where the last step put it.
static std::vector<SDL_Rect> play_path(const Replay &replay, const std::string &bytes, int32_t max_steps,
                                       bool keep_path)
{
    Replay none = {replay.level_number, {}};
    if (play_replay_level(none, bytes).result == REPLAY_NO_LEVEL)
        fail("the game cannot load the level", "");
    std::vector<SDL_Rect> path;
    int32_t played = 0;
    for (const ReplayRun &run : replay.runs) {
        for (int32_t i = 0; i < run.steps && played < max_steps; i++) {
            play_steps(run.held, 1);
            if (keep_path && played % 2 == 0)
                path.push_back(
                    {(Sint16)trunc_to_int(game.attempt.ball_x), (Sint16)trunc_to_int(game.attempt.ball_y), 0, 0});
            played++;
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

// The whole map of the level file `level`, window by window, with the path
// as small red squares.
static SDL_Surface *draw_map(const char *level, const std::vector<SDL_Rect> &path)
{
    int64_t w = (int64_t)game.level_cols * CELL_SIZE, h = (int64_t)game.level_rows * CELL_SIZE;
    if (w <= 0 || h <= 0 || w > MAP_MAX_SIDE || h > MAP_MAX_SIDE) {
        char why[200];
        snprintf(why, sizeof why, ": the map is %lld x %lld pixels; a map picture is 1 to %d pixels a side",
                 (long long)w, (long long)h, (int)MAP_MAX_SIDE);
        fail(printable(level).c_str(), why);
    }
    SDL_Surface *map = SDL_CreateRGBSurface(SDL_SWSURFACE, (int)w, (int)h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!map)
        fail("out of memory for the map picture", "");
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
    for (size_t i = 0; i < path.size(); i++) {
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
// page's synopsis (packaging/vortexroll-levelshot.6.in) follows it.
static const char USAGE[] =
    "Usage: %s [--map] LEVEL.txt OUT.png [REPLAY [STEPS]]\n"
    "       %s --help | --version\n"
    "\n"
    "Draws the level file LEVEL.txt with the game's own renderer and writes the\n"
    "picture to OUT.png (PNG; a name ending in .bmp, in any case, gives a BMP):\n"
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

// The working folder, held open so that the tool comes back to it after
// drawing in the pictures' folder, and names its files as they were given:
// made absolute, they would not fit PATH_MAX in a folder deeper than it.
static int open_working_folder()
{
#if defined(O_PATH) && !defined(__EMSCRIPTEN__)
    int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (here < 0)
        fail("cannot read the working folder: ", strerror(errno));
    return here;
}

// True when `name` ends in `suffix`, letters of either case alike.
static bool ends_with(const std::string &name, const char *suffix)
{
    size_t n = strlen(suffix);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// What the command line asked for.
struct Request {
    bool map_mode;
    const char *level, *replay;  // replay null when none is given
    const char *out;
    int32_t max_steps;
};

static const struct option LONG_OPTIONS[] = {
    {"map", no_argument, nullptr, 'm'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Reads the command line into `r`; ends the tool for --help, --version and
// bad usage.
static void parse_command_line(int argc, char **argv, Request *r)
{
    *r = {false, nullptr, nullptr, nullptr, REPLAY_MAX_STEPS};
    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, "h", LONG_OPTIONS, nullptr)) != -1) {
        if (opt == 'h') {
            printf(USAGE, program_name, program_name);
            exit(finish_standard_output(program_name, 0));
        }
        if (opt == 'V') {
            printf("%s (Vortex Roll) %s\n", program_name, VORTEX_VERSION);
            exit(finish_standard_output(program_name, 0));
        }
        // "-1" reads as an option, but it is a STEPS that is not a number of steps.
        const char *given = argv[optind - 1];
        if (opt != 'm' && given[0] == '-' && given[1] >= '0' && given[1] <= '9')
            usage_error(("STEPS must be a whole number of steps from 0 to " + std::to_string(REPLAY_MAX_STEPS) +
                         ", not " + printable(given)).c_str());
        if (opt != 'm')
            usage_error(("unknown option " + printable(given)).c_str());
        r->map_mode = true;
    }
    int count = argc - optind;
    if (count < 2 || count > 4)
        usage_error(count < 2 ? "a level file and an output picture are needed" : "too many arguments");
    char **args = argv + optind;
    r->level = args[0];
    r->out = args[1];
    r->replay = count >= 3 ? args[2] : nullptr;
    if (count == 4) {
        char *end = nullptr;
        long steps = strtol(args[3], &end, 10);
        if (!args[3][0] || *end || steps < 0 || steps > REPLAY_MAX_STEPS)
            usage_error(("STEPS must be a whole number of steps from 0 to " + std::to_string(REPLAY_MAX_STEPS) +
                         ", not " + printable(args[3])).c_str());
        r->max_steps = (int32_t)steps;
    }
}

// Hands the PNG writer one row of a 0x00RRGGBB surface as R, G, B bytes.
static void surface_row(void *context, int32_t y, uint8_t *row)
{
    SDL_Surface *rgb = (SDL_Surface *)context;
    const uint32_t *pixels = (const uint32_t *)((const uint8_t *)rgb->pixels + (size_t)y * rgb->pitch);
    for (int32_t x = 0; x < rgb->w; x++) {
        row[(size_t)x * 3] = (uint8_t)(pixels[x] >> 16);
        row[(size_t)x * 3 + 1] = (uint8_t)(pixels[x] >> 8);
        row[(size_t)x * 3 + 2] = (uint8_t)pixels[x];
    }
}

// Writes a 0x00RRGGBB surface as a 32-bit BMP, rows streamed bottom-up.
static bool write_bmp(SDL_Surface *rgb, const char *target, const std::vector<std::string> &inputs,
                      std::string *reason)
{
    SafeOutput out;
    if (!open_safe_output(&out, target, inputs, reason))
        return false;
    std::string header = bmp_header(rgb->w, rgb->h);
    bool ok = write_safe_output(&out, header.data(), header.size(), reason);
    std::vector<uint8_t> row((size_t)rgb->w * 4);
    for (int32_t y = rgb->h - 1; ok && y >= 0; y--) {
        const uint32_t *pixels = (const uint32_t *)((const uint8_t *)rgb->pixels + (size_t)y * rgb->pitch);
        for (int32_t x = 0; x < rgb->w; x++) {
            // Bytes B, G, R, 0: the word 0x00RRGGBB, little-endian.
            uint8_t *put = &row[(size_t)x * 4];
            put[0] = (uint8_t)pixels[x];
            put[1] = (uint8_t)(pixels[x] >> 8);
            put[2] = (uint8_t)(pixels[x] >> 16);
            put[3] = 0;
        }
        ok = write_safe_output(&out, row.data(), row.size(), reason);
    }
    if (!ok) {
        abandon_safe_output(&out);
        return false;
    }
    return commit_safe_output(&out, reason);
}

// Writes `picture` to the requested file, PNG or (by its name) BMP, never
// over one of `inputs`; ends the tool with the reason when it cannot.
static void write_picture(SDL_Surface *picture, const char *out, const std::vector<std::string> &inputs)
{
    SDL_Surface *rgb = picture;
    const SDL_PixelFormat *f = picture->format;
    if (f->BitsPerPixel != 32 || f->Rmask != 0xFF0000 || f->Gmask != 0xFF00 || f->Bmask != 0xFF) {
        SDL_Surface *format = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        rgb = format ? SDL_ConvertSurface(picture, format->format, SDL_SWSURFACE) : nullptr;
        SDL_FreeSurface(format);
        if (!rgb)
            fail("out of memory for the picture", "");
    }
    std::string reason;
    SDL_LockSurface(rgb);
    bool written = ends_with(out, ".bmp")
                       ? write_bmp(rgb, out, inputs, &reason)
                       : write_png_file(out, rgb->w, rgb->h, 3, surface_row, rgb, inputs, &reason);
    SDL_UnlockSurface(rgb);
    if (!written)
        fail(("cannot write " + printable(out) + ": ").c_str(), reason.c_str());
}

// Draws and writes the picture the command line asks for.
static int run(int argc, char **argv)
{
    Request r;
    parse_command_line(argc, argv, &r);
    // The replay's own level number names nothing here: it plays on the file given.
    Replay replay = {0, {}};
    std::string error;
    if (r.replay && !read_replay(r.replay, &replay, &error))
        fail(printable(r.replay).c_str(), (": " + error).c_str());
    tool_subject = r.level;
    replay.level_number = 0;
    std::string bytes = read_level(r.level);
    std::string pictures = find_pictures(r.level);
    if (pictures.empty())
        fail("the game's pictures (texture17.bmp, tiles2.bmp, font.bmp) are neither beside the level nor "
             "installed", "");
    // Every file read, so that the picture never replaces one of them; named
    // from the working folder, where the picture is written.
    std::vector<std::string> inputs = {r.level};
    if (r.replay)
        inputs.push_back(r.replay);
    for (const char *name : {"texture17.bmp", "tiles2.bmp", "font.bmp"})
        inputs.push_back(pictures + name);
    int here = open_working_folder();

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !(game.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0)))
        fail("cannot open a screen: ", SDL_GetError());
    if (chdir(pictures.c_str()) != 0)
        fail(("cannot enter " + printable(pictures) + ": ").c_str(), strerror(errno));
    init_game();
    std::vector<SDL_Rect> path = play_path(replay, bytes, r.max_steps, r.map_mode);
    SDL_Surface *picture = game.screen;
    if (r.map_mode) {
        picture = draw_map(r.level, path);
    } else {
        // The frame sees no step due: the clock stands where the steps ended.
        virtual_clock_ms = (uint32_t)game.attempt.sim_ticks + 1000;
        game.phase = PHASE_PLAYING;
        game.attempt.sim_ticks = (int32_t)virtual_clock_ms;
        game.attempt.play_start_ticks += 1000;
        game.attempt.spin_travel = 0;
        run_frame();
    }
    if (fchdir(here) != 0)
        fail("cannot go back to the working folder: ", strerror(errno));
    write_picture(picture, r.out, inputs);
    return 0;
}

int main(int argc, char **argv)
{
    program_name = started_name(argc > 0 ? argv[0] : nullptr, program_name);
    return run_tool(program_name, run, argc, argv);
}
