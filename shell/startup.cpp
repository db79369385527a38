// Start-up: the pictures, the tables, the pad and the first state. Nothing
// here runs after the first frame; the exit handler for the pad lives here too.
#include <stdio.h>
#include <stdlib.h>

#include "core/common.h"
#include "platform/platform.h"
#include "render/render.h"
#include "shell/bmp_check.h"
#include "shell/shell.h"

// Ends start-up with a message and status 1 unless `surface` has `bits`
// bits a pixel and the masks red, green, blue (`layout` in words).
static void check_format(const SDL_Surface *surface, int bits, uint32_t red, uint32_t green, uint32_t blue,
                         const char *layout)
{
    const SDL_PixelFormat *f = surface->format;
    if (f->BitsPerPixel != bits || f->Rmask != red || f->Gmask != green || f->Bmask != blue) {
        char reason[128];
        snprintf(reason, sizeof reason, "screen is %d bits with masks %06X/%06X/%06X, not %s", f->BitsPerPixel,
                 (unsigned)f->Rmask, (unsigned)f->Gmask, (unsigned)f->Bmask, layout);
        platform_exit(1, "Unable to set up video", reason);
    }
}

// Ends start-up with a message and status 1 unless the screen is 32-bit
// 0x00RRGGBB: every pixel operation of the game relies on that layout.
static void check_screen_format()
{
    check_format(game.screen, 32, 0xFF0000, 0xFF00, 0xFF, "32-bit 0x00RRGGBB");
}

bool display_is_rgb565(const SDL_PixelFormat *f)
{
    return f && f->BitsPerPixel == 16 && f->BytesPerPixel == 2 && !f->palette && f->Rmask == 0xF800 &&
           f->Gmask == 0x07E0 && f->Bmask == 0x001F;
}

// Opens the video surface and the screen the game draws on; false when SDL
// cannot. A 16-bit RGB565 display (the handheld's framebuffer) is opened at
// its own depth and the screen is a 32-bit surface of the game's, converted
// into it on every present (present_screen): asked for 32 bits there, SDL
// keeps a shadow of the same size and converts it itself, at 7.4 ARMv4T
// instructions a pixel against the game's 5.25. Any other display is opened
// at 32 bits and drawn on directly.
static bool open_screen()
{
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    game.display = nullptr;
    if (info && display_is_rgb565(info->vfmt)) {
        game.display = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 16, 0);
        if (!game.display)
            return false;
        check_format(game.display, 16, 0xF800, 0x07E0, 0x001F, "16-bit RGB565 as the display");
        game.screen = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    } else {
        game.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 0);
    }
    return game.screen != nullptr;
}

// True when `loaded` already has the screen's pixel format and no colour key
// or alpha of its own: converting it to the screen's format would copy it
// as it is, byte for byte, into a second surface.
static bool in_screen_format(const SDL_Surface *loaded)
{
    const SDL_PixelFormat *f = loaded->format, *screen = game.screen->format;
    return !(loaded->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) && !f->palette && !screen->palette &&
           f->BitsPerPixel == screen->BitsPerPixel && f->BytesPerPixel == screen->BytesPerPixel &&
           f->Rmask == screen->Rmask && f->Gmask == screen->Gmask && f->Bmask == screen->Bmask &&
           f->Amask == screen->Amask;
}

// Ends start-up for picture `name` with `reason`.
[[noreturn]] static void fail_picture(const char *name, const char *reason)
{
    char what[300];
    snprintf(what, sizeof what, "Unable to load picture %s", name);
    platform_exit(1, what, reason);
}

SDL_Surface *load_picture(const char *name)
{
    // SDL's own BMP reader trusts its header and blocks on a FIFO; a forged
    // header or anything but a regular file must be turned away before SDL
    // ever sees it.
    char reason[200];
    uint8_t *bytes;
    size_t size;
    if (!check_and_read_bmp_file(name, reason, sizeof reason, &bytes, &size))
        fail_picture(name, reason);
    SDL_RWops *from = bytes ? SDL_RWFromConstMem(bytes, (int)size) : SDL_RWFromFile(name, "rb");
    SDL_Surface *loaded = SDL_LoadBMP_RW(from, 1);
    free(bytes);
    if (!loaded)
        fail_picture(name, SDL_GetError());
    if (!bmp_size_allowed(loaded->w, loaded->h)) {
        SDL_FreeSurface(loaded);
        fail_picture(name, "picture has an impossible size");
    }
    if (in_screen_format(loaded))
        return loaded;
    SDL_Surface *converted = SDL_ConvertSurface(loaded, game.screen->format, 0);
    SDL_FreeSurface(loaded);
    if (!converted)
        fail_picture(name, SDL_GetError());
    return converted;
}

// Ends start-up unless `picture` is at least min_w x min_h.
static void require_size(SDL_Surface *picture, const char *name, int min_w, int min_h)
{
    if (picture->w >= min_w && picture->h >= min_h)
        return;
    char reason[160];
    snprintf(reason, sizeof reason, "picture is %dx%d, its layout needs at least %dx%d",
             picture->w, picture->h, min_w, min_h);
    fail_picture(name, reason);
}

// Exit handler: closes the pad if one is open.
static void close_joystick()
{
    if (game.joystick)
        SDL_JoystickClose(game.joystick);
}

void init_game()
{
    game.tunnel_texture = load_picture(TEXTURE_PICTURE_FILE);
    require_size(game.tunnel_texture, TEXTURE_PICTURE_FILE, 256, 256);
    forget_tunnel_texture();
    build_tunnel_tables();
    make_ball_dots();
    if (SDL_NumJoysticks() > 0)
        game.joystick = SDL_JoystickOpen(0);

    game.coins = nullptr;
    game.coin_cells = nullptr;
    game.tiles = nullptr;
    game.wall_edges = nullptr;
    game.level_name = nullptr;
    game.score = 0;
    game.level_number = 0;
    game.requested_phase = PHASE_GET_READY;
    game.phase = PHASE_BOOT;

    game.tile_image = load_picture(TILES_PICTURE_FILE);
    require_size(game.tile_image, TILES_PICTURE_FILE, CELL_SIZE, CELL_SIZE * TILE_PIC_COUNT);
    game.font_image = load_picture(FONT_PICTURE_FILE);
    // Cells are W x W, so a font needs a width and at least one whole cell.
    require_size(game.font_image, FONT_PICTURE_FILE, 1, game.font_image->w);
    measure_glyphs();
}

// True when SDL 1.2 is sdl12-compat (1.2.50 on), which also draws on Wayland.
static bool sdl_draws_on_wayland()
{
    const SDL_version *linked = SDL_Linked_Version();
    return linked->major == 1 && linked->minor == 2 && linked->patch >= 50;
}

// The reason the game cannot draw on a display (platform_choose_display);
// null when SDL may start.
static const char *display_problem()
{
    return platform_choose_display(sdl_draws_on_wayland());
}

void start_game()
{
    const char *no_display = display_problem();
    if (no_display)
        platform_exit(1, "Unable to open a window", no_display);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        exit(1);
    }
    // Handlers run in reverse: the pad is closed before SDL shuts down.
    atexit(SDL_Quit);
    atexit(close_joystick);

    bool opened = open_screen();
    SDL_ShowCursor(0);
    if (!opened) {
        fprintf(stderr, "Unable to set up video: %s\n", SDL_GetError());
        exit(1);
    }
    check_screen_format();
    SDL_WM_SetCaption("Vortex Roll", "Vortex Roll");

    init_game();
}

bool start_headless_game()
{
    const char *no_display = display_problem();
    if (no_display) {
        fprintf(stderr, "Unable to open a screen: %s\n", no_display);
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        return false;
    atexit(SDL_Quit);
    if (!open_screen())
        return false;
    check_screen_format();
    init_game();
    return true;
}
