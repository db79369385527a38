// How the tools read and write files (tools/tool_files/tool_files.h).
#include "tools/tool_files/tool_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "level/level.h"

void prepare_tool_process()
{
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

// --- Reading ---

int32_t read_watched_file(const char *path, FileCheck check, void *context, std::string *bytes,
                          std::string *reason)
{
    uint8_t *data = nullptr;
    size_t size = 0;
    const char *why = nullptr;
    int32_t result = platform_read_file(path, check, context, &data, &size, &why);
    if (data)
        bytes->assign((const char *)data, size);
    else
        bytes->clear();
    free(data);
    if (result == FILE_MISSING)
        *reason = strerror(ENOENT);
    else if (result != FILE_READ)
        *reason = why ? why : "the file cannot be read";
    return result;
}

// A watch on nothing but the number of bytes read.
struct ByteBound {
    size_t seen;
    size_t most;
    const char *too_long;  // the reason past `most`
};

// A FileCheck that refuses a file past its ByteBound.
static const char *watch_byte_bound(void *context, const uint8_t *, size_t size)
{
    ByteBound *bound = (ByteBound *)context;
    bound->seen += size;
    return bound->seen > bound->most ? bound->too_long : nullptr;
}

int32_t read_level_bytes(const char *path, bool as_game_loads, std::string *bytes, std::string *reason)
{
    if (as_game_loads) {
        LevelSizeWatch watch = {};
        return read_watched_file(path, watch_level_bytes, &watch, bytes, reason);
    }
    ByteBound bound = {0, (size_t)LEVEL_MAX_BYTES, LEVEL_TOO_LONG};
    return read_watched_file(path, watch_byte_bound, &bound, bytes, reason);
}

int32_t read_input_file(const char *path, std::string *bytes, std::string *reason)
{
    ByteBound bound = {0, (size_t)LEVEL_MAX_BYTES, "the file is longer than the game's largest file"};
    return read_watched_file(path, watch_byte_bound, &bound, bytes, reason);
}

// --- Writing ---

// The folder part of `path` with its slash, "./" when it has none.
static std::string folder_part(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// `path` with its links resolved, when it is a link; else itself. False for
// a link to nothing, which would otherwise be replaced by a file.
static bool resolve_link(const char *path, std::string *resolved, std::string *reason)
{
    struct stat info;
    *resolved = path;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    char full[PATH_MAX];
    if (!realpath(path, full)) {
        *reason = errno == ENOENT ? "it is a link to a file that does not exist" : strerror(errno);
        return false;
    }
    *resolved = full;
    return true;
}

// Whether an existing `target` (with `info`) may be replaced: a regular
// file, none of the inputs, writable by the user.
static bool may_replace(const std::string &target, const struct stat &info, const std::vector<std::string> &inputs,
                        std::string *reason)
{
    if (!S_ISREG(info.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    for (const std::string &input : inputs) {
        struct stat other;
        if (stat(input.c_str(), &other) == 0 && other.st_dev == info.st_dev && other.st_ino == info.st_ino) {
            *reason = "it is one of the inputs (" + input + ")";
            return false;
        }
    }
    if (access(target.c_str(), W_OK) != 0) {
        *reason = strerror(errno);
        return false;
    }
    return true;
}

// The mode a new output gets: what the user's umask leaves of rw-rw-rw-.
static mode_t new_file_mode()
{
#ifdef __EMSCRIPTEN__
    // The browser's file system has no users and its umask() answers 0777,
    // which would leave the page a file it cannot read back.
    return 0644;
#else
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
#endif
}

bool open_safe_output(SafeOutput *out, const char *target, const std::vector<std::string> &inputs,
                      std::string *reason)
{
    out->temp.clear();
    out->fd = -1;
    if (!resolve_link(target, &out->target, reason))
        return false;
    struct stat info;
    bool exists = stat(out->target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        *reason = strerror(errno);
        return false;
    }
    if (exists && !may_replace(out->target, info, inputs, reason))
        return false;
    std::string base = out->target.substr(folder_part(out->target).size());
    std::string pattern = folder_part(out->target) + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = std::string("cannot make a file beside it: ") + strerror(errno);
        return false;
    }
    // The replaced file's permissions are kept; a new one gets the usual.
    fchmod(fd, exists ? (info.st_mode & 07777) : new_file_mode());
    out->temp = name.data();
    out->fd = fd;
    return true;
}

bool write_safe_output(SafeOutput *out, const void *data, size_t size, std::string *reason)
{
    const char *p = (const char *)data;
    while (size > 0) {
        ssize_t put = write(out->fd, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *reason = put < 0 ? strerror(errno) : "nothing could be written";
            return false;
        }
        p += put;
        size -= (size_t)put;
    }
    return true;
}

bool commit_safe_output(SafeOutput *out, std::string *reason)
{
    // Synced before the rename, so that a crash leaves the old file or the
    // whole new one, never an empty one.
    bool ok = fsync(out->fd) == 0;
    int error = errno;
    if (close(out->fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    out->fd = -1;
    if (ok && rename(out->temp.c_str(), out->target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        *reason = strerror(error);
        abandon_safe_output(out);
        return false;
    }
    out->temp.clear();
    return true;
}

void abandon_safe_output(SafeOutput *out)
{
    if (out->fd >= 0)
        close(out->fd);
    out->fd = -1;
    if (!out->temp.empty())
        unlink(out->temp.c_str());
    out->temp.clear();
}

bool write_file_safely(const char *target, const std::string &bytes, const std::vector<std::string> &inputs,
                       std::string *reason)
{
    SafeOutput out;
    if (!open_safe_output(&out, target, inputs, reason))
        return false;
    if (!write_safe_output(&out, bytes.data(), bytes.size(), reason)) {
        abandon_safe_output(&out);
        return false;
    }
    return commit_safe_output(&out, reason);
}

// The system's reason for the first lost write to the standard output; 0
// while none has been seen.
static int standard_output_error = 0;

bool flush_standard_output()
{
    errno = 0;
    bool ok = fflush(stdout) == 0 && !ferror(stdout);
    if (!ok && standard_output_error == 0)
        standard_output_error = errno;
    return ok;
}

int finish_standard_output(const char *program, int status)
{
    if (flush_standard_output())
        return status;
    // A write that failed while printing, not while flushing, leaves no
    // reason behind.
    fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
            standard_output_error ? strerror(standard_output_error) : "some of it was lost");
    return 1;
}
