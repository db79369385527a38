// The picture maker: draws the game's three pictures from code alone and
// encodes them as BMP files. Shared by the make_pictures tool and its test.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

#include "core/common.h"

// A picture in memory: rows top to bottom, pixels 0x00RRGGBB.
struct Picture {
    int width;
    int height;
    std::vector<uint32_t> pixels;  // width * height words, row by row
};

// A black picture of the given size.
Picture make_blank_picture(int width, int height);

// The tunnel wall, 256x256, repeating seamlessly in both directions.
Picture make_texture_picture();
// The tile strip: ten 32x32 tiles stacked, 32 wide and 320 high.
Picture make_tiles_picture();
// The font: one FONT_CELL x FONT_CELL cell per character "!" to "~", stacked.
Picture make_font_picture();

// Side of one font cell in pixels; a space advances the pen by half of it.
const int FONT_CELL = 14;

// The file bytes of `picture` as an uncompressed 32-bit bottom-up BMP whose
// pixel words read 0x00RRGGBB (bytes B, G, R, 0).
std::string encode_bmp(const Picture &picture);

// The 54 bytes that start such a BMP of `width` x `height` pixels, for a
// writer that sends the rows (bottom row first, 4 bytes a pixel) itself.
std::string bmp_header(int width, int height);

// Names and makers of the three pictures, in the order the tool writes them.
struct PictureFile {
    const char *name;
    Picture (*make)();
};
extern const PictureFile PICTURE_FILES[PICTURE_FILE_COUNT];
