/* Preloaded into the real game by the start-up tests to stage what a test
 * machine lacks: a pad (VR_SHIM_PAD=1, whose closing is logged together with
 * SDL_Quit so the order of the exit handlers shows), a video mode that
 * fails (VR_SHIM_VIDEO=fail) or comes back in another layout (=16), a
 * display of 16-bit RGB565 as the handheld's framebuffer (=display565,
 * below), and a clock that has run for weeks (VR_SHIM_TICKS, below). */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* for RTLD_NEXT */
#endif
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int shim_is(const char *name, const char *value)
{
    const char *v = getenv(name);
    return v && strcmp(v, value) == 0;
}

static SDL_Joystick *const FAKE_PAD = (SDL_Joystick *)0x1000;

int SDL_NumJoysticks(void) { return shim_is("VR_SHIM_PAD", "1") ? 1 : 0; }
SDL_Joystick *SDL_JoystickOpen(int index) { return index == 0 ? FAKE_PAD : NULL; }

/* VR_SHIM_TICKS=START,SLOW,END: SDL_GetTicks reads START on its first call
 * and moves on 10 ms per call, 1 ms per call from SLOW on (wrapping at 2^32,
 * as SDL's clock does); at the first reading at or past END the process
 * sends itself SIGTERM, as a user would. With the pad, each simulation step
 * reads axis 0 once: the steps are counted, those after the clock passed
 * 2^31 ms are reported at SDL_Quit, and a catch-up running more steps than
 * the clock has moved on ends the process at once with status 3. */
static int shim_clock_begun, shim_term_sent;
static uint32_t shim_start, shim_next_tick, shim_last_tick;
static long shim_steps, shim_steps_past_2_31;

Uint32 SDL_GetTicks(void)
{
    const char *v = getenv("VR_SHIM_TICKS");
    unsigned long start = 0, slow = 0, end = 0;
    if (!v || sscanf(v, "%lu,%lu,%lu", &start, &slow, &end) != 3) {
        Uint32 (*real)(void) = (Uint32(*)(void))dlsym(RTLD_NEXT, "SDL_GetTicks");
        return real();
    }
    if (!shim_clock_begun) {
        shim_clock_begun = 1;
        shim_start = shim_next_tick = (uint32_t)start;
    }
    uint32_t t = shim_next_tick;
    shim_next_tick += (int32_t)(t - (uint32_t)slow) >= 0 ? 1 : 10;
    shim_last_tick = t;
    if (!shim_term_sent && (int32_t)(t - (uint32_t)end) >= 0) {
        shim_term_sent = 1;
        raise(SIGTERM);
    }
    return t;
}

Sint16 SDL_JoystickGetAxis(SDL_Joystick *pad, int axis)
{
    (void)pad;
    if (axis == 0 && getenv("VR_SHIM_TICKS")) {
        shim_steps++;
        if (shim_last_tick >= 0x80000000u && shim_last_tick < 0xC0000000u)
            shim_steps_past_2_31++;
        long clock_ms = (long)(uint32_t)(shim_last_tick - shim_start);
        if (shim_steps > clock_ms / 10 + 2) {
            fprintf(stderr, "runaway catch-up: %ld steps in %ld ms\n", shim_steps, clock_ms);
            _exit(3);
        }
    }
    return 0;
}

void SDL_JoystickClose(SDL_Joystick *pad)
{
    fprintf(stderr, pad == FAKE_PAD ? "pad closed\n" : "unknown pad closed\n");
}

/* VR_SHIM_VIDEO=display565: SDL describes the display as 16-bit RGB565; the
 * video modes asked for are logged, and SDL_Quit says whether any update of
 * a 16-bit surface showed a pixel that is not black. */
static int shim_drawn_16;

const SDL_VideoInfo *SDL_GetVideoInfo(void)
{
    const SDL_VideoInfo *(*real)(void) = (const SDL_VideoInfo *(*)(void))dlsym(RTLD_NEXT, "SDL_GetVideoInfo");
    static SDL_VideoInfo info;
    static SDL_PixelFormat rgb565;
    const SDL_VideoInfo *shown = real();
    if (!shown || !shim_is("VR_SHIM_VIDEO", "display565"))
        return shown;
    info = *shown;
    rgb565 = *shown->vfmt;
    rgb565.palette = NULL;
    rgb565.BitsPerPixel = 16;
    rgb565.BytesPerPixel = 2;
    rgb565.Rmask = 0xF800;
    rgb565.Gmask = 0x07E0;
    rgb565.Bmask = 0x001F;
    rgb565.Amask = 0;
    info.vfmt = &rgb565;
    return &info;
}

void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    void (*real)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32) =
        (void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32))dlsym(RTLD_NEXT, "SDL_UpdateRect");
    if (screen && screen->format->BitsPerPixel == 16) {
        for (int row = 0; row < screen->h; row++) {
            const Uint16 *p = (const Uint16 *)((const Uint8 *)screen->pixels + row * screen->pitch);
            for (int col = 0; col < screen->w; col++)
                shim_drawn_16 |= p[col] != 0;
        }
    }
    real(screen, x, y, w, h);
}

void SDL_Quit(void)
{
    void (*real)(void) = (void (*)(void))dlsym(RTLD_NEXT, "SDL_Quit");
    if (shim_is("VR_SHIM_VIDEO", "display565"))
        fprintf(stderr, shim_drawn_16 ? "a 16-bit screen was drawn\n" : "no 16-bit screen was drawn\n");
    if (shim_is("VR_SHIM_PAD", "1") && getenv("VR_SHIM_TICKS"))
        fprintf(stderr, "steps past 2^31 ms: %ld\n", shim_steps_past_2_31);
    else if (shim_is("VR_SHIM_PAD", "1"))
        fprintf(stderr, "SDL quit\n");
    real();
}

SDL_Surface *SDL_SetVideoMode(int w, int h, int bpp, Uint32 flags)
{
    SDL_Surface *(*real)(int, int, int, Uint32) =
        (SDL_Surface * (*)(int, int, int, Uint32)) dlsym(RTLD_NEXT, "SDL_SetVideoMode");
    if (shim_is("VR_SHIM_VIDEO", "fail")) {
        SDL_SetError("no display for this test");
        return NULL;
    }
    if (shim_is("VR_SHIM_VIDEO", "16"))
        bpp = 16;
    if (shim_is("VR_SHIM_VIDEO", "display565"))
        fprintf(stderr, "video mode %dx%d at %d bits\n", w, h, bpp);
    return real(w, h, bpp, flags);
}
