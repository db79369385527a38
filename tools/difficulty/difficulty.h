// difficulty: how hard a level is, by two measures played with the game's own
// loader and simulation step: shaken copies of its proof played open-loop,
// and a model of a person playing it closed-loop. Shared between the tool's
// own files only.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/sim.h"
#include "tools/replay/replay.h"

// Longest play either measure looks at, in 10 ms steps (ten minutes): a
// person who has not finished by then has given up, and a time limit beyond
// it (the file may say up to 2^31 - 1 s) costs no more than this.
const int64_t MAX_PLAY_STEPS = 60000;

// splitmix64: a small generator that gives the same numbers on every machine.
uint64_t next_random(uint64_t *state);

// A number from `low` to `high`, both included, drawn from `state`.
int32_t random_between(uint64_t *state, int32_t low, int32_t high);

// Steps of play a time limit of `seconds` allows, from 0 up to MAX_PLAY_STEPS.
int64_t limit_steps(int32_t seconds);

// --- Shaken copies of a proof, played open-loop (tools/difficulty/shaken.cpp) ---

// How the copies are made; the defaults are the figures the README shows.
struct Shaking {
    int32_t copies = 1000;         // shaken copies per level
    int32_t chance_per_10k = 20;   // chance per step of a change, in 1/10000
    uint64_t seed = 1;             // copy k uses seed + k
};

// Plays `how.copies` shaken copies of `proof` on the level in `level_bytes`;
// the number that reach the exit within `time_limit` seconds.
int32_t shaken_finishes(const Replay &proof, const std::string &level_bytes, int32_t time_limit, const Shaking &how);

// --- The player model (tools/difficulty/player.cpp) ---

// A person as the model plays: the middle of the per-run ranges, and the
// runs' count and seed. Times are in milliseconds.
struct Person {
    int32_t runs = 100;            // runs per level
    int32_t reaction_ms = 200;     // typical reaction; each run draws 3/4 to 3/2 of it
    int32_t hold_min_ms = 70;      // shortest regular interval between decisions
    int32_t hold_max_ms = 100;     // longest; each run draws one in between
    int32_t jitter_ms = 20;        // each key change lands 0 to this late
    int32_t horizon_ms = 1000;     // how far ahead a decision looks
    int32_t beam = 3;              // plans kept at every depth of the look-ahead
    uint64_t seed = 1;             // run k uses seed + k
};

// The "careful" person: slower to react and slower to change keys.
Person careful_person(const Person &typical);

// What the runs of the model did on one level.
struct PersonFigures {
    int32_t runs;        // runs played
    int32_t finished;    // reached the exit within the time limit
    int32_t all_coins;   // reached it within the limit with every coin
    int32_t fell;        // fell off; the rest ran out of time
};

// Plays `who.runs` runs of the model on the level in `level_bytes` (loaded as
// level `level_number`); false with the reason in `error` when the level
// cannot be played (the loader refuses it, no start or no exit).
bool play_person(const std::string &level_bytes, int32_t level_number, const Person &who, PersonFigures *out,
                 std::string *error);
