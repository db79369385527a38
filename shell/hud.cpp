// The texts of the frame: the three status lines and each phase's messages.
// Every line is formatted into an 80-character buffer and cut to the screen.
#include <stdio.h>

#include "render/render.h"
#include "shell/shell.h"

const size_t TEXT_BUFFER_SIZE = 80;

char *fit_text_to_screen(int32_t x, char *text)
{
    const int32_t space_advance = game.font_image ? game.font_image->w / 2 : 0;
    for (char *p = text; *p; p++) {
        unsigned char code = (unsigned char)*p;
        // Spaces and control characters draw nothing and only move the pen.
        if (code <= 32) {
            x += space_advance;
            continue;
        }
        int32_t width = game.glyph_width[code - 33];
        // Body columns x .. x+width-1, shadow one further right.
        if (width > 0 && x + width > 319) {
            *p = 0;
            break;
        }
        if (width > 0)
            x += width;
    }
    return text;
}

// Draws a line of text at (x, y), cut to its buffer and to the screen.
static void draw_line(int32_t x, int32_t y, const char *text)
{
    char line[TEXT_BUFFER_SIZE];
    snprintf(line, sizeof line, "%s", text);
    draw_text(x, y, fit_text_to_screen(x, line));
}

// Whole seconds left of the time limit, as the status line and the exit
// award count them; 64-bit so no level's limit can overflow it.
static int64_t seconds_left()
{
    return (int64_t)game.time_limit - (game.sim_ticks - game.play_start_ticks) / 1000;
}

void draw_status_lines()
{
    char line[TEXT_BUFFER_SIZE];
    snprintf(line, sizeof line, "'%s', time limit:%ds", game.level_name ? game.level_name : "",
             game.time_limit);
    draw_line(5, 5, line);
    snprintf(line, sizeof line, "Score:%d", game.score);
    draw_line(5, 22, line);
    int64_t left = seconds_left();
    snprintf(line, sizeof line, "Time:%lld", (long long)(left < 0 ? 0 : left));
    draw_line(5, 39, line);
}

// The results, revealed line by line over the first two seconds, then the
// blinking prompt: hidden for the first 500 ms of every two seconds.
static void draw_results(int32_t now)
{
    char line[TEXT_BUFFER_SIZE];
    int32_t e = now - game.phase_start_ticks;
    draw_line(160, 120, "Level finished!");
    if (e > 500) {
        float secs = (float)(game.sim_ticks - game.play_start_ticks) / 1000.0f;
        int64_t bonus = 25 * (int64_t)trunc_to_int((float)game.time_limit - secs);
        if (bonus < 0)
            bonus = 0;
        snprintf(line, sizeof line, "Time:%0.2fs Bonus:%lld", (double)secs, (long long)bonus);
        draw_line(160, 140, line);
    }
    if (e > 1000) {
        int64_t percent = game.coin_count > 0 ? (int64_t)game.coins_taken * 100 / game.coin_count : 100;
        snprintf(line, sizeof line, "Coins:%lld%%", (long long)percent);
        draw_line(160, 160, line);
    }
    if (e > 2000 && e % 2000 > 500)
        draw_line(100, 200, "Hit Start for next level!");
}

void draw_phase_texts(int32_t now)
{
    switch (game.phase) {
    case PHASE_GET_READY:
        draw_line(200, 140, "Get ready!");
        break;
    case PHASE_GO:
        draw_line(200, 140, "Get ready!");
        draw_line(230, 160, "Go!");
        if (now - game.phase_start_ticks > 500)
            game.requested_phase = PHASE_PLAYING;
        break;
    case PHASE_FALLING:
        draw_line(200, 140, "Fall off!");
        break;
    case PHASE_FINISHED:
        draw_results(now);
        break;
    default:
        break;
    }
}
