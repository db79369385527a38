// The phase machine and the controls: the one place `phase` changes, and the
// mapping of keys and pad buttons to the input record and the commands.
#include "platform/platform.h"
#include "shell/shell.h"

void apply_phase_change()
{
    // Leaving the results, whatever comes next, moves on to the next level.
    if (game.phase == PHASE_FINISHED)
        game.level_number += 1;
    game.phase = game.requested_phase;
    if (game.phase == PHASE_GET_READY) {
        load_level();
    } else if (game.phase == PHASE_PLAYING) {
        game.attempt.sim_ticks = (int32_t)platform_clock_ms();
        game.attempt.play_start_ticks = (int32_t)platform_clock_ms();
    }
    // Read after the entry action, so loading time does not eat into timers.
    game.phase_start_ticks = (int32_t)platform_clock_ms();
}

// Pad buttons 0-7 are the eight pad directions, starting up and going
// counter-clockwise; diagonals hold two directions at once. Other buttons
// hold none.
static int32_t pad_directions(int button)
{
    switch (button) {
    case 0: return REPLAY_UP;
    case 1: return REPLAY_UP | REPLAY_LEFT;
    case 2: return REPLAY_LEFT;
    case 3: return REPLAY_DOWN | REPLAY_LEFT;
    case 4: return REPLAY_DOWN;
    case 5: return REPLAY_DOWN | REPLAY_RIGHT;
    case 6: return REPLAY_RIGHT;
    case 7: return REPLAY_UP | REPLAY_RIGHT;
    default: return 0;
    }
}

// The held direction an arrow key drives, or 0 for other keys.
static int32_t key_direction(SDLKey key)
{
    switch (key) {
    case SDLK_UP: return REPLAY_UP;
    case SDLK_DOWN: return REPLAY_DOWN;
    case SDLK_RIGHT: return REPLAY_RIGHT;
    case SDLK_LEFT: return REPLAY_LEFT;
    default: return 0;
    }
}

// The next-level command: only the results screen listens to it.
static void request_next_level()
{
    if (game.phase == PHASE_FINISHED)
        game.requested_phase = PHASE_GET_READY;
}

// Holds (`down`) or releases the directions `bits`.
static void set_held(int32_t bits, bool down)
{
    Input &input = game.attempt.input;
    input.held = down ? (input.held | bits) : (input.held & ~bits);
}

bool handle_event(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        set_held(key_direction(event.key.keysym.sym), true);
        return false;
    case SDL_KEYUP:
        if (int32_t bits = key_direction(event.key.keysym.sym))
            set_held(bits, false);
        else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_SPACE)
            request_next_level();
        return event.key.keysym.sym == SDLK_ESCAPE;
    case SDL_JOYBUTTONDOWN:
        set_held(pad_directions(event.jbutton.button), true);
        return false;
    case SDL_JOYBUTTONUP:
        set_held(pad_directions(event.jbutton.button), false);
        if (event.jbutton.button == PAD_BUTTON_START)
            request_next_level();
        return event.jbutton.button == PAD_BUTTON_SELECT;
    case SDL_QUIT:
        return true;
    default:
        return false;
    }
}
