// The desktop's pause, pad and screen, through SDL: one SDL call each, with
// the arguments the game always used.
#include <SDL/SDL.h>

#include "platform/platform.h"

void platform_pause()
{
    SDL_Delay(1);
}

int16_t platform_pad_axis(SDL_Joystick *pad, int axis)
{
    return SDL_JoystickGetAxis(pad, axis);
}

void platform_present(SDL_Surface *screen, int32_t width, int32_t height)
{
    SDL_UpdateRect(screen, 0, 0, (Uint32)width, (Uint32)height);
}
