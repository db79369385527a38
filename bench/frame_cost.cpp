// Frames in play for callgrind to count: the real start-up and main loop on a
// virtual clock, the ball put at rest where a shipped level shows the most
// floor and coins around it, then FRAMES passes of the
// main loop in play inside measured_frames(), the function that
// bench/measure.sh tells callgrind to count.
// Usage: vortexroll_frame_cost DATA_DIR [LEVEL[,LEVEL...] [FRAMES [HOLD]]]
//   LEVEL: one level, or several separated by commas, measured in turn;
//   HOLD: any of the letters L R U D held through the measured frames.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "core/common.h"
#include "level/level.h"
#include "platform/virtual_clock.h"
#include "shell/shell.h"

// One pass of the main loop, then 16 ms pass; `lead_in` ms instead while the
// game is not in play yet.
static void pass(Uint32 lead_in = 16)
{
    if (!run_main_loop_pass()) {
        fprintf(stderr, "the game asked to quit\n");
        exit(1);
    }
    virtual_clock_ms += game.phase == PHASE_PLAYING ? 16 : lead_in;
}

// Tile code of cell (c, r), void outside the map.
static uint8_t cell_at(int32_t c, int32_t r)
{
    if (c < 0 || r < 0 || c >= game.level_cols || r >= game.level_rows)
        return TILE_VOID;
    return game.tiles[r * game.level_cols + c];
}

// How busy the screen is with the ball at rest on cell (c, r): the cells of
// floor it shows (11 x 9 cells reach the screen), then the coins among them.
static int32_t screen_score(int32_t c, int32_t r)
{
    int32_t floor = 0, coins = 0;
    for (int32_t dr = -4; dr <= 4; dr++) {
        for (int32_t dc = -5; dc <= 5; dc++) {
            uint8_t code = cell_at(c + dc, r + dr);
            floor += code != TILE_VOID;
            coins += code == TILE_COIN;
        }
    }
    return floor * 100 + coins;
}

// Moves the ball to rest on the floor cell whose screen shows the most floor
// and coins, and centres the camera on it. A map without plain floor (all
// coins) keeps the ball at rest on its start.
static void put_ball_on_the_busiest_cell()
{
    int32_t best_c = -1, best_r = -1, best = -1;
    for (int32_t r = 0; r < game.level_rows; r++) {
        for (int32_t c = 0; c < game.level_cols; c++) {
            uint8_t code = cell_at(c, r);
            if (code != TILE_FLOOR && code != TILE_SLIPPERY && code != TILE_ROUGH)
                continue;
            int32_t score = screen_score(c, r);
            if (score > best) {
                best = score;
                best_c = c;
                best_r = r;
            }
        }
    }
    if (best < 0)
        return;
    game.attempt.ball_x = (float)best_c * 32.0f + 16.0f;
    game.attempt.ball_y = (float)best_r * 32.0f + 16.0f;
    game.attempt.vel_x = game.attempt.vel_y = game.attempt.spin_x = game.attempt.spin_y = 0.0f;
    game.attempt.scroll_x = 160.0f - game.attempt.ball_x;
    game.attempt.scroll_y = 120.0f - game.attempt.ball_y;
}

// The frames that callgrind counts; nothing else runs inside this function.
extern "C" __attribute__((noinline)) void measured_frames(long frames)
{
    for (long i = 0; i < frames; i++)
        pass();
}

// Plays `level` into play, puts the ball at rest on its busiest cell and
// runs `frames` measured frames; prints what was measured, and returns
// whether the game stayed in play throughout.
static bool measure_level(int level, long frames, const char *hold)
{
    game.level_number = level;
    game.requested_phase = PHASE_GET_READY;
    game.score = 0;
    game.attempt.input.held = 0;
    // The drop-in and "Go!" run on the clock alone: big steps get through
    // them in a handful of passes instead of a hundred, which an emulator
    // that logs every instruction (bench/arm-count.sh) would have to run.
    do
        pass(2000);
    while (game.phase != PHASE_PLAYING);
    put_ball_on_the_busiest_cell();
    game.attempt.input.held = (strchr(hold, 'L') ? REPLAY_LEFT : 0) | (strchr(hold, 'R') ? REPLAY_RIGHT : 0) |
                              (strchr(hold, 'U') ? REPLAY_UP : 0) | (strchr(hold, 'D') ? REPLAY_DOWN : 0);

    int32_t first_phase = game.phase;
    measured_frames(frames);
    bool stayed = first_phase == PHASE_PLAYING && game.phase == PHASE_PLAYING &&
                  game.requested_phase == PHASE_PLAYING;
    int32_t busy = screen_score(trunc_to_int(game.attempt.ball_x / 32.0f), trunc_to_int(game.attempt.ball_y / 32.0f));
    printf("level %d '%s', %ld frames in play%s, ball at (%.1f, %.1f), %d cells of floor and %d coins on the "
           "screen\n",
           level, game.level_name ? game.level_name : "", frames, stayed ? "" : " (LEFT PLAY)",
           (double)game.attempt.ball_x, (double)game.attempt.ball_y, busy / 100, busy % 100);
    return stayed;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DATA_DIR [LEVEL[,LEVEL...] [FRAMES [HOLD]]]\n", argv[0]);
        return 2;
    }
    const char *levels = argc > 2 ? argv[2] : "0";
    long frames = argc > 3 ? atol(argv[3]) : 100;
    const char *hold = argc > 4 ? argv[4] : "";
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 2;
    }
    // The game's clock: one frame is 16 ms, whatever the machine.
    virtual_clock_ms = 1000;
    if (!start_headless_game())
        return 1;
    // Several levels are played one after the other in this one process, so
    // that a counter that sees the whole run pays for start-up once.
    bool stayed = true;
    for (const char *p = levels; *p;) {
        char *end;
        long level = strtol(p, &end, 10);
        if (end == p) {
            fprintf(stderr, "bad level list '%s'\n", levels);
            return 2;
        }
        stayed = measure_level((int)level, frames, hold) && stayed;
        p = *end == ',' ? end + 1 : end;
    }
    SDL_Quit();
    return stayed ? 0 : 1;
}
