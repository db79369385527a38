// Ball simulation: the start of an attempt, fixed 10 ms steps, walls and
// corners, coins and the exit award. The tools play replays of held
// directions through it (tools/replay).
#pragma once

#include <stdint.h>

#include "core/game_state.h"

// --- Attempts (sim/attempt.cpp) ---

// Starts a new attempt at the committed level: the ball at rest on the
// start, no direction held, the camera centred on it, the dots as made, the
// coins' count and the exit award cleared, and both clocks read (in that
// order). The score is kept.
void start_attempt();

// --- Steps (sim/step.cpp, sim/walls.cpp, sim/scoring.cpp) ---

// Runs every 10 ms step due up to `now` (ms), reading the input record and
// the pad; pauses (platform_pause) when none is due.
void step_simulation(int32_t now);

// Holds the ReplayHold bits `held` for up to `steps` steps, one step at a
// time; returns the steps run, ending with the step that requests a fall or
// the finish. Replays and tools drive the simulation through this.
int32_t play_steps(int32_t held, int32_t steps);

// Pushes the ball out of the walls around its cell and reflects its motion.
void collide_walls();

// Takes every coin within reach of the ball: 10 points each.
void collect_coins();

// True when a coin of `radius` whose centre lies d2 (a float sum of two
// squares, never negative) from the ball's squared is within reach:
// sqrt(d2) < radius + 12, the root and the sum in double precision.
bool coin_in_reach(float d2, int32_t radius);

// Credits the exit award, 100 plus 25 per whole second left, once per
// attempt: nothing while `exit_credited` is set, and sets it.
void award_exit_bonus();

// --- Cells (sim/cells.cpp) ---

// Finds the grid cell holding map position (x, y); false when it lies
// outside the grid (or the map has no cells), so that nothing is read.
bool find_map_cell(float x, float y, int32_t *column, int32_t *row);

// Byte offset of a cell inside `tiles` and `wall_edges`.
int64_t map_cell_index(int32_t column, int32_t row);
