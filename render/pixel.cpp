// The three per-channel colour operations on 0x00RRGGBB pixels; the drawing
// loops use the inline forms of render/pixel_ops.h directly.
#include "render/pixel_ops.h"
#include "render/render.h"

uint32_t pixel_average(uint32_t a, uint32_t b) { return average_inline(a, b); }

uint32_t pixel_multiply(uint32_t a, uint32_t b) { return multiply_inline(a, b); }

uint32_t pixel_add_saturated(uint32_t a, uint32_t b) { return add_saturated_inline(a, b); }
