// The tests' platform: a clock the tests set and step, a stand-in pad whose
// axes they set, and SDL's own pause and screen (the dummy driver). Files and
// the process come from platform/process.cpp, as in the game.
#include <SDL/SDL.h>

#include "platform/platform.h"
#include "tests/support.h"

uint32_t test_clock_ms = 0;
uint32_t test_clock_step = 0;

SDL_Joystick *const TEST_PAD = (SDL_Joystick *)0x5a5a0;
int16_t test_pad_axes[2] = {0, 0};
int test_pad_reads[2] = {0, 0};

uint32_t platform_clock_ms()
{
    uint32_t now = test_clock_ms;
    test_clock_ms += test_clock_step;
    return now;
}

void platform_pause()
{
    SDL_Delay(1);
}

int16_t platform_pad_axis(SDL_Joystick *pad, int axis)
{
    if (pad == TEST_PAD && axis >= 0 && axis < 2) {
        test_pad_reads[axis]++;
        return test_pad_axes[axis];
    }
    return SDL_JoystickGetAxis(pad, axis);
}

void platform_present(SDL_Surface *screen, int32_t width, int32_t height)
{
    SDL_UpdateRect(screen, 0, 0, (Uint32)width, (Uint32)height);
}
