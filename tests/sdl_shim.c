/* Preloaded into the real game by the start-up tests to stage what a test
 * machine lacks: a pad (VR_SHIM_PAD=1, whose closing is logged together with
 * SDL_Quit so the order of the exit handlers shows) and a video mode that
 * fails (VR_SHIM_VIDEO=fail) or comes back in another layout (=16). */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* for RTLD_NEXT */
#endif
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int shim_is(const char *name, const char *value)
{
    const char *v = getenv(name);
    return v && strcmp(v, value) == 0;
}

static SDL_Joystick *const FAKE_PAD = (SDL_Joystick *)0x1000;

int SDL_NumJoysticks(void) { return shim_is("VR_SHIM_PAD", "1") ? 1 : 0; }
SDL_Joystick *SDL_JoystickOpen(int index) { return index == 0 ? FAKE_PAD : NULL; }
Sint16 SDL_JoystickGetAxis(SDL_Joystick *pad, int axis) { (void)pad; (void)axis; return 0; }

void SDL_JoystickClose(SDL_Joystick *pad)
{
    fprintf(stderr, pad == FAKE_PAD ? "pad closed\n" : "unknown pad closed\n");
}

void SDL_Quit(void)
{
    void (*real)(void) = (void (*)(void))dlsym(RTLD_NEXT, "SDL_Quit");
    if (shim_is("VR_SHIM_PAD", "1"))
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
    return real(w, h, bpp, flags);
}
