// Discs and tiles: the worked rows and clipping cases pixel by pixel, the
// screen's own pitch, and the tile picture's lock.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include "render/int_root.h"
#include "render/render.h"
#include "tests/render_fixture.h"
#include "tests/render_reference.h"

namespace {

const uint32_t INK = 0xABCDEF;

// A rectangle of pixels expected to be painted.
struct Rect {
    int x0, y0, x1, y1;  // inclusive corners
};

// The background with the given rectangles painted in `colour`.
ScreenPixels painted(const std::vector<Rect> &rects, uint32_t colour)
{
    ScreenPixels out = background_pattern();
    for (const Rect &r : rects)
        for (int y = r.y0; y <= r.y1; y++)
            for (int x = r.x0; x <= r.x1; x++)
                out[y * 320 + x] = colour;
    return out;
}

class RasterTest : public RenderTest {};

TEST_F(RasterTest, DiscRowsAndClipping)
{
    struct Case {
        const char *what;
        int x, y, radius;
        std::vector<Rect> rows;  // the painted runs
    };
    const Case cases[] = {
        {"radius 0", 10, 10, 0, {}},
        {"radius -5", 10, 10, -5, {}},
        {"radius 1: two pixels", 10, 10, 1, {{9, 10, 10, 10}}},
        {"radius 2", 10, 10, 2, {{9, 9, 10, 9}, {8, 10, 11, 10}, {9, 11, 10, 11}}},
        {"radius 10 at the corner", 0, 0, 10,
         {{0, 0, 9, 0}, {0, 1, 8, 1}, {0, 2, 8, 2}, {0, 3, 8, 3}, {0, 4, 8, 4}, {0, 5, 7, 5},
          {0, 6, 7, 6}, {0, 7, 6, 7}, {0, 8, 5, 8}, {0, 9, 3, 9}}},
        {"radius 12 past the right edge", 330, 120, 12, {{319, 116, 319, 124}, {318, 120, 318, 120}}},
        {"wholly above", 100, -13, 12, {}},
        {"wholly below", 100, 252, 12, {}},
        {"wholly left", -13, 100, 12, {}},
        {"wholly right", 332, 100, 12, {}},
    };
    for (const Case &c : cases) {
        put_screen(background_pattern());
        fill_disc(c.x, c.y, c.radius, INK);
        EXPECT_TRUE(same_screen(painted(c.rows, INK), grab_screen())) << c.what;
    }
}

// Every radius whose rows are kept, and the first ones past them, drawn
// twice (the second time from the kept rows) and cut by the screen's edges,
// against the plain per-row formula.
TEST_F(RasterTest, KeptDiscRowsMatchThePlainFormula)
{
    for (int radius = 1; radius <= 70; radius++) {
        const int centres[][2] = {{160, 120}, {-radius / 2, 3}, {317, 236 + radius / 3}};
        for (int pass = 0; pass < 2; pass++) {
            for (const auto &c : centres) {
                put_screen(background_pattern());
                plain::fill_disc(c[0], c[1], radius, INK);
                ScreenPixels expected = grab_screen();
                put_screen(background_pattern());
                fill_disc(c[0], c[1], radius, INK);
                ASSERT_TRUE(same_screen(expected, grab_screen()))
                    << "disc at " << c[0] << ", " << c[1] << " radius " << radius << " pass " << pass;
            }
        }
    }
}

// Large and absurd discs: the screen-filling drop-in ball and beyond, against
// the plain per-row formula where it is defined, and no harm where it is not.
TEST_F(RasterTest, LargeDiscsMatchThePlainFormula)
{
    const int cases[][3] = {{160, 120, 212}, {-100, 300, 212}, {400, -50, 300}, {160, 120, 4096},
                            {5000, 120, 4900}, {160, -40000, 46000}};
    for (const auto &c : cases) {
        put_screen(background_pattern());
        plain::fill_disc(c[0], c[1], c[2], INK);
        ScreenPixels expected = grab_screen();
        put_screen(background_pattern());
        fill_disc(c[0], c[1], c[2], INK);
        EXPECT_TRUE(same_screen(expected, grab_screen())) << "disc at " << c[0] << ", " << c[1] << " radius " << c[2];
    }
    // Radii whose 2 * radius overflows 32 bits, centres at the extremes:
    // whatever they cover lies within the screen.
    const int absurd[][3] = {{160, 120, INT_MAX}, {INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MIN, 1 << 30},
                             {INT_MIN, INT_MIN, INT_MAX}};
    SDL_Surface *fresh = wide_screen();
    for (const auto &c : absurd) {
        SDL_Surface *wide = wide_screen();
        game.screen = wide;
        fill_disc(c[0], c[1], c[2], INK);
        for (int r = 0; r < 256; r++) {
            for (int x = 0; x < 336; x++) {
                if (r >= 240 || x >= 320) {
                    ASSERT_EQ(pixel_at(wide, x, r), pixel_at(fresh, x, r)) << "written outside at " << x << ", " << r;
                }
            }
        }
    }
    // A radius of 2^30 centred on the screen covers all of it.
    SDL_Surface *wide = wide_screen();
    game.screen = wide;
    fill_disc(160, 120, 1 << 30, INK);
    EXPECT_EQ(pixel_at(wide, 0, 0), INK);
    EXPECT_EQ(pixel_at(wide, 319, 239), INK);
}

// The integer root that the disc rows take up to radius 1024 against the
// plain float-then-double root, for every value it can be given: a disc row
// passes i * (2r - i), at most r^2, and larger values take the plain root.
TEST(IntegerRoot, EqualsThePlainRootForEveryValueUpToTheLimit)
{
    uint32_t mismatches = 0, first = 0;
    for (uint32_t n = 0; n <= INT_ROOT_SMALL_LIMIT; n++) {
        if (int_root_small(n) != (uint32_t)sqrt((double)(float)n) && mismatches++ == 0)
            first = n;
    }
    EXPECT_EQ(mismatches, 0u) << "first at " << first;
    // The limit is what radius 1024 needs, and its root is the radius.
    EXPECT_EQ(INT_ROOT_SMALL_LIMIT, 1024u * 1024u);
    EXPECT_EQ(int_root_small(INT_ROOT_SMALL_LIMIT), 1024u);
}

// The tile strip: tile 0 and tile 1, every pixel distinct, black pixels
// included, read through a pitch wider than the picture.
SDL_Surface *tile_fixture(SDL_Surface *strip)
{
    for (int r = 0; r < 64; r++)
        for (int c = 0; c < 32; c++)
            pixel_at(strip, c, r) = (r % 7 == 3 && c % 5 == 1) ? 0 : 0x100000u * (r / 32 + 1) + r * 256 + c;
    return strip;
}

// Screen after tile `index` of `strip` lands at (x, y), painted pixel by
// pixel; `placed` counts the pixels that land on the screen.
ScreenPixels expected_tile(SDL_Surface *strip, long x, long y, int index, int &placed)
{
    ScreenPixels out = background_pattern();
    placed = 0;
    for (int j = 0; j < 32; j++) {
        for (int k = 0; k < 32; k++) {
            if (x + k >= 0 && x + k < 320 && y + j >= 0 && y + j < 240) {
                out[(y + j) * 320 + x + k] = pixel_at(strip, k, 32 * index + j);
                placed++;
            }
        }
    }
    return out;
}

TEST_F(RasterTest, TileClipping)
{
    game.tile_image = tile_fixture(picture(32, 64, 40));
    struct Case {
        int x, y, index;
        int drawn;  // pixels expected on the screen
    };
    const Case cases[] = {
        {-31, 100, 1, 32},        // one column: the tile's column 31 at screen column 0
        {319, 100, 0, 32},        // one column: the tile's column 0 at screen column 319
        {-32, 100, 0, 0},         // nothing
        {320, 100, 1, 0},         // nothing
        {50, -5, 1, 27 * 32},     // tile rows 5..31 at screen rows 0..26
        {50, 230, 0, 10 * 32},    // tile rows 0..9 at screen rows 230..239
        {50, -32, 0, 0}, {50, 240, 0, 0},
        {-10, -20, 1, 22 * 12},   // both cuts at once
        {300, 220, 0, 20 * 20},
        {144, 104, 1, 32 * 32},   // wholly inside
        {288, 100, 0, 32 * 32},   // ends exactly at column 319
        {289, 100, 1, 31 * 32},   // one column past it
        {INT_MIN, 0, 0, 0}, {INT_MAX, 0, 0, 0}, {0, INT_MIN, 0, 0}, {0, INT_MAX, 0, 0},
    };
    for (const Case &c : cases) {
        put_screen(background_pattern());
        draw_tile(c.x, c.y, c.index);
        int placed;
        ScreenPixels expected = expected_tile(game.tile_image, c.x, c.y, c.index, placed);
        EXPECT_TRUE(same_screen(expected, grab_screen())) << "tile " << c.index << " at " << c.x << ", " << c.y;
        EXPECT_EQ(placed, c.drawn) << "tile at " << c.x << ", " << c.y;
    }
    // Spot checks of the columns named above.
    put_screen(background_pattern());
    draw_tile(-31, 100, 1);
    EXPECT_EQ(pixel_at(game.screen, 0, 100), pixel_at(game.tile_image, 31, 32));
    draw_tile(319, 100, 0);
    EXPECT_EQ(pixel_at(game.screen, 319, 101), pixel_at(game.tile_image, 0, 1));
    put_screen(background_pattern());
    draw_tile(50, -5, 1);
    EXPECT_EQ(pixel_at(game.screen, 50, 0), pixel_at(game.tile_image, 0, 32 + 5));
}

TEST_F(RasterTest, BlackTilePixelsOverwriteAndUnheldTilesDrawNothing)
{
    SDL_Surface *strip = picture(32, 64, 32);  // all black
    game.tile_image = strip;
    draw_tile(10, 10, 1);
    for (int j = 0; j < 32; j++)
        for (int k = 0; k < 32; k++)
            ASSERT_EQ(pixel_at(game.screen, 10 + k, 10 + j), 0u);
    // Tile numbers the two-tile strip does not hold are refused.
    put_screen(background_pattern());
    draw_tile(100, 100, 2);
    draw_tile(100, 100, -1);
    draw_tile(100, 100, INT_MAX);
    EXPECT_TRUE(same_screen(background_pattern(), grab_screen()));
}

// Both primitives address the screen through its own pitch and never touch
// the words right of column 319 or below row 239.
TEST_F(RasterTest, ScreenPitchIsHonoured)
{
    game.tile_image = tile_fixture(picture(32, 64, 33));
    SDL_Surface *mine = wide_screen(), *theirs = wide_screen();
    const int discs[][3] = {{330, 120, 12}, {160, 250, 20}, {160, 120, 212}, {-3, 5, 9}};
    const int tiles[][3] = {{300, 100, 0}, {10, 225, 1}, {-31, -31, 1}, {319, 239, 0}, {289, 5, 1}};
    game.screen = mine;
    for (const auto &d : discs)
        fill_disc(d[0], d[1], d[2], INK + d[2]);
    for (const auto &t : tiles)
        draw_tile(t[0], t[1], t[2]);
    game.screen = theirs;
    for (const auto &d : discs)
        plain::fill_disc(d[0], d[1], d[2], INK + d[2]);
    for (const auto &t : tiles)
        plain::draw_tile(t[0], t[1], t[2]);
    EXPECT_TRUE(same_surface(theirs, mine));
}

// A run-length encoded picture has no pixels until it is locked: drawing
// from it works only if draw_tile locks it, and it must be unlocked after.
TEST_F(RasterTest, TilePictureIsLockedForTheCall)
{
    SDL_Surface *strip = tile_fixture(picture(32, 64, 32));
    int placed;
    ScreenPixels expected = expected_tile(strip, 20, 30, 1, placed);
    SDL_SetColorKey(strip, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0x123456);  // a colour the strip lacks
    SDL_Surface *scratch = picture(32, 64, 32);
    SDL_BlitSurface(strip, nullptr, scratch, nullptr);  // encodes the strip
    ASSERT_TRUE(SDL_MUSTLOCK(strip));
    ASSERT_EQ(strip->pixels, nullptr);
    game.tile_image = strip;
    draw_tile(20, 30, 1);
    EXPECT_TRUE(same_screen(expected, grab_screen()));
    EXPECT_EQ(strip->locked, 0);
    EXPECT_EQ(strip->pixels, nullptr);
}

}  // namespace
