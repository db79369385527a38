// The virtual clock: what the program last set, so that a run never waits
// and comes out the same on every machine.
#include "platform/platform.h"
#include "platform/virtual_clock.h"

uint32_t virtual_clock_ms = 0;

uint32_t platform_clock_ms()
{
    return virtual_clock_ms;
}
