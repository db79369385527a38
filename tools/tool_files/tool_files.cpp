// How the tools read and write files (tools/tool_files/tool_files.h).
#include "tools/tool_files/tool_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "level/level.h"

// The temporary files of the outputs being written, for the signal handler:
// plain buffers, read by it while the program may be between two steps. A
// slot is in use while its first byte is not 0.
static const int TEMP_SLOTS = 4;
static char pending_temps[TEMP_SLOTS][PATH_MAX];

// Removes every pending temporary file; safe in a signal handler.
static void remove_pending_temps()
{
    for (int i = 0; i < TEMP_SLOTS; i++) {
        if (pending_temps[i][0])
            unlink(pending_temps[i]);
    }
}

// Removes every pending temporary file, then ends the process by `sig` as
// its default action would (a core where the signal makes one).
static void remove_temps_and_end(int sig)
{
    remove_pending_temps();
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

// Adds `add` to the slots or drops `drop` from them with every signal held
// back, so that the handler never sees a half-written name.
static void change_pending_temps(const char *add, const char *drop)
{
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    for (int i = 0; i < TEMP_SLOTS; i++) {
        if (drop && pending_temps[i][0] && strcmp(pending_temps[i], drop) == 0) {
            pending_temps[i][0] = 0;
            break;
        }
        if (add && !pending_temps[i][0] && strlen(add) < PATH_MAX) {
            strcpy(pending_temps[i], add);
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::vector<int> ending_signals()
{
    std::vector<int> list = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                             SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSYS};
#ifdef SIGSTKFLT
    list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    list.push_back(SIGPWR);
#endif
#if defined(SIGRTMIN) && !defined(__EMSCRIPTEN__)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        list.push_back(sig);
#endif
    return list;
}

// Opens /dev/null, read-only, on each of the standard descriptors the tool
// was started without (`<&- >&- 2>&-`), so that no file the tool opens takes
// their place: the report printed on a closed standard output would else go
// into the output being written. Writing to one still fails, so a lost
// report is still said in the exit status.
static void fill_closed_standard_descriptors()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}

const char *started_name(const char *argv0, const char *fallback)
{
    if (!argv0 || !argv0[0])
        return fallback;
    const char *slash = strrchr(argv0, '/');
    static std::string name;
    name = printable(slash ? slash + 1 : argv0);
    return name.c_str();
}

void prepare_tool_process()
{
    fill_closed_standard_descriptors();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGCHLD, SIG_DFL);
    // An output given up by an exit() half-way leaves nothing behind either
    // (registered once: the browser's worker runs a tool's main many times).
    static bool registered = false;
    if (!registered)
        registered = atexit(remove_pending_temps) == 0;
    struct sigaction clean = {};
    clean.sa_handler = remove_temps_and_end;
    sigfillset(&clean.sa_mask);
    for (int sig : ending_signals()) {
        // A signal the starter ignores stays ignored (nohup); one a sanitizer
        // already handles stays its.
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL)
            sigaction(sig, &clean, nullptr);
    }
}

std::string tool_subject;

int run_tool(const char *program, int (*run)(int argc, char **argv), int argc, char **argv)
{
    prepare_tool_process();
    int status;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc &) {
        flush_standard_output();
        if (tool_subject.empty())
            fprintf(stderr, "%s: out of memory\n", program);
        else
            fprintf(stderr, "%s: %s: out of memory\n", program, printable(tool_subject).c_str());
        status = 1;
    }
    // An output given up half-way by an exception leaves nothing behind.
    remove_pending_temps();
    return finish_standard_output(program, status);
}

std::string printable(const std::string &text)
{
    std::string out;
    for (unsigned char ch : text) {
        char escaped[8];
        if (ch == '\n')
            out += "\\n";
        else if (ch == '\r')
            out += "\\r";
        else if (ch == '\t')
            out += "\\t";
        else if (ch < 32 || ch > 126)
            out += (snprintf(escaped, sizeof escaped, "\\x%02X", ch), escaped);
        else if (ch == '"' || ch == '\\')
            out += std::string("\\") + (char)ch;
        else
            out += (char)ch;
    }
    return out;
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

// The temporary name beside `target`: its folder part as written (nothing
// for a bare name), then ".<name>.XXXXXX" with the name cut to what fits in
// one folder entry, however long the target's own name is.
static std::string temp_pattern(const std::string &target)
{
    size_t slash = target.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t room = NAME_MAX - strlen("..XXXXXX");
    return target.substr(0, start) + "." + target.substr(start, room) + ".XXXXXX";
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
            *reason = "it is one of the inputs (" + printable(input) + ")";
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
    if (!target[0]) {
        *reason = "an empty name names no file";
        return false;
    }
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
    std::string pattern = temp_pattern(out->target);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // Held back from here until the name is known to the handler, so that a
    // signal in between cannot leave the file behind.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    int error = errno;
    if (fd >= 0)
        change_pending_temps(name.data(), nullptr);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = error;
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
    if (ok)
        change_pending_temps(nullptr, out->temp.c_str());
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
    if (!out->temp.empty()) {
        unlink(out->temp.c_str());
        change_pending_temps(nullptr, out->temp.c_str());
    }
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
