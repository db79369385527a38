// What the page asks of the game and tells it: the screen it shows, the
// keys and pad buttons it passes on, and, for its tests, a digest of the
// screen and a few fields of the game's record.
#include <emscripten.h>
#include <stdio.h>
#include <string.h>

#include "core/game_state.h"
#include "tools/tool_files/screen_digest.h"
#include "web/web.h"

// Keys the page passes on, in the page's numbering.
static const SDLKey WEB_KEYS[] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE};

extern "C" {

// Queues a key press (down 1) or release (down 0): 0 up, 1 down, 2 left,
// 3 right, 4 Return, 5 Space, 6 Escape.
EMSCRIPTEN_KEEPALIVE void web_push_key(int down, int key)
{
    if (key < 0 || key >= (int)(sizeof WEB_KEYS / sizeof WEB_KEYS[0]))
        return;
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = WEB_KEYS[key];
    SDL_PushEvent(&e);
}

// Queues a pad button press or release in the handheld pad's numbering.
EMSCRIPTEN_KEEPALIVE void web_push_pad_button(int down, int button)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.button = (Uint8)button;
    SDL_PushEvent(&e);
}

// The screen's digest (the desktop's frame script's), as 16 hex digits.
EMSCRIPTEN_KEEPALIVE const char *web_screen_digest(void)
{
    static char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)screen_digest(game.screen));
    return text;
}

// The fields the page's tests look at, as JSON.
EMSCRIPTEN_KEEPALIVE const char *web_game_state(void)
{
    static char text[256];
    snprintf(text, sizeof text,
             "{\"phase\":%d,\"requested_phase\":%d,\"level\":%d,\"score\":%d,\"cols\":%d,\"rows\":%d,"
             "\"ball_x\":%.3f,\"ball_y\":%.3f}",
             (int)game.phase, (int)game.requested_phase, (int)game.level_number, (int)game.score,
             (int)game.level_cols, (int)game.level_rows, (double)game.attempt.ball_x, (double)game.attempt.ball_y);
    return text;
}

}  // extern "C"
