// The tunnel span on the handheld's ARM9 (ARMv4T): tunnel_span_portable's
// arithmetic, eight pixels a round, each four of them written with one store
// of four words. The compiler's loop takes 11 instructions a pixel (one store
// each, the counting spread over sixteen); this one takes 10.5. Built for
// ARMv4T in ARM state only; TunnelSpan.EveryShadeAndChannelValueMatchesThePlainFormula
// holds it to the per-channel formula beside the portable form.
#include "render/tunnel_span.h"

#if defined(TUNNEL_SPAN_ARM)

// void tunnel_span_arm(uint32_t *out, const uint16_t *uv, const uint8_t *shade,
//                      const uint32_t *texels, int n)
// r0 out, r1 uv, r2 shade, r3 texels, n on the stack; lr holds the red and
// blue mask, ip the pixels left. Each pixel: its entry and grey level, its
// texel, then multiply_grey_inline: red and blue in one product (r6), green
// in another (r4), their high bytes kept and moved down into r7 to r10.
// `mul` takes its first source in another register than its result, as
// ARMv4 requires.
#define TUNNEL_PIXEL(result)                \
    "ldrh r4, [r1], #2\n\t"                 \
    "ldrb r5, [r2], #1\n\t"                 \
    "ldr r4, [r3, r4, lsl #2]\n\t"          \
    "and r6, r4, lr\n\t"                    \
    "and r4, r4, #0xFF00\n\t"               \
    "mul r6, r5, r6\n\t"                    \
    "mul r4, r5, r4\n\t"                    \
    "and r6, lr, r6, lsr #8\n\t"            \
    "and r4, r4, #0xFF0000\n\t"             \
    "orr " result ", r6, r4, lsr #8\n\t"

#define TUNNEL_FOUR                         \
    TUNNEL_PIXEL("r7")                      \
    TUNNEL_PIXEL("r8")                      \
    TUNNEL_PIXEL("r9")                      \
    TUNNEL_PIXEL("r10")                     \
    "stmia r0!, {r7, r8, r9, r10}\n\t"

__asm__(".text\n\t"
        ".arm\n\t"
        ".align 2\n\t"
        ".global tunnel_span_arm\n\t"
        ".type tunnel_span_arm, %function\n"
        "tunnel_span_arm:\n\t"
        "push {r4, r5, r6, r7, r8, r9, r10, lr}\n\t"
        "ldr ip, [sp, #32]\n\t"
        "mov lr, #0xFF\n\t"
        "orr lr, lr, #0xFF0000\n\t"
        // Eight at a time while eight are left.
        "subs ip, ip, #8\n\t"
        "blt 2f\n"
        "1:\n\t"
        TUNNEL_FOUR
        TUNNEL_FOUR
        "subs ip, ip, #8\n\t"
        "bge 1b\n"
        // Then four, if four are left.
        "2:\n\t"
        "adds ip, ip, #8\n\t"
        "ble 5f\n\t"
        "cmp ip, #4\n\t"
        "blt 3f\n\t"
        TUNNEL_FOUR
        "subs ip, ip, #4\n\t"
        "beq 5f\n"
        // Then one at a time.
        "3:\n\t"
        TUNNEL_PIXEL("r7")
        "str r7, [r0], #4\n\t"
        "subs ip, ip, #1\n\t"
        "bne 3b\n"
        "5:\n\t"
        "pop {r4, r5, r6, r7, r8, r9, r10, lr}\n\t"
        "bx lr\n\t"
        ".size tunnel_span_arm, .-tunnel_span_arm\n");

#endif
