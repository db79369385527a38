// The drawing operations of a frame and the tunnel tables, each run beside
// its plain one-channel-at-a-time version (tests/render_reference.h) so that
// the ratio of the two reads off one run. Pictures are made here in memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <vector>

#include "render/render.h"
#include "core/game_state.h"
#include "tests/render_reference.h"

namespace {

// A 32-bit 0x00RRGGBB picture of w x h.
SDL_Surface *bench_picture(int w, int h)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!s)
        abort();
    return s;
}

uint32_t &word(SDL_Surface *s, int c, int r) { return ((uint32_t *)s->pixels)[r * (s->pitch / 4) + c]; }

// A font of 94 cells of 16 x 16 whose glyphs are 5 to 12 columns wide with
// ink in about half their pixels, like a real font's strokes.
SDL_Surface *bench_font()
{
    SDL_Surface *font = bench_picture(16, 16 * 94);
    for (int g = 0; g < 94; g++) {
        int width = 5 + g % 8;
        for (int j = 2; j < 14; j++)
            for (int c = 2; c < 2 + width; c++)
                word(font, c, 16 * g + j) = ((c + j + g) % 2) ? 0xE0E0E0 : 0;
        word(font, 2, 16 * g + 2) = word(font, 1 + width, 16 * g + 2) = 0xFFFFFF;
    }
    return font;
}

// Opens the dummy screen and gives the game its pictures, tables and dots once.
void bench_setup()
{
    if (game.screen)
        return;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !(game.screen = SDL_SetVideoMode(320, 240, 32, 0)))
        abort();
    game.tunnel_texture = bench_picture(256, 256);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++)
            word(game.tunnel_texture, u, v) = ((uint32_t)(v * 256 + u) * 0x9E3779B1u >> 8) & 0xFFFFFF;
    game.tile_image = bench_picture(32, 320);
    for (int r = 0; r < 320; r++)
        for (int c = 0; c < 32; c++)
            word(game.tile_image, c, r) = (uint32_t)(r * 32 + c) * 0x010307u & 0xFFFFFF;
    game.font_image = bench_font();
    build_tunnel_tables();
    make_ball_dots();
    measure_glyphs();
}

// The tunnel window near the centre, at a time that shifts both coordinates.
template <class Draw>
void BM_draw_tunnel(benchmark::State &state, Draw draw)
{
    bench_setup();
    int time = 12345;
    for (auto _ : state) {
        draw(time++, 150, 110);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK_CAPTURE(BM_draw_tunnel, shipped, draw_tunnel);
BENCHMARK_CAPTURE(BM_draw_tunnel, plain, plain::draw_tunnel);

void BM_build_tunnel_tables_shipped(benchmark::State &state)
{
    bench_setup();
    for (auto _ : state) {
        build_tunnel_tables();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_build_tunnel_tables_shipped)->Name("BM_build_tunnel_tables/shipped")->Unit(benchmark::kMillisecond);

void BM_build_tunnel_tables_plain(benchmark::State &state)
{
    std::vector<uint16_t> uv(640 * 480);
    std::vector<uint32_t> shade(640 * 480);
    for (auto _ : state) {
        plain::build_tunnel_tables(uv.data(), shade.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_build_tunnel_tables_plain)->Name("BM_build_tunnel_tables/plain")->Unit(benchmark::kMillisecond);

// A disc centred on the screen: radius 12 is a coin or the ball in play,
// radius 212 the drop-in ball that covers the whole screen.
template <class Fill>
void BM_fill_disc(benchmark::State &state, Fill fill)
{
    bench_setup();
    int radius = (int)state.range(0);
    uint32_t colour = 0;
    for (auto _ : state) {
        fill(160, 120, radius, colour++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_fill_disc, shipped, fill_disc)->Arg(12)->Arg(212);
BENCHMARK_CAPTURE(BM_fill_disc, plain, plain::fill_disc)->Arg(12)->Arg(212);

// A tile wholly on the screen, and one of the many map cells wholly off it.
template <class Draw>
void BM_draw_tile(benchmark::State &state, Draw draw)
{
    bench_setup();
    int x = (int)state.range(0), y = (int)state.range(1);
    int index = 0;
    for (auto _ : state) {
        draw(x, y, index);
        index = (index + 1) % 10;
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_draw_tile, shipped, draw_tile)->ArgNames({"x", "y"})->Args({144, 104})->Args({-1000, 104});
BENCHMARK_CAPTURE(BM_draw_tile, plain, plain::draw_tile)->ArgNames({"x", "y"})->Args({144, 104})->Args({-1000, 104});

// The top status line of a level.
template <class Draw>
void BM_draw_text(benchmark::State &state, Draw draw)
{
    bench_setup();
    for (auto _ : state) {
        draw(5, 5, "'The first roll', time limit:60s");
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_draw_text, shipped, draw_text);
BENCHMARK_CAPTURE(BM_draw_text, plain, plain::draw_text);

// The ball in play, turning a little every frame.
void BM_draw_ball_shipped(benchmark::State &state)
{
    bench_setup();
    for (auto _ : state) {
        draw_ball(160, 120, 12, 0x003F9F, 0x7F7FFF, 0xFFFFFF, 0.05f, 0.7f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_ball_shipped)->Name("BM_draw_ball/shipped");

void BM_draw_ball_plain(benchmark::State &state)
{
    bench_setup();
    float dots[30];
    for (int i = 0; i < 30; i++)
        dots[i] = game.ball_dots[i];
    for (auto _ : state) {
        plain::draw_ball(dots, 160, 120, 12, 0x003F9F, 0x7F7FFF, 0xFFFFFF, 0.05f, 0.7f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_ball_plain)->Name("BM_draw_ball/plain");

}  // namespace
