/* The floor for the first-paint benchmark: the least an SDL2 program does to show a dialog-sized
 * window, with the same hints and the same kind of surface as the platform's SDL backend: a few
 * rectangles and one line of FreeType text, presented once, then idle until closed. */
#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>
#include <unistd.h>

enum { kWidth = 372, kHeight = 192 };

static const char* const kFonts[] = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

static void fill(SDL_Surface* s, int x, int y, int w, int h, Uint8 r, Uint8 g, Uint8 b)
{
    SDL_Rect rect = {x, y, w, h};
    SDL_FillRect(s, &rect, SDL_MapRGB(s->format, r, g, b));
}

static void frame(SDL_Surface* s, int x, int y, int w, int h)
{
    fill(s, x, y, w, 1, 255, 255, 255);
    fill(s, x, y, 1, h, 255, 255, 255);
    fill(s, x, y + h - 1, w, 1, 105, 105, 105);
    fill(s, x + w - 1, y, 1, h, 105, 105, 105);
}

/* Black text blended over the surface; 32-bit surfaces only, which is what X11 gives. */
static void text(SDL_Surface* s, FT_Face face, int x, int baseline, const char* str)
{
    if (s->format->BytesPerPixel != 4)
        return;
    for (; *str; ++str) {
        if (FT_Load_Char(face, (unsigned char)*str, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            int py = baseline - g->bitmap_top + (int)row;
            if (py < 0 || py >= s->h)
                continue;
            Uint32* line = (Uint32*)((Uint8*)s->pixels + (size_t)py * s->pitch);
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                int px = x + g->bitmap_left + (int)col;
                unsigned a = g->bitmap.buffer[row * g->bitmap.pitch + col];
                if (px < 0 || px >= s->w || a == 0)
                    continue;
                Uint8 r, gr, b;
                SDL_GetRGB(line[px], s->format, &r, &gr, &b);
                line[px] = SDL_MapRGB(s->format, (Uint8)(r * (255 - a) / 255), (Uint8)(gr * (255 - a) / 255),
                                      (Uint8)(b * (255 - a) / 255));
            }
        }
        x += (int)(g->advance.x >> 6);
    }
}

int main(void)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "firstpaint_bare");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "firstpaint_bare: %s\n", SDL_GetError());
        return 1;
    }
    SDL_StopTextInput();

    FT_Library ft;
    FT_Face face = NULL;
    if (FT_Init_FreeType(&ft) != 0)
        return 1;
    for (size_t i = 0; i < sizeof kFonts / sizeof kFonts[0] && !face; ++i) {
        if (access(kFonts[i], R_OK) == 0 && FT_New_Face(ft, kFonts[i], 0, &face) != 0)
            face = NULL;
    }
    if (!face) {
        fprintf(stderr, "firstpaint_bare: no font\n");
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, 11);

    SDL_Window* window = SDL_CreateWindow("Bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                          SDL_WINDOW_HIDDEN);
    if (!window) {
        fprintf(stderr, "firstpaint_bare: %s\n", SDL_GetError());
        return 1;
    }
    SDL_ShowWindow(window);
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s)
        return 1;
    fill(s, 0, 0, kWidth, kHeight, 240, 240, 240);
    frame(s, 12, 12, 150, 24);
    frame(s, 12, 48, 150, 24);
    frame(s, 180, 12, 180, 60);
    fill(s, 181, 13, 178, 58, 255, 255, 255);
    text(s, face, 16, 120, "Sends a registered message to itself");
    SDL_UpdateWindowSurface(window);

    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
            break;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
