// What must hold for any bytes offered as a picture, shared by the picture
// fuzzer and the regression test that replays its finds: the header check
// and SDL's reader agree on the size, SDL asks for no more than the check
// allows, the conversion works, and drawing from the result stays inside it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "render/render.h"
#include "shell/bmp_check.h"
#include "core/game_state.h"

// Draws the last whole tile of `picture` at the screen's top-left and
// checks that the 32 x 32 pixels on screen are the tile's; "" when they are.
inline std::string tile_fault(SDL_Surface *picture)
{
    game.tile_image = picture;
    int64_t tiles = picture->w >= 32 ? picture->h / 32 : 0;
    // Clipped at every side, and a number past the strip, draw safely.
    draw_tile(-5, -7, 0);
    draw_tile(300, 230, (int32_t)tiles);
    draw_tile(310, 100, -1);
    if (tiles == 0)
        return "";
    int32_t last = (int32_t)(tiles - 1);
    draw_tile(0, 0, last);
    const uint32_t *src = (const uint32_t *)picture->pixels;
    const uint32_t *dst = (const uint32_t *)game.screen->pixels;
    for (int64_t j = 0; j < 32; j++) {
        const uint32_t *from = src + (last * 32 + j) * (picture->pitch / 4);
        if (memcmp(dst + j * (game.screen->pitch / 4), from, 32 * 4) != 0)
            return "a drawn tile differs from the picture";
    }
    return "";
}

// Measures `picture` as the font and draws its first and last cells in
// every blend mode, on screen and clipped; "" unless a metric leaves its cell.
inline std::string glyph_fault(SDL_Surface *picture)
{
    game.font_image = picture;
    measure_glyphs();
    for (int g = 0; g < 256; g++) {
        int32_t left = game.glyph_left[g], width = game.glyph_width[g];
        if (left < 0 || width < 0 || left + width >= picture->w)
            return "a glyph's metrics leave its cell";
    }
    int64_t cells = picture->h / picture->w;
    int32_t last = 33 + (int32_t)(cells < 223 ? cells - 1 : 222);
    for (int32_t mode = -1; mode <= 2; mode++) {
        for (int32_t code : {33, last}) {
            draw_glyph(0, 0, code, mode);
            draw_glyph(-3, 235, code, mode);
            draw_glyph(315, -2, code, mode);
        }
    }
    draw_text(2, 120, "!~\xff");
    return "";
}

// Everything the game does with a picture, on `data`; "" when all holds.
inline std::string picture_fault(const uint8_t *data, size_t size)
{
    char reason[200];
    size_t head = size < BMP_HEADER_BYTES ? size : BMP_HEADER_BYTES;
    if (!check_bmp_header(data, head, (int64_t)size, reason, sizeof reason))
        return "";  // the game ends with the reason; SDL never sees it
    // The size the header gives, read as the check read it (zero past a
    // short file's end); SDL's reader, below, is the independent party.
    uint8_t padded[BMP_HEADER_BYTES] = {0};
    memcpy(padded, data, head);
    BmpFields fields;
    read_bmp_fields(padded, fields);
    int64_t w = fields.width, h = fields.height;
    SDL_Surface *loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(data, (int)size), 1);
    // SDL may still refuse what only its pixels show (an index past the
    // palette); the game ends with SDL's reason then.
    if (!loaded)
        return "";
    std::string fault;
    if (loaded->w != w || loaded->h != h)
        fault = "SDL read another size than the check";
    SDL_Surface *converted = SDL_ConvertSurface(loaded, game.screen->format, 0);
    SDL_FreeSurface(loaded);
    if (!converted)
        return fault.empty() ? "a checked picture did not convert" : fault;
    if (fault.empty() && (converted->w != w || converted->h != h || converted->format->BitsPerPixel != 32))
        fault = "the converted picture has another size or depth";
    if (fault.empty())
        fault = tile_fault(converted);
    if (fault.empty())
        fault = glyph_fault(converted);
    SDL_FreeSurface(converted);
    return fault;
}
