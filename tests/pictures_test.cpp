// The shipped pictures: data/*.bmp must be exactly what tools/make_pictures
// draws, SDL must read them back word for word, and each must keep the layout
// the game relies on (sizes, font cells and spacing, a seamless texture,
// conveyor arrows pointing their way).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include <SDL/SDL.h>

#include "tests/support.h"
#include "tools/pictures/pictures.h"

namespace {

std::string data_path(const char *name) { return std::string(source_dir()) + "/data/" + name; }

// The three pictures as the tool draws them, in PICTURE_FILES order; each is
// drawn at most once per test program, since the texture takes a while.
const Picture &drawn(int index)
{
    static Picture pictures[3];
    static bool made[3];
    if (!made[index]) {
        pictures[index] = PICTURE_FILES[index].make();
        made[index] = true;
    }
    return pictures[index];
}

const Picture &texture_drawn() { return drawn(0); }
const Picture &tiles_drawn() { return drawn(1); }
const Picture &font_drawn() { return drawn(2); }

int channel_distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8)
        d += abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
    return d;
}

}  // namespace

TEST(Pictures, CommittedFilesAreTheToolsOutputByteForByte)
{
    for (int i = 0; i < 3; i++) {
        const PictureFile &file = PICTURE_FILES[i];
        std::string made = encode_bmp(drawn(i));
        std::string committed = read_file(data_path(file.name));
        ASSERT_FALSE(committed.empty()) << file.name << " missing from data/";
        EXPECT_TRUE(made == committed) << file.name << " differs from what make_pictures draws: "
                                       << "run build/tools/pictures/make_pictures data";
    }
}

TEST(Pictures, SdlReadsEveryWordBackUnchanged)
{
    // The game's pixel layout, 0x00RRGGBB, as a surface to convert into.
    SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(target, nullptr);
    for (int i = 0; i < 3; i++) {
        const PictureFile &file = PICTURE_FILES[i];
        const Picture &expected = drawn(i);
        SDL_Surface *loaded = SDL_LoadBMP(data_path(file.name).c_str());
        ASSERT_NE(loaded, nullptr) << file.name << ": " << SDL_GetError();
        EXPECT_EQ(loaded->format->BitsPerPixel, 32) << file.name;
        SDL_Surface *converted = SDL_ConvertSurface(loaded, target->format, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(converted, nullptr) << file.name;
        ASSERT_EQ(converted->w, expected.width);
        ASSERT_EQ(converted->h, expected.height);
        int mismatches = 0;
        for (int y = 0; y < expected.height; y++) {
            const uint32_t *row = (const uint32_t *)((const uint8_t *)converted->pixels + y * converted->pitch);
            for (int x = 0; x < expected.width; x++)
                mismatches += row[x] != expected.pixels[(size_t)y * expected.width + x];
        }
        EXPECT_EQ(mismatches, 0) << file.name;
        SDL_FreeSurface(converted);
    }
    SDL_FreeSurface(target);
}

TEST(Pictures, SizesMatchTheLayouts)
{
    const Picture &texture = texture_drawn(), &tiles = tiles_drawn(), &font = font_drawn();
    EXPECT_EQ(texture.width, 256);
    EXPECT_EQ(texture.height, 256);
    EXPECT_EQ(tiles.width, 32);
    EXPECT_EQ(tiles.height, 320);
    EXPECT_EQ(font.width, FONT_CELL);
    EXPECT_EQ(font.height, 94 * FONT_CELL);
}

// Ink extents of one font cell, measured as the game measures them.
struct CellInk {
    int left, right, pixels;
};

static CellInk cell_ink(const Picture &font, int cell)
{
    CellInk ink = {font.width, 0, 0};
    for (int j = 0; j < font.width; j++)
        for (int c = 0; c < font.width; c++)
            if (font.pixels[(size_t)(cell * font.width + j) * font.width + c] != 0) {
                ink.left = c < ink.left ? c : ink.left;
                ink.right = c > ink.right ? c : ink.right;
                ink.pixels++;
            }
    return ink;
}

// Ink of the font comes in two kinds: the bright body of a glyph and the
// dark rim round it. Neither is black, which would be no ink at all.
static bool bright_ink(uint32_t p)
{
    return ((p >> 16) & 0xFF) >= 0xC0 && ((p >> 8) & 0xFF) >= 0xC0 && (p & 0xFF) >= 0xC0;
}

static bool rim_ink(uint32_t p)
{
    return p != 0 && ((p >> 16) & 0xFF) <= 0x20 && ((p >> 8) & 0xFF) <= 0x20 && (p & 0xFF) <= 0x20;
}

TEST(Pictures, FontGlyphsAreBrightWithAClosedRim)
{
    const Picture &font = font_drawn();
    const int W = font.width;
    for (int cell = 0; cell < 94; cell++) {
        SCOPED_TRACE(std::string("glyph ") + (char)(33 + cell));
        auto at = [&](int c, int j) { return font.pixels[(size_t)(cell * W + j) * W + c]; };
        CellInk ink = cell_ink(font, cell);
        ASSERT_GT(ink.pixels, 0);
        ASSERT_GE(ink.right - ink.left, 2);
        int bright = 0, other = 0, open = 0, bright_left = 0, bright_right = 0, bright_last_drawn = 0;
        for (int j = 0; j < W; j++)
            for (int c = 0; c < W; c++) {
                uint32_t p = at(c, j);
                if (p == 0)
                    continue;
                if (!bright_ink(p)) {
                    other += !rim_ink(p);
                    continue;
                }
                bright++;
                bright_left += c == ink.left;
                bright_right += c == ink.right;
                bright_last_drawn += c == ink.right - 1;
                // Every neighbour of the body is ink: the rim is closed.
                for (int dj = -1; dj <= 1; dj++)
                    for (int dc = -1; dc <= 1; dc++) {
                        int nc = c + dc, nj = j + dj;
                        open += nc < 0 || nj < 0 || nc >= W || nj >= W || at(nc, nj) == 0;
                    }
            }
        EXPECT_GT(bright, 0);
        EXPECT_EQ(other, 0) << "ink that is neither body nor rim";
        EXPECT_EQ(open, 0) << "body pixels without a rim beside them";
        // The first drawn column is rim, the body reaches the last drawn
        // column, and the never-drawn rightmost column is rim only: drawn one
        // after another, two glyphs are parted by exactly one rim column.
        EXPECT_EQ(bright_left, 0);
        EXPECT_EQ(bright_right, 0);
        EXPECT_GT(bright_last_drawn, 0);
    }
}

TEST(Pictures, GameTextsFitOnTheScreen)
{
    const Picture &font = font_drawn();
    struct Line {
        int x, y;
        const char *text;
    };
    const Line lines[] = {
        {100, 200, "Hit Start for next level!"}, {160, 120, "Level finished!"},
        {160, 140, "Time:999.99s Bonus:2475"},   {160, 160, "Coins:100%"},
        {200, 140, "Get ready!"},                 {200, 140, "Fall off!"},
        {230, 160, "Go!"},                        {5, 22, "Score:99999999"},
    };
    for (const Line &line : lines) {
        int x = line.x;
        for (const char *p = line.text; *p; p++) {
            if (*p == ' ') {
                x += font.width / 2;
                continue;
            }
            CellInk ink = cell_ink(font, *p - 33);
            x += ink.right - ink.left;
        }
        // The last glyph's drawn columns end before x; its shadow reaches x.
        EXPECT_LE(x, 320) << line.text;
        EXPECT_LE(line.y + font.width + 1, 240) << line.text;
    }
}

TEST(Pictures, TextureJoinsItselfSeamlessly)
{
    const Picture &t = texture_drawn();
    auto at = [&](int u, int v) { return t.pixels[(size_t)v * 256 + u]; };
    // Across each wrap (column 255 to 0, row 255 to 0) the colour must change
    // no more than it does one step either side of the seam, and no wrap step
    // may be larger than the largest step inside the picture.
    long wrap_h = 0, beside_h = 0, wrap_v = 0, beside_v = 0;
    int max_inner = 0, max_wrap = 0;
    for (int i = 0; i < 256; i++) {
        for (int k = 0; k < 255; k++)
            max_inner = std::max(max_inner, std::max(channel_distance(at(k, i), at(k + 1, i)),
                                                      channel_distance(at(i, k), at(i, k + 1))));
        int h = channel_distance(at(255, i), at(0, i)), v = channel_distance(at(i, 255), at(i, 0));
        wrap_h += h;
        wrap_v += v;
        beside_h += channel_distance(at(254, i), at(255, i)) + channel_distance(at(0, i), at(1, i));
        beside_v += channel_distance(at(i, 254), at(i, 255)) + channel_distance(at(i, 0), at(i, 1));
        max_wrap = std::max(max_wrap, std::max(h, v));
    }
    // Mean wrap step at most 1.5 times the mean of the steps beside it.
    EXPECT_LE(wrap_h * 4, beside_h * 3);
    EXPECT_LE(wrap_v * 4, beside_v * 3);
    EXPECT_LE(max_wrap, max_inner);
}

// The conveyor's yellow arrow pixels of tile `n`, as a 32x32 mask.
static std::vector<bool> arrow_mask(const Picture &tiles, int n)
{
    std::vector<bool> mask(32 * 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            uint32_t p = tiles.pixels[(size_t)(n * 32 + y) * 32 + x];
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            mask[y * 32 + x] = r >= 240 && g >= 180 && b + 80 < r;
        }
    return mask;
}

TEST(Pictures, ConveyorArrowsPointTheirWay)
{
    const Picture &tiles = tiles_drawn();
    std::vector<bool> up = arrow_mask(tiles, 4), right = arrow_mask(tiles, 5);
    std::vector<bool> down = arrow_mask(tiles, 6), left = arrow_mask(tiles, 7);
    // The up arrow leads with its tip: its topmost yellow lies on the centre
    // line, and there is enough of it to see.
    int count = 0, tip_row = 32;
    for (int i = 0; i < 32 * 32; i++)
        if (up[i]) {
            count++;
            tip_row = std::min(tip_row, i / 32);
        }
    EXPECT_GT(count, 100);
    ASSERT_LT(tip_row, 32);
    EXPECT_TRUE(up[tip_row * 32 + 15] || up[tip_row * 32 + 16]);
    EXPECT_FALSE(up[tip_row * 32 + 8] || up[tip_row * 32 + 23]);
    // The others are the up arrow turned a quarter clockwise (right), a half
    // turn (down) and three quarters (left).
    int wrong_right = 0, wrong_down = 0, wrong_left = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            wrong_right += right[y * 32 + x] != up[(31 - x) * 32 + y];
            wrong_down += down[y * 32 + x] != up[(31 - y) * 32 + (31 - x)];
            wrong_left += left[y * 32 + x] != up[x * 32 + (31 - y)];
        }
    EXPECT_EQ(wrong_right, 0);
    EXPECT_EQ(wrong_down, 0);
    EXPECT_EQ(wrong_left, 0);
}

TEST(Pictures, TenDistinctTiles)
{
    const Picture &tiles = tiles_drawn();
    for (int a = 0; a < 10; a++)
        for (int b = a + 1; b < 10; b++) {
            int same = 0;
            for (int i = 0; i < 32 * 32; i++)
                same += tiles.pixels[a * 1024 + i] == tiles.pixels[b * 1024 + i];
            EXPECT_LT(same, 1024 * 3 / 4) << "tiles " << a << " and " << b;
        }
}
