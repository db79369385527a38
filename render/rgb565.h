/* The 32-bit screen as a 16-bit RGB565 display shows it: each channel's top
 * bits (red and blue 5, green 6), the rest and the unused top byte dropped,
 * exactly as SDL 1.2 converts 0x00RRGGBB to 5-6-5. Plain C, so that the
 * benchmark of the update (bench/update_cost.c) counts the same code. */
#ifndef VORTEX_RGB565_H
#define VORTEX_RGB565_H

#include <stdint.h>

/* One pixel: red's top five bits to 11..15, green's six to 5..10, blue's
 * five to 0..4. */
static inline uint16_t rgb565_pixel(uint32_t p)
{
    return (uint16_t)(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu));
}

/* Two pixels in one word, `first` in the half at the lower address. Both
 * pixels' green and blue share one word (the first's low half, the second's
 * moved up), and both reds another (the first's moved down to the low byte,
 * the second's where it was); three masks then cut all six fields at once. */
static inline uint32_t rgb565_pair(uint32_t first, uint32_t second)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    uint32_t lo = second, hi = first;
#else
    uint32_t lo = first, hi = second;
#endif
    uint32_t green_blue = (lo & 0xFFFFu) | (hi << 16);
    uint32_t red = (hi & 0xFF0000u) | (lo >> 16);
    return ((green_blue >> 3) & 0x001F001Fu) | ((green_blue >> 5) & 0x07E007E0u) | ((red << 8) & 0xF800F800u);
}

/* Four pixels a round into two words, n a multiple of 4, `out` on a word:
 * the plain C form. */
static inline void rgb565_quads_portable(uint32_t *out, const uint32_t *in, int n)
{
    const uint32_t *end = in + n;
    while (in != end) {
        uint32_t a = in[0], b = in[1], c = in[2], d = in[3];
        in += 4;
        out[0] = rgb565_pair(a, b);
        out[1] = rgb565_pair(c, d);
        out += 2;
    }
}

#if defined(__ARM_ARCH_4T__) && !defined(__thumb__) && !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
#define RGB565_QUADS_ARM 1
/* One round of four pixels on the ARM9: one load of four words, rgb565_pair's
 * nine instructions a word, one store of two words. */
#define RGB565_ROUND                                \
    "ldmia %[in]!, {%[a], %[b], %[c], %[d]}\n\t"    \
    "and %[t], %[a], %[low]\n\t"                    \
    "orr %[t], %[t], %[b], lsl #16\n\t"             \
    "and %[b], %[b], #0xFF0000\n\t"                 \
    "orr %[b], %[b], %[a], lsr #16\n\t"             \
    "and %[a], %[green], %[t], lsr #5\n\t"          \
    "and %[t], %[blue], %[t], lsr #3\n\t"           \
    "orr %[a], %[a], %[t]\n\t"                      \
    "and %[b], %[red], %[b], lsl #8\n\t"            \
    "orr %[a], %[a], %[b]\n\t"                      \
    "and %[t], %[c], %[low]\n\t"                    \
    "orr %[t], %[t], %[d], lsl #16\n\t"             \
    "and %[d], %[d], #0xFF0000\n\t"                 \
    "orr %[d], %[d], %[c], lsr #16\n\t"             \
    "and %[c], %[green], %[t], lsr #5\n\t"          \
    "and %[t], %[blue], %[t], lsr #3\n\t"           \
    "orr %[c], %[c], %[t]\n\t"                      \
    "and %[d], %[red], %[d], lsl #8\n\t"            \
    "orr %[c], %[c], %[d]\n\t"                      \
    "stmia %[out]!, {%[a], %[c]}\n\t"

/* The same on the handheld's ARM9, where the compiler reads the four pixels
 * with four loads and writes the two words with two stores (27 instructions
 * a round with its counting): here two rounds a pass, 42 instructions for
 * eight pixels. */
static inline void rgb565_quads_arm(uint32_t *out, const uint32_t *in, int n)
{
    const uint32_t *end = in + n;
    /* Loads and stores of several words take their registers in ascending
     * order, so the four pixels' are named. */
    register uint32_t a __asm__("r4"), b __asm__("r5"), c __asm__("r6"), d __asm__("r8");
    uint32_t t;
    if (n <= 0)
        return;
    if (n & 4) {
        __asm__ volatile(RGB565_ROUND
                         : [in] "+r"(in), [out] "+r"(out), [a] "=&r"(a), [b] "=&r"(b), [c] "=&r"(c), [d] "=&r"(d),
                           [t] "=&r"(t)
                         : [low] "r"(0xFFFFu), [green] "r"(0x07E007E0u), [blue] "r"(0x001F001Fu),
                           [red] "r"(0xF800F800u)
                         : "memory");
        if (in == end)
            return;
    }
    __asm__ volatile("1:\n\t" RGB565_ROUND RGB565_ROUND
                     "cmp %[in], %[end]\n\t"
                     "bne 1b\n\t"
                     : [in] "+r"(in), [out] "+r"(out), [a] "=&r"(a), [b] "=&r"(b), [c] "=&r"(c), [d] "=&r"(d),
                       [t] "=&r"(t)
                     : [end] "r"(end), [low] "r"(0xFFFFu), [green] "r"(0x07E007E0u), [blue] "r"(0x001F001Fu),
                       [red] "r"(0xF800F800u)
                     : "cc", "memory");
}
#undef RGB565_ROUND
#endif

/* Converts n pixels of `in` to `out`, two a word where `out` lies on a word:
 * a row that starts between two words takes its first pixel alone, and an
 * odd pixel left at the end too. */
static inline void rgb565_row(uint16_t *out, const uint32_t *in, int n)
{
    if (n > 0 && ((uintptr_t)out & 2u) != 0) {
        *out++ = rgb565_pixel(*in++);
        n--;
    }
    uint32_t *words = (uint32_t *)(void *)out;
#ifdef RGB565_QUADS_ARM
    rgb565_quads_arm(words, in, n & ~3);
#else
    rgb565_quads_portable(words, in, n & ~3);
#endif
    words += (n & ~3) / 2;
    in += n & ~3;
    if (n & 2)
        *words++ = rgb565_pair(in[0], in[1]);
    if (n & 1)
        *(uint16_t *)(void *)words = rgb565_pixel(in[n & 2]);
}

/* Converts w x h pixels of the 32-bit rows at `in` (in_pitch bytes apart)
 * into the 16-bit rows at `out` (out_pitch bytes apart): as one row when
 * both surfaces' rows follow each other without a gap, else row by row. */
static inline void rgb565_rows(void *out, int out_pitch, const void *in, int in_pitch, int w, int h)
{
    int y;
    if (out_pitch == 2 * w && in_pitch == 4 * w) {
        rgb565_row((uint16_t *)out, (const uint32_t *)in, w * h);
        return;
    }
    for (y = 0; y < h; y++)
        rgb565_row((uint16_t *)((uint8_t *)out + y * out_pitch), (const uint32_t *)((const uint8_t *)in + y * in_pitch),
                   w);
}

#endif
