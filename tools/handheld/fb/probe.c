/* The framebuffer test's two kernel probes (tools/handheld/fb-test.sh),
 * static, without a C library, run by the init before the game:
 *
 *   probe-kuser (-DPROBE_KUSER)  reads the kernel helper page's version
 *     word at 0xffff0ffc. On a kernel without the helpers the read faults
 *     and the probe dies by SIGSEGV; if it reads, it says the version and
 *     exits 0, which the test counts as a failure.
 *   probe-oabi (-DPROBE_OABI)  writes a line and exits with status 42
 *     making both calls in the old convention (swi 0x900000+n), with r7
 *     holding a number no kernel has, so that a kernel that reads the call
 *     number from r7 (the new convention only) cannot do either.
 */

/* Writes `n` bytes of `s` to standard output. */
static void say(const char *s, long n);
/* Ends the process with `status`. */
static void leave(long status) __attribute__((noreturn));

#ifdef PROBE_OABI
/* One old-convention call: the number is in the instruction. */
#define OLD_CALL(n, a, b, c)                                                              \
    ({                                                                                    \
        register long r0 __asm__("r0") = (long)(a);                                       \
        register long r1 __asm__("r1") = (long)(b);                                       \
        register long r2 __asm__("r2") = (long)(c);                                       \
        register long r7 __asm__("r7") = 0xfffff;                                         \
        __asm__ volatile("swi %[nr]" : "+r"(r0) : [nr] "i"(0x900000 + (n)), "r"(r1), "r"(r2), \
                         "r"(r7) : "memory");                                             \
        r0;                                                                               \
    })

static void say(const char *s, long n) { OLD_CALL(4, 1, s, n); }
static void leave(long status)
{
    OLD_CALL(1, status, 0, 0);
    for (;;)
        ;
}

/* The probe. */
void probe(void)
{
    static const char line[] = "probe-oabi: this line was written by swi 0x900004\n";
    say(line, sizeof line - 1);
    leave(42);
}
#endif

#ifdef PROBE_KUSER
/* One new-convention call. */
static long new_call(long nr, long a, long b, long c)
{
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r7 __asm__("r7") = nr;
    __asm__ volatile("svc 0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r7) : "memory");
    return r0;
}

static void say(const char *s, long n) { new_call(4, 1, (long)s, n); }
static void leave(long status)
{
    new_call(1, status, 0, 0);
    for (;;)
        ;
}

/* The probe. */
void probe(void)
{
    static char line[] = "probe-kuser: the helper page is readable, version 0x00000000\n";
    unsigned long version = *(volatile unsigned long *)0xffff0ffc;
    for (int i = 0; i < 8; i++, version >>= 4)
        line[sizeof line - 3 - i] = "0123456789abcdef"[version & 15];
    say(line, sizeof line - 1);
    leave(0);
}
#endif

__asm__(".text\n.global _start\n_start:\n  bl probe\n");
