// make_icon: draws the desktop icon, the ball over a patch of floor cut from
// our own tile picture, as PNGs at 32, 48, 64 and 128 pixels and as an SVG.
// Integer arithmetic only, and no time or name in the files: the same tile
// picture always gives the same bytes.
#include <SDL.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "core/common.h"

// Pictures of the tile strip in the 2 x 2 patch of floor, row by row: start,
// floor / floor, exit.
static const int ICON_TILES[4] = {TILE_PIC_START, TILE_PIC_FLOOR, TILE_PIC_FLOOR, TILE_PIC_EXIT};
// Subsamples per pixel along each axis; 16 per pixel smooth the edges.
static const int ICON_SUBSAMPLES = 4;

// The geometry, in 1/1000ths of the icon's side, shared by the PNGs and the SVG.
static const int ICON_CORNER = 125;         // corner radius of the rounded square
static const int ICON_BALL_X = 470;         // ball centre, a little up and left
static const int ICON_BALL_Y = 470;
static const int ICON_BALL_RADIUS = 330;
static const int ICON_SHADOW_SHIFT = 60;    // shadow offset right and down
struct IconDot {
    int x, y, radius;  // thousandths of the icon's side
    uint32_t colour;   // 0x00RRGGBB
};
static const IconDot ICON_DOTS[] = {
    {370, 300, 45, BALL_BACK_COLOUR}, {640, 560, 40, BALL_BACK_COLOUR},
    {560, 330, 60, BALL_FRONT_COLOUR}, {360, 560, 55, BALL_FRONT_COLOUR},
    {520, 690, 45, BALL_FRONT_COLOUR},
};

// The 64 x 64 patch of floor, 0x00RRGGBB row by row, cut from the tile picture.
typedef std::vector<uint32_t> Patch;
static const int ICON_PATCH_SIDE = (int)(2 * CELL_SIZE);

// --- Reading the tile picture ---

// Cuts the 2 x 2 patch out of the tile strip `path`; false with a message on failure.
static bool read_patch(const char *path, Patch &patch)
{
    SDL_Surface *loaded = SDL_LoadBMP(path);
    if (!loaded) {
        fprintf(stderr, "make_icon: cannot read %s: %s\n", path, SDL_GetError());
        return false;
    }
    // A 1 x 1 surface lends its 0x00RRGGBB format to the conversion.
    SDL_Surface *model = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    SDL_Surface *rgb = model ? SDL_ConvertSurface(loaded, model->format, SDL_SWSURFACE) : nullptr;
    if (model)
        SDL_FreeSurface(model);
    SDL_FreeSurface(loaded);
    if (!rgb) {
        fprintf(stderr, "make_icon: cannot convert %s: %s\n", path, SDL_GetError());
        return false;
    }
    int highest = 0;
    for (int t : ICON_TILES)
        highest = t > highest ? t : highest;
    if (rgb->w < (int)CELL_SIZE || rgb->h < (int)CELL_SIZE * (highest + 1)) {
        fprintf(stderr, "make_icon: %s is %dx%d, too small for tile %d\n", path, rgb->w, rgb->h, highest);
        SDL_FreeSurface(rgb);
        return false;
    }
    patch.assign(ICON_PATCH_SIDE * ICON_PATCH_SIDE, 0);
    const uint8_t *pixels = static_cast<const uint8_t *>(rgb->pixels);
    for (int y = 0; y < ICON_PATCH_SIDE; y++) {
        for (int x = 0; x < ICON_PATCH_SIDE; x++) {
            int tile = ICON_TILES[(y / (int)CELL_SIZE) * 2 + x / (int)CELL_SIZE];
            int row = tile * (int)CELL_SIZE + y % (int)CELL_SIZE;
            const uint32_t *src = reinterpret_cast<const uint32_t *>(pixels + row * rgb->pitch);
            patch[y * ICON_PATCH_SIDE + x] = src[x % (int)CELL_SIZE] & 0xFFFFFF;
        }
    }
    SDL_FreeSurface(rgb);
    return true;
}

// --- Drawing ---

// True when (px, py) lies within `radius` of (cx, cy); exact in 64 bits.
static bool in_circle(int64_t px, int64_t py, int64_t cx, int64_t cy, int64_t radius)
{
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
}

// True when (px, py) lies on the rounded square, corners of radius `corner`,
// that fills an icon `side` wide.
static bool in_rounded_square(int64_t px, int64_t py, int64_t side, int64_t corner)
{
    int64_t dx = px < corner ? corner - px : (px > side - corner ? px - (side - corner) : 0);
    int64_t dy = py < corner ? corner - py : (py > side - corner ? py - (side - corner) : 0);
    return dx * dx + dy * dy <= corner * corner;
}

// Halves each channel of a pixel: the ball's shadow on the floor.
static uint32_t darken(uint32_t p)
{
    return (p >> 1) & 0x7F7F7F;
}

// The colour of the subsample at (px, py), in units where the icon is `side`
// wide; false when the subsample lies outside the icon's rounded square.
static bool sample_icon(const Patch &patch, int64_t px, int64_t py, int64_t side, uint32_t &colour)
{
    if (!in_rounded_square(px, py, side, side * ICON_CORNER / 1000))
        return false;
    int64_t fx = px * ICON_PATCH_SIDE / side, fy = py * ICON_PATCH_SIDE / side;
    colour = patch[fy * ICON_PATCH_SIDE + fx];
    int64_t bx = side * ICON_BALL_X / 1000, by = side * ICON_BALL_Y / 1000;
    int64_t br = side * ICON_BALL_RADIUS / 1000, shift = side * ICON_SHADOW_SHIFT / 1000;
    if (in_circle(px, py, bx + shift, by + shift, br))
        colour = darken(colour);
    if (!in_circle(px, py, bx, by, br))
        return true;
    colour = BALL_BODY_COLOUR;
    for (const IconDot &d : ICON_DOTS)
        if (in_circle(px, py, side * d.x / 1000, side * d.y / 1000, side * d.radius / 1000))
            colour = d.colour;
    return true;
}

// Draws the icon `size` pixels wide as straight (not premultiplied) RGBA bytes.
static std::vector<uint8_t> draw_icon(const Patch &patch, int size)
{
    // Subsample centres sit at odd multiples of half a subsample: with the
    // icon 2 * S * size units wide they land on whole numbers.
    const int64_t side = 2 * ICON_SUBSAMPLES * size;
    std::vector<uint8_t> rgba(size * size * 4);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            uint32_t r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < ICON_SUBSAMPLES; sy++) {
                for (int sx = 0; sx < ICON_SUBSAMPLES; sx++) {
                    int64_t px = 2 * (x * ICON_SUBSAMPLES + sx) + 1;
                    int64_t py = 2 * (y * ICON_SUBSAMPLES + sy) + 1;
                    uint32_t c;
                    if (!sample_icon(patch, px, py, side, c))
                        continue;
                    r += c >> 16;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                    covered++;
                }
            }
            uint8_t *out = &rgba[(y * size + x) * 4];
            const uint32_t all = ICON_SUBSAMPLES * ICON_SUBSAMPLES;
            if (covered) {
                out[0] = static_cast<uint8_t>((r + covered / 2) / covered);
                out[1] = static_cast<uint8_t>((g + covered / 2) / covered);
                out[2] = static_cast<uint8_t>((b + covered / 2) / covered);
            }
            out[3] = static_cast<uint8_t>((covered * 255 + all / 2) / all);
        }
    }
    return rgba;
}

// --- PNG writing (stored deflate blocks: no compressor, nothing to vary) ---

// CRC-32 as PNG chunks need it, over `n` bytes, continuing from `crc`.
static uint32_t crc32_update(uint32_t crc, const uint8_t *data, size_t n)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends a big-endian 32-bit word.
static void put_be32(std::string &s, uint32_t v)
{
    s += static_cast<char>(v >> 24);
    s += static_cast<char>(v >> 16);
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}

// Appends one PNG chunk: length, type, data and the CRC of type and data.
static void put_chunk(std::string &png, const char *type, const std::string &data)
{
    put_be32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put_be32(png, crc32_update(0, reinterpret_cast<const uint8_t *>(body.data()), body.size()));
}

// Wraps `raw` in a zlib stream of stored blocks, with its Adler-32 check.
static std::string zlib_stored(const std::string &raw)
{
    std::string z = "\x78\x01";
    size_t at = 0;
    do {
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, (b << 16) | a);
    return z;
}

// Encodes `pixels` (`channels` 3 for RGB or 4 for RGBA) as a whole PNG file.
static std::string encode_png(const std::vector<uint8_t> &pixels, int width, int height, int channels)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    header += '\x08';                              // 8 bits per channel
    header += static_cast<char>(channels == 4 ? 6 : 2);  // RGBA or RGB
    header += std::string(3, '\0');                // deflate, adaptive filters, no interlace
    put_chunk(png, "IHDR", header);
    std::string raw;
    size_t row_bytes = static_cast<size_t>(width) * channels;
    for (int y = 0; y < height; y++) {
        raw += '\0';  // filter: none
        raw.append(reinterpret_cast<const char *>(&pixels[y * row_bytes]), row_bytes);
    }
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", "");
    return png;
}

// --- SVG writing ---

// Standard base64 of `bytes`, for the floor picture inside the SVG.
static std::string base64(const std::string &bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// Formats thousandths of the icon as SVG units of a 128-unit view box.
static std::string units(int thousandths)
{
    char text[32];
    snprintf(text, sizeof text, "%.3f", thousandths * 128 / 1000.0);
    return text;
}

// Formats a pixel as an SVG colour.
static std::string svg_colour(uint32_t c)
{
    char text[8];
    snprintf(text, sizeof text, "#%06X", c & 0xFFFFFF);
    return text;
}

// The scalable icon: the floor patch as an embedded PNG under vector shapes.
static std::string make_svg(const Patch &patch)
{
    std::vector<uint8_t> rgb;
    for (uint32_t p : patch) {
        rgb.push_back(static_cast<uint8_t>(p >> 16));
        rgb.push_back(static_cast<uint8_t>(p >> 8));
        rgb.push_back(static_cast<uint8_t>(p));
    }
    std::string floor_png = encode_png(rgb, ICON_PATCH_SIDE, ICON_PATCH_SIDE, 3);
    std::string bx = units(ICON_BALL_X), by = units(ICON_BALL_Y), br = units(ICON_BALL_RADIUS);
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
         " width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">\n";
    s += "  <title>Vortex Roll</title>\n";
    s += "  <defs>\n    <clipPath id=\"icon\"><rect width=\"128\" height=\"128\" rx=\"" + units(ICON_CORNER) +
         "\" ry=\"" + units(ICON_CORNER) + "\"/></clipPath>\n  </defs>\n";
    s += "  <g clip-path=\"url(#icon)\">\n";
    s += "    <image width=\"128\" height=\"128\" style=\"image-rendering:pixelated\""
         " preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64," + base64(floor_png) + "\"/>\n";
    s += "    <circle cx=\"" + units(ICON_BALL_X + ICON_SHADOW_SHIFT) + "\" cy=\"" +
         units(ICON_BALL_Y + ICON_SHADOW_SHIFT) + "\" r=\"" + br + "\" fill=\"#000000\" fill-opacity=\"0.5\"/>\n";
    s += "  </g>\n";
    s += "  <circle cx=\"" + bx + "\" cy=\"" + by + "\" r=\"" + br + "\" fill=\"" + svg_colour(BALL_BODY_COLOUR) + "\"/>\n";
    for (const IconDot &d : ICON_DOTS)
        s += "  <circle cx=\"" + units(d.x) + "\" cy=\"" + units(d.y) + "\" r=\"" + units(d.radius) + "\" fill=\"" +
             svg_colour(d.colour) + "\"/>\n";
    s += "</svg>\n";
    return s;
}

// Writes `bytes` to `path`; false with a message on failure.
static bool write_bytes(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    if (!ok)
        fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return ok;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_icon TILES.bmp OUTPUT_FOLDER\n"
                        "writes vortexroll-32.png, -48, -64, -128 and vortexroll.svg\n");
        return 2;
    }
    Patch patch;
    if (!read_patch(argv[1], patch))
        return 1;
    std::string folder = argv[2];
    for (int size : {32, 48, 64, 128}) {
        std::string png = encode_png(draw_icon(patch, size), size, size, 4);
        if (!write_bytes(folder + "/vortexroll-" + std::to_string(size) + ".png", png))
            return 1;
    }
    return write_bytes(folder + "/vortexroll.svg", make_svg(patch)) ? 0 : 1;
}
