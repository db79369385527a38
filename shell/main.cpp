// Entry point: brings up SDL and the screen, starts the game, runs the loop.
#include <stdio.h>
#include <stdlib.h>

#include "core/common.h"
#include "shell/shell.h"

int main(int, char **)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        exit(1);
    }
    // Handlers run in reverse: the pad is closed before SDL shuts down.
    atexit(SDL_Quit);
    atexit(close_joystick);

    game.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0);
    SDL_ShowCursor(0);
    if (!game.screen) {
        fprintf(stderr, "Unable to set up video: %s\n", SDL_GetError());
        exit(1);
    }
    check_screen_format();
    SDL_WM_SetCaption("Vortex Roll", "Vortex Roll");

    init_game();
    while (run_main_loop_pass()) {
    }
    return 0;
}
