// A strict look at a BMP header before SDL's reader, which trusts it, is let near it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// SDL 1.2 makes no surface this wide or tall (its pitch and height are 16-bit).
const int64_t BMP_MAX_WIDTH = 16383;
const int64_t BMP_MAX_HEIGHT = 65535;
// Pixels in the largest picture the game loads: 64 MiB once converted to the
// 32-bit screen format, the biggest of the surfaces SDL makes for a picture.
// A font of 256 cells of 255 x 255 still fits.
const int64_t BMP_MAX_PIXELS = (int64_t)16 << 20;

// Largest picture file read whole into memory by check_and_read_bmp_file:
// larger ones are left to SDL's reader, so that they never need room for
// the file and the surface at once.
const int64_t BMP_READ_WHOLE_BYTES = (int64_t)1 << 20;

// Bytes of header check_bmp_header looks at: file header and 40-byte info.
const size_t BMP_HEADER_BYTES = 54;

// A BMP header's fields as SDL 1.2 reads them: an old 12-byte OS/2 header
// holds unsigned 16-bit sides (no top-down flag), the others signed 32-bit
// ones where a negative height means top-down.
struct BmpFields {
    uint32_t data_offset;  // bytes from the file's start to the pixel rows
    int64_t width, height; // pixels; height made positive
    bool top_down;         // rows stored from the top (a negative height)
    uint32_t bits, compression, colours_used;
};

// Reads the fields of a header of BMP_HEADER_BYTES bytes with a 12-byte or
// 40..124-byte info header; false for any other. Checks nothing else: that
// is check_bmp_header's.
bool read_bmp_fields(const uint8_t *header, BmpFields &f);

// True when SDL may make a w x h picture and its converted copy: both sides
// within SDL's limits and the pixel count within BMP_MAX_PIXELS.
bool bmp_size_allowed(int64_t w, int64_t h);

// True when the first `got` bytes of a BMP (`header`, at most
// BMP_HEADER_BYTES of them) of `file_size` bytes describe a picture SDL 1.2
// will read exactly as this check reads it, within the size limits, with
// all its pixel data in the file; otherwise false with a human reason.
bool check_bmp_header(const uint8_t *header, size_t got, int64_t file_size, char *reason,
                      size_t reason_size);

// check_bmp_header for the file `name`, which must be a regular file: a
// FIFO, a folder or a device is refused without waiting on it.
bool check_bmp_file(const char *name, char *reason, size_t reason_size);

// check_bmp_file, and when the file passes and holds at most
// BMP_READ_WHOLE_BYTES, its bytes as read in the same opening, in a heap
// buffer that the caller frees: *bytes and *bytes_size (null and 0 when the
// file is larger or could not be read whole). SDL then reads the picture
// from memory, in one read of the file instead of its reader's many small
// ones, and from exactly the bytes that were checked.
bool check_and_read_bmp_file(const char *name, char *reason, size_t reason_size, uint8_t **bytes,
                             size_t *bytes_size);
