// load_level: opens the level file (falling back to level 0), stages the new
// level whole, swaps it into the game and starts a new attempt.
#include <stdlib.h>
#include <string.h>

#include "level/loader.h"
#include "shell/shell.h"

// Clears the controls and the motion left over from the previous attempt;
// the score is kept.
static void reset_attempt_controls()
{
    game.spin_travel = 0;
    game.hold_down = 0;
    game.vel_x = 0;
    game.vel_y = 0;
    game.spin_x = 0;
    game.spin_y = 0;
    game.hold_left = 0;
    game.hold_right = 0;
    game.hold_up = 0;
    game.exit_credited = 0;
}

// Releases whatever a failed staging allocated.
static void free_staged(StagedLevel *level)
{
    free(level->tiles);
    free(level->wall_edges);
    free(level->coins);
    free(level->name);
}

// Reads the open file into `level`, closing it. Returns null, or the reason
// why this file cannot be played (too large, unreadable, out of memory).
static const char *stage_level(FILE *file, const char *file_name, StagedLevel *level)
{
    // A read error (a folder named like a level, say) would otherwise pass
    // for an end of file. The rewind of the grid pass clears the error
    // flag, so the measuring passes are checked before it.
    const char *reason = measure_level(file, level);
    if (!reason && ferror(file))
        reason = "the file cannot be read";
    if (!reason)
        reason = allocate_map(level);
    if (!reason) {
        read_grid(file, level);
        reason = read_trailer(file, file_name, level);
    }
    if (!reason && ferror(file))
        reason = "the file cannot be read";
    fclose(file);
    if (!reason)
        reason = derive_level(level);
    return reason;
}

// Replaces the game's level with the staged one, which it now owns.
static void commit_level(const StagedLevel *level)
{
    free(game.tiles);
    free(game.wall_edges);
    free(game.coins);
    free(game.level_name);
    game.tiles = level->tiles;
    game.wall_edges = level->wall_edges;
    game.coins = level->coins;
    game.coin_count = level->coin_count;
    game.level_name = level->name;
    game.time_limit = level->time_limit;
    game.level_cols = (int32_t)level->cols;
    game.level_rows = (int32_t)level->rows;
    // Without a start cell the ball starts where the previous level's did.
    if (level->has_start) {
        game.start_x = level->start_x;
        game.start_y = level->start_y;
    }
}

// Ends the game when level 0 itself cannot be played; "cannot be opened" is
// handled before this and ends quietly instead.
[[noreturn]] static void fail_level_zero(const char *file_name, const char *reason)
{
    char what[64];
    snprintf(what, sizeof what, "Unable to load level %s", file_name);
    fail_startup(what, reason);
}

// Loads level `level_number` into the game, or level 0 when that file cannot
// be opened or played. A missing level0.txt ends the game with status 0.
static void load_level_file()
{
    for (;;) {
        char file_name[32];
        snprintf(file_name, sizeof file_name, "level%d.txt", game.level_number);
        FILE *file = fopen(file_name, "rb");
        if (!file && game.level_number == 0)
            exit(0);
        if (file) {
            StagedLevel level = {};
            const char *reason = stage_level(file, file_name, &level);
            if (!reason) {
                commit_level(&level);
                return;
            }
            free_staged(&level);
            if (game.level_number == 0)
                fail_level_zero(file_name, reason);
        }
        game.level_number = 0;
    }
}

// Puts the ball, the camera, the dots and the clocks at the start of an attempt.
static void start_attempt()
{
    // The dots are made at start-up; a test may load a level without them.
    if (game.ball_dots && game.ball_dots_base)
        memcpy(game.ball_dots, game.ball_dots_base, 10 * 3 * sizeof(float));
    game.coins_taken = 0;
    game.ball_x = game.start_x;
    game.ball_y = game.start_y;
    // Centres the start on the 320 x 240 screen.
    game.scroll_x = 160 - game.start_x;
    game.scroll_y = 120 - game.start_y;
    game.sim_ticks = (int32_t)SDL_GetTicks();
    game.play_start_ticks = (int32_t)SDL_GetTicks();
}

void load_level()
{
    reset_attempt_controls();
    load_level_file();
    start_attempt();
}
