// parse_level: a level file's bytes to a staged level, pass by pass; and the
// two ends around it, the file's name and the commit into the game.
#include <stdlib.h>

#include "core/game_state.h"
#include "level/loader.h"

void format_level_file_name(int32_t level_number, char (&name)[LEVEL_FILE_NAME_SIZE])
{
    snprintf(name, sizeof name, "level%d.txt", level_number);
}

// The positions of a file in which the parser has read nothing yet.
static void start_source(LevelSource *source, size_t size)
{
    int64_t end = (int64_t)size;
    *source = {};
    source->separator = -1;
    source->grid_text_end = source->tail_start = end;
    source->time_start = source->time_end = source->name_start = source->name_end = end;
}

const char *parse_level(const uint8_t *bytes, size_t size, const char *file_name, StagedLevel *level,
                        LevelSource *source)
{
    LevelText text = {bytes, size, 0};
    if (source)
        start_source(source, size);
    const char *reason = measure_level(&text, level, source);
    if (!reason)
        reason = allocate_map(level);
    if (!reason) {
        read_grid(&text, level, source);
        reason = read_trailer(&text, file_name, level, source);
    }
    if (!reason)
        reason = derive_level(level);
    return reason;
}

void free_level_source(LevelSource *source)
{
    free(source->grid_lines);
    free(source->cell_offset);
    source->grid_lines = nullptr;
    source->cell_offset = nullptr;
    source->grid_line_count = source->cell_count = 0;
}

void free_staged_level(StagedLevel *level)
{
    free(level->tiles);
    free(level->wall_edges);
    free(level->coins);
    free(level->coin_cells);
    free(level->name);
}

void commit_level(const StagedLevel *level)
{
    free(game.tiles);
    free(game.wall_edges);
    free(game.coins);
    free(game.coin_cells);
    free(game.level_name);
    game.tiles = level->tiles;
    game.wall_edges = level->wall_edges;
    game.coins = level->coins;
    game.coin_cells = level->coin_cells;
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
