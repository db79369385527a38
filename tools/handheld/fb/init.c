/* init: the first and only process of the framebuffer test's little system
 * (tools/handheld/fb-test.sh). It does what a handheld's menu does for the
 * game and no more: mounts the kernel's file systems, loads the few kernel
 * modules the image carries (the keyboard port), starts the game from its
 * SD-card folder with SDL's framebuffer driver, and powers the machine off
 * when the game ends, so that qemu exits.
 *
 * Built static by fb-test.sh; it writes its progress to the console (the
 * serial port), where the test script reads it:
 *   "fb-init: game started"          the game's process is running
 *   "fb-init: game exited with N"    it returned N (or "killed by signal N")
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

/* Where the image keeps the SD-card folder and the kernel modules. */
#define GAME_DIR "/sd/vortexroll"
#define GAME_PROGRAM "./vortexroll"
#define MODULE_DIR "/modules"

/* Prints one line of progress to the console. */
static void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("fb-init: ", stdout);
    vprintf(format, args);
    fputs("\n", stdout);
    fflush(stdout);
    va_end(args);
}

/* Mounts one of the kernel's file systems, saying so when it fails. */
static void mount_kernel_fs(const char *type, const char *dir)
{
    mkdir(dir, 0755);
    if (mount(type, dir, type, 0, NULL) != 0)
        say("cannot mount %s on %s: %m", type, dir);
}

/* Makes the console the process's standard files, so that both its output
 * and the game's reach the serial port. */
static void open_console(void)
{
    int fd = open("/dev/console", O_RDWR | O_NOCTTY);
    if (fd < 0)
        return;
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2)
        close(fd);
}

/* Loads every module in MODULE_DIR, in name order (the image names them so
 * that a module comes after those it needs). */
static void load_modules(void)
{
    struct dirent **names;
    int n = scandir(MODULE_DIR, &names, NULL, alphasort);
    for (int i = 0; i < n; i++) {
        char path[512];
        snprintf(path, sizeof path, "%s/%s", MODULE_DIR, names[i]->d_name);
        if (names[i]->d_name[0] != '.') {
            int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0 || syscall(SYS_finit_module, fd, "", 0) != 0)
                say("cannot load %s: %m", path);
            else
                say("loaded %s", names[i]->d_name);
            if (fd >= 0)
                close(fd);
        }
        free(names[i]);
    }
    if (n >= 0)
        free(names);
}

/* Runs the game in its folder with the handheld's SDL settings; returns its
 * wait status, or -1 when it could not be started. */
static int run_game(void)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        char *const argv[] = {GAME_PROGRAM, NULL};
        char *const envp[] = {
            "PATH=/bin",
            "HOME=" GAME_DIR,
            "SDL_VIDEODRIVER=fbcon",
            "SDL_FBDEV=/dev/fb0",
            "SDL_NOMOUSE=1",
            "SDL_AUDIODRIVER=dummy",
            /* The pad is joystick 0 on the handheld; this machine has none,
             * and the game then plays from the keyboard alone. */
            "SDL_JOYSTICK_DEVICE=/dev/input/js0",
            NULL,
        };
        if (chdir(GAME_DIR) != 0) {
            say("cannot enter %s: %m", GAME_DIR);
            _exit(126);
        }
        execve(GAME_PROGRAM, argv, envp);
        say("cannot start %s/%s: %m", GAME_DIR, GAME_PROGRAM);
        _exit(127);
    }
    say("game started");
    int status;
    for (;;) {
        pid_t done = waitpid(-1, &status, 0);
        if (done == pid)
            return status;
        if (done < 0)
            return -1;
    }
}

int main(void)
{
    mount_kernel_fs("devtmpfs", "/dev");
    open_console();
    mount_kernel_fs("proc", "/proc");
    mount_kernel_fs("sysfs", "/sys");
    load_modules();

    int status = run_game();
    if (status < 0)
        say("game could not be run");
    else if (WIFEXITED(status))
        say("game exited with %d", WEXITSTATUS(status));
    else
        say("game killed by signal %d", WTERMSIG(status));

    sync();
    say("powering off");
    reboot(RB_POWER_OFF);
    /* The init must never return: the kernel would panic. */
    for (;;)
        pause();
}
