/* The __sync_* atomics for ARMv4T Linux, which has no LDREX/STREX.
 *
 * The C++ library's atomics (shared pointers, exception handling, locale
 * start-up) are compiled for this core into calls of these functions, and
 * the compiler runtime of our toolchain does not define them. Every one is
 * built here on the kernel's compare-and-swap helper, __kuser_cmpxchg, at a
 * fixed address in the vector page: on a single-core ARMv4T the kernel makes
 * it atomic by restarting it when it is interrupted, and musl's own atomics
 * use the same helper on these cores. 8-byte operations take a spin lock
 * built on it, since the 64-bit helper is missing from older kernels.
 *
 * Linked into every ARMv4T program of the handheld build
 * (tools/handheld/toolchain.sh makes the library). */
#include <stdint.h>

/* Returns 0 when *ptr held oldval and now holds newval; non-zero otherwise.
 * Its own barriers are included. */
typedef int(kuser_cmpxchg_fn)(int32_t oldval, int32_t newval, volatile int32_t *ptr);
#define kuser_cmpxchg (*(kuser_cmpxchg_fn *)0xffff0fc0)

/* Replaces the word at `p` by f(old) atomically and returns the old word. */
#define WORD_UPDATE(p, expr)                                      \
    do {                                                          \
        int32_t old, new_;                                        \
        do {                                                      \
            old = *(p);                                           \
            new_ = (expr);                                        \
        } while (kuser_cmpxchg(old, new_, (p)) != 0);             \
        return old;                                               \
    } while (0)

/* One 32-bit compare-and-swap: the value seen before it. */
static int32_t cas32(volatile int32_t *p, int32_t expected, int32_t desired)
{
    for (;;) {
        int32_t seen = *p;
        if (seen != expected)
            return seen;
        if (kuser_cmpxchg(expected, desired, p) == 0)
            return expected;
    }
}

/* 1- and 2-byte operations work on the aligned word holding them (ARM is
 * little-endian here): `shift` and `mask` place the narrow value in it. */
static int32_t narrow_update(volatile void *ptr, int size, int op, uint32_t val, uint32_t cmp, int *swapped);

enum { OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_NAND, OP_SET, OP_CAS };

/* The new value that `op` makes of `old` with `val`. */
static uint32_t apply(int op, uint32_t old, uint32_t val)
{
    switch (op) {
    case OP_ADD: return old + val;
    case OP_SUB: return old - val;
    case OP_AND: return old & val;
    case OP_OR: return old | val;
    case OP_XOR: return old ^ val;
    case OP_NAND: return ~(old & val);
    default: return val;
    }
}

static int32_t narrow_update(volatile void *ptr, int size, int op, uint32_t val, uint32_t cmp, int *swapped)
{
    uintptr_t addr = (uintptr_t)ptr;
    volatile int32_t *word = (volatile int32_t *)(addr & ~(uintptr_t)3);
    unsigned shift = (unsigned)(addr & 3) * 8;
    uint32_t mask = (size == 1 ? 0xFFu : 0xFFFFu) << shift;
    for (;;) {
        uint32_t old_word = (uint32_t)*word;
        uint32_t old = (old_word & mask) >> shift;
        if (op == OP_CAS && old != (cmp & (mask >> shift))) {
            *swapped = 0;
            return (int32_t)old;
        }
        uint32_t next = op == OP_CAS ? val : apply(op, old, val);
        uint32_t new_word = (old_word & ~mask) | ((next << shift) & mask);
        if (kuser_cmpxchg((int32_t)old_word, (int32_t)new_word, word) == 0) {
            *swapped = 1;
            return (int32_t)old;
        }
    }
}

/* 64-bit operations: one lock for all of them, taken with the 32-bit
 * helper. Plain loads and stores under it are atomic against each other. */
static volatile int32_t lock64;

static void take_lock64(void)
{
    while (kuser_cmpxchg(0, 1, &lock64) != 0) {
    }
}

static void drop_lock64(void)
{
    while (kuser_cmpxchg(1, 0, &lock64) != 0) {
    }
}

static uint64_t update64(volatile uint64_t *p, int op, uint64_t val, uint64_t cmp, int *swapped)
{
    take_lock64();
    uint64_t old = *p;
    *swapped = op != OP_CAS || old == cmp;
    if (*swapped) {
        switch (op) {
        case OP_ADD: *p = old + val; break;
        case OP_SUB: *p = old - val; break;
        case OP_AND: *p = old & val; break;
        case OP_OR: *p = old | val; break;
        case OP_XOR: *p = old ^ val; break;
        case OP_NAND: *p = ~(old & val); break;
        default: *p = val; break;
        }
    }
    drop_lock64();
    return old;
}

/* The compiler knows the __sync_* names as its own built-ins and refuses
 * them as function names: each is defined under a name of ours that the
 * object file exports under the __sync_* name. */
#define SYMBOL(name) __asm__(#name)

/* The fetch-and-op and op-and-fetch families for one operation and size. */
#define DEFINE_OP(name, op, type, size)                                                     \
    type fetch_and_##name##_##size(volatile void *p, type v) SYMBOL(__sync_fetch_and_##name##_##size); \
    type fetch_and_##name##_##size(volatile void *p, type v)                               \
    {                                                                                      \
        int s;                                                                             \
        if (size == 4)                                                                     \
            WORD_UPDATE((volatile int32_t *)p, (int32_t)apply(op, (uint32_t)old, (uint32_t)v)); \
        if (size == 8)                                                                     \
            return (type)update64((volatile uint64_t *)p, op, (uint64_t)v, 0, &s);          \
        return (type)narrow_update(p, size, op, (uint32_t)v, 0, &s);                       \
    }                                                                                      \
    type name##_and_fetch_##size(volatile void *p, type v) SYMBOL(__sync_##name##_and_fetch_##size); \
    type name##_and_fetch_##size(volatile void *p, type v)                                 \
    {                                                                                      \
        type old = fetch_and_##name##_##size(p, v);                                        \
        if (op == OP_NAND)                                                                 \
            return (type) ~(old & v);                                                      \
        return (type)(op == OP_ADD ? old + v : op == OP_SUB ? old - v : op == OP_AND ? old & v \
                      : op == OP_OR ? old | v : old ^ v);                                  \
    }

/* Swap, compare-and-swap and its boolean form for one size. */
#define DEFINE_SWAPS(type, size)                                                            \
    type lock_test_and_set_##size(volatile void *p, type v) SYMBOL(__sync_lock_test_and_set_##size); \
    type lock_test_and_set_##size(volatile void *p, type v)                                \
    {                                                                                      \
        int s;                                                                             \
        if (size == 4)                                                                     \
            WORD_UPDATE((volatile int32_t *)p, (int32_t)v);                                \
        if (size == 8)                                                                     \
            return (type)update64((volatile uint64_t *)p, OP_SET, (uint64_t)v, 0, &s);      \
        return (type)narrow_update(p, size, OP_SET, (uint32_t)v, 0, &s);                   \
    }                                                                                      \
    type val_compare_and_swap_##size(volatile void *p, type expected, type desired)         \
        SYMBOL(__sync_val_compare_and_swap_##size);                                        \
    type val_compare_and_swap_##size(volatile void *p, type expected, type desired)         \
    {                                                                                      \
        int s;                                                                             \
        if (size == 4)                                                                     \
            return (type)cas32((volatile int32_t *)p, (int32_t)expected, (int32_t)desired); \
        if (size == 8)                                                                     \
            return (type)update64((volatile uint64_t *)p, OP_CAS, (uint64_t)desired,        \
                                  (uint64_t)expected, &s);                                 \
        return (type)narrow_update(p, size, OP_CAS, (uint32_t)desired, (uint32_t)expected, &s); \
    }                                                                                      \
    _Bool bool_compare_and_swap_##size(volatile void *p, type expected, type desired)       \
        SYMBOL(__sync_bool_compare_and_swap_##size);                                       \
    _Bool bool_compare_and_swap_##size(volatile void *p, type expected, type desired)       \
    {                                                                                      \
        return val_compare_and_swap_##size(p, expected, desired) == expected;              \
    }

#define DEFINE_SIZE(type, size)        \
    DEFINE_OP(add, OP_ADD, type, size)   \
    DEFINE_OP(sub, OP_SUB, type, size)   \
    DEFINE_OP(and, OP_AND, type, size)   \
    DEFINE_OP(or, OP_OR, type, size)     \
    DEFINE_OP(xor, OP_XOR, type, size)   \
    DEFINE_OP(nand, OP_NAND, type, size) \
    DEFINE_SWAPS(type, size)

DEFINE_SIZE(uint8_t, 1)
DEFINE_SIZE(uint16_t, 2)
DEFINE_SIZE(uint32_t, 4)
DEFINE_SIZE(uint64_t, 8)

/* A full barrier: the helper at 0xffff0fa0 (kernels from 2.6.15 on; a no-op
 * on a single core). */
void synchronize(void) SYMBOL(__sync_synchronize);
void synchronize(void)
{
    (*(void (*)(void))0xffff0fa0)();
}
