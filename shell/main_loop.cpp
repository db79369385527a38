// One pass of the main loop; `main` repeats it until the player quits.
#include "shell/shell.h"

bool run_main_loop_pass()
{
    while (game.requested_phase != game.phase)
        apply_phase_change();
    if (game.phase != PHASE_BOOT)
        run_frame();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Events queued behind a quit are left unhandled.
        if (handle_event(event))
            return false;
    }
    return true;
}
