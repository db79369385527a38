// One span of the tunnel: out[x] = pixel_multiply(texels[uv[x]], shade[x] *
// 0x010101) for n pixels, shade[x] a grey level. Three forms give the same
// words: a portable one of 32-bit integer arithmetic, one that multiplies
// eight pixels a round with SSE2 where the compiler targets it (every
// x86-64), and the portable one's arithmetic as an ARM9 loop on ARMv4T
// (render/tunnel_span_arm.cpp). draw_tunnel takes the best one; the tests
// hold each of them to the per-channel formula.
#pragma once

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/pixel_ops.h"

// Every shade is a grey, one byte the factor of all three channels
// (multiply_grey_inline). Unrolled sixteen times: on the ARM9 a pixel is 11
// instructions, and the loop's own counting and stepping at four pixels a
// round cost another one and a half (counted with bench/arm-count.sh).
static inline void tunnel_span_portable(uint32_t *out, const uint16_t *uv, const uint8_t *shade,
                                        const uint32_t *texels, int n)
{
#pragma GCC unroll 16
    for (int x = 0; x < n; x++)
        out[x] = multiply_grey_inline(texels[uv[x]], shade[x]);
}

#if defined(__SSE2__)
// Texels texels[uv[0..3]] in one register.
static inline __m128i gather_four(const uint16_t *uv, const uint32_t *texels)
{
    __m128i t01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[uv[0]]), _mm_cvtsi32_si128((int)texels[uv[1]]));
    __m128i t23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[uv[2]]), _mm_cvtsi32_si128((int)texels[uv[3]]));
    return _mm_unpacklo_epi64(t01, t23);
}

// Four pixels from their texels and their grey levels as 16-bit lanes, two
// a pixel (s0 s0 s1 s1 s2 s2 s3 s3). Seen as 16-bit lanes, a texel's blue
// and red (masked) and its green and top byte (moved down) are two lanes
// each, in the places of its level's two: each product is at most 255 * 255,
// which a lane holds. The high byte of each product is the channel's result:
// blue and red's moved down land where the channels belong, green's masked
// stays where it was, and the top byte's is dropped, as the formula has it.
static inline __m128i shade_four(__m128i texels, __m128i pairs)
{
    __m128i blue_red = _mm_mullo_epi16(_mm_and_si128(texels, _mm_set1_epi32(0x00FF00FF)), pairs);
    __m128i green_top = _mm_mullo_epi16(_mm_srli_epi16(texels, 8), pairs);
    return _mm_or_si128(_mm_srli_epi16(blue_red, 8), _mm_and_si128(green_top, _mm_set1_epi32(0x0000FF00)));
}

// Four pixels: their four grey levels are read at once and spread to the
// lanes of the multiplies.
static inline void shade_four_at(uint32_t *out, const uint16_t *uv, const uint8_t *shade, const uint32_t *texels)
{
    int32_t four;
    memcpy(&four, shade, sizeof four);
    __m128i levels = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128());
    _mm_storeu_si128((__m128i *)out, shade_four(gather_four(uv, texels), _mm_unpacklo_epi16(levels, levels)));
}

// Eight pixels, their eight grey levels read at once.
static inline void shade_eight_at(uint32_t *out, const uint16_t *uv, const uint8_t *shade, const uint32_t *texels)
{
    __m128i levels = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)shade), _mm_setzero_si128());
    __m128i first = _mm_unpacklo_epi16(levels, levels), second = _mm_unpackhi_epi16(levels, levels);
    _mm_storeu_si128((__m128i *)out, shade_four(gather_four(uv, texels), first));
    _mm_storeu_si128((__m128i *)(out + 4), shade_four(gather_four(uv + 4, texels), second));
}

// The span eight pixels a round. The last round of a span that is not a
// whole number of rounds is made of its last eight pixels (of four, four and
// the last four when it is shorter than eight), which write again the same
// words where they overlap the pixels before; only a span of fewer than four
// pixels is left to the portable form.
static inline void tunnel_span_sse2(uint32_t *out, const uint16_t *uv, const uint8_t *shade, const uint32_t *texels,
                                    int n)
{
    if (n < 4) {
        tunnel_span_portable(out, uv, shade, texels, n);
    } else if (n < 8) {
        shade_four_at(out, uv, shade, texels);
        shade_four_at(out + n - 4, uv + n - 4, shade + n - 4, texels);
    } else {
        for (int x = 0; x + 8 <= n; x += 8)
            shade_eight_at(out + x, uv + x, shade + x, texels);
        if (n % 8 != 0)
            shade_eight_at(out + n - 8, uv + n - 8, shade + n - 8, texels);
    }
}
#endif

#if defined(__ARM_ARCH_4T__) && !defined(__thumb__)
#define TUNNEL_SPAN_ARM 1
// The span on the ARM9, n at least 1 (render/tunnel_span_arm.cpp).
extern "C" void tunnel_span_arm(uint32_t *out, const uint16_t *uv, const uint8_t *shade, const uint32_t *texels,
                                int n);
#endif

// The span as draw_tunnel draws it.
static inline void tunnel_span(uint32_t *out, const uint16_t *uv, const uint8_t *shade, const uint32_t *texels, int n)
{
#if defined(__SSE2__)
    tunnel_span_sse2(out, uv, shade, texels, n);
#elif defined(TUNNEL_SPAN_ARM)
    tunnel_span_arm(out, uv, shade, texels, n);
#else
    tunnel_span_portable(out, uv, shade, texels, n);
#endif
}
