// One span of the tunnel: out[x] = pixel_multiply(texels[uv[x]], shade[x] *
// 0x010101) for n pixels, shade[x] a grey level. Two forms give the same
// words: a portable one of 32-bit integer arithmetic, and one that multiplies four pixels at once with SSE2
// where the compiler targets it (every x86-64). draw_tunnel takes the best
// one; the tests hold each of them to the per-channel formula.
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
// Four pixels at a time. Each byte of the texels goes to the high byte of a
// 16-bit lane (t * 256), each byte of the shades to the low byte (s); the
// high half of their 32-bit product is (t * 256 * s) >> 16 = (t * s) >> 8,
// exactly the channel's result, at most 254, which the pack keeps as it is.
// The top bytes give 0 because a shade's top byte is 0, as the formula's
// result has it.
static inline __m128i multiply_four(__m128i texels, __m128i shades)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, texels), _mm_unpacklo_epi8(shades, zero));
    __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, texels), _mm_unpackhi_epi8(shades, zero));
    return _mm_packus_epi16(lo, hi);
}

// Texels texels[uv[0..3]] in one register.
static inline __m128i gather_four(const uint16_t *uv, const uint32_t *texels)
{
    __m128i t01 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[uv[0]]), _mm_cvtsi32_si128((int)texels[uv[1]]));
    __m128i t23 = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)texels[uv[2]]), _mm_cvtsi32_si128((int)texels[uv[3]]));
    return _mm_unpacklo_epi64(t01, t23);
}

// Four grey levels as four shade words 0x00LLLLLL: each byte spread over its
// word, the top byte cleared.
static inline __m128i spread_four(const uint8_t *shade)
{
    int32_t four;
    memcpy(&four, shade, sizeof four);
    __m128i s = _mm_cvtsi32_si128(four);
    s = _mm_unpacklo_epi8(s, s);
    s = _mm_unpacklo_epi16(s, s);
    return _mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF));
}

static inline void tunnel_span_sse2(uint32_t *out, const uint16_t *uv, const uint8_t *shade, const uint32_t *texels,
                                    int n)
{
    int x = 0;
#pragma GCC unroll 2
    for (; x + 4 <= n; x += 4) {
        __m128i s = spread_four(shade + x);
        _mm_storeu_si128((__m128i *)(out + x), multiply_four(gather_four(uv + x, texels), s));
    }
    tunnel_span_portable(out + x, uv + x, shade + x, texels, n - x);
}
#endif

// The span as draw_tunnel draws it.
static inline void tunnel_span(uint32_t *out, const uint16_t *uv, const uint8_t *shade, const uint32_t *texels, int n)
{
#if defined(__SSE2__)
    tunnel_span_sse2(out, uv, shade, texels, n);
#else
    tunnel_span_portable(out, uv, shade, texels, n);
#endif
}
