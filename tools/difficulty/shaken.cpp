// Shaken copies of a level's proof: each copy changes the held directions of
// every step with a small fixed chance and plays on with nothing held once
// the proof's steps run out. A level that forgives slips keeps most copies
// finishing, one with a gap beside the line loses them.
#include "core/game_state.h"
#include "sim/sim.h"
#include "tools/difficulty/difficulty.h"

uint64_t next_random(uint64_t *state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int32_t random_between(uint64_t *state, int32_t low, int32_t high)
{
    return low + (int32_t)(next_random(state) % (uint64_t)(high - low + 1));
}

int64_t limit_steps(int32_t seconds)
{
    int64_t steps = (int64_t)seconds * 100;
    return steps < 0 ? 0 : steps < MAX_PLAY_STEPS ? steps : MAX_PLAY_STEPS;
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
static Replay shaken_copy(int32_t level, const std::vector<int32_t> &held, const Shaking &how, uint64_t seed,
                          int64_t total)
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
    if ((int64_t)held.size() < total)
        append_replay_steps(&copy, 0, (int32_t)(total - (int64_t)held.size()));
    return copy;
}

int32_t shaken_finishes(const Replay &proof, const std::string &level_bytes, int32_t time_limit, const Shaking &how)
{
    int64_t total = limit_steps(time_limit);
    std::vector<int32_t> held = steps_of(proof);
    int32_t finished = 0;
    for (int32_t k = 0; k < how.copies; k++) {
        Replay copy = shaken_copy(proof.level_number, held, how, how.seed + (uint64_t)k, total);
        ReplayOutcome c = play_replay_level(copy, level_bytes);
        if (c.result == REPLAY_FINISHED && (int64_t)c.steps <= total)
            finished++;
    }
    return finished;
}
