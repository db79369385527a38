// Validates the header of a BMP file: the layout, the sizes and the palette
// must agree with the file's real length, so that a forged header fails here
// with a message instead of inside SDL's reader.
#include "shell/bmp_check.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

// Little-endian field readers over the header bytes.
static uint32_t le16(const uint8_t *p) { return p[0] | (p[1] << 8); }
static uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Writes `text` as the reason and returns false, for one-line rejections.
static bool reject(char *reason, size_t size, const char *text)
{
    snprintf(reason, size, "%s", text);
    return false;
}

// Checks the parsed header fields against each other and the file length.
static bool check_fields(const uint8_t *h, long file_size, char *reason, size_t size)
{
    uint32_t data_offset = le32(h + 10);
    uint32_t info_size = le32(h + 14);
    int64_t width, height;
    uint32_t bits, compression = 0, colours_used = 0;
    if (info_size == 12) {
        width = le16(h + 18);
        height = (int16_t)le16(h + 20);
        bits = le16(h + 24);
    } else if (info_size >= 40 && info_size <= 124) {
        width = (int32_t)le32(h + 18);
        height = (int32_t)le32(h + 22);
        bits = le16(h + 28);
        compression = le32(h + 30);
        colours_used = le32(h + 46);
    } else {
        return reject(reason, size, "unknown BMP header size");
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE)
        return reject(reason, size, "picture has an impossible size");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return reject(reason, size, "unsupported bits per pixel");
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
        return reject(reason, size, "unsupported BMP compression");
    if (bits <= 8 && colours_used > (1u << bits))
        return reject(reason, size, "palette larger than the pixel depth allows");
    int64_t row_bytes = ((width * bits + 31) / 32) * 4;
    if (data_offset < 14 + info_size || (int64_t)data_offset + row_bytes * height > file_size)
        return reject(reason, size, "file is shorter than its header says");
    return true;
}

bool check_bmp_file(const char *name, char *reason, size_t size)
{
    FILE *f = fopen(name, "rb");
    if (!f) {
        snprintf(reason, size, "%s", strerror(errno));
        return false;
    }
    uint8_t header[54] = {0};
    size_t got = fread(header, 1, sizeof header, f);
    long file_size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        file_size = ftell(f);
    fclose(f);
    if (got < 26 || header[0] != 'B' || header[1] != 'M')
        return reject(reason, size, "not a BMP file");
    if (le32(header + 14) >= 40 && got < 54)
        return reject(reason, size, "file is shorter than its header says");
    return check_fields(header, file_size, reason, size);
}
