// Plays a replay through the real level parser and simulation step.
#include <stdio.h>
#include <string.h>
#include <stdlib.h>

#include "core/game_state.h"
#include "level/level.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "sim/sim.h"
#include "tools/replay/replay.h"

// Puts the loaded level into play the way entering play does, with both
// clocks at 0 so the outcome does not depend on when it is played.
static void start_play()
{
    game.score = 0;
    game.attempt.exit_credited = 0;
    game.attempt.sim_ticks = 0;
    game.attempt.play_start_ticks = 0;
    game.phase = PHASE_PLAYING;
    game.requested_phase = PHASE_PLAYING;
}

// Runs one run's steps; returns false once a fall or the exit is requested.
static bool play_run(const ReplayRun &run, ReplayOutcome *out)
{
    int32_t ran = play_steps(run.held, run.steps);
    out->steps += ran;
    return !(game.requested_phase == PHASE_FALLING || game.requested_phase == PHASE_FINISHED);
}

// Puts replay's level `level_number` into play from `level`, staged by the
// game's loader, and starts an attempt as a level load does.
static void start_replay_level(int32_t level_number, StagedLevel *level)
{
    game.level_number = level_number;
    // A level without a start cell starts where the previous load left the
    // start; (0, 0), as on the game's first load, keeps replays repeatable.
    game.start_x = 0;
    game.start_y = 0;
    commit_level(level);
    start_attempt();
}

// Plays the replay's runs on the level in play.
static ReplayOutcome play_started_level(const Replay &replay)
{
    ReplayOutcome out = {REPLAY_ROLLING, 0, 0, 0, 0, nullptr};
    SDL_Joystick *pad = game.joystick;
    game.joystick = nullptr;
    start_play();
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
    out.play_time_ms = game.attempt.sim_ticks - game.attempt.play_start_ticks;
    out.coins_taken = game.attempt.coins_taken;
    return out;
}

ReplayOutcome play_replay_level(const Replay &replay, const std::string &level_bytes)
{
    char file_name[LEVEL_FILE_NAME_SIZE];
    format_level_file_name(replay.level_number, file_name);
    StagedLevel level = {};
    const char *refused = parse_level((const uint8_t *)level_bytes.data(), level_bytes.size(), file_name, &level,
                                      nullptr);
    if (refused) {
        free_staged_level(&level);
        return {REPLAY_NO_LEVEL, 0, 0, 0, 0, refused};
    }
    start_replay_level(replay.level_number, &level);
    return play_started_level(replay);
}

ReplayOutcome play_replay(const Replay &replay, const char *level_dir)
{
    char file_name[LEVEL_FILE_NAME_SIZE];
    format_level_file_name(replay.level_number, file_name);
    std::string path = std::string((level_dir && level_dir[0]) ? level_dir : ".") + "/" + file_name;
    StagedLevel level = {};
    const char *reason = nullptr;
    if (!stage_level_file(path.c_str(), file_name, &level, &reason))
        reason = "no such file";
    if (reason) {
        free_staged_level(&level);
        return {REPLAY_NO_LEVEL, 0, 0, 0, 0, reason};
    }
    start_replay_level(replay.level_number, &level);
    return play_started_level(replay);
}

void save_snapshot(Snapshot *s)
{
    s->attempt = game.attempt;
    s->score = game.score;
    s->requested_phase = game.requested_phase;
    memset(s->taken, 0, sizeof s->taken);
    for (int32_t i = 0; i < game.coin_count; i++) {
        if (game.coins[i].taken)
            s->taken[i / 64] |= (uint64_t)1 << (i % 64);
    }
}

void restore_snapshot(const Snapshot &s)
{
    game.attempt = s.attempt;
    game.score = s.score;
    game.requested_phase = s.requested_phase;
    for (int32_t i = 0; i < game.coin_count; i++)
        game.coins[i].taken = (int32_t)((s.taken[i / 64] >> (i % 64)) & 1);
}
