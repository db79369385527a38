// Ball simulation: fixed 10 ms steps, walls and corners, coins and the exit award.
#pragma once

#include <stdint.h>

// Runs every 10 ms step due up to `now` (ms); waits 1 ms when none is due.
void step_simulation(int32_t now);

// Pushes the ball out of the walls around its cell and reflects its motion.
void collide_walls();

// Takes every coin within reach of the ball: 10 points each.
void collect_coins();

// Credits the exit award: 100 plus 25 per whole second left.
void award_exit_bonus();
