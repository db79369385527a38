// vortexroll_script: the real game loop on a virtual clock, driven by a
// script, printing a digest of every frame; the browser build's page runs
// the same script (web/test/page_test.mjs) and must print the same.
// Also plays a replay the way the tests' replay player does, for the score.
//
//   vortexroll_script DATA_DIR SCRIPT     one line per pass of the main loop
//   vortexroll_script --replay DATA_DIR REPLAY
//
// A script line is "MS EVENT...": the clock (the virtual one) reads MS
// during the pass, and the events are queued before it, so the game handles
// them after drawing the pass's frame. Events: +K or -K presses or releases
// key K (U D L R the arrows, N Return, S Space, X Escape); +Pn or -Pn pad
// button n.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "core/common.h"
#include "platform/virtual_clock.h"
#include "shell/shell.h"
#include "sim/sim.h"
#include "tools/replay/replay.h"
#include "tools/tool_files/screen_digest.h"
#include "tools/tool_files/tool_files.h"

// The key a script letter names; SDLK_UNKNOWN for none.
static SDLKey script_key(char c)
{
    switch (c) {
    case 'U': return SDLK_UP;
    case 'D': return SDLK_DOWN;
    case 'L': return SDLK_LEFT;
    case 'R': return SDLK_RIGHT;
    case 'N': return SDLK_RETURN;
    case 'S': return SDLK_SPACE;
    case 'X': return SDLK_ESCAPE;
    default: return SDLK_UNKNOWN;
    }
}

// Queues the event of one script token; false when it is not one.
static bool queue_event(const char *token)
{
    if ((token[0] != '+' && token[0] != '-') || !token[1])
        return false;
    bool down = token[0] == '+';
    SDL_Event e{};
    if (token[1] == 'P') {
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.button = (Uint8)atoi(token + 2);
    } else {
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = script_key(token[1]);
        if (e.key.keysym.sym == SDLK_UNKNOWN || token[2])
            return false;
    }
    SDL_PushEvent(&e);
    return true;
}

// Runs the script's passes, printing "N DIGEST" per frame and "quit" when
// the game quits.
static int run_script(const std::string &script)
{
    size_t at = 0;
    for (int n = 0; at < script.size(); n++) {
        size_t end = script.find('\n', at);
        std::string line = script.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? script.size() : end + 1;
        char *save = nullptr;
        char *token = strtok_r(&line[0], " \t\r", &save);
        if (!token) {
            n--;
            continue;
        }
        virtual_clock_ms = (uint32_t)strtoul(token, nullptr, 10);
        while ((token = strtok_r(nullptr, " \t\r", &save)))
            if (!queue_event(token)) {
                fprintf(stderr, "script line %d: unknown event %s\n", n + 1, printable(token).c_str());
                return 2;
            }
        bool more = run_main_loop_pass();
        printf("%d %016llx\n", n, (unsigned long long)screen_digest(game.screen));
        // Digests nobody reads any more (a closed pipe, a full disk) end the
        // run; run_tool says so in the status.
        if (ferror(stdout))
            break;
        if (!more) {
            printf("quit\n");
            break;
        }
    }
    return 0;
}

// Plays a replay with the tests' replay player and prints its outcome.
static int run_replay(const char *data_dir, const char *path)
{
    Replay replay;
    std::string error;
    if (!read_replay(path, &replay, &error)) {
        fprintf(stderr, "vortexroll_script: %s: %s\n", printable(path).c_str(), error.c_str());
        return 2;
    }
    ReplayOutcome out = play_replay(replay, data_dir);
    if (out.result == REPLAY_NO_LEVEL) {
        fprintf(stderr, "vortexroll_script: %s: level %d cannot be loaded: %s\n", printable(data_dir).c_str(),
                (int)replay.level_number, out.refused);
        return 1;
    }
    printf("result %d steps %d score %d coins %d\n", out.result, out.steps, out.score, out.coins_taken);
    return 0;
}

// Reads the script and runs it in the data folder.
static int run_script_file(const char *data_dir, const char *path)
{
    std::string script, reason;
    if (read_input_file(path, &script, &reason) != FILE_READ) {
        fprintf(stderr, "vortexroll_script: %s: %s\n", printable(path).c_str(), reason.c_str());
        return 2;
    }
    if (chdir(data_dir) != 0) {
        fprintf(stderr, "vortexroll_script: %s: %s\n", printable(data_dir).c_str(), strerror(errno));
        return 2;
    }
    if (!start_headless_game())
        return 1;
    return run_script(script);
}

// Runs the replay or the script the command line names.
static int run(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--replay") == 0)
        return run_replay(argv[2], argv[3]);
    if (argc == 3)
        return run_script_file(argv[1], argv[2]);
    fprintf(stderr, "usage: vortexroll_script DATA_DIR SCRIPT | --replay DATA_DIR REPLAY\n");
    return 2;
}

int main(int argc, char **argv)
{
    return run_tool("vortexroll_script", run, argc, argv);
}
