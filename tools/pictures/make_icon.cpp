// make_icon: draws the desktop icon, the ball over a patch of floor cut from
// our own tile picture, as PNGs at 32, 48, 64 and 128 pixels (written with
// libpng) and as an SVG of the same shapes. Integer arithmetic only, and no
// time or name in the files: the same tile picture always gives the same bytes.
#include <SDL.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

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

// --- PNG writing, through libpng ---

// libpng's error handler: the message, then back to the setjmp in write_png.
static void png_failed(png_structp png, png_const_charp message)
{
    fprintf(stderr, "make_icon: libpng: %s\n", message);
    png_longjmp(png, 1);
}

// Writes straight RGBA `pixels`, `size` square, as a PNG file at `path`. The
// file holds no time, name or text: the same pixels give the same bytes.
static bool write_png(const std::string &path, const std::vector<uint8_t> &pixels, int size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // Fixed choices rather than libpng's defaults, so that a later
        // libpng with other defaults still writes the same file.
        png_set_compression_level(png, 9);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        for (int y = 0; y < size; y++)
            png_write_row(png, &pixels[static_cast<size_t>(y) * size * 4]);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    ok = fclose(f) == 0 && ok;
    if (!ok)
        fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return ok;
}

// --- SVG writing ---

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

// The colour of pixel (x, y) of the tile at `tile` (0 to 3, row by row) in the patch.
static uint32_t tile_pixel(const Patch &patch, int tile, int x, int y)
{
    int px = (tile % 2) * (int)CELL_SIZE + x, py = (tile / 2) * (int)CELL_SIZE + y;
    return patch[py * ICON_PATCH_SIDE + px];
}

// The mean colour of a rectangle of the tile at `tile`, rounded.
static uint32_t tile_mean(const Patch &patch, int tile, int x0, int y0, int w, int h)
{
    uint32_t r = 0, g = 0, b = 0, n = static_cast<uint32_t>(w * h);
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) {
            uint32_t c = tile_pixel(patch, tile, x, y);
            r += c >> 16;
            g += (c >> 8) & 0xFF;
            b += c & 0xFF;
        }
    return ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
}

// An SVG rectangle in patch pixels.
static std::string svg_rect(int x, int y, int w, int h, uint32_t colour)
{
    return "      <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + svg_colour(colour) + "\"/>\n";
}

// An SVG circle in patch pixels; `stroke` 0 fills it, otherwise draws its
// ring that wide in `colour`.
static std::string svg_circle(double cx, double cy, double r, uint32_t colour, double stroke)
{
    char text[160];
    if (stroke > 0)
        snprintf(text, sizeof text, "      <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"none\" stroke=\"%s\" stroke-width=\"%g\"/>\n",
                 cx, cy, r, svg_colour(colour).c_str(), stroke);
    else
        snprintf(text, sizeof text, "      <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"%s\"/>\n", cx, cy, r,
                 svg_colour(colour).c_str());
    return text;
}

// One floor tile's shapes, at (ox, oy) in patch pixels: the plate, its rim
// lit from the top left, and the rivets in its corners. The colours are
// read from the floor tile of the patch (tile 1), so they follow the art.
static std::string svg_plate(const Patch &patch, int ox, int oy, bool rivets)
{
    const int T = (int)CELL_SIZE;
    std::string s = "    <g transform=\"translate(" + std::to_string(ox) + " " + std::to_string(oy) + ")\">\n";
    s += svg_rect(0, 0, T, T, tile_mean(patch, 1, 6, 6, T - 12, T - 12));
    s += svg_rect(0, 0, T, 1, tile_mean(patch, 1, 1, 0, T - 2, 1));
    s += svg_rect(0, 0, 1, T, tile_mean(patch, 1, 0, 1, 1, T - 2));
    s += svg_rect(0, T - 1, T, 1, tile_mean(patch, 1, 1, T - 1, T - 2, 1));
    s += svg_rect(T - 1, 0, 1, T, tile_mean(patch, 1, T - 1, 1, 1, T - 2));
    if (rivets) {
        static const int RIVETS[4][2] = {{3, 3}, {28, 3}, {3, 28}, {28, 28}};
        for (const auto &rivet : RIVETS) {
            int x = rivet[0], y = rivet[1];
            s += svg_circle(x + 1.5, y + 1.5, 1, tile_pixel(patch, 1, x + 1, y + 1), 0);
            s += svg_circle(x + 0.5, y + 0.5, 1.2, tile_pixel(patch, 1, x, y), 0);
        }
    }
    return s;
}

// The start tile's shapes over its plate: the landing disc, its ring and
// the four sighting marks.
static std::string svg_start(const Patch &patch, int ox, int oy)
{
    std::string s = svg_plate(patch, ox, oy, false);
    s += svg_circle(16, 16, 12.75, tile_pixel(patch, 0, 16, 16), 0);
    s += svg_circle(16, 16, 14, tile_pixel(patch, 0, 20, 29), 2);
    uint32_t mark = tile_pixel(patch, 0, 15, 1);
    s += svg_rect(15, 1, 2, 5, mark) + svg_rect(15, 26, 2, 5, mark);
    s += svg_rect(1, 15, 5, 2, mark) + svg_rect(26, 15, 5, 2, mark);
    return s + "    </g>\n";
}

// The exit tile's shapes over its plate: the glow, the green frame and the
// chequered flag.
static std::string svg_exit(const Patch &patch, int ox, int oy)
{
    std::string s = svg_plate(patch, ox, oy, false);
    const int tile = 3;
    s += svg_rect(1, 1, 30, 30, tile_pixel(patch, tile, 2, 16));
    s += svg_rect(4, 4, 24, 24, tile_pixel(patch, tile, 4, 16));
    s += svg_rect(5, 5, 22, 22, tile_pixel(patch, tile, 5, 16));
    s += svg_rect(6, 6, 20, 20, tile_pixel(patch, tile, 6, 6));
    uint32_t dark = tile_pixel(patch, tile, 10, 6);
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
            if ((i + j) & 1)
                s += svg_rect(6 + 4 * i, 6 + 4 * j, 4, 4, dark);
    return s + "    </g>\n";
}

// The scalable icon, all shapes: the 2 x 2 floor patch drawn as the tiles'
// own shapes (the fine grain of the metal left out), the shadow, the ball
// and its dots, clipped to the rounded square as the PNGs are.
static std::string make_svg(const Patch &patch)
{
    std::string bx = units(ICON_BALL_X), by = units(ICON_BALL_Y), br = units(ICON_BALL_RADIUS);
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">\n";
    s += "  <title>Vortex Roll</title>\n";
    s += "  <defs>\n    <clipPath id=\"icon\"><rect width=\"128\" height=\"128\" rx=\"" + units(ICON_CORNER) +
         "\" ry=\"" + units(ICON_CORNER) + "\"/></clipPath>\n  </defs>\n";
    s += "  <g clip-path=\"url(#icon)\">\n";
    // The patch is 64 pixels wide: twice that fills the view box.
    s += "   <g transform=\"scale(2)\">\n";
    s += svg_start(patch, 0, 0);
    s += svg_plate(patch, (int)CELL_SIZE, 0, true) + "    </g>\n";
    s += svg_plate(patch, 0, (int)CELL_SIZE, true) + "    </g>\n";
    s += svg_exit(patch, (int)CELL_SIZE, (int)CELL_SIZE);
    s += "   </g>\n";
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
    if (argc < 3) {
        fprintf(stderr, "usage: make_icon TILES.bmp OUTPUT_FOLDER [SIZE...]\n"
                        "writes vortexroll-SIZE.png for each size (default 32 48 64 128) and vortexroll.svg\n");
        return 2;
    }
    // The desktop's sizes, or those asked for (the web page's are larger).
    std::vector<int> sizes = {32, 48, 64, 128};
    if (argc > 3)
        sizes.clear();
    for (int i = 3; i < argc; i++) {
        char *end = nullptr;
        long size = strtol(argv[i], &end, 10);
        if (*end != '\0' || size < 16 || size > 1024) {
            fprintf(stderr, "make_icon: %s is not a size from 16 to 1024\n", argv[i]);
            return 2;
        }
        sizes.push_back((int)size);
    }
    Patch patch;
    if (!read_patch(argv[1], patch))
        return 1;
    std::string folder = argv[2];
    for (int size : sizes) {
        if (!write_png(folder + "/vortexroll-" + std::to_string(size) + ".png", draw_icon(patch, size), size))
            return 1;
    }
    return write_bytes(folder + "/vortexroll.svg", make_svg(patch)) ? 0 : 1;
}
