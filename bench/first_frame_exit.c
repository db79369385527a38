/* Preloaded by bench/measure.sh into the game and into bare_sdl: the first
 * frame presented is the last thing the process does, so that callgrind
 * counts from process start through the first presented frame and no
 * further, the same way for both programs. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    void (*real)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32) =
        (void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32))dlsym(RTLD_NEXT, "SDL_UpdateRect");
    real(screen, x, y, w, h);
    _exit(0);
}
