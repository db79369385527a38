// levelcheck --play: the game started on one level file, live. A private
// folder holds level0.txt as a link to the designer's own file and links to
// the game's pictures; the game, which takes no arguments, runs in it, so
// every fall and every finish loads the latest save of the file. levelcheck
// watches the file meanwhile and checks every save again in the terminal.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <iterator>

#include "tools/levelcheck/levelcheck.h"
#include "tools/tool_files/tool_files.h"

// The game being played, so that a signal to levelcheck reaches it.
static volatile pid_t game_pid = 0;
// The last signal levelcheck caught while playing; 0 for none.
static volatile sig_atomic_t caught_signal = 0;

// The signals that would otherwise end levelcheck with the game left
// running and the folder behind: every one that ends a process by default,
// but SIGPIPE and SIGXFSZ, which the tools ignore for their output, and the
// faults, after which levelcheck cannot go on (a handler that returns would
// fault again): those end it, the game ends with it (its parent-death
// signal) and the next --play removes the folder. Each other one is passed
// on to the game, which ends itself (or is ended by it), and the folder is
// removed once it has.
static std::vector<int> passed_on_signals()
{
    static const int KEPT[] = {SIGPIPE, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
    std::vector<int> list;
    for (int sig : ending_signals()) {
        if (std::find(std::begin(KEPT), std::end(KEPT), sig) == std::end(KEPT))
            list.push_back(sig);
    }
    return list;
}

// The signals caught while playing, and their actions before.
struct CaughtSignals {
    std::vector<int> signals;
    std::vector<struct sigaction> old;
};

// How often the level file is looked at while the game runs.
static const long WATCH_INTERVAL_NS = 200 * 1000 * 1000;

// Passes a caught signal on to the game, and notes it.
static void pass_on_signal(int sig)
{
    caught_signal = sig;
    if (game_pid > 0)
        kill(game_pid, sig);
}

// Catches the passed-on signals, keeping their old actions in `caught`.
static void catch_signals(CaughtSignals *caught)
{
    struct sigaction pass = {};
    pass.sa_handler = pass_on_signal;
    sigemptyset(&pass.sa_mask);
    caught->signals = passed_on_signals();
    caught->old.resize(caught->signals.size());
    for (size_t i = 0; i < caught->signals.size(); i++)
        sigaction(caught->signals[i], &pass, &caught->old[i]);
}

// Puts back the actions catch_signals replaced.
static void restore_signals(const CaughtSignals &caught)
{
    for (size_t i = 0; i < caught.signals.size(); i++)
        sigaction(caught.signals[i], &caught.old[i], nullptr);
}

// The names in the private folder: the level, then the three pictures.
static const char *const PLAY_NAMES[] = {"level0.txt", TEXTURE_PICTURE_FILE, TILES_PICTURE_FILE, FONT_PICTURE_FILE};

// The start of every private folder's name; the process number follows it,
// so that a folder left by a levelcheck that was killed can be told apart.
static const char PLAY_PREFIX[] = "levelcheck-play-";

// Removes the private folder and whatever links it holds (and nothing else:
// a folder holding anything more stays).
static void remove_play_folder(const std::string &folder)
{
    for (const char *name : PLAY_NAMES)
        unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

// The folder the private folders are made in.
static std::string temp_root()
{
    const char *tmp = getenv("TMPDIR");
    return tmp && tmp[0] ? tmp : "/tmp";
}

// Removes the private folders of this user's levelchecks that no longer
// run: only SIGKILL (or a crash) leaves one behind, and the next --play
// tidies it away.
static void remove_orphaned_folders(const std::string &root)
{
    DIR *dir = opendir(root.c_str());
    if (!dir)
        return;
    while (struct dirent *entry = readdir(dir)) {
        if (strncmp(entry->d_name, PLAY_PREFIX, sizeof PLAY_PREFIX - 1) != 0)
            continue;
        char *end = nullptr;
        long pid = strtol(entry->d_name + sizeof PLAY_PREFIX - 1, &end, 10);
        std::string folder = root + "/" + entry->d_name;
        struct stat info;
        if (pid <= 0 || *end != '-' || lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != getuid())
            continue;
        if (kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            remove_play_folder(folder);
    }
    closedir(dir);
}

// Makes the private folder with its links; empty with the reason in
// `error` when it cannot, leaving nothing behind.
static std::string make_play_folder(const std::string &level, const std::string &pictures, std::string *error)
{
    std::string root = temp_root();
    remove_orphaned_folders(root);
    std::string pattern = root + "/" + PLAY_PREFIX + std::to_string((long)getpid()) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        *error = "cannot make a folder to play in in " + printable(root) + ": " + strerror(errno);
        return "";
    }
    std::string folder = name.data();
    std::string targets[4] = {level, pictures + TEXTURE_PICTURE_FILE, pictures + TILES_PICTURE_FILE,
                              pictures + FONT_PICTURE_FILE};
    for (int i = 0; i < 4; i++) {
        if (symlink(targets[i].c_str(), (folder + "/" + PLAY_NAMES[i]).c_str()) != 0) {
            *error = "cannot link " + printable(targets[i]) + ": " + strerror(errno);
            remove_play_folder(folder);
            return "";
        }
    }
    return folder;
}

// In the child: dies with levelcheck, enters the folder and becomes the
// game. Never returns.
[[noreturn]] static void become_game(const std::string &game, const std::string &folder, pid_t parent,
                                     const CaughtSignals &caught)
{
    // The game starts with the signals as levelcheck was given them (exec
    // puts caught ones back to their default), not with the ones levelcheck
    // ignores for its own output.
    restore_signals(caught);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
#if defined(__linux__)
    // The game must not outlive levelcheck. Should levelcheck have ended
    // before this call, the signal would never come: the parent is checked
    // after it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != parent)
        _exit(1);
    if (chdir(folder.c_str()) == 0) {
        // A name without a slash is looked for on the PATH, as a shell would.
        if (game.find('/') == std::string::npos)
            execlp(game.c_str(), game.c_str(), (char *)nullptr);
        else
            execl(game.c_str(), game.c_str(), (char *)nullptr);
    }
    fprintf(stderr, "levelcheck: cannot start %s: %s\n", printable(game).c_str(), strerror(errno));
    _exit(127);
}

// What the watch last saw of the level file.
struct FileSeen {
    bool exists;
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec changed;
};

// Looks at the level file at `path` now.
static FileSeen look_at(const char *path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return {false, 0, 0, 0, {0, 0}};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// True when two looks differ: saved again, replaced, gone or back.
static bool differs(const FileSeen &a, const FileSeen &b)
{
    return a.exists != b.exists || a.dev != b.dev || a.ino != b.ino || a.size != b.size ||
           a.changed.tv_sec != b.changed.tv_sec || a.changed.tv_nsec != b.changed.tv_nsec;
}

// Reports a change of the file seen while the game runs.
static void report_change(const char *path, const FileSeen &now, bool font_loaded)
{
    if (!now.exists) {
        printf("%s: the file is gone: the game will find no level 0 at the next fall or finish, and quit\n",
               printable(path).c_str());
        flush_standard_output();
        return;
    }
    report_saved_level(path, font_loaded);
}

// Waits for the game, checking the file at `watched` (shown as `path`)
// after every save; true with the game's wait status in `*raw`, or false
// with errno set when its status cannot be had.
static bool watch_while_playing(pid_t pid, const char *path, const char *watched, bool font_loaded, int *raw)
{
    FileSeen seen = look_at(watched);
    for (;;) {
        pid_t done = waitpid(pid, raw, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            return false;
        FileSeen now = look_at(watched);
        if (differs(seen, now)) {
            // A save may be written in pieces: look again once it rests.
            struct timespec settle = {0, WATCH_INTERVAL_NS / 2};
            nanosleep(&settle, nullptr);
            FileSeen settled = look_at(watched);
            if (!differs(now, settled)) {
                report_change(path, now, font_loaded);
                seen = now;
            }
        }
        struct timespec pause = {0, WATCH_INTERVAL_NS};
        nanosleep(&pause, nullptr);
    }
}

// Starts `game` in `folder`, watches the file while it runs and waits for
// it; its exit status, 128 + the signal that ended it, or 1 when it cannot
// be started.
static int run_game(const std::string &game, const std::string &folder, const char *path, const char *watched,
                    bool font_loaded, const CaughtSignals &caught)
{
    flush_standard_output();
    fflush(stderr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0)
        become_game(game, folder, parent, caught);
    if (pid < 0) {
        fprintf(stderr, "levelcheck: cannot start %s: %s\n", printable(game).c_str(), strerror(errno));
        return 1;
    }
    game_pid = pid;
    // A signal caught before the game's number was known is passed on now.
    if (caught_signal)
        kill(pid, caught_signal);
    int raw = 0;
    bool waited = watch_while_playing(pid, path, watched, font_loaded, &raw);
    game_pid = 0;
    if (!waited) {
        // Never taken for a success: the game's outcome is unknown.
        fprintf(stderr, "levelcheck: cannot learn how the game ended: %s\n", strerror(errno));
        return 1;
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

int play_level_file(const char *path, const std::string &game, const std::string &pictures, bool font_loaded)
{
    char full[PATH_MAX];
    if (!realpath(path, full)) {
        fprintf(stderr, "levelcheck: %s: %s\n", printable(path).c_str(), strerror(errno));
        return 1;
    }
    // The links must hold whole paths: they are read from the private folder.
    char pictures_full[PATH_MAX];
    if (!realpath(pictures.c_str(), pictures_full)) {
        fprintf(stderr, "levelcheck: %s: %s\n", printable(pictures).c_str(), strerror(errno));
        return 1;
    }
    CaughtSignals caught;
    catch_signals(&caught);
    std::string error;
    std::string folder = make_play_folder(full, std::string(pictures_full) + "/", &error);
    int status = 1;
    if (folder.empty()) {
        fprintf(stderr, "levelcheck: %s\n", error.c_str());
    } else if (caught_signal) {
        status = 128 + caught_signal;
    } else {
        printf("%s: playing it as level 0 in %s: every fall and every finish loads your latest save, and every "
               "save is checked here\n",
               printable(path).c_str(), printable(folder).c_str());
        status = run_game(game, folder, path, full, font_loaded, caught);
    }
    if (!folder.empty())
        remove_play_folder(folder);
    restore_signals(caught);
    return status;
}
