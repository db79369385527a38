// The tools' one PNG writer (levelshot's pictures, make_icon's icons),
// through libpng, written safely as every tool output is (tool_files.h).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Fills `row` with row `y` of a picture: its width in pixels of 3 bytes
// (R, G, B) or 4 (R, G, B, straight alpha), as the writer was asked.
typedef void (*PngRowSource)(void *context, int32_t y, uint8_t *row);

// Writes a `width` x `height` picture of `channels` (3 or 4) 8-bit channels
// as a PNG file at `target`, row by row from `rows`, through a temporary
// file beside it (open_safe_output: an input among `inputs` is refused).
// Fixed compression and filters and no time or text, so that the same
// pixels give the same bytes with any libpng. False with the reason.
bool write_png_file(const char *target, int32_t width, int32_t height, int channels, PngRowSource rows,
                    void *context, const std::vector<std::string> &inputs, std::string *reason);
