// Files and the process on a POSIX machine: reading a level file whole, and
// ending with a message. Shared by every implementation of the platform.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

// Whether the folder that would hold `name` has been deleted: a file in it
// then reads as missing, but it is the folder that is gone, not the file.
static bool folder_is_gone(const char *name)
{
    char folder[4096];
    const char *slash = strrchr(name, '/');
    if (!slash)
        snprintf(folder, sizeof folder, ".");
    else
        snprintf(folder, sizeof folder, "%.*s/", (int)(slash - name), name);
    struct stat info;
    return stat(folder, &info) == 0 && info.st_nlink == 0;
}

// Opens `name` for reading if it is a regular file. Returns the descriptor,
// or -1 with FILE_MISSING or FILE_UNREADABLE and its reason in `*result`.
static int open_regular_file(const char *name, int32_t *result, const char **reason)
{
    // Without blocking: opening a FIFO for reading would otherwise wait for
    // a writer for ever.
    int fd;
    do
        fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only a name that leads nowhere is a missing file; a loop of links
        // or a lack of memory is a file that exists but cannot be had.
        int error = errno;
        bool gone = error == ENOENT && folder_is_gone(name);
        *result = error == ENOENT && !gone ? FILE_MISSING : FILE_UNREADABLE;
        *reason = gone ? "its folder has been deleted" : strerror(error);
        return -1;
    }
    // A device or a FIFO never ends or never starts; a folder opens but
    // cannot be read, as it has always been told.
    struct stat info;
    const char *refused = nullptr;
    if (fstat(fd, &info) != 0)
        refused = strerror(errno);
    else if (S_ISDIR(info.st_mode))
        refused = "the file cannot be read";
    else if (!S_ISREG(info.st_mode))
        refused = "not a regular file";
    if (refused) {
        *result = FILE_UNREADABLE;
        *reason = refused;
        close(fd);
        return -1;
    }
    return fd;
}

// Reads all of `fd` into `*bytes`, showing each piece to `check`. Returns
// null, or why the reading stopped.
static const char *read_all(int fd, FileCheck check, void *context, uint8_t **bytes, size_t *size)
{
    // The buffer doubles from 4 KiB, more than a level usually needs.
    size_t room = 0;
    for (;;) {
        if (*size == room) {
            room = room ? 2 * room : 4096;
            uint8_t *grown = (uint8_t *)realloc(*bytes, room);
            if (!grown)
                return "out of memory for the file";
            *bytes = grown;
        }
        ssize_t got = read(fd, *bytes + *size, room - *size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return "the file cannot be read";
        if (got == 0)
            return nullptr;
        const char *refused = check ? check(context, *bytes + *size, (size_t)got) : nullptr;
        *size += (size_t)got;
        if (refused)
            return refused;
    }
}

int32_t platform_read_file(const char *name, FileCheck check, void *context, uint8_t **bytes, size_t *size,
                           const char **reason)
{
    *bytes = nullptr;
    *size = 0;
    *reason = nullptr;
    int32_t result = FILE_READ;
    int fd = open_regular_file(name, &result, reason);
    if (fd < 0)
        return result;
    *reason = read_all(fd, check, context, bytes, size);
    close(fd);
    if (!*reason)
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
