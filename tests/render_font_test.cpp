// The bitmap font: measuring cells, the four blend modes, the pen, and
// clipping of text at and beyond every edge of the screen.
#include <gtest/gtest.h>

#include <limits.h>

#include "render/pixel_ops.h"
#include "render/render.h"
#include "shell/bmp_check.h"
#include "shell/shell.h"
#include "tests/render_fixture.h"
#include "tools/pictures/pictures.h"
#include "tests/render_reference.h"

namespace {

// Ink of the fixture's "!" cell (cell 0), by cell column and row.
struct Ink {
    int c, j;
    uint32_t word;
};
const Ink BANG_INK[] = {
    {3, 0, 0xFFFFFF},  // leftmost ink, top row: white
    {4, 2, 0x808080}, {5, 2, 0x808080}, {6, 2, 0x808080}, {7, 2, 0x808080}, {8, 2, 0x808080},
    {6, 7, 0x3060C0}, {7, 7, 0x0000FF},
    {9, 5, 0x00FF00},   // rightmost ink: never drawn
    {5, 15, 0x102030},  // the cell's bottom row
};

class FontTest : public RenderTest {
protected:
    // A font of cell size w: cell 0 "!" inked from column 3 to 9, cell 1
    // (the double quote) inked in column 7 only, cell 2 "#" empty.
    SDL_Surface *three_glyph_font(int w)
    {
        SDL_Surface *font = picture(w, 3 * w + w / 2, w + 4);  // leftover rows are never cells
        for (const Ink &i : BANG_INK)
            pixel_at(font, i.c, i.j) = i.word;
        for (int j = 3; j <= 10; j++)
            pixel_at(font, 7, w + j) = 0xFFFFFF;
        pixel_at(font, 0, 3 * w + 1) = 0xFFFFFF;  // in the leftover rows
        return font;
    }
    void use_font(SDL_Surface *font)
    {
        game.font_image = font;
        measure_glyphs();
    }
};

TEST_F(FontTest, MeasuresInkOfEveryCellAndNothingBeyond)
{
    for (int g = 0; g < 256; g++)
        game.glyph_left[g] = game.glyph_width[g] = 77;  // stale metrics must go
    use_font(three_glyph_font(16));
    EXPECT_EQ(game.glyph_left[0], 3);
    EXPECT_EQ(game.glyph_width[0], 6);
    EXPECT_EQ(game.glyph_left[1], 7);
    EXPECT_EQ(game.glyph_width[1], 0);  // single column: draws nothing, no advance
    EXPECT_EQ(game.glyph_left[2], 0);   // empty cell: width 0, not -16
    EXPECT_EQ(game.glyph_width[2], 0);
    for (int g = 3; g < 256; g++)
        ASSERT_TRUE(game.glyph_left[g] == 0 && game.glyph_width[g] == 0) << "cell " << g;
}

// Edges that later rows move again, several times over: each row is looked
// at only up to the edges found so far, which must not hide ink beyond them.
TEST_F(FontTest, EdgesFoundInLaterRowsWin)
{
    struct Dot {
        int g, c, j;
    };
    const Dot dots[] = {
        {0, 5, 1}, {0, 3, 2}, {0, 6, 2}, {0, 2, 4}, {0, 0, 6}, {0, 7, 7},  // cell 0: 0..7
        {1, 4, 0}, {1, 5, 3}, {1, 1, 5}, {1, 6, 5},                        // cell 1: 1..6
        {2, 0, 7},                                                         // cell 2: column 0 only
        {3, 7, 0}, {3, 7, 7},                                              // cell 3: column 7 only
    };
    SDL_Surface *font = picture(8, 4 * 8, 8);
    for (const Dot &d : dots)
        pixel_at(font, d.c, d.g * 8 + d.j) = 0x010101;
    use_font(font);
    const int left[] = {0, 1, 0, 7}, width[] = {7, 5, 0, 0};
    for (int g = 0; g < 4; g++) {
        EXPECT_EQ(game.glyph_left[g], left[g]) << "cell " << g;
        EXPECT_EQ(game.glyph_width[g], width[g]) << "cell " << g;
    }
}

// A picture of 300 cells: only the first 256 are measured, and nothing past
// the metric tables is touched.
TEST_F(FontTest, OnlyTheFirst256CellsAreMeasured)
{
    SDL_Surface *font = picture(4, 4 * 300, 4);
    for (int g = 0; g < 300; g++)
        for (int c = 1; c < 4; c++)
            pixel_at(font, c, 4 * g + 2) = 0x777777;
    float *dots = game.ball_dots_base;  // the field after the metric tables
    use_font(font);
    for (int g = 0; g < 256; g++)
        ASSERT_TRUE(game.glyph_left[g] == 1 && game.glyph_width[g] == 2) << "cell " << g;
    EXPECT_EQ(game.ball_dots_base, dots);
    // Code 255 is cell 222, inside the picture: it draws.
    put_screen(background_pattern());
    draw_glyph(10, 10, 255, 5);
    EXPECT_EQ(pixel_at(game.screen, 10, 12), 0x777777u);
}

// A font of 224 cells of 40 x 40 is 8960 rows tall, enough for every code
// from 33 to 255: the game's own loader takes it, every cell is measured,
// and code 255 (cell 222, from row 8880) draws from the tall part.
TEST_F(FontTest, TallFontLoadsAndDrawsItsLastCells)
{
    Picture tall = make_blank_picture(40, 40 * 224);
    for (int g = 0; g < 224; g++)
        for (int c = 0; c < 4; c++)
            tall.pixels[(size_t)(40 * g + 20) * 40 + (g % 30) + 2 + c] = 0x010101u * (uint32_t)(g + 1);
    std::string path = make_temp_dir("tall_font") + "/font.bmp";
    write_file(path, encode_bmp(tall));
    char reason[200] = "";
    ASSERT_TRUE(check_bmp_file(path.c_str(), reason, sizeof reason)) << reason;
    SDL_Surface *font = load_picture(path.c_str());
    use_font(font);
    int wrong = 0;
    for (int g = 0; g < 224; g++)
        wrong += game.glyph_left[g] != (g % 30) + 2 || game.glyph_width[g] != 3;
    EXPECT_EQ(wrong, 0);
    put_screen(background_pattern());
    draw_glyph(10, 10, 255, 5);
    EXPECT_EQ(pixel_at(game.screen, 10, 30), 0x010101u * 223);
    EXPECT_EQ(pixel_at(game.screen, 12, 30), 0x010101u * 223);
    SDL_FreeSurface(font);
}

// The worked values of each blend mode, on pixels set up for them.
TEST_F(FontTest, BlendModes)
{
    use_font(three_glyph_font(16));
    const int x = 100, y = 50;
    // Shadow: white ink blacks the pixel out, 0x808080 scales it by 127/256.
    pixel_at(game.screen, x, y) = 0xC0FFEE;
    pixel_at(game.screen, x + 1, y + 2) = 0x40FF80;
    draw_glyph(x, y, '!', BLEND_DARKEN);
    EXPECT_EQ(pixel_at(game.screen, x, y), 0u);
    EXPECT_EQ(pixel_at(game.screen, x + 1, y + 2), (0x40u * 127 >> 8) << 16 | (0xFFu * 127 >> 8) << 8 | (0x80u * 127 >> 8));
    // Body: white ink over black gives 0x7F7F7F; black ink leaves the screen.
    pixel_at(game.screen, x, y) = 0;
    pixel_at(game.screen, x + 1, y) = 0x123456;
    draw_glyph(x, y, '!', BLEND_AVERAGE);
    EXPECT_EQ(pixel_at(game.screen, x, y), 0x7F7F7Fu);
    EXPECT_EQ(pixel_at(game.screen, x + 1, y), 0x123456u);
    // Add: 0x808080 over 0x909090 saturates to white.
    pixel_at(game.screen, x + 2, y + 2) = 0x909090;
    draw_glyph(x, y, '!', BLEND_ADD);
    EXPECT_EQ(pixel_at(game.screen, x + 2, y + 2), 0xFFFFFFu);
    // Any other mode copies the ink.
    pixel_at(game.screen, x + 4, y + 7) = 0x999999;
    draw_glyph(x, y, '!', 5);
    EXPECT_EQ(pixel_at(game.screen, x + 4, y + 7), 0x0000FFu);
    // The bottom row keeps its place; the rightmost ink column is never drawn.
    EXPECT_EQ(pixel_at(game.screen, x + 2, y + 15), 0x102030u);
    EXPECT_EQ(pixel_at(game.screen, x + 6, y + 5), background_pattern()[(y + 5) * 320 + x + 6]);
}

// Each mode over the whole glyph against the pixel-by-pixel formula.
TEST_F(FontTest, EveryModeMatchesThePlainFormula)
{
    use_font(three_glyph_font(16));
    for (int mode : {-1, 0, 1, 5, -7}) {
        put_screen(background_pattern());
        plain::draw_glyph(37, 61, '!', mode);
        ScreenPixels expected = grab_screen();
        put_screen(background_pattern());
        draw_glyph(37, 61, '!', mode);
        EXPECT_TRUE(same_screen(expected, grab_screen())) << "mode " << mode;
    }
}

// Every cell of the shipped font in every mode, wholly on the screen (drawn
// from its ink runs) and cut by each edge (drawn from the picture), against
// the pixel-by-pixel formula.
TEST_F(FontTest, ShippedFontMatchesThePlainFormulaInEveryMode)
{
    SDL_Surface *font = load_picture((std::string(source_dir()) + "/data/font.bmp").c_str());
    use_font(font);
    const int places[][2] = {{0, 0}, {-5, 40}, {312, 80}, {150, -6}, {200, 233}};
    for (int mode : {-1, 0, 1, 5}) {
        ScreenPixels drawn[2];
        for (int form = 0; form < 2; form++) {
            put_screen(background_pattern());
            for (int code = 33; code < 256; code++) {
                int x = (code - 33) % 20 * 15 + 8, y = (code - 33) / 20 * 15 + 30;
                const int(&at)[2] = places[code % 5];
                if (at[0] != 0 || at[1] != 0) {
                    x = at[0] + code % 3;
                    y = at[1] != 0 ? at[1] : y;
                }
                if (form == 0)
                    plain::draw_glyph(x, y, code, mode);
                else
                    draw_glyph(x, y, code, mode);
            }
            drawn[form] = grab_screen();
        }
        EXPECT_TRUE(same_screen(drawn[0], drawn[1])) << "mode " << mode;
    }
    SDL_FreeSurface(font);
}

// Where each character of a line lands: compared with the same glyphs placed
// one by one at the expected pen positions.
TEST_F(FontTest, PenAdvance)
{
    struct Case {
        int w;
        const char *text;
        std::vector<int> bangs;  // pen offsets of the "!" glyphs
    };
    const Case cases[] = {
        {16, "", {}},
        {16, "!", {0}},
        {16, "!!", {0, 6}},
        {16, "! !", {0, 14}},       // a space moves by 16 / 2
        {15, "! !", {0, 13}},       // and by 15 / 2 = 7
        {16, "!\t!", {0, 14}},      // control codes move like a space
        {16, "!\x01\x1f!", {0, 22}},
        {16, "!\"!", {0, 6}},       // single-column glyph: no ink drawn, no advance
        {16, "!#!", {0, 6}},        // empty cell: the same
        {16, "!$!", {0, 6}},        // beyond the picture's cells: the same
        {16, "!\xC8\xFF!", {0, 6}},
        {16, "  !", {16}},
    };
    for (const Case &c : cases) {
        use_font(three_glyph_font(c.w));
        put_screen(background_pattern());
        for (int pen : c.bangs) {
            draw_glyph(40 + pen + 1, 30 + 1, '!', BLEND_DARKEN);
            draw_glyph(40 + pen, 30, '!', BLEND_AVERAGE);
        }
        ScreenPixels expected = grab_screen();
        put_screen(background_pattern());
        draw_text(40, 30, c.text);
        EXPECT_TRUE(same_screen(expected, grab_screen())) << "text \"" << c.text << "\" with cells of " << c.w;
    }
}

// Text at and past every edge writes only the screen's own pixels, exactly
// those the pixel-by-pixel formula writes.
TEST_F(FontTest, TextIsClippedToTheScreen)
{
    use_font(three_glyph_font(16));
    std::string long_line(300, '!');
    const struct {
        int x, y;
        const char *text;
    } cases[] = {
        {-3, -3, "!! !!"}, {310, 230, "!!!!"}, {-20, 100, "!!!!!!"}, {315, 5, "!"}, {0, 239, "!!"},
        {100, -16, "!!"}, {100, -17, "!!"}, {-500, 120, long_line.c_str()}, {INT_MIN, 0, long_line.c_str()},
        {INT_MAX, 10, "!!"}, {10, INT_MAX, "!!"}, {10, INT_MIN, "!!"}, {INT_MIN, INT_MIN, "!!"},
        {319, 239, "!"}, {-6, 238, "!!"},
    };
    for (const auto &c : cases) {
        SDL_Surface *theirs = wide_screen(), *mine = wide_screen();
        game.screen = theirs;
        plain::draw_text(c.x, c.y, c.text);
        game.screen = mine;
        draw_text(c.x, c.y, c.text);
        EXPECT_TRUE(same_surface(theirs, mine)) << "text at " << c.x << ", " << c.y;
    }
}

// A run-length encoded font has no pixels until locked: measuring and drawing
// work only if they lock it, and they leave it unlocked.
TEST_F(FontTest, FontPictureIsLockedForEachCall)
{
    SDL_Surface *plain_font = three_glyph_font(16);
    use_font(plain_font);
    put_screen(background_pattern());
    draw_text(50, 60, "!! !");
    ScreenPixels expected = grab_screen();

    SDL_Surface *font = three_glyph_font(16);
    SDL_SetColorKey(font, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0x123456);  // a colour the font lacks
    SDL_BlitSurface(font, nullptr, picture(16, 56, 16), nullptr);   // encodes it
    ASSERT_TRUE(SDL_MUSTLOCK(font));
    ASSERT_EQ(font->pixels, nullptr);
    use_font(font);
    EXPECT_EQ(game.glyph_width[0], 6);
    put_screen(background_pattern());
    draw_text(50, 60, "!! !");
    EXPECT_TRUE(same_screen(expected, grab_screen()));
    EXPECT_EQ(font->locked, 0);
}

}  // namespace
