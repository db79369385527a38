// The player model: a person playing a level closed-loop and no better than
// a person. It sees the ball a reaction time late and predicts where it is
// now by replaying in its head what it meant to hold since; it changes keys
// on a steady rhythm of 70 to 100 ms, each change landing up to 20 ms after
// it was meant; and it looks about a second ahead, with the game's own step
// and a small beam, toward the exit by way of the coins in an order it picked
// once at the start, judging each plan by where the ball would come to rest
// if it braked at the plan's end. Every run comes from a fixed seed and
// integer draws, and every choice is broken by a total order, so the figures
// are the same on every machine.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "core/game_state.h"
#include "level/level.h"
#include "sim/sim.h"
#include "tools/difficulty/difficulty.h"
#include "tools/levelcheck/levelcheck.h"

// Memory the distance fields may take, one float per cell for the exit and
// for every coin.
static const int64_t MAX_FIELD_BYTES = (int64_t)1 << 30;

// What the person reads off the map before starting: how far every cell is
// from the exit and from each coin, and the order to fetch the coins in.
struct Route {
    std::vector<float> exit_field;               // to the nearest exit
    std::vector<std::vector<float>> coin_field;  // per coin: to that coin
    std::vector<int32_t> order;                  // coins to fetch, in order
    std::vector<std::vector<float>> leg;         // leg[a][b]: coin a's cell to coin b
    std::vector<float> to_exit;                  // coin a's cell to the exit
    std::vector<uint8_t> inland;                 // per cell: 1 when it and its four neighbours are floor on the map
};

// The map cell under map point (x, y).
static int64_t cell_of(float x, float y)
{
    return (int64_t)(y / 32.0f) * game.level_cols + (int64_t)(x / 32.0f);
}

// The coins in the order a person picks at a glance: from the start, each
// time the nearest one not yet chosen by the floor (the lower number on a
// tie); a coin with no way to it or on from it to the exit is left out.
static std::vector<int32_t> coin_order(const Route &r, int64_t start)
{
    std::vector<int32_t> left;
    for (int32_t i = 0; i < game.coin_count; i++) {
        if (r.coin_field[(size_t)i][(size_t)start] >= 0 && r.to_exit[(size_t)i] >= 0)
            left.push_back(i);
    }
    std::vector<int32_t> order;
    while (!left.empty()) {
        auto way = [&](int32_t c) {
            return order.empty() ? r.coin_field[(size_t)c][(size_t)start] : r.leg[(size_t)order.back()][(size_t)c];
        };
        auto nearest = std::min_element(left.begin(), left.end(), [&](int32_t a, int32_t b) { return way(a) < way(b); });
        order.push_back(*nearest);
        left.erase(nearest);
    }
    return order;
}

// Works out the distance fields and the coin order for the loaded level.
static Route read_route(const std::vector<int64_t> &exits, int64_t start)
{
    Route r;
    r.exit_field = distance_field(exits);
    int32_t n = game.coin_count;
    for (int32_t i = 0; i < n; i++)
        r.coin_field.push_back(distance_field({cell_of(game.coins[i].x, game.coins[i].y)}));
    r.leg.assign((size_t)n, std::vector<float>((size_t)n, 0));
    r.to_exit.assign((size_t)n, 0);
    for (int32_t a = 0; a < n; a++) {
        int64_t cell = cell_of(game.coins[a].x, game.coins[a].y);
        for (int32_t b = 0; b < n; b++)
            r.leg[(size_t)a][(size_t)b] = r.coin_field[(size_t)b][(size_t)cell];
        r.to_exit[(size_t)a] = r.exit_field[(size_t)cell];
    }
    r.order = coin_order(r, start);
    return r;
}

// The way still to go from position `s`: to the next coin of the order not
// yet taken, on through the others left, and to the exit; straight to the
// exit once the person has left the coins behind.
static float way_to_go(const Snapshot &s, const Route &r, bool for_coins)
{
    float total = 0;
    int32_t last = -1;
    for (int32_t c : r.order) {
        if (!for_coins)
            break;
        if ((s.taken[c / 64] >> (c % 64)) & 1)
            continue;
        total += last < 0 ? distance_at(r.coin_field[(size_t)c], s.attempt.ball_x, s.attempt.ball_y)
                          : r.leg[(size_t)last][(size_t)c];
        last = c;
    }
    return total + (last < 0 ? distance_at(r.exit_field, s.attempt.ball_x, s.attempt.ball_y) : r.to_exit[(size_t)last]);
}

// True when the person, going for the coins, still has some of its order to
// take in the game record as it stands: then the exit is not a way out yet,
// for rolling into it ends the level without them.
static bool coins_still_wanted(const Route &r, bool for_coins)
{
    if (!for_coins)
        return false;
    for (int32_t c : r.order) {
        if (!game.coins[c].taken)
            return true;
    }
    return false;
}

// Most steps a person's check that the ball could still be stopped looks at:
// a ball that is still rolling after three seconds of braking is going too
// fast to trust.
static const int32_t STOP_STEPS = 300;

// A plan of the look-ahead: where it leads, the keys it starts and ends
// with, how it is judged, and its place among the plans tried (the
// tie-break).
struct Plan {
    Snapshot end;
    int32_t first;
    int32_t last;
    float way;       // way to go from where the ball would come to rest
    int32_t margin;  // steps it stays up while braking; STOP_STEPS + 1 when it stops
    int32_t rank;
};

// True when plan `a` is better than `b`: one the ball can be stopped from
// before one it cannot; among those, less way to go from where it would
// come to rest, and among those that fall, the one that stays up longest;
// then the one tried first.
static bool better_plan(const Plan &a, const Plan &b)
{
    bool a_safe = a.margin > STOP_STEPS, b_safe = b.margin > STOP_STEPS;
    if (a_safe != b_safe)
        return a_safe;
    if (!a_safe && a.margin != b.margin)
        return a.margin > b.margin;
    if (a.way != b.way)
        return a.way < b.way;
    return a.rank < b.rank;
}

// Speed (pixels per step, each way) below which the ball counts as stopped,
// and beyond which braking holds the key against it.
static const float STOPPED = 0.25f;

// The key that brakes the ball now, against the motion it has and the spin
// it still carries on each axis: the floor trades the two, so a ball whose
// spin still turns forward rolls on once the key is let go (on ice for
// seconds), and a person who has played a little brakes until both are
// spent.
static int32_t braking_key()
{
    int32_t key = 0;
    float along_x = game.attempt.vel_x + game.attempt.spin_x;
    float along_y = game.attempt.vel_y + game.attempt.spin_y;
    if (along_x > STOPPED)
        key |= REPLAY_LEFT;
    else if (along_x < -STOPPED)
        key |= REPLAY_RIGHT;
    if (along_y > STOPPED)
        key |= REPLAY_UP;
    else if (along_y < -STOPPED)
        key |= REPLAY_DOWN;
    return key;
}

// True when the ball has come to rest: slow each way.
static bool ball_at_rest()
{
    return fabsf(game.attempt.vel_x) < STOPPED && fabsf(game.attempt.vel_y) < STOPPED;
}

// How near the ball's centre may come to a cell it would fall into before
// a person counts the ball as about to fall, in pixels.
static const float EDGE_MARGIN = 6.0f;

// The column (or row) of map coordinate `v` on a side of `count` cells, or
// -1 when v lies off the map that way: below zero, or at or past the end.
static int64_t cell_on_map(float v, int32_t count)
{
    if (v < 0.0f)
        return -1;
    int64_t cell = (int64_t)(v / 32.0f);
    return cell < count ? cell : -1;
}

// True when the cell at column `c` and row `r` is one the ball falls into,
// or off the map (either is -1).
static bool over_drop(int64_t c, int64_t r)
{
    return c < 0 || r < 0 || game.tiles[r * game.level_cols + c] == TILE_VOID;
}

// Marks every cell of the loaded level that is not void, lies on the map,
// and whose four neighbours are so too.
static std::vector<uint8_t> inland_cells()
{
    int64_t cols = game.level_cols, rows = game.level_rows;
    std::vector<uint8_t> inland((size_t)(cols * rows), 0);
    for (int64_t r = 1; r + 1 < rows; r++) {
        for (int64_t c = 1; c + 1 < cols; c++)
            inland[(size_t)(r * cols + c)] = !over_drop(c, r) && !over_drop(c - 1, r) && !over_drop(c + 1, r) &&
                                             !over_drop(c, r - 1) && !over_drop(c, r + 1);
    }
    return inland;
}

// True when the ball's centre is within EDGE_MARGIN of a drop, straight
// across or along. The two points across share the centre's row, the two
// along its column: six conversions rather than eight, and every braking
// step of every plan asks this. A centre in an inland cell is never near
// one, and asks no more: the centre x lies in [32c, 32c + 32) of its column
// c, and x - 6 and x + 6, each rounded to a float, in [32c - 32, 32c + 64)
// (rounding keeps order, and 32c - 32 is a float on a map of at most 2^24
// cells), so in the column beside it at most; the same holds for rows.
static bool near_drop(const Route &route)
{
    float x = game.attempt.ball_x, y = game.attempt.ball_y;
    int64_t column = cell_on_map(x, game.level_cols), row = cell_on_map(y, game.level_rows);
    if (column >= 0 && row >= 0 && route.inland[(size_t)(row * game.level_cols + column)])
        return false;
    return over_drop(cell_on_map(x - EDGE_MARGIN, game.level_cols), row) ||
           over_drop(cell_on_map(x + EDGE_MARGIN, game.level_cols), row) ||
           over_drop(column, cell_on_map(y - EDGE_MARGIN, game.level_rows)) ||
           over_drop(column, cell_on_map(y + EDGE_MARGIN, game.level_rows));
}

// How long the ball at `s` stays up while it is brought to rest, still
// holding `key` for `late` steps and then braking against its motion: the
// steps it stays on the floor, or STOP_STEPS + 1 when it comes to rest (or
// finishes) without falling; the game record is left where it ended. The
// person's sense of a safe speed, which looks past the end of the plan and
// knows its own hand is slow.
static int32_t stop_margin(const Snapshot &s, int32_t key, int32_t late, const Route &route)
{
    restore_snapshot(s);
    int32_t ran = play_steps(HELD_CHOICES[key], late);
    if (game.requested_phase != PHASE_PLAYING)
        return game.requested_phase == PHASE_FINISHED ? STOP_STEPS + 1 : 0;
    for (int32_t i = 0; i < STOP_STEPS; i++) {
        int32_t brake = braking_key();
        if (brake == 0 && ball_at_rest())
            return STOP_STEPS + 1;
        play_steps(brake, 1);
        if (game.requested_phase == PHASE_FALLING || near_drop(route))
            return ran + i;
        if (game.requested_phase == PHASE_FINISHED)
            return STOP_STEPS + 1;
    }
    return STOP_STEPS;
}

// Judges every plan of `plans` by where the ball would come to rest if the
// person braked at its end, and keeps the `beam` best, sorted: a person
// weighs a plan by where it leaves the ball, not by where the ball flies
// past it, and when no plan can be stopped from, brakes first.
static void keep_best(std::vector<Plan> *plans, int32_t beam, int32_t late, const Route &route, bool for_coins)
{
    for (Plan &p : *plans) {
        p.margin = stop_margin(p.end, p.last, late, route);
        if (game.requested_phase == PHASE_FINISHED) {
            if (coins_still_wanted(route, for_coins))
                p.margin = 0;
            p.way = -1.0f;
        } else {
            Snapshot rest;
            save_snapshot(&rest);
            p.way = way_to_go(rest, route, for_coins);
        }
    }
    std::sort(plans->begin(), plans->end(), better_plan);
    if ((int32_t)plans->size() > beam)
        plans->resize((size_t)beam);
}

// True when every plan of `plans` starts with the same key. From then on the
// look-ahead cannot change its answer: every deeper plan, every finish and
// the best plan of every depth start with that key, and only the first
// depth picks a key of its own (from the plans that fall).
static bool one_first_key(const std::vector<Plan> &plans)
{
    for (const Plan &p : plans) {
        if (p.first != plans[0].first)
            return false;
    }
    return true;
}

// The key to hold next from position `from`: the first key of the best plan
// of `depth` holds of `hold` steps each, keeping `beam` plans at every depth.
// A plan that reaches the exit wins, the earliest first, unless it leaves
// coins the person still wants; one that falls is dropped; when every plan
// falls, the key that stays up longest. The deeper depths are not looked at
// once the plans kept all start with the same key: that key is the answer.
static int32_t choose_key(const Snapshot &from, int32_t hold, int32_t depth, int32_t beam, int32_t late,
                          const Route &route, bool for_coins)
{
    std::vector<Plan> front(1, Plan{from, 0, 0, 0, 0, 0}), next;
    int32_t chosen = 0, longest_up = -1;
    for (int32_t d = 0; d < depth; d++) {
        int32_t finish_steps = -1;
        next.clear();
        for (size_t i = 0; i < front.size(); i++) {
            for (int32_t key = 0; key < HELD_CHOICE_COUNT; key++) {
                restore_snapshot(front[i].end);
                int32_t ran = play_steps(HELD_CHOICES[key], hold);
                int32_t first = d == 0 ? key : front[i].first;
                if (game.requested_phase == PHASE_FINISHED && coins_still_wanted(route, for_coins)) {
                    continue;
                } else if (game.requested_phase == PHASE_FINISHED) {
                    if (finish_steps < 0 || ran < finish_steps) {
                        finish_steps = ran;
                        chosen = first;
                    }
                } else if (game.requested_phase == PHASE_FALLING) {
                    if (d == 0 && ran > longest_up) {
                        longest_up = ran;
                        chosen = key;
                    }
                } else {
                    Plan p;
                    save_snapshot(&p.end);
                    p.first = first;
                    p.last = key;
                    p.rank = (int32_t)i * HELD_CHOICE_COUNT + key;
                    next.push_back(p);
                }
            }
        }
        if (finish_steps >= 0 || next.empty())
            return chosen;
        keep_best(&next, beam, late, route, for_coins);
        chosen = next[0].first;
        if (one_first_key(next))
            return chosen;
        front.swap(next);
    }
    return chosen;
}

// One run's person: the draws that make it this person, and what it has
// seen and meant so far.
struct Run {
    int32_t reaction;              // steps between a moment and seeing it
    int32_t interval;              // steps between decisions
    int32_t jitter;                // most steps a key change lands late
    uint64_t random;               // the run's own generator
    std::vector<Snapshot> truth;   // the ball at the start of every step
    std::vector<int32_t> meant;    // the key the person meant at every step
};

// Where the person believes the ball is at step `t`: what it saw a reaction
// time ago, played on in its head with the keys it meant since.
static Snapshot believed_position(const Run &run, int64_t t)
{
    int64_t seen = t > run.reaction ? t - run.reaction : 0;
    restore_snapshot(run.truth[(size_t)seen]);
    for (int64_t s = seen; s < t && game.requested_phase == PHASE_PLAYING; s++)
        play_steps(HELD_CHOICES[run.meant[(size_t)s]], 1);
    game.requested_phase = PHASE_PLAYING;
    Snapshot now;
    save_snapshot(&now);
    return now;
}

// The pace, in pixels per step, and the seconds to spare (in steps) by which
// a person judges whether the clock still allows the coins.
static const float HURRY_PACE = 2.0f;
static const int64_t HURRY_SPARE = 200;

// True when a person watching the clock at position `s` with `left` steps to
// go would leave the coins and make for the exit.
static bool time_to_hurry(const Snapshot &s, const Route &route, int64_t left)
{
    float way = distance_at(route.exit_field, s.attempt.ball_x, s.attempt.ball_y);
    return (float)left < way / HURRY_PACE + (float)HURRY_SPARE;
}

// Draws the run's person from the seed of run `k`.
static void draw_person(const Person &who, int32_t k, Run *run)
{
    run->random = who.seed + (uint64_t)k;
    run->reaction = random_between(&run->random, who.reaction_ms * 3 / 40, who.reaction_ms * 3 / 20);
    run->interval = random_between(&run->random, who.hold_min_ms / 10, who.hold_max_ms / 10);
    run->jitter = who.jitter_ms / 10;
}

// How one run ended.
enum RunEnd { RUN_FELL, RUN_OUT_OF_TIME, RUN_FINISHED };

// Plays one run from `start`; the coins taken on a finish in `coins`.
static RunEnd play_run(const Person &who, const Route &route, const Snapshot &start, int64_t steps, Run *run,
                       int32_t *coins)
{
    int32_t depth = std::max(1, who.horizon_ms / 10 / run->interval);
    run->truth.resize((size_t)steps + 1);
    run->meant.assign((size_t)steps, 0);
    run->truth[0] = start;
    int32_t meant = 0, held = 0, pending = 0;
    int64_t lands = -1;
    bool for_coins = true;
    for (int64_t t = 0; t < steps; t++) {
        // The level appears at step 0: the first decision is made when the
        // person has seen it, a reaction time later.
        if (t >= run->reaction && (t - run->reaction) % run->interval == 0) {
            Snapshot now = believed_position(*run, t);
            for_coins = for_coins && !time_to_hurry(now, route, steps - t);
            meant = choose_key(now, run->interval, depth, who.beam, run->interval + run->jitter, route, for_coins);
            pending = meant;
            lands = t + random_between(&run->random, 0, run->jitter);
        }
        run->meant[(size_t)t] = meant;
        if (t == lands)
            held = pending;
        restore_snapshot(run->truth[(size_t)t]);
        play_steps(HELD_CHOICES[held], 1);
        if (game.requested_phase == PHASE_FINISHED) {
            *coins = game.attempt.coins_taken;
            return RUN_FINISHED;
        }
        if (game.requested_phase == PHASE_FALLING)
            return RUN_FELL;
        save_snapshot(&run->truth[(size_t)t + 1]);
    }
    return RUN_OUT_OF_TIME;
}

Person careful_person(const Person &typical)
{
    Person careful = typical;
    careful.reaction_ms = typical.reaction_ms * 3 / 2;
    careful.hold_min_ms = typical.hold_min_ms * 3 / 2;
    careful.hold_max_ms = typical.hold_max_ms * 3 / 2;
    return careful;
}

// The start cell (where the ball is) and every exit of the loaded level.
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

bool play_person(const std::string &level_bytes, int32_t level_number, const Person &who, PersonFigures *out,
                 std::string *error)
{
    *out = {0, 0, 0, 0};
    Replay nothing = {level_number, {}};
    if (play_replay_level(nothing, level_bytes).result != REPLAY_ROLLING)
        return *error = "the game cannot load it", false;
    int64_t start_cell;
    std::vector<int64_t> exits;
    find_start_and_exits(&start_cell, &exits);
    int64_t cells = (int64_t)game.level_cols * game.level_rows;
    if (start_cell < 0 || exits.empty())
        return *error = start_cell < 0 ? "the map has no start" : "the map has no exit", false;
    if (game.coin_count > SNAPSHOT_MAX_COINS)
        return *error = "more than 256 coins", false;
    if (cells * 4 * ((int64_t)game.coin_count + 1) > MAX_FIELD_BYTES)
        return *error = "the map is too large for the player model's distance fields", false;
    Route route = read_route(exits, start_cell);
    route.inland = inland_cells();
    Snapshot start;
    save_snapshot(&start);
    int64_t steps = limit_steps(game.time_limit);
    Run run;
    for (int32_t k = 0; k < who.runs; k++) {
        draw_person(who, k, &run);
        int32_t coins = 0;
        RunEnd end = play_run(who, route, start, steps, &run, &coins);
        if (end == RUN_FINISHED) {
            out->finished++;
            if (coins == game.coin_count)
                out->all_coins++;
        }
        if (end == RUN_FELL)
            out->fell++;
        out->runs++;
    }
    return true;
}
