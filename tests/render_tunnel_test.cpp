// The tunnel: table entries worked by hand, both whole tables against the
// plain per-entry arithmetic, and drawn windows against the per-channel
// formula at clamped offsets and shifted times.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "render/render.h"
#include "render/tunnel_rays.h"
#include "render/tunnel_span.h"
#include "tests/render_fixture.h"
#include "tests/render_reference.h"

namespace {

// The game's tables, built once for the whole test program.
struct Tables {
    uint16_t *uv;
    uint8_t *shade;
};

const Tables &game_tables()
{
    static Tables tables = [] {
        GameState saved = game;
        game.tunnel_uv = nullptr;
        game.tunnel_shade = nullptr;
        build_tunnel_tables();
        Tables t = {game.tunnel_uv, game.tunnel_shade};
        game = saved;
        return t;
    }();
    return tables;
}

class TunnelTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        game.tunnel_uv = game_tables().uv;
        game.tunnel_shade = game_tables().shade;
        game.tunnel_texture = texture_fixture(picture(256, 256, 261));
        forget_tunnel_texture();
    }
    // Every texel distinct and every channel busy, the unused top byte too,
    // which the tunnel must drop; the wider pitch catches reads that assume
    // 256 words per row.
    static SDL_Surface *texture_fixture(SDL_Surface *tex)
    {
        for (int v = 0; v < 256; v++)
            for (int u = 0; u < 256; u++)
                pixel_at(tex, u, v) = ((uint32_t)(v * 256 + u) * 0x9E3779B1u >> 8) | (uint32_t)(u ^ v) << 24;
        return tex;
    }
    // The screen as the per-channel formula draws it.
    static ScreenPixels plain_tunnel(int time, int ox, int oy)
    {
        plain::draw_tunnel(time, ox, oy);
        return grab_screen();
    }
    static ScreenPixels game_tunnel(int time, int ox, int oy)
    {
        put_screen(background_pattern());
        draw_tunnel(time, ox, oy);
        return grab_screen();
    }
};

TEST_F(TunnelTest, WorkedTableEntries)
{
    const struct {
        int c, r;
        uint16_t uv;
        uint32_t shade;
    } cases[] = {
        {320, 240, 0x0080, 0x010101}, {321, 240, 0x00BF, 0x010101}, {319, 240, 0x0040, 0x010101},
        {320, 241, 0x0080, 0x010101}, {320, 239, 0x00FF, 0x010101}, {400, 240, 0xCCBF, 0x505050},
        {320, 0, 0x44FF, 0xF0F0F0},   {0, 0, 0x2825, 0xFFFFFF},     {639, 479, 0x29A5, 0xFFFFFF},
    };
    for (const auto &c : cases) {
        int e = c.r * 640 + c.c;
        EXPECT_EQ(game.tunnel_uv[e], c.uv) << "uv at " << c.c << ", " << c.r;
        EXPECT_EQ(game.tunnel_shade[e] * 0x010101u, c.shade) << "shade at " << c.c << ", " << c.r;
    }
    // Depth codes at d = 64 (16384 / 64 = 256 keeps no low bits) and d = 65.
    EXPECT_EQ(game.tunnel_uv[240 * 640 + 384] >> 8, 0);
    EXPECT_EQ(game.tunnel_uv[240 * 640 + 385] >> 8, 252);
    EXPECT_EQ(game.tunnel_uv[(240 - 65) * 640 + 320] >> 8, 252);
}

// All 307,200 entries of both tables against one square root and one arc
// tangent per entry; a grey level stands for the shade pixel level x 0x010101
// that the plain arithmetic gives.
TEST_F(TunnelTest, WholeTablesMatchThePlainArithmetic)
{
    std::vector<uint16_t> uv(640 * 480);
    std::vector<uint32_t> shade(640 * 480);
    plain::build_tunnel_tables(uv.data(), shade.data());
    int wrong = 0;
    for (int e = 0; e < 640 * 480; e++) {
        uint32_t grey = game.tunnel_shade[e] * 0x010101u;
        if (uv[e] == game.tunnel_uv[e] && shade[e] == grey)
            continue;
        if (++wrong <= 10)
            ADD_FAILURE() << "entry (" << e % 640 << ", " << e / 640 << "): uv 0x" << std::hex << game.tunnel_uv[e]
                          << " shade 0x" << grey << ", expected uv 0x" << uv[e] << " shade 0x" << shade[e];
    }
    EXPECT_EQ(wrong, 0);
}

// The written-out rays against their formula, worked out with this machine's
// tan and cos: within one unit of 2^-32 each (a C library may round its last
// bit the other way), which the windows' own slack of 1e-7 takes in.
TEST(TunnelTables, CodeRaysFollowTheirFormula)
{
    const double pi = (double)(float)M_PI, one = 4294967296.0;
    for (int i = 0; i < RAY_COUNT; i++) {
        double a = pi * ((FIRST_RAY + i) / 128.0 - 1.0);
        int64_t slope = (int64_t)(tan(a) * one + 0.5);
        int64_t window = (int64_t)(uint32_t)((400 * 1e-7 / cos(a) + 1e-7) * one) + 1;
        EXPECT_LE(std::llabs(CODE_RAYS[i].slope - slope), 1) << "ray " << FIRST_RAY + i;
        EXPECT_LE(std::llabs((int64_t)CODE_RAYS[i].window - window), 1) << "ray " << FIRST_RAY + i;
    }
}

TEST_F(TunnelTest, FramesMatchThePerChannelFormula)
{
    const int cases[][3] = {{0, 160, 120},   {0, 0, 0},        {31, 320, 240},  {16, 7, 233},
                            {-40, 160, 120}, {123457, 300, 5}, {-50, -50, 500}, {INT_MAX, INT_MIN, INT_MAX},
                            {INT_MIN, 1000, -1000}};
    for (const auto &c : cases)
        EXPECT_TRUE(same_screen(plain_tunnel(c[0], c[1], c[2]), game_tunnel(c[0], c[1], c[2])))
            << "time " << c[0] << " offsets " << c[1] << ", " << c[2];
}

TEST_F(TunnelTest, OffsetsAreClampedIntoTheTables)
{
    EXPECT_TRUE(same_screen(game_tunnel(500, 0, 240), game_tunnel(500, -50, 500)));
    EXPECT_TRUE(same_screen(game_tunnel(500, 320, 0), game_tunnel(500, 321, -1)));
    EXPECT_TRUE(same_screen(game_tunnel(500, 320, 240), game_tunnel(500, INT_MAX, INT_MAX)));
    // The centre entry lands on screen (320 - offset_x, 240 - offset_y) and
    // is black: every channel times 1, shifted down by 8.
    game_tunnel(500, 160, 120);
    EXPECT_EQ(pixel_at(game.screen, 160, 120), 0u);
    game_tunnel(500, 300, 230);
    EXPECT_EQ(pixel_at(game.screen, 20, 10), 0u);
}

// The time shifts, seen as a texture moved under a frame drawn at time 0.
TEST_F(TunnelTest, TimeTurnsAndFlowsTheTexture)
{
    SDL_Surface *tex = game.tunnel_texture;
    SDL_Surface *shifted = picture(256, 256, 256);
    // At time 0 each pixel shows the texel its entry names, times its shade.
    ScreenPixels at0 = game_tunnel(0, 160, 120);
    EXPECT_EQ(at0[120 * 320 + 161], plain::multiply(pixel_at(tex, 0xBF, 0), 0x010101));
    EXPECT_EQ(at0[120 * 320 + 240], plain::multiply(pixel_at(tex, 0xBF, 0xCC), 0x505050));
    // Time 31 gives su = 0, sv = 1: the same image as time 16.
    EXPECT_TRUE(same_screen(game_tunnel(16, 160, 120), game_tunnel(31, 160, 120)));
    const struct {
        int time, du, dv;
    } cases[] = {{32, 1, 2}, {-40, -1, -2}, {16, 0, 1}, {8192 + 64, 2, 4}, {-31, 0, -1}};
    for (const auto &c : cases) {
        for (int v = 0; v < 256; v++)
            for (int u = 0; u < 256; u++)
                pixel_at(shifted, u, v) = pixel_at(tex, (u + c.du) & 0xFF, (v + c.dv) & 0xFF);
        ScreenPixels moved = game_tunnel(c.time, 100, 150);
        game.tunnel_texture = shifted;
        forget_tunnel_texture();
        EXPECT_TRUE(same_screen(game_tunnel(0, 100, 150), moved)) << "time " << c.time;
        game.tunnel_texture = tex;
    }
}

// Frame after frame the texture's copy turns one column at a time: a run of
// frames whose column shift passes every column and wraps from 255 to 0,
// then a jump back, each against the per-channel formula at some of them.
TEST_F(TunnelTest, SuccessiveFramesTurnTheTextureLikeOneFrame)
{
    std::vector<int> times;
    for (int t = 7000; t < 7000 + 300 * 32; t += 32)
        times.push_back(t);
    times.push_back(100);
    times.push_back(-7777);
    for (size_t i = 0; i < times.size(); i++) {
        ScreenPixels drawn = game_tunnel(times[i], 160 + (int)i % 7, 120);
        if (i % 16 == 0 || i + 3 > times.size()) {
            EXPECT_TRUE(same_screen(plain_tunnel(times[i], 160 + (int)i % 7, 120), drawn)) << "time " << times[i];
        }
    }
}

// Every form of a tunnel span against the per-channel formula, for every
// grey shade and every value of every channel (three channels busy at once,
// so that a carry between lanes shows, and in one pattern the unused top
// byte, which must not show), with a tail that is not a whole group of
// eight pixels.
TEST(TunnelSpan, EveryShadeAndChannelValueMatchesThePlainFormula)
{
    // Block b of 65536 pixels holds every (shade, channel value) pair once in
    // texel pattern b, and reads its texels through its own table, visited
    // out of order (k * 40503 runs over all of 0..65535 for odd 40503).
    const int block = 65536, n = 3 * block + 11;
    std::vector<uint32_t> texels(n), table(4 * block), out(n);
    std::vector<uint8_t> shade(n);
    std::vector<uint16_t> uv(n);
    for (int i = 0; i < n; i++) {
        uint32_t s = (uint32_t)i % 256, c = (uint32_t)i / 256 % 256;
        const uint32_t patterns[] = {c * 0x010101u, ((c ^ 0x5A) << 24) | (c << 16) | ((c ^ 0xA5) << 8) | (255 - c),
                                     ((255 - c) << 16) | (c << 8) | (c * 37 & 0xFF)};
        texels[i] = patterns[i / block % 3];
        shade[i] = (uint8_t)s;
        uv[i] = (uint16_t)((uint32_t)(i % block) * 40503u);
        table[(size_t)(i / block * block + uv[i])] = texels[i];
    }
    struct Form {
        const char *name;
        void (*span)(uint32_t *, const uint16_t *, const uint8_t *, const uint32_t *, int);
    };
    std::vector<Form> forms = {{"portable", tunnel_span_portable}};
#if defined(__SSE2__)
    forms.push_back({"sse2", tunnel_span_sse2});
#endif
#if defined(TUNNEL_SPAN_ARM)
    forms.push_back({"arm", tunnel_span_arm});
#endif
    // Whole blocks, then spans of every length from 1 to 20 in turn (the
    // short spans and the ends that are not a whole round).
    for (const Form &form : forms) {
        for (int longest : {block, 20}) {
            std::fill(out.begin(), out.end(), 0xDEADBEEFu);
            int overruns = 0;
            for (int start = 0, k = 0; start < n; k++) {
                int length = longest == block ? block : k % longest + 1;
                int room = std::min(block - start % block, n - start);
                length = std::min(length, room);
                int first = start / block * block;
                form.span(out.data() + start, uv.data() + start, shade.data() + start, table.data() + first,
                          length);
                start += length;
                // Nothing past the span's end is written yet.
                if (start < n && out[start] != 0xDEADBEEFu && ++overruns <= 5)
                    ADD_FAILURE() << form.name << " wrote past a span of " << length << " ending at " << start;
            }
            int wrong = 0;
            for (int i = 0; i < n; i++)
                if (out[i] != plain::multiply(texels[i], shade[i] * 0x010101u) && ++wrong <= 5)
                    ADD_FAILURE() << form.name << " in spans up to " << longest << ": texel 0x" << std::hex
                                  << texels[i] << " shade " << std::dec << (int)shade[i];
            EXPECT_EQ(wrong, 0) << form.name << " in spans up to " << longest;
        }
    }
}

// A texture that cannot wrap around the tube (start-up refuses one) leaves
// the screen black rather than reading past the picture.
TEST_F(TunnelTest, TooSmallTextureGivesABlackScreen)
{
    static const int sizes[2][2] = {{255, 256}, {256, 255}};
    for (const int *size : sizes) {
        game.tunnel_texture = picture(size[0], size[1], size[0]);
        ScreenPixels drawn = game_tunnel(1000, 160, 120);
        EXPECT_TRUE(same_screen(ScreenPixels(320 * 240, 0), drawn)) << size[0] << "x" << size[1];
    }
}

}  // namespace
