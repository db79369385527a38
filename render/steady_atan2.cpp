// The game's own arc tangent: the ball's heading and the tunnel's angle codes
// come from it, not from the C library, whose atan2 differs from one library
// to the next. Nothing but +, -, x and / appear, each rounded to double by
// IEEE 754 in the order written (the build forbids fused multiply-adds), so
// the bits are the same on every machine whose doubles round each operation
// to double: the desktop, 32-bit ARM with soft floats, aarch64 and a browser.
//
// Both callers have floats, so the inputs are floats: that is what lets the
// reduction below be exact. The result is a double within about one unit in
// its last place of the true angle; rounded to float it is within half a
// float unit and a hair, closer than one unit.

#include <math.h>

#include "render/render.h"

// atan(k / 16) for k = 0..16, as the double nearest it and the double
// nearest what is left (taken with libquadmath's atanq, 113-bit precision).
static const double ATAN_SIXTEENTHS[17][2] = {
    {0x0p+0, 0x0p+0},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.0657e94db30dp-1, -0x1.d5b495f6349e6p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// The angles the quadrant adds, 0, pi/2 and pi, split the same way.
static const double ZERO_ANGLE[2] = {0.0, 0.0};
static const double HALF_PI[2] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
static const double FULL_PI[2] = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// atan(t) - t for |t| <= 1/32, by its series up to t^11: the first term left
// out, t^13 / 13, is below 2^-63 |t|, far under the rounding of t itself.
static double atan_series_rest(double t)
{
    double t2 = t * t;
    double p = -1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (-1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 * (-1.0 / 11.0))));
    return t * (t2 * p);
}

// The angle of (x, y) from +x, -pi..pi, with the C library's signs and NaNs.
double steady_atan2(float y, float x)
{
    if (y != y || x != x)
        return (double)y + (double)x;
    bool y_negative = signbit(y), x_negative = signbit(x);
    double ay = y_negative ? -(double)y : (double)y;
    double ax = x_negative ? -(double)x : (double)x;
    // An infinite side counts as 1 and a finite one beside it as 0, which
    // gives the C library's angles: pi/4 for two infinities, else 0 or pi/2.
    if (ay == INFINITY || ax == INFINITY) {
        ay = ay == INFINITY ? 1.0 : 0.0;
        ax = ax == INFINITY ? 1.0 : 0.0;
    }
    // The smaller side over the larger, num / den in [0, 1], is taken as
    // atan(k/16) + atan(t) with k/16 the nearest sixteenth and
    // t = (16 num - k den) / (16 den + k num), |t| <= 1/32. Both sums are
    // exact: num and den have 24 bits, k five, and when k > 0 num is within
    // a factor 32 of den, so neither sum spans 53 bits. Only the division
    // rounds. Two zeros (num = den = 0) take k = 0 and t = 0.
    bool steep = ay > ax;
    double num = steep ? ax : ay, den = steep ? ay : ax;
    int k = num == 0.0 ? 0 : (int)(16.0 * num / den + 0.5);
    double t = num == 0.0 ? 0.0 : (16.0 * num - k * den) / (16.0 * den + k * num);
    // The angle from +x is base + s (atan(k/16) + atan(t)), the base 0, pi/2
    // or pi by the octant. The high parts are summed first, their rounding
    // error kept exactly (|base| >= atan(k/16) or base = 0), then the small
    // parts from the smallest up, and the two joined by one last rounding.
    const double *base = steep ? HALF_PI : x_negative ? FULL_PI : ZERO_ANGLE;
    double s = steep == x_negative ? 1.0 : -1.0;
    double high = base[0] + s * ATAN_SIXTEENTHS[k][0];
    double high_error = s * ATAN_SIXTEENTHS[k][0] - (high - base[0]);
    double low = (((base[1] + s * ATAN_SIXTEENTHS[k][1]) + high_error) + s * atan_series_rest(t)) + s * t;
    double angle = high + low;
    return y_negative ? -angle : angle;
}
