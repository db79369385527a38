// A clock that the program sets itself, for the tools and benchmarks that
// run the game without waiting: platform_clock_ms returns virtual_clock_ms.
#pragma once

#include <stdint.h>

extern uint32_t virtual_clock_ms;
