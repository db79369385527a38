// steady_sweep: proves that the game's own sine, cosine and heading give the
// same bits wherever it is built. Each mode prints one digest of every
// result, to be compared between machines (the desktop against a browser
// build under Node.js); with --compare on glibc it also counts the results
// that differ from the C library's own (expected: none; for the heading,
// float(atan2(double, double)), at most a very rare pair whose angle lies
// within a few double units of a float's rounding point).
//
//   steady_sweep sin|cos [--compare]     every one of the 2^32 float inputs
//   steady_sweep heading COUNT [--compare]  COUNT pseudo-random spin pairs
//
// Runs for minutes: a tool to run by hand, not a test.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/common.h"
#include "render/render.h"

// FNV-1a step over one 32-bit word.
static uint64_t digest_word(uint64_t h, uint32_t w)
{
    return (h ^ w) * 1099511628211ull;
}

// The bits a digest takes for a result: every NaN as one, since the bits of
// a NaN made by arithmetic are the processor's own.
static uint32_t digest_bits(uint32_t r)
{
    return (r & 0x7FFFFFFFu) > 0x7F800000u ? 0x7FC00000u : r;
}

// Digest of f over every float input; differences from g (to the bit, NaNs
// included) counted when g is given.
static uint64_t sweep_all(float (*f)(float), float (*g)(float), uint64_t *differ)
{
    uint64_t h = 14695981039346656037ull;
    uint32_t i = 0;
    do {
        uint32_t r = float_bits(f(bits_float(i)));
        h = digest_word(h, digest_bits(r));
        if (g && float_bits(g(bits_float(i))) != r) {
            if (*differ < 10)
                printf("  differs at 0x%08x: 0x%08x, library 0x%08x\n", i, r, float_bits(g(bits_float(i))));
            ++*differ;
        }
    } while (++i != 0);
    return h;
}

// A spin component: half the time any finite float, half the time a value
// of the size the game's spins take (-16..16, with exact zeros of both signs).
static float spin_component(uint64_t *state)
{
    *state = *state * 6364136223846793005ull + 1442695040888963407ull;
    uint32_t r = (uint32_t)(*state >> 32);
    if (r & 1) {
        uint32_t b = r & 0xFF7FFFFFu;  // exponent never all ones: finite
        return bits_float(b);
    }
    if ((r & 0xFE) == 0)
        return (r & 0x100) ? -0.0f : 0.0f;
    return ((float)(int32_t)(r >> 1) * 0x1p-31f) * 16.0f;
}

// Digest of the game's heading, float(steady_atan2), over `count` pairs;
// differences from float(atan2(double, double)) counted when asked.
static uint64_t sweep_heading(uint64_t count, bool compare, uint64_t *differ)
{
    uint64_t state = 1, h = 14695981039346656037ull;
    for (uint64_t k = 0; k < count; k++) {
        float sy = spin_component(&state), sx = spin_component(&state);
        uint32_t r = float_bits((float)steady_atan2(sy, sx));
        h = digest_word(h, digest_bits(r));
        if (!compare)
            continue;
        uint32_t library = float_bits((float)atan2((double)sy, (double)sx));
        if (digest_bits(library) != digest_bits(r)) {
            if (*differ < 10)
                printf("  differs at (%a, %a): 0x%08x, library 0x%08x\n", sy, sx, r, library);
            ++*differ;
        }
    }
    return h;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: steady_sweep sin|cos [--compare] | heading COUNT [--compare]\n");
        return 2;
    }
    bool compare = argc > 2 && strcmp(argv[argc - 1], "--compare") == 0;
    uint64_t differ = 0, h;
    if (strcmp(argv[1], "sin") == 0)
        h = sweep_all(steady_sinf, compare ? sinf : nullptr, &differ);
    else if (strcmp(argv[1], "cos") == 0)
        h = sweep_all(steady_cosf, compare ? cosf : nullptr, &differ);
    else if (strcmp(argv[1], "heading") == 0 && argc > 2)
        h = sweep_heading(strtoull(argv[2], nullptr, 10), compare, &differ);
    else {
        fprintf(stderr, "steady_sweep: unknown mode %s\n", argv[1]);
        return 2;
    }
    printf("%s digest 0x%016llx", argv[1], (unsigned long long)h);
    if (compare)
        printf(", %llu results differ from the C library's", (unsigned long long)differ);
    printf("\n");
    return differ ? 1 : 0;
}
