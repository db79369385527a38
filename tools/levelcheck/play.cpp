// levelcheck --play: the game started on one level file, live. A private
// folder holds level0.txt as a link to the designer's own file and links to
// the game's pictures; the game, which takes no arguments, runs in it, so
// every fall and every finish loads the latest save of the file.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/levelcheck/levelcheck.h"
#include "tools/tool_files/tool_files.h"

// The game being played, so that a signal to levelcheck reaches it.
static volatile pid_t game_pid = 0;

// Passes an interrupt or a hang-up on to the game, which ends itself; the
// folder is cleaned once it has.
static void forward_signal(int sig)
{
    if (game_pid > 0)
        kill(game_pid, sig);
}

// The names in the private folder: the level, then the three pictures.
static const char *const PLAY_NAMES[] = {"level0.txt", "texture17.bmp", "tiles2.bmp", "font.bmp"};

// Removes the private folder and whatever links it holds.
static void remove_play_folder(const std::string &folder)
{
    for (const char *name : PLAY_NAMES)
        unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

// Makes the private folder with its links; empty with the reason in
// `error` when it cannot, leaving nothing behind.
static std::string make_play_folder(const std::string &level, const std::string &pictures, std::string *error)
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/levelcheck-play-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        *error = "cannot make a folder to play in: " + std::string(strerror(errno));
        return "";
    }
    std::string folder = name.data();
    std::string targets[4] = {level, pictures + "texture17.bmp", pictures + "tiles2.bmp", pictures + "font.bmp"};
    for (int i = 0; i < 4; i++) {
        if (symlink(targets[i].c_str(), (folder + "/" + PLAY_NAMES[i]).c_str()) != 0) {
            *error = "cannot link " + targets[i] + ": " + strerror(errno);
            remove_play_folder(folder);
            return "";
        }
    }
    return folder;
}

// Starts `game` in `folder` and waits for it; its exit status, 128 + the
// signal that ended it, or 1 when it cannot be started.
static int run_game(const std::string &game, const std::string &folder)
{
    struct sigaction forward = {}, old_int, old_term, old_hup;
    forward.sa_handler = forward_signal;
    sigemptyset(&forward.sa_mask);
    sigaction(SIGINT, &forward, &old_int);
    sigaction(SIGTERM, &forward, &old_term);
    sigaction(SIGHUP, &forward, &old_hup);
    flush_standard_output();
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0)
            execl(game.c_str(), game.c_str(), (char *)nullptr);
        fprintf(stderr, "levelcheck: cannot start %s: %s\n", game.c_str(), strerror(errno));
        _exit(127);
    }
    int status = 1;
    if (pid < 0) {
        fprintf(stderr, "levelcheck: cannot start %s: %s\n", game.c_str(), strerror(errno));
    } else {
        game_pid = pid;
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        game_pid = 0;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    return status;
}

int play_level_file(const char *path, const std::string &game, const std::string &pictures)
{
    char full[PATH_MAX];
    if (!realpath(path, full)) {
        fprintf(stderr, "levelcheck: %s: %s\n", path, strerror(errno));
        return 1;
    }
    // The links must hold whole paths: they are read from the private folder.
    char pictures_full[PATH_MAX];
    if (!realpath(pictures.c_str(), pictures_full)) {
        fprintf(stderr, "levelcheck: %s: %s\n", pictures.c_str(), strerror(errno));
        return 1;
    }
    std::string error;
    std::string folder = make_play_folder(full, std::string(pictures_full) + "/", &error);
    if (folder.empty()) {
        fprintf(stderr, "levelcheck: %s\n", error.c_str());
        return 1;
    }
    printf("%s: playing it as level 0 in %s: every fall and every finish loads your latest save\n", path,
           folder.c_str());
    int status = run_game(game, folder);
    remove_play_folder(folder);
    return status;
}
