// Integer square roots for the raster code: the disc rows' half-widths
// without a floating-point root, which a machine without an FPU pays for
// with a library call per row.
#pragma once

#include <stdint.h>

// Largest value int_root_small takes: every disc row of a radius up to 1024
// stays within it (i * (2r - i) <= r^2).
static const uint32_t INT_ROOT_SMALL_LIMIT = 1u << 20;

// floor(sqrt(n)) for n <= INT_ROOT_SMALL_LIMIT, digit by digit: two bits of
// n per step, from the highest pair that holds a set bit. Below 2^24 the
// float and double roots the plain code takes are exact enough that their
// truncation is this same integer root; a test holds the two equal for
// every n up to the limit.
static inline uint32_t int_root_small(uint32_t n)
{
    if (n == 0)
        return 0;
    uint32_t root = 0;
    uint32_t bit = 1u << ((31 - __builtin_clz(n)) & ~1u);
    while (bit != 0) {
        uint32_t trial = root + bit;
        if (n >= trial) {
            n -= trial;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}
