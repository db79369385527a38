// The texts of the frame: the three status lines and each phase's messages.
// Every line is formatted into an 80-character buffer and cut to the screen.
#include <stdio.h>

#include "core/common.h"
#include "render/render.h"
#include "shell/shell.h"

char *fit_text_to_screen(int32_t x, char *text)
{
    for (char *p = text; *p; p++) {
        int32_t advance = glyph_advance((unsigned char)*p);
        // A glyph's body covers x .. x+width-1 and its shadow one column
        // further; spaces and empty glyphs draw nothing and only move the pen.
        if ((unsigned char)*p > 32 && advance > 0 && x + advance > 319) {
            *p = 0;
            break;
        }
        x += advance;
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

void format_status_line(int32_t index, char *line)
{
    if (index == 0) {
        snprintf(line, TEXT_BUFFER_SIZE, "'%s', time limit:%ds", game.level_name ? game.level_name : "",
                 game.time_limit);
    } else if (index == 1) {
        snprintf(line, TEXT_BUFFER_SIZE, "Score:%d", game.score);
    } else {
        // 64-bit, so that no level's time limit can overflow the subtraction.
        int64_t left = (int64_t)game.time_limit - ticks_since(game.attempt.sim_ticks, game.attempt.play_start_ticks) / 1000;
        snprintf(line, TEXT_BUFFER_SIZE, "Time:%lld", (long long)(left < 0 ? 0 : left));
    }
}

void draw_status_lines()
{
    char line[TEXT_BUFFER_SIZE];
    for (int32_t i = 0; i < 3; i++) {
        format_status_line(i, line);
        draw_line(5, 5 + 17 * i, line);
    }
}

bool format_results_line(int32_t index, int32_t e, char *line)
{
    if (index == 0) {
        snprintf(line, TEXT_BUFFER_SIZE, "Level finished!");
        return true;
    }
    if (index == 1) {
        // Worked out from the clocks as they stand, from float seconds
        // truncated after the subtraction, without the fixed 100 of the award.
        float secs = (float)ticks_since(game.attempt.sim_ticks, game.attempt.play_start_ticks) / 1000.0f;
        int64_t bonus = 25 * (int64_t)trunc_to_int((float)game.time_limit - secs);
        snprintf(line, TEXT_BUFFER_SIZE, "Time:%0.2fs Bonus:%lld", (double)secs,
                 (long long)(bonus < 0 ? 0 : bonus));
        return e > 500;
    }
    if (index == 2) {
        // A level without coins counts as all of them taken.
        int64_t percent = game.coin_count > 0 ? (int64_t)game.attempt.coins_taken * 100 / game.coin_count : 100;
        snprintf(line, TEXT_BUFFER_SIZE, "Coins:%lld%%", (long long)percent);
        return e > 1000;
    }
    snprintf(line, TEXT_BUFFER_SIZE, "Hit Start for next level!");
    // Shown from 2.5 s on, hidden for the first 500 ms of every two seconds.
    return e > 2000 && e % 2000 > 500;
}

// The results, revealed line by line, then the blinking prompt.
static void draw_results(int32_t now)
{
    static const int32_t position[4][2] = {{160, 120}, {160, 140}, {160, 160}, {100, 200}};
    char line[TEXT_BUFFER_SIZE];
    int32_t e = ticks_since(now, game.phase_start_ticks);
    for (int32_t i = 0; i < 4; i++) {
        if (format_results_line(i, e, line))
            draw_line(position[i][0], position[i][1], line);
    }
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
        if (ticks_since(now, game.phase_start_ticks) > 500)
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
