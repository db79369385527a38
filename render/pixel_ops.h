// Inline colour operations for the drawing loops; render/pixel.cpp exports the
// same arithmetic as plain functions. Pixels are 0x00RRGGBB words.
#pragma once

#include <stdint.h>

// Per channel (a + b) >> 1: halving each word first drops each channel's low
// bit, which the third term puts back where both inputs had it.
static inline uint32_t average_inline(uint32_t a, uint32_t b)
{
    return ((a & 0xFEFEFEu) >> 1) + ((b & 0xFEFEFEu) >> 1) + (a & b & 0x010101u);
}

// Per channel (a * b) >> 8.
static inline uint32_t multiply_inline(uint32_t a, uint32_t b)
{
    uint32_t r = (((a >> 16) & 0xFFu) * ((b >> 16) & 0xFFu)) >> 8;
    uint32_t g = (((a >> 8) & 0xFFu) * ((b >> 8) & 0xFFu)) >> 8;
    uint32_t bl = ((a & 0xFFu) * (b & 0xFFu)) >> 8;
    return (r << 16) | (g << 8) | bl;
}

// Per channel min(a + b, 255): the ninth bit of each 9-bit lane sum marks the
// channels that overflowed, and is spread into a full 0xFF mask for them.
static inline uint32_t add_saturated_inline(uint32_t a, uint32_t b)
{
    a &= 0xFFFFFFu;
    b &= 0xFFFFFFu;
    uint32_t rb = (a & 0xFF00FFu) + (b & 0xFF00FFu);   // red and blue lanes, 9 bits each
    uint32_t g = (a & 0x00FF00u) + (b & 0x00FF00u);    // green lane, 9 bits
    uint32_t sum = (rb & 0xFF00FFu) | (g & 0x00FF00u);
    uint32_t carry = ((rb & 0x01000100u) | (g & 0x010000u)) >> 8;  // bit 0 of each lane
    return sum | (carry * 0xFFu);
}

// pixel_multiply(pixel, grey * 0x010101) for a grey level 0..255 in two
// multiplies: with a single factor, red and blue share one product (each lane
// is at most 255 * 255 < 2^16, so neither spills into the other) and green
// takes the second. Each channel's result is the high byte of its lane, kept
// by the masks and moved down by the one shift.
static inline uint32_t multiply_grey_inline(uint32_t pixel, uint32_t grey)
{
    uint32_t rb = ((pixel & 0xFF00FFu) * grey) & 0xFF00FF00u;
    uint32_t g = ((pixel & 0x00FF00u) * grey) & 0x00FF0000u;
#if defined(__arm__) && defined(__GNUC__)
    // On ARM the shifts below fold into the AND and the OR as shifted
    // operands, one instruction a pixel fewer than a separate shift; GCC
    // would otherwise turn green's mask into a shift and a mask of its own.
    // The empty statement keeps g as masked above; it emits nothing.
    __asm__("" : "+r"(g));
#endif
    return (rb >> 8) | (g >> 8);
}
