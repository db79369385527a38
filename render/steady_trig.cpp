// sinf and cosf that give the same bits on every machine the game is built
// for, so that the ball's dots turn identically on a desktop and a handheld.
//
// glibc chooses its sinf and cosf when the program starts: x86-64 processors
// with FMA and AVX2 get a build of the same code in which some multiply-adds
// are fused, everything else (32-bit ARM, older x86-64) gets the plain build.
// Over all 2^32 float inputs the two builds disagree at exactly 34, by one
// unit in the last place: the 17 magnitudes below (17.28 to 116.24), each
// with both signs. The game keeps the fused build's results everywhere.
#include <math.h>
#include <string.h>

#include "render/render.h"

// One input where the two builds disagree: the bits of |a| and the fused
// build's result for +|a|.
struct TrigFix {
    uint32_t magnitude;
    uint32_t value;
};

static const TrigFix SINF_FIXES[] = {
    {0x4255b0a9, 0xbc7d08a9}, {0x42a35c07, 0xbadaa3b4}, {0x42a35d44, 0x3a44b889},
    {0x42a97360, 0x3dc7b08a}, {0x42cf5854, 0x382ee64e}, {0x42e87a55, 0xb5d2257c},
};

static const TrigFix COSF_FIXES[] = {
    {0x418a3adb, 0xb7b4f770}, {0x418a3adc, 0xb7a4f770}, {0x418a3add, 0xb794f770},
    {0x418a3ade, 0xb784f770}, {0x41bc76d9, 0xbb803f6b}, {0x4202eb4b, 0x3e821ce2},
    {0x42687a55, 0xb552257c}, {0x4280ce28, 0x34fdd672}, {0x42870e40, 0xbc866cc4},
    {0x42c55faa, 0xbe8a34d1}, {0x42d8d23e, 0xbcd25ea8},
};

static uint32_t float_bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

static float bits_float(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

// The fused build's result bits for `magnitude` when it is listed in `fixes`.
static bool find_fix(const TrigFix *fixes, size_t count, uint32_t magnitude, uint32_t *value)
{
    for (size_t i = 0; i < count; i++) {
        if (fixes[i].magnitude == magnitude) {
            *value = fixes[i].value;
            return true;
        }
    }
    return false;
}

float steady_sinf(float a)
{
    uint32_t bits = float_bits(a);
    uint32_t value;
    // Sine is odd: the result of -|a| is that of +|a| with its sign turned.
    if (find_fix(SINF_FIXES, sizeof SINF_FIXES / sizeof SINF_FIXES[0], bits & 0x7FFFFFFFu, &value))
        return bits_float(value ^ (bits & 0x80000000u));
    return sinf(a);
}

float steady_cosf(float a)
{
    uint32_t bits = float_bits(a);
    uint32_t value;
    // Cosine is even: -|a| and +|a| share their result.
    if (find_fix(COSF_FIXES, sizeof COSF_FIXES / sizeof COSF_FIXES[0], bits & 0x7FFFFFFFu, &value))
        return bits_float(value);
    return cosf(a);
}
