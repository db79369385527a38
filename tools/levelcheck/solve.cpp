// levelcheck --solve: a beam search over held directions, each held for a few
// steps, played with the game's own loader and simulation step and guided by
// the distance to the exit (by way of the coins) over the floor cells.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <unordered_map>

#include "core/game_state.h"
#include "level/level.h"
#include "sim/sim.h"
#include "tools/levelcheck/levelcheck.h"
#include "tools/replay/replay.h"
#include "tools/tool_files/tool_files.h"

// Memory the distance fields may take: one float per cell for the exit and
// for every coin, and the work queue of the one being made.
static const int64_t MAX_GUIDE_BYTES = (int64_t)1 << 30;
// The work queue's share per cell while a field is made (entries of 16 bytes,
// about two per cell).
static const int64_t QUEUE_BYTES_PER_CELL = 32;

// True when coin `i` was taken in position `s`.
static bool coin_taken(const Snapshot &s, int32_t i)
{
    return (s.taken[i / 64] >> (i % 64)) & 1;
}

// Distances that guide the search: to the exit and to every coin, and
// between them.
struct Guide {
    std::vector<float> exit_field;               // to the nearest exit
    std::vector<std::vector<float>> coin_field;  // per coin: to that coin
    std::vector<std::vector<float>> leg;         // leg[a][b]: coin a's cell to coin b
    std::vector<float> to_exit;                  // coin a's cell to the exit
};

// The index of the map cell holding map point (x, y), a point on the map.
static int64_t cell_of(float x, float y)
{
    return (int64_t)(y / 32.0f) * game.level_cols + (int64_t)(x / 32.0f);
}

// Works out the distance fields for the exits and every coin.
static Guide make_guide(const std::vector<int64_t> &exits)
{
    Guide g;
    g.exit_field = distance_field(exits);
    int32_t n = game.coin_count;
    for (int32_t i = 0; i < n; i++)
        g.coin_field.push_back(distance_field({cell_of(game.coins[i].x, game.coins[i].y)}));
    g.leg.assign((size_t)n, std::vector<float>((size_t)n, 0));
    g.to_exit.assign((size_t)n, 0);
    for (int32_t a = 0; a < n; a++) {
        int64_t cell = cell_of(game.coins[a].x, game.coins[a].y);
        for (int32_t b = 0; b < n; b++)
            g.leg[(size_t)a][(size_t)b] = g.coin_field[(size_t)b][(size_t)cell];
        g.to_exit[(size_t)a] = g.exit_field[(size_t)cell];
    }
    return g;
}

// Which coins to fetch on the way to the exit, in order.
typedef std::vector<int32_t> Plan;

// Length of the tour from the ball through the plan's coins not yet taken,
// in order, to the exit: the search keeps the positions where it is shortest.
static float remaining_tour(const Snapshot &s, const Plan &plan, const Guide &g)
{
    float total = 0;
    int32_t last = -1;
    for (int32_t c : plan) {
        if (coin_taken(s, c))
            continue;
        total += last < 0 ? distance_at(g.coin_field[(size_t)c], s.attempt.ball_x, s.attempt.ball_y) : g.leg[(size_t)last][(size_t)c];
        last = c;
    }
    return total + (last < 0 ? distance_at(g.exit_field, s.attempt.ball_x, s.attempt.ball_y) : g.to_exit[(size_t)last]);
}

// Length of a plan's tour from the start cell.
static float plan_length(const Plan &plan, const Guide &g, int64_t start)
{
    if (plan.empty())
        return g.exit_field[(size_t)start];
    float total = g.coin_field[(size_t)plan[0]][(size_t)start];
    for (size_t i = 1; i < plan.size(); i++)
        total += g.leg[(size_t)plan[i - 1]][(size_t)plan[i]];
    return total + g.to_exit[(size_t)plan.back()];
}

// Every coin that can be fetched on the way, nearest first, then improved by
// reversing stretches of the tour while that shortens it.
static Plan all_coins_plan(const Guide &g, int64_t start)
{
    std::vector<int32_t> left;
    for (int32_t i = 0; i < game.coin_count; i++) {
        if (g.coin_field[(size_t)i][(size_t)start] >= 0 && g.to_exit[(size_t)i] >= 0)
            left.push_back(i);
    }
    Plan plan;
    int32_t here = -1;
    while (!left.empty()) {
        auto nearest = std::min_element(left.begin(), left.end(), [&](int32_t a, int32_t b) {
            float da = here < 0 ? g.coin_field[(size_t)a][(size_t)start] : g.leg[(size_t)here][(size_t)a];
            float db = here < 0 ? g.coin_field[(size_t)b][(size_t)start] : g.leg[(size_t)here][(size_t)b];
            return da < db;
        });
        here = *nearest;
        plan.push_back(here);
        left.erase(nearest);
    }
    for (bool better = true; better;) {
        better = false;
        for (size_t i = 0; i + 1 < plan.size(); i++) {
            for (size_t j = i + 1; j < plan.size(); j++) {
                Plan tried = plan;
                std::reverse(tried.begin() + (long)i, tried.begin() + (long)j + 1);
                if (plan_length(tried, g, start) + 0.5f < plan_length(plan, g, start)) {
                    plan = tried;
                    better = true;
                }
            }
        }
    }
    return plan;
}

// One step of the search's history: the move that led to a kept position.
struct Node {
    int32_t parent;  // index in the history, -1 for the start
    int32_t move;    // index in HELD_CHOICES
};

// A position of the beam and how it was reached.
struct Position {
    Snapshot snap;
    int32_t node;   // its history entry
    int32_t move;   // the move that made it (before it has a history entry)
    float tour;     // remaining tour length: lower is better
};

// The best finish a search found.
struct Finish {
    bool found;
    int32_t steps;      // steps to the exit request, that step included
    int32_t score;      // points earned
    int32_t coins;      // coins taken
    Replay replay;
};

// Holds HELD_CHOICES[move] for up to `steps` steps, one step at a time as a replay
// is played; returns the steps run and stops at a fall or the exit.
static int32_t run_move(int32_t move, int32_t steps)
{
    return play_steps(HELD_CHOICES[move], steps);
}

// `v` in whole units of `unit`, kept far inside the int64 range so that no
// value (nor NaN, which gives 0) makes the conversion undefined.
static int64_t quantise(float v, float unit)
{
    float q = floorf(v / unit);
    if (!(q > -1.0e12f))
        return q < 0 ? (int64_t)-1e12 : 0;
    return q < 1.0e12f ? (int64_t)q : (int64_t)1e12;
}

// A hash of the position rounded to 4 pixels and 0.4 pixels per step, and of
// the coins taken: positions that agree in it are taken as the same.
static uint64_t position_key(const Snapshot &s)
{
    int64_t parts[6] = {quantise(s.attempt.ball_x, 4.0f),  quantise(s.attempt.ball_y, 4.0f),  quantise(s.attempt.vel_x, 0.4f),
                        quantise(s.attempt.vel_y, 0.4f),   quantise(s.attempt.spin_x, 0.4f),  quantise(s.attempt.spin_y, 0.4f)};
    uint64_t h = 0x9E3779B97F4A7C15ull;
    auto mix = [&h](uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (int64_t p : parts)
        mix((uint64_t)p);
    for (uint64_t w : s.taken)
        mix(w);
    return h;
}

// The replay of the history ending at `node`, then `last_move` for
// `last_steps` steps.
static Replay build_replay(const std::vector<Node> &nodes, int32_t node, int32_t last_move, int32_t last_steps,
                           int32_t move_steps, int32_t level_number)
{
    std::vector<int32_t> moves;
    for (int32_t n = node; n > 0; n = nodes[(size_t)n].parent)
        moves.push_back(nodes[(size_t)n].move);
    std::reverse(moves.begin(), moves.end());
    Replay replay = {level_number, {}};
    for (int32_t m : moves)
        append_replay_steps(&replay, HELD_CHOICES[m], move_steps);
    append_replay_steps(&replay, HELD_CHOICES[last_move], last_steps);
    return replay;
}

// How good a finish is, compared field by field: by default the score, then
// the time; when coins are preferred, a finish within the time limit, then
// the coins, then the score, then the time; for the fastest finish, the
// time alone; for the fastest with every coin, every coin, then the time.
struct Rank {
    int64_t in_time, coins, score, quickness;
    bool operator>(const Rank &o) const
    {
        if (in_time != o.in_time)
            return in_time > o.in_time;
        if (coins != o.coins)
            return coins > o.coins;
        if (score != o.score)
            return score > o.score;
        return quickness > o.quickness;
    }
};

// What a search ranks its finishes by (Rank).
enum RankMode { RANK_SCORE, RANK_COINS, RANK_FASTEST, RANK_ALL_COINS };

// The rank of a finish after `steps` steps.
static Rank finish_rank(int32_t steps, int32_t score, int32_t coins, RankMode mode)
{
    if (mode == RANK_ALL_COINS || mode == RANK_FASTEST)
        return {mode == RANK_ALL_COINS && coins == game.coin_count, 0, 0, -steps};
    if (mode == RANK_SCORE)
        return {0, 0, score, -steps};
    return {steps <= (int64_t)game.time_limit * 100, coins, score, -steps};
}

// The best rank a live position could still reach: every coin left taken,
// and the exit in the very next step.
static Rank best_rank_ahead(const Snapshot &s, int32_t steps, RankMode mode)
{
    int64_t coins = game.coin_count;
    int64_t left = (int64_t)game.time_limit - (s.attempt.sim_ticks - s.attempt.play_start_ticks) / 1000;
    int64_t score = s.score + 10 * (coins - s.attempt.coins_taken) + 100 + 25 * (left > 0 ? left : 0);
    if (mode == RANK_ALL_COINS || mode == RANK_FASTEST)
        return {mode == RANK_ALL_COINS, 0, 0, -(int64_t)steps - 1};
    if (mode == RANK_SCORE)
        return {0, 0, score, -(int64_t)steps - 1};
    return {steps + 1 <= (int64_t)game.time_limit * 100, coins, score, -(int64_t)steps - 1};
}

// What one beam search does: its budget and what it counted.
struct Search {
    const Plan *plan;
    const Guide *guide;
    SolveOptions options;
    RankMode mode;
    int32_t max_steps;
    int32_t level_number;
    int64_t positions;  // moves simulated
    int32_t fastest;            // steps of the fastest finish seen by any plan; 0 for none
    int32_t fastest_coins;      // coins taken on that finish
    int32_t fastest_all_coins;  // steps of the fastest finish with every coin; 0 for none
};

// Counts a finish after `steps` steps with `coins` coins in the search's
// fastest finishes, whichever plan found it.
static void note_finish(Search *search, int32_t steps, int32_t coins)
{
    if (search->fastest == 0 || steps < search->fastest) {
        search->fastest = steps;
        search->fastest_coins = coins;
    }
    if (coins == game.coin_count && (search->fastest_all_coins == 0 || steps < search->fastest_all_coins))
        search->fastest_all_coins = steps;
}

// Expands every beam position by every move; finishes update `best`.
static void expand(Search *search, const std::vector<Position> &beam, int32_t steps_so_far,
                   const std::vector<Node> &nodes, std::vector<Position> *children, Finish *best)
{
    std::unordered_map<uint64_t, size_t> seen;
    children->clear();
    for (const Position &p : beam) {
        RankMode coins = search->mode;
        if (best->found && !(best_rank_ahead(p.snap, steps_so_far, coins) >
                             finish_rank(best->steps, best->score, best->coins, coins)))
            continue;
        for (int32_t m = 0; m < HELD_CHOICE_COUNT; m++) {
            restore_snapshot(p.snap);
            int32_t ran = run_move(m, search->options.move_steps);
            search->positions++;
            if (game.requested_phase == PHASE_FALLING)
                continue;
            if (game.requested_phase == PHASE_FINISHED) {
                int32_t steps = steps_so_far + ran;
                note_finish(search, steps, game.attempt.coins_taken);
                if (!best->found || finish_rank(steps, game.score, game.attempt.coins_taken, coins) >
                                        finish_rank(best->steps, best->score, best->coins, coins)) {
                    *best = {true, steps, game.score, game.attempt.coins_taken,
                             build_replay(nodes, p.node, m, ran, search->options.move_steps, search->level_number)};
                }
                continue;
            }
            Position child;
            save_snapshot(&child.snap);
            child.node = p.node;
            child.move = m;
            child.tour = remaining_tour(child.snap, *search->plan, *search->guide);
            auto found = seen.find(position_key(child.snap));
            if (found == seen.end()) {
                seen.emplace(position_key(child.snap), children->size());
                children->push_back(child);
            } else if (child.tour < (*children)[found->second].tour) {
                (*children)[found->second] = child;
            }
        }
    }
}

// Keeps the `beam` best children, at most `per_cell` of them in any one map
// cell (with the same coins taken), so that slower positions behind the
// front survive to take over when every fast one ends in a fall.
static void select_beam(std::vector<Position> *children, size_t beam, int32_t per_cell)
{
    // Equal tours keep the order expand() made them in: a plain sort leaves
    // ties to the C++ library, and libc++ would keep another beam than
    // libstdc++, so the solver's answer would depend on the platform.
    std::stable_sort(children->begin(), children->end(),
                     [](const Position &a, const Position &b) { return a.tour < b.tour; });
    std::unordered_map<uint64_t, int32_t> in_cell;
    size_t kept = 0;
    for (size_t i = 0; i < children->size() && kept < beam; i++) {
        const Snapshot &s = (*children)[i].snap;
        // Speeds in whole pixels per step, 15 and above counted together.
        int64_t speed_class = std::min<int64_t>(15, quantise(sqrtf(s.attempt.vel_x * s.attempt.vel_x + s.attempt.vel_y * s.attempt.vel_y), 1.0f));
        uint64_t cell = (uint64_t)quantise(s.attempt.ball_y, 32.0f) * (uint64_t)game.level_cols + (uint64_t)quantise(s.attempt.ball_x, 32.0f);
        uint64_t key = (cell * 16 + (uint64_t)speed_class) * 0x9E3779B97F4A7C15ull;
        for (uint64_t w : s.taken)
            key = (key ^ w) * 0xBF58476D1CE4E5B9ull;
        if (in_cell[key]++ >= per_cell)
            continue;
        (*children)[kept++] = (*children)[i];
    }
    children->resize(kept);
}

// Beam search from `start` under one plan; the best finish within the budget.
static Finish beam_search(Search *search, const Snapshot &start)
{
    Finish best = {false, 0, 0, 0, {0, {}}};
    std::vector<Node> nodes(1, Node{-1, 0});
    std::vector<Position> beam(1, Position{start, 0, 0, 0}), children;
    int32_t k = search->options.move_steps;
    for (int32_t steps = 0; !beam.empty() && steps < search->max_steps; steps += k) {
        expand(search, beam, steps, nodes, &children, &best);
        select_beam(&children, (size_t)search->options.beam, search->options.per_cell);
        for (Position &c : children) {
            nodes.push_back({c.node, c.move});
            c.node = (int32_t)nodes.size() - 1;
        }
        beam.swap(children);
    }
    return best;
}

// Prints a failure to solve and returns status 1.
static int cannot_solve(const char *path, const std::string &why)
{
    printf("%s: cannot solve: %s\n", path, why.c_str());
    return 1;
}

// Writes the replay with the claims a test can check against to `out`,
// opened before the search, and puts it in place; false with the reason.
static bool write_solution(SafeOutput *out, const Finish &f, int32_t time_limit, std::string *reason)
{
    std::string text = format_replay(f.replay);
    char comment[200];
    snprintf(comment, sizeof comment,
             "# found by levelcheck --solve: the exit after %.2f s of a %d s limit, %d points\n# coins %d\n",
             f.steps / 100.0, (int)time_limit, (int)f.score, (int)f.coins);
    text.insert(text.find('\n') + 1, comment);
    if (!write_safe_output(out, text.data(), text.size(), reason))
        return false;
    return commit_safe_output(out, reason);
}

// Seconds of processor time used so far.
static double cpu_seconds()
{
    return (double)clock() / CLOCKS_PER_SEC;
}

// The start cell (the last "S", as the loader takes it) and every exit.
static void find_start_and_exits(int64_t *start, std::vector<int64_t> *exits)
{
    int64_t cells = (int64_t)game.level_cols * game.level_rows;
    *start = -1;
    for (int64_t i = 0; i < cells; i++) {
        if (game.tiles[i] == TILE_START)
            *start = i;
        if (game.tiles[i] == TILE_EXIT)
            exits->push_back(i);
    }
}

// Searches from the start under each plan (the exit alone, then every coin
// on the way) for the finish the options ask for, then for the fastest
// finish (the exit alone) and the fastest with every coin (every coin on
// the way) on their own terms; keeps the best finish as the options rank it.
static Finish search_plans(Search *search, const Snapshot &start, const std::vector<Plan> &plans)
{
    RankMode asked = search->options.prefer_coins ? RANK_COINS : RANK_SCORE;
    struct Pass {
        const Plan *plan;
        RankMode mode;
    };
    std::vector<Pass> passes;
    for (const Plan &plan : plans)
        passes.push_back({&plan, asked});
    passes.push_back({&plans[0], RANK_FASTEST});
    if (plans.size() > 1 && (int32_t)plans[1].size() == game.coin_count)
        passes.push_back({&plans[1], RANK_ALL_COINS});
    Finish best = {false, 0, 0, 0, {0, {}}};
    for (const Pass &pass : passes) {
        search->plan = pass.plan;
        search->mode = pass.mode;
        Finish f = beam_search(search, start);
        if (!f.found)
            continue;
        if (!best.found ||
            finish_rank(f.steps, f.score, f.coins, asked) > finish_rank(best.steps, best.score, best.coins, asked))
            best = f;
    }
    return best;
}

// Plays the found input from the file as a replay, the proof that it
// finishes, prints the outcome and writes the replay; returns the status.
static int prove_and_report(const char *path, SafeOutput *out, const Finish &best, const std::string &bytes)
{
    int32_t limit = game.time_limit;
    int32_t coin_count = game.coin_count;
    ReplayOutcome o = play_replay_level(best.replay, bytes);
    if (o.result != REPLAY_FINISHED || o.score != best.score || o.coins_taken != best.coins)
        return cannot_solve(path, "internal: the input found does not replay the same");
    bool in_time = limit > 0 && o.play_time_ms <= (int64_t)limit * 1000;
    printf("%s: finished in %.2f s (limit %d s%s), score %d, coins %d of %d\n", path, o.play_time_ms / 1000.0,
           (int)limit, in_time ? "" : ", over it", (int)o.score, (int)o.coins_taken, (int)coin_count);
    if (out) {
        std::string reason;
        if (!write_solution(out, best, limit, &reason)) {
            flush_standard_output();
            fprintf(stderr, "levelcheck: cannot write %s: %s\n", printable(out->target).c_str(), reason.c_str());
            return 1;
        }
        printf("%s: wrote %s\n", path, printable(out->target).c_str());
    }
    return in_time ? 0 : 1;
}

// Whole seconds nearest to `steps` 10 ms steps times `tenths` / 10; at least 1.
static int64_t scaled_seconds(int32_t steps, int64_t tenths)
{
    int64_t s = ((int64_t)steps * tenths + 500) / 1000;
    return s < 1 ? 1 : s;
}

// Prints the fastest finishes found, with and without every coin, the time
// limit they suggest (from the fastest finish with every coin when the level
// has coins and one was found, else from the fastest), and a warning when
// the file's limit is below the fastest finish, below the fastest with
// every coin, or more than three times the one the suggestion comes from.
static void report_fastest(const char *path, const Search &search)
{
    if (search.fastest == 0)
        return;
    int32_t coins = game.coin_count, limit = game.time_limit;
    printf("%s: fastest finish found: %.2f s", path, search.fastest / 100.0);
    if (coins > 0)
        printf(", taking %d of %d coin%s", (int)search.fastest_coins, (int)coins, coins == 1 ? "" : "s");
    printf("\n");
    std::string all = coins == 1 ? "the coin" : "all " + std::to_string(coins) + " coins";
    bool all_found = coins > 0 && search.fastest_all_coins > 0;
    if (all_found)
        printf("%s: fastest finish found with %s: %.2f s\n", path, all.c_str(), search.fastest_all_coins / 100.0);
    else if (coins > 0)
        printf("%s: no finish with %s found\n", path, all.c_str());
    int32_t basis = all_found ? search.fastest_all_coins : search.fastest;
    std::string basis_name = all_found ? "the fastest finish found with " + all : "the fastest finish found";
    printf("%s: suggested time limit: %lld to %lld s (1.5 to 2.5 x %s)\n", path,
           (long long)scaled_seconds(basis, 15), (long long)scaled_seconds(basis, 25), basis_name.c_str());
    if ((int64_t)limit * 100 < search.fastest)
        printf("%s: warning: the time limit of %d s is below the fastest finish found (%.2f s)\n", path, (int)limit,
               search.fastest / 100.0);
    else if ((int64_t)limit * 100 < basis)
        printf("%s: warning: the time limit of %d s is below the fastest finish found with %s (%.2f s)\n", path,
               (int)limit, all.c_str(), basis / 100.0);
    else if ((int64_t)limit * 100 > 3 * (int64_t)basis)
        printf("%s: warning: the time limit of %d s is more than 3 x %s (%.2f s)\n", path, (int)limit,
               basis_name.c_str(), basis / 100.0);
}

// Solves the level the game has loaded from `bytes` as level `level_number`.
static int solve_loaded(const char *path, SafeOutput *out, const SolveOptions &options,
                        const std::string &bytes, int32_t level_number)
{
    int64_t start_cell;
    std::vector<int64_t> exits;
    find_start_and_exits(&start_cell, &exits);
    if (start_cell < 0 || exits.empty())
        return cannot_solve(path, start_cell < 0 ? "the map has no start" : "the map has no exit");
    if (game.coin_count > SNAPSHOT_MAX_COINS)
        return cannot_solve(path, "more than 256 coins");
    int64_t cells = (int64_t)game.level_cols * game.level_rows;
    int64_t guide_bytes = cells * (4 * ((int64_t)game.coin_count + 1) + QUEUE_BYTES_PER_CELL);
    if (guide_bytes > MAX_GUIDE_BYTES) {
        char why[200];
        snprintf(why, sizeof why,
                 "the map is too large to solve: %lld cells with %d coins need about %lld MiB of distances, "
                 "more than the %lld MiB the solver allows itself",
                 (long long)cells, (int)game.coin_count, (long long)(guide_bytes >> 20),
                 (long long)(MAX_GUIDE_BYTES >> 20));
        return cannot_solve(path, why);
    }
    Guide guide = make_guide(exits);
    if (guide.exit_field[(size_t)start_cell] < 0)
        return cannot_solve(path, "the exit cannot be reached from the start over floor cells");

    Snapshot start;
    save_snapshot(&start);
    std::vector<Plan> plans(1);
    Plan coins = all_coins_plan(guide, start_cell);
    if (!coins.empty())
        plans.push_back(coins);
    // Twice the time limit, so that a level whose limit is too tight still
    // shows how long it takes; at least 30 s, at most 10 minutes.
    int32_t budget = (int32_t)(100 * std::min<int64_t>(600, std::max<int64_t>(30, 2 * (int64_t)game.time_limit)));
    Search search = {nullptr, &guide, options, RANK_SCORE, budget, level_number, 0, 0, 0, 0};
    double began = cpu_seconds();
    Finish best = search_plans(&search, start, plans);
    printf("%s: searched %lld moves in %.1f s\n", path, (long long)search.positions, cpu_seconds() - began);
    report_fastest(path, search);
    if (!best.found)
        return cannot_solve(path, "no finish found within " + std::to_string(budget / 100) + " s");
    return prove_and_report(path, out, best, bytes);
}

int solve_level_file(const char *path, const char *out_path, const SolveOptions &options)
{
    // Every line printed from here on names the file escaped.
    std::string shown_path = printable(path);
    const char *shown = shown_path.c_str();
    std::string bytes, error;
    if (!read_whole_file(path, &bytes, &error))
        return cannot_solve(shown, error);
    int32_t number = level_number_of_path(path);
    int32_t level_number = number < 0 ? 0 : number;
    StagedLevel level = {};
    const char *refused = parse_level((const uint8_t *)bytes.data(), bytes.size(), "", &level, nullptr);
    free_staged_level(&level);
    if (refused)
        return cannot_solve(shown, refused);
    // An empty replay loads the level and starts play exactly as a replay of
    // the solution will.
    Replay nothing = {level_number, {}};
    if (play_replay_level(nothing, bytes).result != REPLAY_ROLLING)
        return cannot_solve(shown, "the game cannot load it");
    // The output is opened before the search, so that one that cannot be
    // written is said at once rather than after minutes of searching.
    SafeOutput out = {"", "", -1};
    std::string reason;
    if (out_path && !open_safe_output(&out, out_path, {path}, &reason)) {
        flush_standard_output();
        fprintf(stderr, "levelcheck: cannot write %s: %s\n", printable(out_path).c_str(), reason.c_str());
        return 1;
    }
    int status = solve_loaded(shown, out_path ? &out : nullptr, options, bytes, level_number);
    abandon_safe_output(&out);
    return status;
}
