// The ball sprite: BALL_DOT_COUNT dots on a unit sphere made once from
// steady_rand, turned in place as the ball rolls, and drawn as small discs
// over the ball's body.
#include <math.h>
#include <string.h>

#include "core/common.h"
#include "core/game_state.h"
#include "render/render.h"

void make_ball_dots()
{
    size_t bytes = sizeof(float) * 3 * BALL_DOT_COUNT;
    if (!game.ball_dots_base)
        game.ball_dots_base = (float *)alloc_or_die(bytes, "ball dots");
    if (!game.ball_dots)
        game.ball_dots = (float *)alloc_or_die(bytes, "ball dots");
    for (int k = 0; k < BALL_DOT_COUNT; k++) {
        float *dot = game.ball_dots_base + 3 * k;
        // Components in the order x, y, z, each an integer -16384..16383.
        for (int i = 0; i < 3; i++)
            dot[i] = (float)(steady_rand() % 32768) - 16384.0f;
        float length = sqrtf((dot[0] * dot[0] + dot[1] * dot[1]) + dot[2] * dot[2]);
        // A dot of length 0 stays at the centre.
        if (length != 0) {
            dot[0] /= length;
            dot[1] /= length;
            dot[2] /= length;
        }
    }
    // Until the first level load copies the base in, the current dots are the base.
    memcpy(game.ball_dots, game.ball_dots_base, bytes);
}

void rotate_dots_xy(float a)
{
    float c = steady_cosf(a), s = steady_sinf(a);
    for (int k = 0; k < BALL_DOT_COUNT; k++) {
        float *dot = game.ball_dots + 3 * k;
        float x = dot[0], y = dot[1];
        dot[0] = c * x - s * y;
        dot[1] = s * x + c * y;
    }
}

void rotate_dots_zx(float a)
{
    float c = steady_cosf(a), s = steady_sinf(a);
    for (int k = 0; k < BALL_DOT_COUNT; k++) {
        float *dot = game.ball_dots + 3 * k;
        float x = dot[0], z = dot[2];
        dot[2] = c * z - s * x;
        dot[0] = s * z + c * x;
    }
}

// Draws the dots on one side of the ball: front (z >= 0, -0 included) or back.
static void draw_dots(int32_t x, int32_t y, int32_t d, float reach, uint32_t colour, bool front)
{
    for (int k = 0; k < BALL_DOT_COUNT; k++) {
        const float *dot = game.ball_dots + 3 * k;
        if ((dot[2] >= 0) != front)
            continue;
        fill_disc(trunc_to_int(dot[0] * reach + (float)x), trunc_to_int(dot[1] * reach + (float)y), d, colour);
    }
}

void draw_ball(int32_t x, int32_t y, int32_t radius, uint32_t body_colour,
               uint32_t back_colour, uint32_t front_colour, float roll, float heading)
{
    int32_t d = radius / 6;  // dot radius
    fill_disc(x, y, radius, body_colour);
    // Turn the heading onto +x, roll about the y axis, turn back: a roll
    // about the axis across the heading.
    rotate_dots_xy(-heading);
    rotate_dots_zx(roll);
    rotate_dots_xy(heading);
    // A dot in the screen plane is drawn d inside the outline.
    float reach = (float)(radius - d);
    draw_dots(x, y, d, reach, back_colour, false);
    draw_dots(x, y, d, reach, front_colour, true);
}
