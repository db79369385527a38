// vortexroll_fb_match: finds the desktop's frame that a screen captured
// from the handheld's framebuffer shows (tools/handheld/fb-test.sh).
//
//   vortexroll_fb_match DATA_DIR CAPTURE.ppm BITS [BEST.ppm]
//
// The game on the framebuffer runs on the wall clock, so the moment of a
// capture is not known; with the ball at rest on its start in play, a frame
// still depends on the clock in two ways only: the tunnel's texture, which
// moves every 16 ms and repeats every 8192 ms (512 pictures), and the
// seconds left on the status line. This program brings the game (the real
// start-up and main loop, headless, on a virtual clock) into play at rest on
// level 0, draws those frames, converts each to the framebuffer's depth as
// it reaches the screen (BITS: 16 for 5-6-5, as SDL's conversion drops the
// low bits and the display shows the rest in the high bits; 32 for none),
// and compares it with the capture pixel for pixel, all but the ball's disc
// (see ball_mask). It prints the best frame's clock, seconds and differing
// pixels, outside the ball and inside it:
//   "best: tunnel clock T ms, S s of play, D of N pixels differ (...)"
// and writes that frame, converted, to BEST.ppm when given.
// Exit status 0 when the program ran (whatever the match), 2 on bad input.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "core/common.h"
#include "platform/virtual_clock.h"
#include "shell/shell.h"

// Milliseconds a tunnel picture lasts, and how many there are before they repeat.
static const int32_t TUNNEL_STEP_MS = 16;
static const int32_t TUNNEL_PICTURES = 512;

// Reads a binary PPM of exactly 320x240 with 8-bit channels into 0x00RRGGBB
// pixels; false when the file is not one.
static bool read_ppm(const char *path, std::vector<uint32_t> *pixels)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    int w = 0, h = 0, max = 0;
    bool ok = fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && fgetc(f) != EOF && w == SCREEN_WIDTH &&
              h == SCREEN_HEIGHT && max == 255;
    std::vector<uint8_t> rgb((size_t)SCREEN_WIDTH * SCREEN_HEIGHT * 3);
    ok = ok && fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    fclose(f);
    if (!ok)
        return false;
    pixels->resize((size_t)SCREEN_WIDTH * SCREEN_HEIGHT);
    for (size_t i = 0; i < pixels->size(); i++)
        (*pixels)[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    return true;
}

// Writes 0x00RRGGBB pixels to `f` as a binary PPM and closes it.
static void write_ppm(FILE *f, const std::vector<uint32_t> &pixels)
{
    fprintf(f, "P6\n%d %d\n255\n", (int)SCREEN_WIDTH, (int)SCREEN_HEIGHT);
    for (uint32_t p : pixels) {
        uint8_t rgb[3] = {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p};
        fwrite(rgb, 1, 3, f);
    }
    fclose(f);
}

// The screen as the framebuffer shows it: each channel cut to the bits of
// its 5-6-5 field and left in the high bits, or unchanged at 32 bits.
static void screen_at_depth(int bits, std::vector<uint32_t> *out)
{
    uint32_t keep = bits == 16 ? 0xF8FCF8u : 0xFFFFFFu;
    out->resize((size_t)SCREEN_WIDTH * SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        const uint32_t *row = (const uint32_t *)((const uint8_t *)game.screen->pixels + y * game.screen->pitch);
        for (int x = 0; x < SCREEN_WIDTH; x++)
            (*out)[(size_t)y * SCREEN_WIDTH + x] = row[x] & keep;
    }
}

// Runs main-loop passes every 16 ms of the virtual clock until play has
// begun and then for three seconds more of play with nothing held, as the
// game on the framebuffer does before it is captured; false when play never
// begins.
static bool play_to_rest()
{
    for (int i = 0; i < 1000 && game.phase != PHASE_PLAYING; i++) {
        virtual_clock_ms += TUNNEL_STEP_MS;
        if (!run_main_loop_pass())
            return false;
    }
    for (int i = 0; i < 3000 / TUNNEL_STEP_MS; i++) {
        virtual_clock_ms += TUNNEL_STEP_MS;
        run_main_loop_pass();
    }
    return game.phase == PHASE_PLAYING;
}

// Draws the frame of tunnel picture `k` with `seconds` of play gone, the
// ball at rest, and returns it at the framebuffer's depth in `frame`.
static void draw_at(uint32_t base, int32_t k, int32_t seconds, int bits, std::vector<uint32_t> *frame)
{
    int32_t now = (int32_t)(base + (uint32_t)(k * TUNNEL_STEP_MS));
    virtual_clock_ms = (uint32_t)now;
    game.attempt.sim_ticks = now;
    game.attempt.play_start_ticks = now - seconds * 1000;
    run_frame();
    screen_at_depth(bits, frame);
}

// Pixels that differ between the frame and the capture outside the mask.
static long count_differ(const std::vector<uint32_t> &frame, const std::vector<uint32_t> &capture,
                         const std::vector<bool> &masked)
{
    long differ = 0;
    for (size_t i = 0; i < frame.size(); i++)
        differ += !masked[i] && frame[i] != capture[i];
    return differ;
}

// The ball's disc. Its dots are turned a little by every frame of the
// drop-in, so where they stand after it depends on how many frames the
// machine drew in that second; they are the one part of the picture that
// the moment of the capture does not determine, and are left out. A dot may
// reach two pixels past the ball's radius (its centre is cut to whole
// pixels), so the disc left out is two pixels wider.
static std::vector<bool> ball_mask(long *count)
{
    std::vector<bool> masked((size_t)SCREEN_WIDTH * SCREEN_HEIGHT, false);
    int32_t cx = trunc_to_int(game.attempt.ball_x + game.attempt.scroll_x);
    int32_t cy = trunc_to_int(game.attempt.ball_y + game.attempt.scroll_y);
    int32_t r = BALL_RADIUS + 2;
    *count = 0;
    for (int32_t y = 0; y < SCREEN_HEIGHT; y++)
        for (int32_t x = 0; x < SCREEN_WIDTH; x++)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                masked[(size_t)y * SCREEN_WIDTH + x] = true;
                ++*count;
            }
    return masked;
}

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5 || (atoi(argv[3]) != 16 && atoi(argv[3]) != 32)) {
        fprintf(stderr, "usage: %s DATA_DIR CAPTURE.ppm 16|32 [BEST.ppm]\n", argv[0]);
        return 2;
    }
    int bits = atoi(argv[3]);
    std::vector<uint32_t> capture, frame;
    if (!read_ppm(argv[2], &capture)) {
        fprintf(stderr, "%s: not a 320x240 binary PPM\n", argv[2]);
        return 2;
    }
    // Opened before the game's folder becomes the working one.
    FILE *best_file = argc == 5 ? fopen(argv[4], "wb") : nullptr;
    if (argc == 5 && !best_file) {
        perror(argv[4]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 2;
    }
    if (!start_headless_game() || !play_to_rest()) {
        fprintf(stderr, "the game did not reach play\n");
        return 2;
    }
    long masked_count;
    std::vector<bool> masked = ball_mask(&masked_count);

    // The clock starts past the 8192 ms of the pictures so that it never goes
    // below the start of play. The tunnel's picture is found first, with the
    // seconds at 0: it covers far more of the screen than the digits, so the
    // right picture stands out whatever they show; then the seconds.
    uint32_t base = (virtual_clock_ms / 8192u + 2u) * 8192u;
    long best = -1;
    int32_t best_k = 0, best_seconds = 0;
    for (int32_t k = 0; k < TUNNEL_PICTURES && best != 0; k++) {
        draw_at(base, k, 0, bits, &frame);
        long differ = count_differ(frame, capture, masked);
        if (best < 0 || differ < best) {
            best = differ;
            best_k = k;
        }
    }
    for (int32_t seconds = 1; seconds <= game.time_limit && best != 0; seconds++) {
        draw_at(base, best_k, seconds, bits, &frame);
        long differ = count_differ(frame, capture, masked);
        if (differ < best) {
            best = differ;
            best_seconds = seconds;
        }
    }
    draw_at(base, best_k, best_seconds, bits, &frame);
    long in_ball = 0;
    for (size_t i = 0; i < frame.size(); i++)
        in_ball += masked[i] && frame[i] != capture[i];
    printf("best: tunnel clock %d ms, %d s of play, %ld of %ld pixels differ (the ball's disc left out: %ld of "
           "its %ld pixels differ)\n",
           best_k * TUNNEL_STEP_MS, best_seconds, best, (long)(SCREEN_WIDTH * SCREEN_HEIGHT) - masked_count, in_ball,
           masked_count);
    if (best_file)
        write_ppm(best_file, frame);
    return 0;
}
