/* The __sync_* atomics for our ARMv4T programs, which have one thread.
 *
 * ARMv4T has no LDREX/STREX, and the C++ library's atomics (shared
 * pointers, exception handling, locale start-up) are compiled for this core
 * into calls of these functions, which the compiler runtime does not
 * define. Our C library refuses to start a second thread (pthread_create
 * fails: see arm/musl-handheld.patch), and the kernel's helper page, which
 * could make them atomic across threads, does not exist on Linux 2.4 nor on
 * kernels built without CONFIG_KUSER_HELPERS. So each operation is a plain
 * read, change and write: nothing else runs between them but a signal
 * handler, and the game's handlers touch none of these objects.
 *
 * Linked into every ARMv4T program of the handheld build with
 * arm/syscalls.c (tools/handheld/toolchain.sh makes the library). */
#include <stdint.h>

/* The compiler knows the __sync_* names as its own built-ins and refuses
 * them as function names: each is defined under a name of ours that the
 * object file exports under the __sync_* name. */
#define SYMBOL(name) __asm__(#name)

/* The fetch-and-op and op-and-fetch pair for one operation and size. */
#define DEFINE_OP(name, type, size, expr)                                                    \
    type fetch_and_##name##_##size(volatile type *p, type v) SYMBOL(__sync_fetch_and_##name##_##size); \
    type fetch_and_##name##_##size(volatile type *p, type v)                                \
    {                                                                                       \
        type old = *p;                                                                      \
        *p = (type)(expr);                                                                  \
        return old;                                                                         \
    }                                                                                       \
    type name##_and_fetch_##size(volatile type *p, type v) SYMBOL(__sync_##name##_and_fetch_##size); \
    type name##_and_fetch_##size(volatile type *p, type v)                                  \
    {                                                                                       \
        type old = *p;                                                                      \
        return *p = (type)(expr);                                                           \
    }

/* Swap, compare-and-swap and its boolean form for one size. */
#define DEFINE_SWAPS(type, size)                                                             \
    type lock_test_and_set_##size(volatile type *p, type v) SYMBOL(__sync_lock_test_and_set_##size); \
    type lock_test_and_set_##size(volatile type *p, type v)                                 \
    {                                                                                       \
        type old = *p;                                                                      \
        *p = v;                                                                             \
        return old;                                                                         \
    }                                                                                       \
    type val_compare_and_swap_##size(volatile type *p, type expected, type desired)          \
        SYMBOL(__sync_val_compare_and_swap_##size);                                         \
    type val_compare_and_swap_##size(volatile type *p, type expected, type desired)          \
    {                                                                                       \
        type old = *p;                                                                      \
        if (old == expected)                                                                \
            *p = desired;                                                                   \
        return old;                                                                         \
    }                                                                                       \
    _Bool bool_compare_and_swap_##size(volatile type *p, type expected, type desired)        \
        SYMBOL(__sync_bool_compare_and_swap_##size);                                        \
    _Bool bool_compare_and_swap_##size(volatile type *p, type expected, type desired)        \
    {                                                                                       \
        return val_compare_and_swap_##size(p, expected, desired) == expected;               \
    }

#define DEFINE_SIZE(type, size)                  \
    DEFINE_OP(add, type, size, old + v)          \
    DEFINE_OP(sub, type, size, old - v)          \
    DEFINE_OP(and, type, size, old & v)          \
    DEFINE_OP(or, type, size, old | v)           \
    DEFINE_OP(xor, type, size, old ^ v)          \
    DEFINE_OP(nand, type, size, ~(old & v))      \
    DEFINE_SWAPS(type, size)

DEFINE_SIZE(uint8_t, 1)
DEFINE_SIZE(uint16_t, 2)
DEFINE_SIZE(uint32_t, 4)
DEFINE_SIZE(uint64_t, 8)

/* A full barrier: on a single core, only the compiler's. */
void synchronize(void) SYMBOL(__sync_synchronize);
void synchronize(void)
{
    __asm__ volatile("" ::: "memory");
}
