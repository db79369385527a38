// Replays for the tools and the tests: the text of a replay file, and a
// replay played through the game's own loader and simulation step. The game
// itself never reads a replay.
//
// A replay is a text file: the line "vortexroll-replay 1", the line
// "level N" naming levelN.txt, then one line per run "COUNT DIRS": COUNT
// steps (1 up to REPLAY_MAX_STEPS in all) holding DIRS, some of the letters
// L R U D, or "-" for none. Blank lines and lines starting with "#" are
// skipped; line ends are LF or CR LF.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/game_state.h"

// The nine sets of held directions a step can have: none, the four, the four
// diagonals; the choices the solver searches and a slip picks from.
const int32_t HELD_CHOICE_COUNT = 9;
const int32_t HELD_CHOICES[HELD_CHOICE_COUNT] = {0,
                                                 REPLAY_LEFT,
                                                 REPLAY_RIGHT,
                                                 REPLAY_UP,
                                                 REPLAY_DOWN,
                                                 REPLAY_LEFT | REPLAY_UP,
                                                 REPLAY_LEFT | REPLAY_DOWN,
                                                 REPLAY_RIGHT | REPLAY_UP,
                                                 REPLAY_RIGHT | REPLAY_DOWN};

// --- Replay files (tools/replay/replay.cpp) ---

// Most steps one replay may hold in all: about 28 hours of play.
const int32_t REPLAY_MAX_STEPS = 10000000;
// Largest replay file read_replay accepts.
const size_t REPLAY_MAX_BYTES = 1 << 20;

// `steps` consecutive steps holding the ReplayHold bits `held` (core/game_state.h).
struct ReplayRun {
    int32_t steps;
    int32_t held;
};

// A recorded attempt: which level, and what was held at every step.
struct Replay {
    int32_t level_number;         // N of levelN.txt
    std::vector<ReplayRun> runs;  // in play order
};

// Parses replay text; false with a one-line message in `error` when it is
// not a valid replay.
bool parse_replay(const std::string &text, Replay *replay, std::string *error);

// Reads and parses a replay file of at most REPLAY_MAX_BYTES; false with
// the reason in `*error`, which leaves the file's name to the caller.
bool read_replay(const char *path, Replay *replay, std::string *error);

// Writes a replay as text that parse_replay reads back unchanged.
std::string format_replay(const Replay &replay);

// Appends `steps` steps holding `held`, merged into the last run when equal.
void append_replay_steps(Replay *replay, int32_t held, int32_t steps);

// --- Playing a replay (tools/replay/replay_play.cpp) ---

// How a played replay ended.
enum ReplayResult {
    REPLAY_FINISHED = 0,  // the exit was requested
    REPLAY_FELL = 1,      // a fall was requested
    REPLAY_ROLLING = 2,   // the runs ended with the ball still in play
    REPLAY_NO_LEVEL = 3   // the game would not load the level; nothing ran
};

// What play_replay reports.
struct ReplayOutcome {
    int32_t result;        // ReplayResult
    int32_t steps;         // steps run, the one that raised a request included
    int32_t score;         // points earned (play starts from a score of 0)
    int32_t play_time_ms;  // sim_ticks - play_start_ticks at the end
    int32_t coins_taken;   // coins collected
    const char *refused;   // with REPLAY_NO_LEVEL, why the game would not load it
};

// Loads levelN.txt from folder `level_dir` (the working directory when null
// or empty) through the game's own loader (stage_level_file: its reader, its
// limits, its parser) and plays the replay on it as play_replay_level does.
// A file the game would not load (none there, a FIFO, a folder, one longer
// than the game accepts) counts as no level, and nothing changes.
ReplayOutcome play_replay(const Replay &replay, const char *level_dir);

// Parses `level_bytes` as the replay's level file, commits it and starts an
// attempt, then steps one 10 ms step at a time with the replay's held
// directions, from clocks at 0 and a score of 0, until a fall or the exit is
// requested or the runs end. The pad is ignored; a level without a start
// cell starts at (0, 0). The game state is left as the last step left it. A
// level the parser refuses counts as no level.
ReplayOutcome play_replay_level(const Replay &replay, const std::string &level_bytes);

// Coins a snapshot records (four 64-bit words of taken flags): the solver
// and the player model refuse maps with more.
const int32_t SNAPSHOT_MAX_COINS = 256;

// Everything of the game record one step reads and writes, so that a
// position can be put back: the attempt, the score, the phase request and
// the coins' taken flags.
struct Snapshot {
    AttemptState attempt;
    int32_t score;
    Phase requested_phase;
    uint64_t taken[SNAPSHOT_MAX_COINS / 64];  // one bit per coin
};

// Takes the position the game record holds now.
void save_snapshot(Snapshot *s);
// Puts a saved position back into the game record.
void restore_snapshot(const Snapshot &s);
