// Encodes a picture as a BMP: 40-byte info header, no compression, 32 bits
// per pixel, rows bottom-up. SDL reads this layout into 0x00RRGGBB words, the
// game's own pixel format, so converting it at start-up is a plain copy.
#include <string.h>

#include "core/common.h"
#include "tools/pictures/pictures.h"

Picture make_blank_picture(int width, int height)
{
    return Picture{width, height, std::vector<uint32_t>((size_t)width * height, 0)};
}

// Appends `v` to `out` as `bytes` little-endian bytes.
static void put_le(std::string &out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back((char)((v >> (8 * i)) & 0xFF));
}

std::string bmp_header(int width, int height)
{
    const uint32_t header_size = 14 + 40;
    const uint32_t data_size = (uint32_t)width * (uint32_t)height * 4;
    std::string out;
    // File header: magic, file size, two reserved words, offset of the pixels.
    out += "BM";
    put_le(out, header_size + data_size, 4);
    put_le(out, 0, 4);
    put_le(out, header_size, 4);
    // Info header: size, width, height (positive: bottom-up), one plane, 32
    // bits, BI_RGB, image size, 72 dpi both ways, no palette.
    put_le(out, 40, 4);
    put_le(out, (uint32_t)width, 4);
    put_le(out, (uint32_t)height, 4);
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    put_le(out, 0, 4);
    put_le(out, data_size, 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    return out;
}

std::string encode_bmp(const Picture &picture)
{
    std::string out = bmp_header(picture.width, picture.height);
    out.reserve(out.size() + (size_t)picture.width * picture.height * 4);
    for (int y = picture.height - 1; y >= 0; y--)
        for (int x = 0; x < picture.width; x++)
            put_le(out, picture.pixels[(size_t)y * picture.width + x] & 0x00FFFFFFu, 4);
    return out;
}

const PictureFile PICTURE_FILES[PICTURE_FILE_COUNT] = {
    {TEXTURE_PICTURE_FILE, make_texture_picture},
    {TILES_PICTURE_FILE, make_tiles_picture},
    {FONT_PICTURE_FILE, make_font_picture},
};
