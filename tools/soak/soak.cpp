// Soak run: the real game loop for many frames with random held directions,
// next-level commands and jumps between levels, on a virtual clock, checking
// that memory does not grow across level loads.
// Usage: vortexroll_soak DATA_DIR FRAMES [SEED]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "level/level.h"
#include "platform/virtual_clock.h"
#include "shell/shell.h"

// Resident memory of this process in KiB.
static long resident_kib()
{
    long pages = 0, resident = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Queues one key event for the game's event loop.
static void push_key(Uint8 type, SDLKey key)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// Random input for one frame: arrows pressed and released, the next-level
// command, and now and then a jump to another level as the command would.
static void random_input(int level_count)
{
    static const SDLKey arrows[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};
    int r = rand() % 100;
    if (r < 20)
        push_key(rand() % 2 ? SDL_KEYDOWN : SDL_KEYUP, arrows[rand() % 4]);
    else if (r < 22)
        push_key(SDL_KEYUP, rand() % 2 ? SDLK_RETURN : SDLK_SPACE);
    else if (r == 22 && game.phase != PHASE_BOOT) {
        game.level_number = rand() % (level_count + 1);  // one past the last falls back to 0
        game.requested_phase = PHASE_GET_READY;
    }
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s DATA_DIR FRAMES [SEED]\n", argv[0]);
        return 2;
    }
    long frames = atol(argv[2]);
    srand(argc > 3 ? (unsigned)atoi(argv[3]) : 1);
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 2;
    }
    int level_count = 0;
    char name[LEVEL_FILE_NAME_SIZE];
    while (format_level_file_name(level_count, name), access(name, R_OK) == 0)
        level_count++;
    // The game's clock, advanced one frame (16 ms) at a time so that a run
    // is the same on every machine and never waits.
    virtual_clock_ms = 1000;

    if (!start_headless_game())
        return 1;

    long loads = 0, rss_early = 0;
    for (long frame = 0; frame < frames; frame++) {
        int32_t before = game.phase;
        random_input(level_count);
        if (!run_main_loop_pass())
            break;
        virtual_clock_ms += 16;
        if (game.phase == PHASE_GET_READY && before != PHASE_GET_READY) {
            loads++;
            if (loads == 50)
                rss_early = resident_kib();
        }
    }
    long rss_late = resident_kib();
    printf("frames %ld, levels %d, level loads %ld, score %d, resident KiB after 50 loads %ld, at end %ld\n",
           frames, level_count, loads, game.score, rss_early, rss_late);
    return 0;
}
