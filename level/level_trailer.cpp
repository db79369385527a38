// The trailer of a level file: "@", time limit, "@", name, "@". Whatever
// follows the third "@" is never read.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "level/loader.h"

// Reads up to the next "@"; true when one was read, false at the end of the file.
static bool skip_to_at(LevelText *text)
{
    int ch;
    while ((ch = next_byte(text)) != EOF && ch != '@') {
    }
    return ch == '@';
}

// Reads one field up to and including its closing "@" (or to the end of the
// file) into `buffer`, keeping its first LEVEL_FIELD_MAX characters. Its text
// is [*start, *end); returns whether an "@" closed it.
static bool read_field(LevelText *text, char (&buffer)[LEVEL_FIELD_MAX + 1], int64_t *start, int64_t *end)
{
    int length = 0;
    int ch;
    *start = (int64_t)text->pos;
    while ((ch = next_byte(text)) != EOF && ch != '@') {
        if (length < LEVEL_FIELD_MAX)
            buffer[length++] = (char)ch;
    }
    buffer[length] = '\0';
    *end = ch == '@' ? (int64_t)text->pos - 1 : (int64_t)text->pos;
    return ch == '@';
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

const char *read_trailer(LevelText *text, const char *file_name, StagedLevel *level, LevelSource *source)
{
    char buffer[LEVEL_FIELD_MAX + 1];
    LevelSource unused = {};
    LevelSource *s = source ? source : &unused;
    // Without a trailer the level is named after its own file.
    snprintf(buffer, sizeof buffer, "%s", file_name);
    level->time_limit = 10;
    s->has_trailer = skip_to_at(text);
    if (s->has_trailer) {
        read_field(text, buffer, &s->time_start, &s->time_end);
        level->time_limit = parse_time(buffer);
        // A file that ends inside the time field leaves nothing to read here,
        // so the name comes out empty.
        s->name_closed = read_field(text, buffer, &s->name_start, &s->name_end);
    }
    size_t bytes = strlen(buffer) + 1;
    level->name = (char *)malloc(bytes);
    if (!level->name)
        return "out of memory for the name";
    memcpy(level->name, buffer, bytes);
    return nullptr;
}
