// Files and the process on a POSIX machine: reading a level file whole, and
// ending with a message. Shared by every implementation of the platform.
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"

int32_t platform_read_file(const char *name, std::string *bytes)
{
    FILE *file = fopen(name, "rb");
    if (!file)
        return FILE_MISSING;
    bytes->clear();
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, got);
    // A folder opens on Linux but cannot be read.
    bool failed = ferror(file) != 0;
    fclose(file);
    return failed ? FILE_UNREADABLE : FILE_READ;
}

void platform_exit(int status, const char *what, const char *reason)
{
    if (what)
        fprintf(stderr, "%s: %s\n", what, reason);
    exit(status);
}
