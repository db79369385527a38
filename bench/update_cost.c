/* The update to a 16-bit framebuffer: on a handheld whose framebuffer is
 * 320x240 RGB565, SDL keeps our 32-bit screen as a shadow surface and, on
 * every SDL_UpdateRect of the whole screen, converts it into the framebuffer
 * with the same blit as SDL_BlitSurface from a 32-bit 0x00RRGGBB surface to
 * a 16-bit 5-6-5 one. bench/arm-count.sh counts UPDATES of those blits inside
 * measured_updates (default 10), a whole screen each; the blit does the same
 * work whatever the pixels are. No video driver is needed. */
#include <stdio.h>
#include <stdlib.h>

#include <SDL/SDL.h>

/* The updates that the counter counts; nothing else runs inside. */
__attribute__((noinline)) void measured_updates(SDL_Surface *shadow, SDL_Surface *framebuffer, long updates)
{
    long i;
    for (i = 0; i < updates; i++)
        SDL_BlitSurface(shadow, NULL, framebuffer, NULL);
}

int main(int argc, char **argv)
{
    long updates = argc > 1 ? atol(argv[1]) : 10;
    SDL_Surface *shadow = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *framebuffer = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    Uint32 *p;
    int i;
    if (!shadow || !framebuffer) {
        fprintf(stderr, "update_cost: %s\n", SDL_GetError());
        return 1;
    }
    /* Something other than black, every pixel different from its neighbours. */
    p = (Uint32 *)shadow->pixels;
    for (i = 0; i < 320 * 240; i++)
        p[i] = ((Uint32)i * 2654435761u >> 8) & 0xFFFFFF;
    /* The first blit builds the conversion map; the counted ones reuse it,
     * as every update after the first does. */
    SDL_BlitSurface(shadow, NULL, framebuffer, NULL);
    measured_updates(shadow, framebuffer, updates);
    printf("%ld updates of 320x240 from 32 to 16 bits, first pixel 0x%04X\n", updates,
           (unsigned)((Uint16 *)framebuffer->pixels)[1]);
    SDL_FreeSurface(framebuffer);
    SDL_FreeSurface(shadow);
    return 0;
}
