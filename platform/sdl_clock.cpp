// The desktop clock: SDL's millisecond counter.
#include <SDL/SDL.h>

#include "platform/platform.h"

uint32_t platform_clock_ms()
{
    return SDL_GetTicks();
}
