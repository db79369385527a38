// sinf and cosf that give the same bits on every machine and C library the
// game is built for, so that the ball's dots turn identically on a desktop,
// a handheld and in a browser.
//
// The method is glibc's (2.28 and later): the argument is widened to double,
// reduced by a multiple of pi/2 (a fast path below 120, a 2/pi table beyond),
// and a short polynomial in double is rounded to float once. Computed here
// in plain double arithmetic, written in glibc's order, it gives the bits of
// glibc's plain build; other C libraries (a browser's, for one) use other
// methods and differ in the last bit at some inputs.
//
// glibc on x86-64 processors with FMA and AVX2 runs a build of the same code
// in which some multiply-adds are fused. Over all 2^32 float inputs the two
// builds disagree at exactly 34, by one unit in the last place: the 17
// magnitudes below (17.28 to 116.24), each with both signs. The game keeps
// the fused build's results, the desktop's, everywhere (for every finite
// input: infinity and NaN give this processor's own NaN, as in glibc).

#include "core/common.h"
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

// Coefficients and reduction constants, in glibc's table order; the second
// table serves quadrants where the cosine polynomial changes sign.
struct TrigPoly {
    double sign[4];  // sign of sine in quadrants 0..3
    double hpi_inv;  // 2/pi * 2^24
    double hpi;      // pi/2
    double c0, c1, s1, c2, s2, c3, s3, c4;
};

static const TrigPoly TRIG_POLY[2] = {
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45f306dc9c883p+23, 0x1.921fb54442d18p+0,
     0x1p+0, -0x1.ffffffd0c621cp-2, -0x1.555545995a603p-3, 0x1.55553e1068f19p-5,
     0x1.1107605230bc4p-7, -0x1.6c087e89a359dp-10, -0x1.994eb3774cf24p-13, 0x1.99343027bf8c3p-16},
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45f306dc9c883p+23, 0x1.921fb54442d18p+0,
     -0x1p+0, 0x1.ffffffd0c621cp-2, -0x1.555545995a603p-3, -0x1.55553e1068f19p-5,
     0x1.1107605230bc4p-7, 0x1.6c087e89a359dp-10, -0x1.994eb3774cf24p-13, -0x1.99343027bf8c3p-16},
};

// 2/pi in overlapping 32-bit windows: entry i holds bits 8i-24 .. 8i+7.
static const uint32_t INV_PIO4[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44,
    0x6e4e4415, 0x4e441529, 0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1,
    0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0, 0x34ddc0db, 0xddc0db62,
    0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};

// The exponent and top mantissa bits of |a|, for range tests.
static uint32_t abs_top12(float a)
{
    return (float_bits(a) >> 20) & 0x7ff;
}

// Sine (n even) or cosine (n odd) polynomial of the reduced argument x.
static float trig_poly(double x, double x2, const TrigPoly *p, int n)
{
    if ((n & 1) == 0) {
        double x3 = x * x2;
        double s1 = p->s2 + x2 * p->s3;
        double x7 = x3 * x2;
        double s = x + x3 * p->s1;
        return (float)(s + x7 * s1);
    }
    double x4 = x2 * x2;
    double c2 = p->c3 + x2 * p->c4;
    double c1 = p->c0 + x2 * p->c1;
    double x6 = x4 * x2;
    double c = c1 + x4 * p->c2;
    return (float)(c + x6 * c2);
}

// x minus the nearest multiple n of pi/2, for |x| below 120.
static double reduce_fast(double x, const TrigPoly *p, int *n)
{
    double r = x * p->hpi_inv;
    *n = ((int32_t)r + 0x800000) >> 24;
    return x - *n * p->hpi;
}

// The same for any finite float, through 2/pi to 96 bits in integers: the
// fraction is returned as a double, n in *n (only n mod 4 matters).
static double reduce_large(uint32_t bits, int *n)
{
    const uint32_t *arr = &INV_PIO4[(bits >> 26) & 15];
    int shift = (bits >> 23) & 7;
    bits = (bits & 0xffffff) | 0x800000;
    bits <<= shift;
    uint64_t res0 = bits * arr[0];
    uint64_t res1 = (uint64_t)bits * arr[4];
    uint64_t res2 = (uint64_t)bits * arr[8];
    res0 = (res2 >> 32) | (res0 << 32);
    res0 += res1;
    uint64_t q = (res0 + (1ULL << 61)) >> 62;
    res0 -= q << 62;
    *n = (int)q;
    return (double)(int64_t)res0 * 0x1.921fb54442d18p-62;
}

// An infinite or NaN argument gives NaN, computed as glibc computes it, so
// its bits are this processor's own (x86-64 and ARM pick different NaNs).
// The ball never turns by infinity or NaN, so no picture depends on them.
static float not_finite(float a)
{
    return (a - a) / (a - a);
}

// Sine or cosine (cosine when `cosine` is 1) by the plain method.
static float plain_trig(float a, int cosine)
{
    double x = a;
    const TrigPoly *p = &TRIG_POLY[0];
    int n;
    if (abs_top12(a) < abs_top12(0x1.921fb6p-1f)) {
        // Tiny arguments: sine is the argument itself, cosine is 1.
        if (abs_top12(a) < abs_top12(0x1p-12f))
            return cosine ? 1.0f : a;
        return trig_poly(x, x * x, p, cosine);
    }
    if (abs_top12(a) < abs_top12(120.0f)) {
        x = reduce_fast(x, p, &n);
        double s = p->sign[n & 3];
        if (n & 2)
            p = &TRIG_POLY[1];
        return trig_poly(x * s, x * x, p, n ^ cosine);
    }
    if (abs_top12(a) < abs_top12(__builtin_inff())) {
        uint32_t bits = float_bits(a);
        int sign = bits >> 31;
        x = reduce_large(bits, &n);
        double s = p->sign[(n + sign) & 3];
        if ((n + sign) & 2)
            p = &TRIG_POLY[1];
        return trig_poly(x * s, x * x, p, n ^ cosine);
    }
    return not_finite(a);
}

// glibc's plain sinf.
static float plain_sinf(float a)
{
    return plain_trig(a, 0);
}

// glibc's plain cosf.
static float plain_cosf(float a)
{
    return plain_trig(a, 1);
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
    return plain_sinf(a);
}

float steady_cosf(float a)
{
    uint32_t bits = float_bits(a);
    uint32_t value;
    // Cosine is even: -|a| and +|a| share their result.
    if (find_fix(COSF_FIXES, sizeof COSF_FIXES / sizeof COSF_FIXES[0], bits & 0x7FFFFFFFu, &value))
        return bits_float(value);
    return plain_cosf(a);
}
