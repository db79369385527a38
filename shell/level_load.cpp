// Level loads: which file, what to do when it cannot be had, and the start of
// the attempt. The bytes come through the platform, the parsing from level/,
// the attempt from sim/.
#include <stdio.h>
#include <stdlib.h>

#include "level/level.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "sim/sim.h"

// Ends the game when level 0 itself cannot be had or played; a level 0 that
// does not exist is handled before this and ends quietly instead.
[[noreturn]] static void fail_level_zero(const char *file_name, const char *reason)
{
    char what[64];
    snprintf(what, sizeof what, "Unable to load level %s", file_name);
    platform_exit(1, what, reason);
}

bool stage_level_file(const char *path, const char *file_name, StagedLevel *level, const char **reason)
{
    uint8_t *bytes;
    size_t size;
    // The reading stops as soon as the bytes cannot be a level the parser
    // accepts, so that a file that never ends is refused promptly.
    LevelSizeWatch watch = {};
    *reason = nullptr;
    int32_t read = platform_read_file(path, watch_level_bytes, &watch, &bytes, &size, reason);
    if (read == FILE_MISSING)
        return false;
    if (read == FILE_READ)
        *reason = parse_level(bytes, size, file_name, level, nullptr);
    free(bytes);
    return true;
}

// Commits level `level_number`, or level 0 when that file does not exist or
// cannot be read or played.
static void load_level_file()
{
    for (;;) {
        char file_name[LEVEL_FILE_NAME_SIZE];
        format_level_file_name(game.level_number, file_name);
        StagedLevel level = {};
        const char *reason = nullptr;
        bool opened = stage_level_file(file_name, file_name, &level, &reason);
        if (!opened && game.level_number == 0)
            platform_exit(0, nullptr, nullptr);
        if (opened) {
            if (!reason) {
                commit_level(&level);
                return;
            }
            free_staged_level(&level);
            if (game.level_number == 0)
                fail_level_zero(file_name, reason);
        }
        game.level_number = 0;
    }
}

void load_level()
{
    load_level_file();
    start_attempt();
}
