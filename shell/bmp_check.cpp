// Validates the header of a BMP file: the layout, the sizes and the palette
// must agree with the file's real length, so that a forged header fails here
// with a message instead of inside SDL's reader. The fields are read the way
// SDL 1.2's reader reads them, so that what passes here is what SDL makes.
#include "shell/bmp_check.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Little-endian field readers over the header bytes.
static uint32_t le16(const uint8_t *p) { return p[0] | (p[1] << 8); }
static uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Writes `text` as the reason and returns false, for one-line rejections.
static bool reject(char *reason, size_t size, const char *text)
{
    snprintf(reason, size, "%s", text);
    return false;
}

bool bmp_size_allowed(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= BMP_MAX_WIDTH && h <= BMP_MAX_HEIGHT && w * h <= BMP_MAX_PIXELS;
}

bool read_bmp_fields(const uint8_t *h, BmpFields &f)
{
    uint32_t info_size = le32(h + 14);
    f.data_offset = le32(h + 10);
    f.compression = f.colours_used = 0;
    f.top_down = false;
    if (info_size == 12) {
        f.width = le16(h + 18);
        f.height = le16(h + 20);
        f.bits = le16(h + 24);
        return true;
    }
    if (info_size < 40 || info_size > 124)
        return false;
    f.width = (int32_t)le32(h + 18);
    f.height = (int32_t)le32(h + 22);
    f.bits = le16(h + 28);
    f.compression = le32(h + 30);
    f.colours_used = le32(h + 46);
    if (f.height < 0) {
        f.height = -f.height;
        f.top_down = true;
    }
    return true;
}

// Checks the parsed header fields against each other and the file length.
static bool check_fields(const uint8_t *h, int64_t file_size, char *reason, size_t size)
{
    uint32_t info_size = le32(h + 14);
    BmpFields f;
    if (!read_bmp_fields(h, f))
        return reject(reason, size, "unknown BMP header size");
    if (f.width <= 0 || f.height <= 0 || f.width > BMP_MAX_WIDTH || f.height > BMP_MAX_HEIGHT)
        return reject(reason, size, "picture has an impossible size");
    if (!bmp_size_allowed(f.width, f.height)) {
        snprintf(reason, size, "picture is %lldx%lld, more than the %lld pixels a picture may have",
                 (long long)f.width, (long long)f.height, (long long)BMP_MAX_PIXELS);
        return false;
    }
    uint32_t bits = f.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return reject(reason, size, "unsupported bits per pixel");
    if (f.compression != 0 && !(f.compression == 3 && (bits == 16 || bits == 32)))
        return reject(reason, size, "unsupported BMP compression");
    if (bits <= 8 && f.colours_used > (1u << bits))
        return reject(reason, size, "palette larger than the pixel depth allows");
    // SDL reads every row of the pixel data: it must all be in the file.
    int64_t row_bytes = ((f.width * bits + 31) / 32) * 4;
    if (f.data_offset < 14 + info_size || (int64_t)f.data_offset + row_bytes * f.height > file_size)
        return reject(reason, size, "file is shorter than its header says");
    return true;
}

bool check_bmp_header(const uint8_t *header, size_t got, int64_t file_size, char *reason, size_t size)
{
    if (got < 26 || header[0] != 'B' || header[1] != 'M')
        return reject(reason, size, "not a BMP file");
    uint8_t h[BMP_HEADER_BYTES] = {0};
    memcpy(h, header, got < sizeof h ? got : sizeof h);
    if (le32(h + 14) >= 40 && got < BMP_HEADER_BYTES)
        return reject(reason, size, "file is shorter than its header says");
    return check_fields(h, file_size, reason, size);
}

// Reads up to `want` bytes from `fd`; the count read, or -1 on an error.
static ssize_t read_up_to(int fd, uint8_t *buffer, size_t want)
{
    size_t got = 0;
    while (got < want) {
        ssize_t n = read(fd, buffer + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += (size_t)n;
    }
    return (ssize_t)got;
}

// The rest of the regular file `fd` of `file_size` bytes after its first
// `got` bytes, `header`: the whole file in a heap buffer, or null when it is
// larger than BMP_READ_WHOLE_BYTES, cannot be had in memory, or cannot be
// read (SDL then reads the file itself, as it does a large one).
static uint8_t *read_rest(int fd, const uint8_t *header, size_t got, int64_t file_size, size_t *bytes_size)
{
    if (file_size < (int64_t)got || file_size > BMP_READ_WHOLE_BYTES)
        return nullptr;
    uint8_t *bytes = (uint8_t *)malloc((size_t)file_size > 0 ? (size_t)file_size : 1);
    if (!bytes)
        return nullptr;
    memcpy(bytes, header, got);
    ssize_t rest = read_up_to(fd, bytes + got, (size_t)file_size - got);
    if (rest < 0) {
        free(bytes);
        return nullptr;
    }
    *bytes_size = got + (size_t)rest;
    return bytes;
}

// check_bmp_file, which also reads the whole file into *bytes when asked
// (bytes not null) and it passes.
static bool check_and_read(const char *name, char *reason, size_t size, uint8_t **bytes, size_t *bytes_size)
{
    // Opened without blocking, so that a FIFO with no writer cannot hold
    // start-up; only a regular file is read at all.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return reject(reason, size, strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return reject(reason, size, strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return reject(reason, size, "not a regular file");
    }
    uint8_t header[BMP_HEADER_BYTES];
    ssize_t got = read_up_to(fd, header, sizeof header);
    int err = errno;
    if (got < 0) {
        close(fd);
        return reject(reason, size, strerror(err));
    }
    bool passed = check_bmp_header(header, (size_t)got, (int64_t)st.st_size, reason, size);
    if (passed && bytes)
        *bytes = read_rest(fd, header, (size_t)got, (int64_t)st.st_size, bytes_size);
    close(fd);
    return passed;
}

bool check_bmp_file(const char *name, char *reason, size_t size)
{
    return check_and_read(name, reason, size, nullptr, nullptr);
}

bool check_and_read_bmp_file(const char *name, char *reason, size_t size, uint8_t **bytes, size_t *bytes_size)
{
    *bytes = nullptr;
    *bytes_size = 0;
    return check_and_read(name, reason, size, bytes, bytes_size);
}
