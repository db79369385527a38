/* The update to a 16-bit framebuffer: on a handheld whose framebuffer is
 * 320x240 RGB565, a game that asks SDL for a 32-bit screen gets a shadow
 * surface that SDL, on every SDL_UpdateRect of the whole screen, converts
 * into the framebuffer with the same blit as SDL_BlitSurface from a 32-bit
 * 0x00RRGGBB surface to a 16-bit 5-6-5 one. The game opens such a display
 * at 16 bits and converts its screen itself (render/rgb565.h's rgb565_rows,
 * as shell/frame.cpp's present_screen does). bench/arm-count.sh counts UPDATES
 * of SDL's blits inside measured_updates and as many of the game's
 * conversions inside measured_game_updates (default 10 each), a whole
 * screen each; both do the same work whatever the pixels are. The program
 * ends with status 1 unless both leave the same framebuffer. No video
 * driver is needed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL/SDL.h>

#include "render/rgb565.h"

/* The updates that the counter counts; nothing else runs inside. */
__attribute__((noinline)) void measured_updates(SDL_Surface *shadow, SDL_Surface *framebuffer, long updates)
{
    long i;
    for (i = 0; i < updates; i++)
        SDL_BlitSurface(shadow, NULL, framebuffer, NULL);
}

/* The game's conversions that the counter counts. */
__attribute__((noinline)) void measured_game_updates(SDL_Surface *shadow, SDL_Surface *framebuffer, long updates)
{
    long i;
    for (i = 0; i < updates; i++)
        rgb565_rows(framebuffer->pixels, framebuffer->pitch, shadow->pixels, shadow->pitch, shadow->w, shadow->h);
}

int main(int argc, char **argv)
{
    long updates = argc > 1 ? atol(argv[1]) : 10;
    SDL_Surface *shadow = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *framebuffer = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface *game_framebuffer = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    Uint32 *p;
    int i, same;
    if (!shadow || !framebuffer || !game_framebuffer) {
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
    measured_game_updates(shadow, game_framebuffer, updates);
    same = framebuffer->pitch == game_framebuffer->pitch &&
           memcmp(framebuffer->pixels, game_framebuffer->pixels, (size_t)framebuffer->pitch * 240) == 0;
    printf("%ld updates of 320x240 from 32 to 16 bits by SDL and by the game, first pixel 0x%04X, %s\n", updates,
           (unsigned)((Uint16 *)framebuffer->pixels)[1], same ? "the same" : "NOT THE SAME");
    SDL_FreeSurface(game_framebuffer);
    SDL_FreeSurface(framebuffer);
    SDL_FreeSurface(shadow);
    return same ? 0 : 1;
}
