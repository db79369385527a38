/* The yardstick for the game's start-up: a bare SDL 1.2 program that starts
 * SDL as the game does, opens the same 320x240 32-bit screen, presents one
 * frame and quits. bench/measure.sh counts it beside the game. */
#include <SDL/SDL.h>

int main(int argc, char **argv)
{
    SDL_Surface *screen;
    (void)argc;
    (void)argv;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0)
        return 1;
    screen = SDL_SetVideoMode(320, 240, 32, 0);
    if (!screen)
        return 1;
    SDL_UpdateRect(screen, 0, 0, 320, 240);
    SDL_Quit();
    return 0;
}
