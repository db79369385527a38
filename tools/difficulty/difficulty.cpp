// difficulty: the share of shaken copies of a level's proof that still reach
// the exit within the time limit. Each copy changes the held directions of
// every step with a small fixed chance; a level that forgives slips keeps
// most copies finishing, one with a gap beside the line loses them.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/game_state.h"
#include "sim/sim.h"
#include "tools/replay/replay.h"

// How the copies are made; the defaults are the figures the README shows.
struct Shaking {
    int32_t copies = 1000;         // shaken copies per level
    int32_t chance_per_10k = 20;   // chance per step of a change, in 1/10000
    uint64_t seed = 1;             // copy k uses seed + k
};

// splitmix64: a small generator that gives the same numbers on every machine.
static uint64_t next_random(uint64_t *state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The held directions of every step of a replay, one entry per step.
static std::vector<int32_t> steps_of(const Replay &replay)
{
    std::vector<int32_t> held;
    for (const ReplayRun &run : replay.runs)
        held.insert(held.end(), (size_t)run.steps, run.held);
    return held;
}

// A copy of the steps in which each step, with the given chance, holds
// another of the nine sets instead; then nothing held up to `total` steps,
// so that a ball still rolling when the proof ends may coast home.
static Replay shaken_copy(int32_t level, const std::vector<int32_t> &held, const Shaking &how,
                          uint64_t seed, int32_t total)
{
    Replay copy;
    copy.level_number = level;
    uint64_t state = seed;
    for (int32_t h : held) {
        if ((int32_t)(next_random(&state) % 10000) < how.chance_per_10k) {
            int32_t other = h;
            while (other == h)
                other = HELD_CHOICES[next_random(&state) % HELD_CHOICE_COUNT];
            h = other;
        }
        append_replay_steps(&copy, h, 1);
    }
    if ((int32_t)held.size() < total)
        append_replay_steps(&copy, 0, total - (int32_t)held.size());
    return copy;
}

// One level's figures.
struct Measure {
    bool ok;                // the proof was read and finishes within the limit
    int32_t time_limit;     // seconds
    int32_t proof_ms;       // the proof's play time
    int32_t finished;       // copies reaching the exit within the limit
    std::string name;       // the level's name
    std::string error;      // why not ok
};

// Plays the proof of level `n` in `dir`, then its shaken copies.
static Measure measure_level(const char *dir, int32_t n, const Shaking &how)
{
    Measure m = {false, 0, 0, 0, "", ""};
    std::string path = std::string(dir) + "/solutions/level" + std::to_string(n) + ".replay";
    Replay proof;
    if (!read_replay(path.c_str(), &proof, &m.error))
        return m;
    if (proof.level_number != n) {
        m.error = path + " is the proof of level " + std::to_string(proof.level_number);
        return m;
    }
    ReplayOutcome o = play_replay(proof, dir);
    m.time_limit = game.time_limit;
    m.name = game.level_name ? game.level_name : "";
    m.proof_ms = o.play_time_ms;
    if (o.result != REPLAY_FINISHED || o.play_time_ms > m.time_limit * 1000) {
        m.error = path + " does not reach the exit within the limit";
        return m;
    }
    m.ok = true;
    std::vector<int32_t> held = steps_of(proof);
    int32_t total = m.time_limit * 100;
    for (int32_t k = 0; k < how.copies; k++) {
        Replay copy = shaken_copy(n, held, how, how.seed + (uint64_t)k, total);
        ReplayOutcome c = play_replay(copy, dir);
        if (c.result == REPLAY_FINISHED && c.play_time_ms <= m.time_limit * 1000)
            m.finished++;
    }
    return m;
}

// Prints how to run the tool.
static void usage(FILE *out)
{
    fprintf(out,
            "usage: difficulty [--copies N] [--chance PERCENT] [--seed N] DIR [LEVEL...]\n"
            "Plays shaken copies of DIR/solutions/levelN.replay on DIR/levelN.txt (every\n"
            "level from 0 up to the first missing file when none is named) and prints the\n"
            "share that still reaches the exit within the time limit. Each step's held\n"
            "directions change with the chance given (default 0.2%%) in each of 1000 copies.\n");
}

// Reads the options; false on bad usage.
static bool parse_options(int argc, char **argv, Shaking *how, const char **dir, std::vector<int32_t> *levels)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
        if (i + 1 >= argc)
            return false;
        if (!strcmp(argv[i], "--copies"))
            how->copies = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--chance"))
            how->chance_per_10k = (int32_t)(atof(argv[i + 1]) * 100.0 + 0.5);
        else if (!strcmp(argv[i], "--seed"))
            how->seed = strtoull(argv[i + 1], nullptr, 10);
        else
            return false;
    }
    if (i >= argc || how->copies <= 0 || how->chance_per_10k < 0 || how->chance_per_10k > 10000)
        return false;
    *dir = argv[i++];
    for (; i < argc; i++)
        levels->push_back(atoi(argv[i]));
    return true;
}

// The numbers of DIR's levels from 0 up to the first missing file.
static std::vector<int32_t> every_level(const char *dir)
{
    std::vector<int32_t> levels;
    for (int32_t n = 0;; n++) {
        std::string path = std::string(dir) + "/level" + std::to_string(n) + ".txt";
        FILE *f = fopen(path.c_str(), "rb");
        if (!f)
            return levels;
        fclose(f);
        levels.push_back(n);
    }
}

int main(int argc, char **argv)
{
    Shaking how;
    const char *dir = nullptr;
    std::vector<int32_t> levels;
    if (argc == 2 && !strcmp(argv[1], "--help")) {
        usage(stdout);
        return 0;
    }
    if (!parse_options(argc, argv, &how, &dir, &levels)) {
        usage(stderr);
        return 2;
    }
    if (levels.empty())
        levels = every_level(dir);
    int status = 0;
    printf("| Level | Name | Limit | Proof | Finishing |\n|---|---|---|---|---|\n");
    for (int32_t n : levels) {
        Measure m = measure_level(dir, n, how);
        if (!m.ok) {
            fprintf(stderr, "difficulty: level %d: %s\n", n, m.error.c_str());
            status = 1;
            continue;
        }
        printf("| %d | %s | %d s | %.2f s | %.1f%% |\n", n, m.name.c_str(), m.time_limit, m.proof_ms / 1000.0,
               100.0 * m.finished / how.copies);
    }
    return status;
}
