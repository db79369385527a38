// The phase machine and the controls: the one place `phase` changes, and the
// mapping of keys and pad buttons to held directions and commands.
#include "level/level.h"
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
        game.sim_ticks = (int32_t)SDL_GetTicks();
        game.play_start_ticks = (int32_t)SDL_GetTicks();
    }
    // Read after the entry action, so loading time does not eat into timers.
    game.phase_start_ticks = (int32_t)SDL_GetTicks();
}

// Up to two held-direction flags driven by one pad button; null for none.
struct PadDirections {
    int32_t *first;
    int32_t *second;
};

// Pad buttons 0-7 are the eight pad directions, starting up and going
// counter-clockwise; diagonals drive two flags at once.
static PadDirections pad_directions(int button)
{
    switch (button) {
    case 0: return {&game.hold_up, nullptr};
    case 1: return {&game.hold_up, &game.hold_left};
    case 2: return {&game.hold_left, nullptr};
    case 3: return {&game.hold_down, &game.hold_left};
    case 4: return {&game.hold_down, nullptr};
    case 5: return {&game.hold_down, &game.hold_right};
    case 6: return {&game.hold_right, nullptr};
    case 7: return {&game.hold_up, &game.hold_right};
    default: return {nullptr, nullptr};
    }
}

// The held-direction flag an arrow key drives, or null for other keys.
static int32_t *key_direction(SDLKey key)
{
    switch (key) {
    case SDLK_UP: return &game.hold_up;
    case SDLK_DOWN: return &game.hold_down;
    case SDLK_RIGHT: return &game.hold_right;
    case SDLK_LEFT: return &game.hold_left;
    default: return nullptr;
    }
}

// The next-level command: only the results screen listens to it.
static void request_next_level()
{
    if (game.phase == PHASE_FINISHED)
        game.requested_phase = PHASE_GET_READY;
}

// Sets or clears the flags a pad button drives.
static void set_pad_flags(int button, int32_t value)
{
    PadDirections d = pad_directions(button);
    if (d.first)
        *d.first = value;
    if (d.second)
        *d.second = value;
}

bool handle_event(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        if (int32_t *flag = key_direction(event.key.keysym.sym))
            *flag = 1;
        return false;
    case SDL_KEYUP:
        if (int32_t *flag = key_direction(event.key.keysym.sym))
            *flag = 0;
        else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_SPACE)
            request_next_level();
        return event.key.keysym.sym == SDLK_ESCAPE;
    case SDL_JOYBUTTONDOWN:
        set_pad_flags(event.jbutton.button, 1);
        return false;
    case SDL_JOYBUTTONUP:
        set_pad_flags(event.jbutton.button, 0);
        if (event.jbutton.button == 8)
            request_next_level();
        return event.jbutton.button == 9;
    case SDL_QUIT:
        return true;
    default:
        return false;
    }
}
