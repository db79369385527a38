// The browser's entry point: the desktop's start-up, then one pass of the
// main loop per display refresh, driven by the browser instead of a loop
// that never returns. When the player quits, the game exits as on the
// desktop and the page offers to start again.
#include <emscripten.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/common.h"
#include "shell/shell.h"

// Asks the page whether a test drives the passes itself (web/web_library.js).
extern "C" int web_manual_passes(void);

// One pass of the main loop; the last one ends the game.
extern "C" EMSCRIPTEN_KEEPALIVE void web_run_pass(void)
{
    if (!run_main_loop_pass()) {
        emscripten_cancel_main_loop();
        exit(0);
    }
}

// Stops the passes of a game the page is about to replace.
extern "C" EMSCRIPTEN_KEEPALIVE void web_stop(void)
{
    emscripten_cancel_main_loop();
}

int main(int, char **)
{
    start_game();
    if (web_manual_passes())
        emscripten_exit_with_live_runtime();
    // 0 frames per second: one pass per display refresh.
    emscripten_set_main_loop(web_run_pass, 0, 1);
    return 0;
}
