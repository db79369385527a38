/* The system-call layer (syscalls.c) and our musl patch, checked where the
 * game's suite does not reach: the calls whose layouts differ between the
 * conventions (stat64, flock64, 64-bit offsets), the fallbacks for what
 * Linux 2.4 lacks, signals (the return from a handler), child processes
 * (clone, vfork), the calls on a folder's descriptor and the one thread. tools/handheld/test.sh runs it under
 * qemu in both conventions; it prints each failed check and exits 1.
 *
 * Usage: syscalls_test WORK_DIR old|new   (the convention it must be in) */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern int __vortex_old_abi;
static int failures;

#define CHECK(cond)                                                       \
    do {                                                                  \
        if (!(cond)) {                                                    \
            printf("syscalls_test: failed: %s (line %d, errno %d)\n", #cond, __LINE__, errno); \
            failures++;                                                   \
        }                                                                 \
    } while (0)

static volatile sig_atomic_t caught;
static void on_signal(int sig) { caught = sig; }
static void *thread_main(void *arg) { return arg; }

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    int old = strcmp(argv[2], "old") == 0;
    char path[4096];
    snprintf(path, sizeof path, "%s/big", argv[1]);

    /* The convention chosen (a call has been made before main). */
    CHECK(__vortex_old_abi == old);

    /* 64-bit sizes and offsets: past 4 GiB, so that a lost high word or a
     * misplaced argument shows. */
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    CHECK(fd >= 0);
    const long long big = 0x100000005LL;
    CHECK(ftruncate(fd, big) == 0);
    struct stat st;
    CHECK(fstat(fd, &st) == 0 && st.st_size == big && S_ISREG(st.st_mode) && st.st_nlink == 1);
    CHECK(pwrite(fd, "vortex", 6, big - 3) == 6);
    char back[8] = {0};
    CHECK(pread(fd, back, 6, big - 3) == 6 && memcmp(back, "vortex", 6) == 0);
    CHECK(stat(path, &st) == 0 && st.st_size == big + 3 && st.st_uid == getuid());
    CHECK(lseek(fd, big, SEEK_SET) == big);
    CHECK(truncate(path, 7) == 0 && lstat(path, &st) == 0 && st.st_size == 7);

    /* A lock, set and then seen from another process. */
    struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 2, .l_len = 3};
    CHECK(fcntl(fd, F_SETLK, &lock) == 0);
    pid_t child = fork();
    if (child == 0) {
        struct flock probe = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 10};
        int seen = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK && probe.l_start == 2 &&
                   probe.l_len == 3 && probe.l_pid == getppid();
        _exit(seen ? 0 : 1);
    }
    int status = -1;
    CHECK(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fd);
    unlink(path);

    /* Calls on paths relative to a folder's descriptor (Linux 2.6.16; in
     * the old convention through /proc/self/fd). */
    int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
    CHECK(dir >= 0);
    unlinkat(dir, "sub/file", 0);
    unlinkat(dir, "sub", AT_REMOVEDIR);
    CHECK(mkdirat(dir, "sub", 0700) == 0);
    int inner = openat(dir, "sub/file", O_WRONLY | O_CREAT, 0600);
    CHECK(inner >= 0 && write(inner, "abc", 3) == 3 && close(inner) == 0);
    CHECK(fstatat(dir, "sub/file", &st, 0) == 0 && st.st_size == 3 && S_ISREG(st.st_mode));
    CHECK(unlinkat(dir, "sub/file", 0) == 0 && unlinkat(dir, "sub", AT_REMOVEDIR) == 0);
    CHECK(fstatat(dir, "sub", &st, AT_SYMLINK_NOFOLLOW) == -1 && errno == ENOENT);
    close(dir);

    /* Clocks: Linux 2.4 has no clock_gettime; in the old convention both
     * clocks come from gettimeofday. */
    struct timespec ts;
    CHECK(clock_gettime(CLOCK_MONOTONIC, &ts) == 0 && ts.tv_nsec < 1000000000);
    CHECK(clock_gettime(CLOCK_REALTIME, &ts) == 0 && ts.tv_sec > 1500000000 && ts.tv_nsec < 1000000000);
    CHECK(clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == (old ? -1 : 0));

    /* The thread id: from set_tid_address, or gettid where it is missing. */
    CHECK(gettid() == getpid());

    /* One thread only. */
    pthread_t thread;
    CHECK(pthread_create(&thread, NULL, thread_main, NULL) == ENOSYS);

    /* A handler runs and returns through our signal return. */
    signal(SIGUSR1, on_signal);
    CHECK(raise(SIGUSR1) == 0 && caught == SIGUSR1);

    /* Child processes by clone (posix_spawn behind system) and by vfork. */
    CHECK(system("exit 3") == 3 << 8);
    child = vfork();
    if (child == 0)
        _exit(4);
    CHECK(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 4);

    printf("syscalls_test: %s convention: %s\n", old ? "old" : "EABI", failures ? "FAILED" : "all checks passed");
    return failures ? 1 : 0;
}
