/* Every system call of an ARMv4T handheld program, in the convention the
 * running kernel takes.
 *
 * Our C library (musl, patched by musl-handheld.patch) sends each system
 * call here as __vortex_syscall(number, six arguments in EABI form). At the
 * first call this file chooses, once, between
 *
 *   - the old convention of Linux 2.4 and of every kernel with the old ABI
 *     (the stock system of the first handhelds, and kernels built with
 *     CONFIG_OABI_COMPAT): the number is in the `swi 0x900000+n`
 *     instruction, some structures and 64-bit arguments are laid out
 *     differently, and only the calls of Linux 2.4 exist. Every other
 *     number is answered with ENOSYS here, so that the program runs against
 *     exactly the 2.4 set wherever it runs (linux-2.4-calls.txt);
 *   - the EABI convention (number in r7, `svc 0`), for kernels that only
 *     take that one.
 *
 * The choice cannot kill the program: it asks with `swi 0x900014` (getpid
 * in the old convention) while r7 holds 0xef000, a number no EABI kernel
 * has. A kernel that reads the number from the instruction answers with the
 * process id; an EABI-only kernel reads r7 and answers -ENOSYS, as it does
 * for any number below its private range (0xf0000). Neither kind sends a
 * signal for it. qemu-user reads the instruction, so under qemu the old
 * convention is chosen; VORTEX_ARM_SYSCALLS=new in the environment makes a
 * test take the EABI one instead (on a kernel without it, the program dies
 * at its first call: for tests only).
 *
 * The calls on paths relative to a folder (openat, unlinkat, ...: Linux
 * 2.6.16), which the C++ library's filesystem functions need, are made in
 * the old convention by the plain calls on /proc/self/fd/N/path.
 *
 * This file must not call anything that makes a system call, and runs
 * before the thread pointer is set: it is built without stack protection.
 */
#define _GNU_SOURCE /* AT_EMPTY_PATH */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* 1 when the old convention is chosen; clone, vfork, the signal return and
 * thread exit (musl's assembly, which cannot call out) read it. */
__attribute__((visibility("hidden"))) int __vortex_old_abi;
static int chosen;

/* Non-zero for each number that Linux 2.4 has, from linux-2.4-calls.txt
 * (toolchain.sh writes linux-2.4-calls.h from it). */
static const unsigned char linux24_has[256] = {
#include "linux-2.4-calls.h"
};

/* An EABI call: the number in r7. */
__attribute__((naked)) static long call_new(long a, long b, long c, long d, long e, long f, long n)
{
    __asm__ volatile(
        "push {r4, r5, r7, lr}\n\t"
        "ldr r4, [sp, #16]\n\t"
        "ldr r5, [sp, #20]\n\t"
        "ldr r7, [sp, #24]\n\t"
        "svc 0\n\t"
        "pop {r4, r5, r7, lr}\n\t"
        "bx lr\n\t");
}

/* The old convention puts the number in the instruction: one two-word stub
 * per number (`swi 0x900000+n` then return), called at old_stubs + 8n. */
__asm__(".text\n\t"
        ".arm\n\t"
        ".align 3\n"
        "vortex_old_stubs:\n\t"
        ".set vortex_n, 0\n\t"
        ".rept 256\n\t"
        "svc 0x900000 + vortex_n\n\t"
        "bx lr\n\t"
        ".set vortex_n, vortex_n + 1\n\t"
        ".endr\n\t");

/* An old-convention call of number n (below 256), arguments in r0-r5. */
__attribute__((naked)) static long call_old(long a, long b, long c, long d, long e, long f, long n)
{
    __asm__ volatile(
        "push {r4, r5, r7, lr}\n\t"
        "ldr r4, [sp, #16]\n\t"
        "ldr r5, [sp, #20]\n\t"
        "ldr ip, [sp, #24]\n\t"
        "adr r7, 1f\n\t"
        "ldr r7, [r7]\n\t"
        "add ip, r7, ip, lsl #3\n\t"
        "mov lr, pc\n\t"
        "bx ip\n\t"
        "pop {r4, r5, r7, lr}\n\t"
        "bx lr\n\t"
        ".align 2\n"
        "1: .word vortex_old_stubs\n\t");
}

/* The question that chooses the convention (see the top of this file). */
__attribute__((naked)) static long ask_old_getpid(void)
{
    __asm__ volatile(
        "push {r7, lr}\n\t"
        "mov r7, #0xef000\n\t"
        "svc 0x900014\n\t"
        "pop {r7, lr}\n\t"
        "bx lr\n\t");
}

/* Chooses the convention, once. */
static void choose(void)
{
    const char *forced = getenv("VORTEX_ARM_SYSCALLS");
    if (forced && strcmp(forced, "new") == 0)
        __vortex_old_abi = 0;
    else
        __vortex_old_abi = ask_old_getpid() > 0;
    chosen = 1;
}

/* struct stat64 as the old convention lays it out (64-bit members at 4-byte
 * offsets): 96 bytes. The EABI one, which musl reads (its struct kstat),
 * puts st_size, st_blocks and what follows them 4 or 8 bytes later. */
struct old_stat64 {
    unsigned long long st_dev;
    unsigned int pad1;
    unsigned long st_ino32;
    unsigned int st_mode;
    unsigned int st_nlink;
    unsigned long st_uid;
    unsigned long st_gid;
    unsigned long long st_rdev;
    unsigned int pad2;
    long long st_size;
    unsigned long st_blksize;
    unsigned long long st_blocks;
    unsigned long st_atime_sec, st_atime_nsec;
    unsigned long st_mtime_sec, st_mtime_nsec;
    unsigned long st_ctime_sec, st_ctime_nsec;
    unsigned long long st_ino;
} __attribute__((packed, aligned(4)));
_Static_assert(sizeof(struct old_stat64) == 96, "old stat64 is 96 bytes");

/* The EABI struct stat64 that musl's stat functions read (arch/arm/kstat.h). */
struct eabi_stat64 {
    unsigned long long st_dev;
    int pad1;
    long st_ino32;
    unsigned int st_mode;
    unsigned int st_nlink;
    unsigned int st_uid;
    unsigned int st_gid;
    unsigned long long st_rdev;
    int pad2;
    long long st_size;
    long st_blksize;
    long long st_blocks;
    long st_atime_sec, st_atime_nsec;
    long st_mtime_sec, st_mtime_nsec;
    long st_ctime_sec, st_ctime_nsec;
    unsigned long long st_ino;
};
_Static_assert(sizeof(struct eabi_stat64) == 104, "EABI stat64 is 104 bytes");

/* stat64, lstat64 or fstat64 (n) of `what` into the EABI struct at `out`. */
static long stat64_old(long n, long what, struct eabi_stat64 *out)
{
    struct old_stat64 st;
    long r = call_old(what, (long)&st, 0, 0, 0, 0, n);
    if (r < 0)
        return r;
    memset(out, 0, sizeof *out);
    out->st_dev = st.st_dev;
    out->st_ino32 = (long)st.st_ino32;
    out->st_mode = st.st_mode;
    out->st_nlink = st.st_nlink;
    out->st_uid = (unsigned int)st.st_uid;
    out->st_gid = (unsigned int)st.st_gid;
    out->st_rdev = st.st_rdev;
    out->st_size = st.st_size;
    out->st_blksize = (long)st.st_blksize;
    out->st_blocks = (long long)st.st_blocks;
    out->st_atime_sec = (long)st.st_atime_sec;
    out->st_atime_nsec = (long)st.st_atime_nsec;
    out->st_mtime_sec = (long)st.st_mtime_sec;
    out->st_mtime_nsec = (long)st.st_mtime_nsec;
    out->st_ctime_sec = (long)st.st_ctime_sec;
    out->st_ctime_nsec = (long)st.st_ctime_nsec;
    out->st_ino = st.st_ino;
    return r;
}

/* struct flock64 in the two layouts: the EABI one (musl's struct flock)
 * aligns l_start to 8 bytes, the old one does not. */
struct eabi_flock64 {
    short l_type, l_whence;
    long long l_start, l_len;
    int l_pid;
};
struct old_flock64 {
    short l_type, l_whence;
    long long l_start, l_len;
    int l_pid;
} __attribute__((packed, aligned(4)));
_Static_assert(sizeof(struct old_flock64) == 24, "old flock64 is 24 bytes");

/* fcntl64 with a lock command (F_GETLK, F_SETLK, F_SETLKW: 12-14). */
static long lock_old(long fd, long cmd, struct eabi_flock64 *lock)
{
    struct old_flock64 old = {lock->l_type, lock->l_whence, lock->l_start, lock->l_len, lock->l_pid};
    long r = call_old(fd, cmd, (long)&old, 0, 0, 0, 221);
    if (r >= 0 && cmd == 12) {
        lock->l_type = old.l_type;
        lock->l_whence = old.l_whence;
        lock->l_start = old.l_start;
        lock->l_len = old.l_len;
        lock->l_pid = old.l_pid;
    }
    return r;
}

/* The calls on a path relative to a folder's descriptor came in 2.6.16,
 * and the C++ library's filesystem functions need them (remove_all opens
 * each folder with openat). Without them, `path` relative to `dirfd` is
 * also the path /proc/self/fd/DIRFD/path, which Linux 2.4 follows: the
 * plain call on that path stands in. `buf` holds it; returns the path to
 * use, or null when it does not fit. */
static const char *at_path(long dirfd, const char *path, char *buf, size_t size)
{
    if (dirfd == AT_FDCWD || path[0] == '/')
        return path;
    char digits[12];
    int len = 0;
    unsigned long fd = (unsigned long)dirfd;
    do
        digits[len++] = (char)('0' + fd % 10);
    while ((fd /= 10) != 0);
    size_t prefix = sizeof "/proc/self/fd/" - 1, tail = strlen(path);
    if (dirfd < 0 || prefix + (size_t)len + 1 + tail + 1 > size)
        return NULL;
    memcpy(buf, "/proc/self/fd/", prefix);
    for (int i = 0; i < len; i++)
        buf[prefix + i] = digits[len - 1 - i];
    buf[prefix + len] = '/';
    memcpy(buf + prefix + len + 1, path, tail + 1);
    return buf;
}

/* The *at calls (EABI numbers, which musl issues) by Linux 2.4's plain ones;
 * -ENOSYS for any other number. */
static long at_call_old(long n, long a, long b, long c, long d, long e)
{
    char buf[4096], buf2[4096];
    const char *path = at_path(a, (const char *)b, buf, sizeof buf);
    if (!path)
        return -ENAMETOOLONG;
    switch (n) {
    case 322: /* openat (dirfd, path, flags, mode) */
        return call_old((long)path, c, d, 0, 0, 0, 5);
    case 323: /* mkdirat (dirfd, path, mode) */
        return call_old((long)path, c, 0, 0, 0, 0, 39);
    case 327: /* fstatat64 (dirfd, path, stat, flags) */
        if ((d & AT_EMPTY_PATH) && !*(const char *)b)
            return stat64_old(197, a, (struct eabi_stat64 *)c);
        return stat64_old((d & AT_SYMLINK_NOFOLLOW) ? 196 : 195, (long)path, (struct eabi_stat64 *)c);
    case 328: /* unlinkat (dirfd, path, flags) */
        return call_old((long)path, 0, 0, 0, 0, 0, (c & AT_REMOVEDIR) ? 40 : 10);
    case 329: { /* renameat (dirfd, path, dirfd2, path2) */
        const char *to = at_path(c, (const char *)d, buf2, sizeof buf2);
        return to ? call_old((long)path, (long)to, 0, 0, 0, 0, 38) : -ENAMETOOLONG;
    }
    case 332: /* readlinkat (dirfd, path, buf, size) */
        return call_old((long)path, c, d, 0, 0, 0, 85);
    case 333: /* fchmodat (dirfd, path, mode) */
        return call_old((long)path, c, 0, 0, 0, 0, 15);
    case 334: /* faccessat (dirfd, path, mode, flags) */
        return call_old((long)path, c, 0, 0, 0, 0, 33);
    }
    (void)e;
    return -ENOSYS;
}

/* A call in the old convention: only Linux 2.4's numbers, in its layouts. */
static long syscall_old(long n, long a, long b, long c, long d, long e, long f)
{
    if (n >= 322 && n <= 334)
        return at_call_old(n, a, b, c, d, e);
    if (n < 0 || n > 255 || !linux24_has[n])
        return -ENOSYS;
    switch (n) {
    case 195: /* stat64 */
    case 196: /* lstat64 */
    case 197: /* fstat64 */
        return stat64_old(n, a, (struct eabi_stat64 *)b);
    case 221: /* fcntl64 */
        if (b >= 12 && b <= 14)
            return lock_old(a, b, (struct eabi_flock64 *)c);
        break;
    /* A 64-bit argument takes the next two registers in the old convention;
     * EABI first skips to an even register (the 0 musl put there). */
    case 180: /* pread64 (fd, buf, count, 0, offset) */
    case 181: /* pwrite64 */
        return call_old(a, b, c, e, f, 0, n);
    case 193: /* truncate64 (path, 0, length) */
    case 194: /* ftruncate64 */
        return call_old(a, c, d, 0, 0, 0, n);
    case 225: /* readahead (fd, 0, offset, count) */
        return call_old(a, c, d, e, 0, 0, n);
    }
    return call_old(a, b, c, d, e, f, n);
}

/* The entry from the C library (see arch/arm/syscall_arch.h in the patch). */
__attribute__((visibility("hidden"))) long __vortex_syscall(long n, long a, long b, long c, long d, long e, long f)
{
    if (!chosen)
        choose();
    if (__vortex_old_abi)
        return syscall_old(n, a, b, c, d, e, f);
    return call_new(a, b, c, d, e, f, n);
}
