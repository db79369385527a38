// Files and the process on a POSIX machine: reading a level file whole, and
// ending with a message. Shared by every implementation of the platform.
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"

int32_t platform_read_file(const char *name, uint8_t **bytes, size_t *size)
{
    *bytes = nullptr;
    *size = 0;
    FILE *file = fopen(name, "rb");
    if (!file)
        return FILE_MISSING;
    // The buffer doubles from 4 KiB, more than a level usually needs.
    size_t room = 0;
    bool failed = false;
    for (;;) {
        if (*size == room) {
            room = room ? 2 * room : 4096;
            uint8_t *grown = (uint8_t *)realloc(*bytes, room);
            if (!grown) {
                failed = true;
                break;
            }
            *bytes = grown;
        }
        size_t got = fread(*bytes + *size, 1, room - *size, file);
        *size += got;
        if (got == 0)
            break;
    }
    // A folder opens on Linux but cannot be read.
    failed = failed || ferror(file) != 0;
    fclose(file);
    if (!failed)
        return FILE_READ;
    free(*bytes);
    *bytes = nullptr;
    *size = 0;
    return FILE_UNREADABLE;
}

void platform_exit(int status, const char *what, const char *reason)
{
    if (what)
        fprintf(stderr, "%s: %s\n", what, reason);
    exit(status);
}
