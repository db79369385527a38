// Plays a replay through the real level loader and simulation step.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "level/level.h"
#include "shell/game_state.h"
#include "sim/sim.h"

// True when levelN.txt can be opened in `dir`: the loader would otherwise
// fall back to level 0, or end the process when that is missing too.
static bool level_file_readable(const char *dir, int32_t level_number)
{
    char path[4096];
    int n = snprintf(path, sizeof path, "%s/level%d.txt", dir, (int)level_number);
    if (n < 0 || (size_t)n >= sizeof path)
        return false;
    FILE *file = fopen(path, "rb");
    if (!file)
        return false;
    fclose(file);
    return true;
}

// Runs load_level with `dir` as the working directory, then goes back.
static bool load_level_in(const char *dir)
{
    int here = open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0)
        return false;
    bool loaded = false;
    if (chdir(dir) == 0) {
        load_level();
        loaded = true;
    }
    bool back = fchdir(here) == 0;
    close(here);
    return loaded && back;
}

// Puts the loaded level into play the way entering play does, with both
// clocks at 0 so the outcome does not depend on when it is played.
static void start_play()
{
    game.score = 0;
    game.exit_credited = 0;
    game.sim_ticks = 0;
    game.play_start_ticks = 0;
    game.phase = PHASE_PLAYING;
    game.requested_phase = PHASE_PLAYING;
}

// Runs one run's steps; returns false once a fall or the exit is requested.
static bool play_run(const ReplayRun &run, ReplayOutcome *out)
{
    game.hold_left = (run.held & REPLAY_LEFT) ? 1 : 0;
    game.hold_right = (run.held & REPLAY_RIGHT) ? 1 : 0;
    game.hold_up = (run.held & REPLAY_UP) ? 1 : 0;
    game.hold_down = (run.held & REPLAY_DOWN) ? 1 : 0;
    for (int32_t i = 0; i < run.steps; i++) {
        // One step per call, as at any frame rate of 100 or more.
        step_simulation(game.sim_ticks + 1);
        out->steps += 1;
        if (game.requested_phase == PHASE_FALLING || game.requested_phase == PHASE_FINISHED)
            return false;
    }
    return true;
}

ReplayOutcome play_replay(const Replay &replay, const char *level_dir)
{
    ReplayOutcome out = {REPLAY_NO_LEVEL, 0, 0, 0, 0};
    const char *dir = (level_dir && level_dir[0]) ? level_dir : ".";
    if (!level_file_readable(dir, replay.level_number))
        return out;
    game.level_number = replay.level_number;
    // A level without a start cell starts where the previous load left the
    // start; (0, 0), as on the game's first load, keeps replays repeatable.
    game.start_x = 0;
    game.start_y = 0;
    if (!load_level_in(dir))
        return out;
    // A file too large to play makes the loader fall back to level 0.
    if (game.level_number != replay.level_number)
        return out;

    SDL_Joystick *pad = game.joystick;
    game.joystick = nullptr;
    start_play();
    out.result = REPLAY_ROLLING;
    int64_t total = 0;
    for (const ReplayRun &run : replay.runs) {
        // Hand-built replays skip parse_replay's bounds; keep them here too.
        if (run.steps <= 0)
            continue;
        total += run.steps;
        if (total > REPLAY_MAX_STEPS)
            break;
        if (!play_run(run, &out))
            break;
    }
    game.joystick = pad;
    if (game.requested_phase == PHASE_FALLING)
        out.result = REPLAY_FELL;
    else if (game.requested_phase == PHASE_FINISHED)
        out.result = REPLAY_FINISHED;
    out.score = game.score;
    out.play_time_ms = game.sim_ticks - game.play_start_ticks;
    out.coins_taken = game.coins_taken;
    return out;
}
