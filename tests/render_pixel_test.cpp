// Colour operations: the worked values, and every pair of channel values in
// every channel against the one-channel-at-a-time formulas.
#include <gtest/gtest.h>

#include "render/pixel_ops.h"
#include "render/render.h"
#include "tests/render_reference.h"

namespace {

struct ColourCase {
    const char *op;
    uint32_t a, b, expected;
};

uint32_t apply(const char *op, uint32_t a, uint32_t b)
{
    std::string name = op;
    if (name == "average")
        return pixel_average(a, b);
    if (name == "multiply")
        return pixel_multiply(a, b);
    return pixel_add_saturated(a, b);
}

TEST(PixelOps, WorkedValues)
{
    const ColourCase cases[] = {
        {"average", 0xFFFFFF, 0x000000, 0x7F7F7F},
        {"average", 0x010101, 0x000000, 0x000000},
        {"multiply", 0x808080, 0xFFFFFF, 0x7F7F7F},
        {"multiply", 0xFFFFFF, 0xFFFFFF, 0xFEFEFE},
        {"multiply", 0x01FF40, 0xFFFFFF, 0x00FE3F},  // non-zero channels drop by one
        {"multiply", 0x123456, 0x000000, 0x000000},
        {"add", 0x808080, 0x808080, 0xFFFFFF},
        {"add", 0x010203, 0x040506, 0x050709},
        {"add", 0xF00110, 0x20FF05, 0xFFFF15},       // each channel saturates alone
        // The top byte of an input is ignored, and never set in a result.
        {"average", 0xFFFFFFFF, 0xFF000000, 0x7F7F7F},
        {"multiply", 0xAB808080, 0xCDFFFFFF, 0x7F7F7F},
        {"add", 0xFF010203, 0x01040506, 0x050709},
        {"add", 0x80FFFFFF, 0x80FFFFFF, 0xFFFFFF},
    };
    for (const ColourCase &c : cases)
        EXPECT_EQ(apply(c.op, c.a, c.b), c.expected)
            << c.op << "(0x" << std::hex << c.a << ", 0x" << c.b << ")";
}

// Every pair of channel values, in all three channels at once (so that a
// carry between channels shows) and in a pattern that mixes the channels.
TEST(PixelOps, EveryChannelPairMatchesThePlainFormula)
{
    int wrong = 0;
    for (uint32_t ca = 0; ca < 256; ca++) {
        for (uint32_t cb = 0; cb < 256; cb++) {
            const uint32_t as[] = {ca * 0x010101u, (ca << 16) | (cb << 8) | (ca ^ cb) | 0x5A000000u};
            const uint32_t bs[] = {cb * 0x010101u, (cb << 16) | (ca << 8) | (255 - ca) | 0xA5000000u};
            for (int p = 0; p < 2; p++) {
                uint32_t a = as[p], b = bs[p];
                wrong += pixel_average(a, b) != plain::average(a, b);
                wrong += pixel_multiply(a, b) != plain::multiply(a, b);
                wrong += pixel_add_saturated(a, b) != plain::add_saturated(a, b);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The tunnel's two-multiply form against the per-channel formula, for every
// grey shade and every channel value in every channel.
TEST(PixelOps, GreyMultiplyMatchesThePlainFormulaForEveryShade)
{
    int wrong = 0;
    for (uint32_t s = 0; s < 256; s++) {
        for (uint32_t c = 0; c < 256; c++) {
            const uint32_t pixels[] = {c * 0x010101u, (c << 16) | ((c ^ 0xA5) << 8) | (255 - c),
                                       ((255 - c) << 16) | (c << 8) | (c * 37 & 0xFF)};
            for (uint32_t p : pixels) {
                uint32_t expected = plain::multiply(p, s * 0x010101u);
                if (multiply_grey_inline(p, s) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "pixel 0x" << std::hex << p << " shade 0x" << s;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
