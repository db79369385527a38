/* init: the first and only process of the framebuffer test's little system
 * (tools/handheld/fb-test.sh). It does what a handheld's menu does for the
 * game and no more: mounts the kernel's file systems, puts busybox's
 * commands into /bin (the game's launcher is a shell script), runs the
 * kernel probes the image carries, starts the game from its SD-card folder with
 * SDL's framebuffer driver, and powers the machine off when the game ends,
 * so that qemu exits.
 *
 * The kernel has no helper page, and a C library for this core would call
 * it (for its thread pointer and atomics), so the init has none: it makes
 * its few system calls itself, in the new convention (svc 0, number in r7).
 * Built static by fb-test.sh with -nostdlib.
 *
 * What it runs comes from the kernel's command line, whose unknown words
 * the kernel hands to the init as its environment:
 *   VORTEX_GAME=NAME     the program in the SD-card folder (default
 *                        vortexroll.gpe, as a handheld's menu starts it)
 *   VORTEX_PROBES=1      first run /probe-kuser and /probe-oabi
 *   VORTEX_ENV_*=VALUE   handed to the game without the prefix
 * It writes its progress to the console (the serial port), where the test
 * reads it:
 *   "fb-init: probe NAME exited with N"   (or "killed by signal N")
 *   "fb-init: game started"               the game's process is running
 *   "fb-init: game exited with N"         it returned N (or was killed)
 */

/* Where the image keeps the SD-card folder. */
#define GAME_DIR "/sd/vortexroll"
#define MAX_ENV 32

/* The kernel's numbers for the calls below (new convention). */
enum {
    NR_exit = 1, NR_fork = 2, NR_write = 4, NR_open = 5, NR_close = 6, NR_execve = 11, NR_chdir = 12,
    NR_mount = 21, NR_sync = 36, NR_mkdir = 39, NR_dup2 = 63, NR_reboot = 88, NR_wait4 = 114, NR_pause = 29,
};

/* One system call with up to four arguments; the kernel's result, a
 * negative errno on failure. */
static long sys4(long nr, long a, long b, long c, long d)
{
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r3 __asm__("r3") = d;
    register long r7 __asm__("r7") = nr;
    __asm__ volatile("svc 0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r3), "r"(r7) : "memory");
    return r0;
}
#define sys(nr, a, b, c) sys4(nr, (long)(a), (long)(b), (long)(c), 0)

/* The compiler may call these for the arrays below. */
void *memset(void *to, int byte, unsigned long n)
{
    for (unsigned long i = 0; i < n; i++)
        ((char *)to)[i] = (char)byte;
    return to;
}
void *memcpy(void *to, const void *from, unsigned long n)
{
    for (unsigned long i = 0; i < n; i++)
        ((char *)to)[i] = ((const char *)from)[i];
    return to;
}

/* The length of a string. */
static unsigned long length(const char *s)
{
    unsigned long n = 0;
    while (s[n])
        n++;
    return n;
}

/* True when `s` starts with `prefix`. */
static int starts_with(const char *s, const char *prefix)
{
    while (*prefix)
        if (*s++ != *prefix++)
            return 0;
    return 1;
}

/* Writes `n` in decimal at `to` (without dividing, which would need the
 * compiler's library); returns the number of digits. */
static unsigned long decimal(unsigned long n, char *to)
{
    static const unsigned long powers[] = {1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
    unsigned long at = 0;
    for (int i = 0; i < 10; i++) {
        char digit = '0';
        while (n >= powers[i]) {
            n -= powers[i];
            digit++;
        }
        if (digit != '0' || at > 0 || i == 9)
            to[at++] = digit;
    }
    return at;
}

/* Prints "fb-init: " A B N C and a newline to the console; N only when
 * not negative. */
static void say(const char *a, const char *b, long n, const char *c)
{
    char line[256];
    unsigned long at = 0;
    const char *parts[] = {"fb-init: ", a, b};
    for (int i = 0; i < 3; i++)
        for (const char *s = parts[i]; *s && at < 200; s++)
            line[at++] = *s;
    if (n >= 0)
        at += decimal((unsigned long)n, line + at);
    for (const char *s = c; *s && at < 254; s++)
        line[at++] = *s;
    line[at++] = '\n';
    sys(NR_write, 1, line, at);
}

/* Mounts one of the kernel's file systems, saying so when it fails. */
static void mount_kernel_fs(const char *type, const char *dir)
{
    sys(NR_mkdir, dir, 0755, 0);
    long r = sys4(NR_mount, (long)type, (long)dir, (long)type, 0);
    if (r != 0)
        say("cannot mount ", type, -r, " (errno)");
}

/* Makes the console the process's standard files. */
static void open_console(void)
{
    long fd = sys(NR_open, "/dev/console", 02 | 0400 /* O_RDWR | O_NOCTTY */, 0);
    if (fd < 0)
        return;
    for (int i = 0; i < 3; i++)
        sys(NR_dup2, fd, i, 0);
    if (fd > 2)
        sys(NR_close, fd, 0, 0);
}

/* Runs argv[0] with `argv` in `dir` with `envp`; says how it ended, under `what`, and
 * returns its exit status (or 128 + the signal, or -1 when it could not be
 * started). */
static int run(const char *what, const char *dir, char **argv, char **envp)
{
    const char *program = argv[0];
    long pid = sys(NR_fork, 0, 0, 0);
    if (pid < 0) {
        say(what, " could not be run", -1, "");
        return -1;
    }
    if (pid == 0) {
        if (sys(NR_chdir, dir, 0, 0) != 0)
            sys(NR_exit, 126, 0, 0);
        long r = sys(NR_execve, program, argv, envp);
        say("cannot start ", program, -r, " (errno)");
        sys(NR_exit, 127, 0, 0);
    }
    if (starts_with(what, "game"))
        say("game started", "", -1, "");
    int status = 0;
    while (sys4(NR_wait4, pid, (long)&status, 0, 0) != pid)
        ;
    if ((status & 0x7f) == 0) {
        say(what, " exited with ", (status >> 8) & 0xff, "");
        return (status >> 8) & 0xff;
    }
    say(what, " killed by signal ", status & 0x7f, "");
    return 128 + (status & 0x7f);
}

int main(int argc, char **argv, char **envp)
{
    (void)argc;
    (void)argv;
    mount_kernel_fs("devtmpfs", "/dev");
    open_console();
    mount_kernel_fs("proc", "/proc");
    mount_kernel_fs("sysfs", "/sys");

    /* The game's environment: the handheld's SDL settings and whatever the
     * command line gave with the VORTEX_ENV_ prefix. */
    static char *game_env[MAX_ENV + 1] = {
        "PATH=/bin", "HOME=" GAME_DIR, "SDL_VIDEODRIVER=fbcon", "SDL_FBDEV=/dev/fb0", "SDL_NOMOUSE=1",
        "SDL_AUDIODRIVER=dummy",
    };
    int n = 6;
    const char *game = "./vortexroll.gpe";
    int probes = 0;
    for (char **e = envp; *e; e++) {
        if (starts_with(*e, "VORTEX_GAME="))
            game = *e + length("VORTEX_GAME=");
        else if (starts_with(*e, "VORTEX_PROBES=1"))
            probes = 1;
        else if (starts_with(*e, "VORTEX_ENV_") && n < MAX_ENV)
            game_env[n++] = *e + length("VORTEX_ENV_");
    }
    game_env[n] = 0;

    char *no_env[] = {0};
    char *install[] = {"/bin/busybox", "--install", "-s", "/bin", 0};
    if (run("busybox --install", "/", install, no_env) != 0)
        say("the game's folder may lack its shell", "", -1, "");
    if (probes) {
        char *kuser[] = {"/probe-kuser", 0}, *oabi[] = {"/probe-oabi", 0};
        run("probe kuser", "/", kuser, no_env);
        run("probe oabi", "/", oabi, no_env);
    }
    char *game_argv[] = {(char *)game, 0};
    run("game", GAME_DIR, game_argv, game_env);

    sys(NR_sync, 0, 0, 0);
    say("powering off", "", -1, "");
    sys4(NR_reboot, 0xfee1dead, 672274793, 0x4321fedc /* power off */, 0);
    /* The init must never return: the kernel would panic. */
    for (;;)
        sys(NR_pause, 0, 0, 0);
}

/* The entry point: the kernel leaves argc, argv and envp on the stack. */
__asm__(".text\n.global _start\n_start:\n"
        "  ldr r0, [sp]\n  add r1, sp, #4\n  add r2, r1, r0, lsl #2\n  add r2, r2, #4\n"
        "  bic sp, sp, #7\n  bl main\n1: b 1b\n");
