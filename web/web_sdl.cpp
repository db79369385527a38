// The part of SDL 1.2 that the game's shell and renderer (and the tests'
// platform) call, for the browser: surfaces in plain memory in the
// desktop's 0x00RRGGBB format, the pictures read from their BMP bytes, an
// event queue that the page fills, and no joystick (the page turns pads
// into the handheld pad's button events). Emscripten's own SDL keeps
// surfaces in canvases (lossy at alpha 0, a copy per lock), gives the
// screen another channel order and decodes pictures through the browser,
// so the game never uses it. What platform/platform.h asks of the browser
// is in web/web_platform.cpp.
#include <emscripten.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "web/web.h"

// The last error, for SDL_GetError.
static char last_error[160] = "";

// Events queued by the page and by SDL_PushEvent, oldest first.
static const int EVENT_QUEUE_SIZE = 256;
static SDL_Event event_queue[EVENT_QUEUE_SIZE];
static int event_head, event_count;

// The screen SDL_SetVideoMode made, which SDL_FreeSurface never frees.
static SDL_Surface *screen_surface;

void web_set_error(const char *message)
{
    snprintf(last_error, sizeof last_error, "%s", message);
}

extern "C" {

int SDL_Init(Uint32)
{
    return 0;
}

void SDL_Quit(void)
{
}

const char *SDL_GetError(void)
{
    return last_error;
}

SDL_Surface *SDL_CreateRGBSurface(Uint32, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask)
{
    if (depth != 32 || width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        web_set_error("only 32-bit surfaces are made in the browser");
        return nullptr;
    }
    SDL_Surface *s = (SDL_Surface *)calloc(1, sizeof(SDL_Surface));
    SDL_PixelFormat *f = (SDL_PixelFormat *)calloc(1, sizeof(SDL_PixelFormat));
    void *pixels = calloc((size_t)width * height, 4);
    if (!s || !f || !pixels) {
        free(s);
        free(f);
        free(pixels);
        web_set_error("out of memory");
        return nullptr;
    }
    f->BitsPerPixel = 32;
    f->BytesPerPixel = 4;
    f->Rmask = Rmask;
    f->Gmask = Gmask;
    f->Bmask = Bmask;
    f->Amask = Amask;
    f->Rshift = 16;
    f->Gshift = 8;
    s->format = f;
    s->w = width;
    s->h = height;
    s->pitch = width * 4;
    s->pixels = pixels;
    s->clip_rect.w = width;
    s->clip_rect.h = height;
    s->refcount = 1;
    return s;
}

void SDL_FreeSurface(SDL_Surface *s)
{
    if (!s || s == screen_surface)
        return;
    free(s->pixels);
    free(s->format);
    free(s);
}

// The page's canvas as SDL would describe the display: 32-bit 0x00RRGGBB.
const SDL_VideoInfo *SDL_GetVideoInfo(void)
{
    static SDL_PixelFormat canvas_format;
    static SDL_VideoInfo canvas;
    canvas_format.BitsPerPixel = 32;
    canvas_format.BytesPerPixel = 4;
    canvas_format.Rmask = 0xFF0000;
    canvas_format.Gmask = 0xFF00;
    canvas_format.Bmask = 0xFF;
    canvas.vfmt = &canvas_format;
    return &canvas;
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32)
{
    if (screen_surface)
        return screen_surface;
    if (bpp != 32) {
        web_set_error("the page shows a 32-bit screen only");
        return nullptr;
    }
    screen_surface = SDL_CreateRGBSurface(0, width, height, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    return screen_surface;
}

int SDL_ShowCursor(int)
{
    return 0;
}

void SDL_WM_SetCaption(const char *, const char *)
{
}

int SDL_LockSurface(SDL_Surface *)
{
    return 0;
}

void SDL_UnlockSurface(SDL_Surface *)
{
}

int SDL_FillRect(SDL_Surface *s, const SDL_Rect *rect, Uint32 colour)
{
    int x0 = rect ? rect->x : 0, y0 = rect ? rect->y : 0;
    int x1 = rect ? x0 + rect->w : s->w, y1 = rect ? y0 + rect->h : s->h;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > s->w ? s->w : x1;
    y1 = y1 > s->h ? s->h : y1;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            ((Uint32 *)((Uint8 *)s->pixels + y * s->pitch))[x] = colour;
    return 0;
}

SDL_bool SDL_SetClipRect(SDL_Surface *s, const SDL_Rect *rect)
{
    SDL_Rect whole = {0, 0, s->w, s->h};
    s->clip_rect = rect ? *rect : whole;
    return SDL_TRUE;
}

// The stream of `fp`, which it closes when it cannot be made.
static SDL_RWops *stream_of(FILE *fp)
{
    SDL_RWops *rw = (SDL_RWops *)calloc(1, sizeof(SDL_RWops));
    if (!rw) {
        fclose(fp);
        return nullptr;
    }
    rw->hidden.unknown.data1 = fp;
    return rw;
}

SDL_RWops *SDL_RWFromFile(const char *name, const char *mode)
{
    FILE *fp = fopen(name, mode);
    if (!fp) {
        web_set_error("the file cannot be opened");
        return nullptr;
    }
    return stream_of(fp);
}

SDL_RWops *SDL_RWFromConstMem(const void *mem, int size)
{
    FILE *fp = fmemopen(const_cast<void *>(mem), (size_t)size, "rb");
    if (!fp) {
        web_set_error("the picture's bytes cannot be read");
        return nullptr;
    }
    return stream_of(fp);
}

SDL_Surface *SDL_LoadBMP_RW(SDL_RWops *rw, int freesrc)
{
    if (!rw)
        return nullptr;
    FILE *fp = (FILE *)rw->hidden.unknown.data1;
    SDL_Surface *s = web_read_bmp(fp);
    if (freesrc) {
        fclose(fp);
        free(rw);
    }
    return s;
}

SDL_Surface *SDL_ConvertSurface(SDL_Surface *src, SDL_PixelFormat *fmt, Uint32)
{
    // Pictures are read straight into the screen's format, so converting
    // is copying; anything else is refused rather than guessed.
    const SDL_PixelFormat *sf = src->format;
    if (fmt->BitsPerPixel != 32 || sf->Rmask != fmt->Rmask || sf->Gmask != fmt->Gmask || sf->Bmask != fmt->Bmask) {
        web_set_error("the browser converts only between equal 32-bit formats");
        return nullptr;
    }
    SDL_Surface *s = SDL_CreateRGBSurface(0, src->w, src->h, 32, fmt->Rmask, fmt->Gmask, fmt->Bmask, 0);
    if (!s)
        return nullptr;
    for (int y = 0; y < src->h; y++)
        memcpy((Uint8 *)s->pixels + y * s->pitch, (Uint8 *)src->pixels + y * src->pitch, (size_t)src->w * 4);
    return s;
}

void SDL_UpdateRect(SDL_Surface *s, Sint32, Sint32, Uint32 w, Uint32 h)
{
    if (s == screen_surface)
        web_show_screen(s->pixels, s->pitch, (int)w, (int)h);
}

int SDL_PushEvent(SDL_Event *event)
{
    if (event_count == EVENT_QUEUE_SIZE)
        return -1;
    event_queue[(event_head + event_count) % EVENT_QUEUE_SIZE] = *event;
    event_count++;
    return 0;
}

int SDL_PollEvent(SDL_Event *event)
{
    if (event_count == 0)
        return 0;
    if (event)
        *event = event_queue[event_head];
    event_head = (event_head + 1) % EVENT_QUEUE_SIZE;
    event_count--;
    return 1;
}

void SDL_Delay(Uint32)
{
    // Nothing in a page may wait: the browser would stop drawing.
}

int SDL_NumJoysticks(void)
{
    return 0;
}

SDL_Joystick *SDL_JoystickOpen(int)
{
    return nullptr;
}

void SDL_JoystickClose(SDL_Joystick *)
{
}

Sint16 SDL_JoystickGetAxis(SDL_Joystick *, int)
{
    return 0;
}

}  // extern "C"
