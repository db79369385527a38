// What platform/platform.h asks of the browser: the page's clock, no pause,
// no pad axes, and the screen drawn into the page's canvas. Files and
// ending the process are platform/process.cpp's, over emscripten's C
// library: the page writes the game's files into its memory file system
// before the game starts, and sees the exit status and message.
#include "platform/platform.h"
#include "web/web.h"

uint32_t platform_clock_ms()
{
    return web_ticks();
}

void platform_pause()
{
    // The catch-up loop pauses when the simulation is ahead of the clock.
    // In the page every pass of the main loop draws one frame per display
    // refresh, and nothing may wait, so there is nothing to do.
}

int16_t platform_pad_axis(SDL_Joystick *, int)
{
    // The page passes the stick on as direction buttons, never as axes.
    return 0;
}

void platform_present(SDL_Surface *screen, int32_t width, int32_t height)
{
    web_show_screen(screen->pixels, screen->pitch, width, height);
}
