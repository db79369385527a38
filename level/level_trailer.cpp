// The trailer of a level file: "@", time limit, "@", name, "@". Whatever
// follows the third "@" is never read.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "level/loader.h"

// Reads up to the next "@"; true when one was read, false at the end of the file.
static bool skip_to_at(FILE *file)
{
    int ch;
    while ((ch = getc(file)) != EOF && ch != '@') {
    }
    return ch == '@';
}

// Reads one field up to and including its closing "@" (or to the end of the
// file) into `buffer`, keeping its first LEVEL_FIELD_MAX characters.
static void read_field(FILE *file, char (&buffer)[LEVEL_FIELD_MAX + 1])
{
    int length = 0;
    int ch;
    while ((ch = getc(file)) != EOF && ch != '@') {
        if (length < LEVEL_FIELD_MAX)
            buffer[length++] = (char)ch;
    }
    buffer[length] = '\0';
}

// The time field as strtol reads it in base 10 (leading white space, a sign,
// digits; none give 0), saturated to the int32 range of `time_limit`.
static int32_t parse_time(const char *text)
{
    long seconds = strtol(text, nullptr, 10);
    if (seconds > INT32_MAX)
        return INT32_MAX;
    if (seconds < INT32_MIN)
        return INT32_MIN;
    return (int32_t)seconds;
}

const char *read_trailer(FILE *file, const char *file_name, StagedLevel *level)
{
    char buffer[LEVEL_FIELD_MAX + 1];
    // Without a trailer the level is named after its own file.
    snprintf(buffer, sizeof buffer, "%s", file_name);
    level->time_limit = 10;
    if (skip_to_at(file)) {
        read_field(file, buffer);
        level->time_limit = parse_time(buffer);
        // A file that ends inside the time field leaves nothing to read here,
        // so the name comes out empty.
        read_field(file, buffer);
    }
    size_t bytes = strlen(buffer) + 1;
    level->name = (char *)malloc(bytes);
    if (!level->name)
        return "out of memory for the name";
    memcpy(level->name, buffer, bytes);
    return nullptr;
}
