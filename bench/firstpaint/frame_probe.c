/* Preloaded into a program under the first-paint benchmark: reports, on the descriptor named by
 * FIRSTPAINT_FD, the monotonic time of every SDL window-surface update to a shown window and of
 * the first time the program then blocks for events: in SDL's wait, or in a wait of its own that
 * asks SDL_HasEvents() whether anything is queued before it sleeps (and hears no). Both programs measured get the same probe,
 * so its own cost cancels out of the ratios. With FIRSTPAINT_STOP set, the program ends there (for
 * counting instructions up to the first frame under callgrind, which writes its counts at exit).
 * The idle line also counts the X round trips made until then: every wait of Xlib for a reply
 * goes through _XReply, which libX11 calls through its own symbol table, so the probe sees it.
 * Under callgrind each update also dumps the counts so far (callgrind's client request, a no-op
 * elsewhere): what the dumps hold together is what ran up to the first frame, whatever the
 * program does after it before it waits. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_DUMP_STATS_AT
#define CALLGRIND_DUMP_STATS_AT(what) ((void)(what))
#endif

static int probe_fd = -2;
static int presented;
static int settled;
static long round_trips;

static int fd(void)
{
    if (probe_fd == -2) {
        const char* s = getenv("FIRSTPAINT_FD");
        probe_fd = s ? atoi(s) : -1;
    }
    return probe_fd;
}

static void report(const char* what)
{
    if (fd() < 0)
        return;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[96];
    int n = snprintf(line, sizeof line, "%s %lld %ld\n", what, (long long)t.tv_sec * 1000000000LL + t.tv_nsec,
                     round_trips);
    if (n > 0 && write(fd(), line, (size_t)n) < 0)
        probe_fd = -1;
}

static void after_update(SDL_Window* window)
{
    if (settled || !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
        return;
    presented = 1;
    report("present");
    CALLGRIND_DUMP_STATS_AT("present");
}

static void before_wait(int timeout)
{
    if (presented && !settled && timeout != 0) {
        settled = 1;
        report("idle");
        if (getenv("FIRSTPAINT_STOP"))
            _exit(0);
    }
}

#define NEXT(type, name) ((type)dlsym(RTLD_NEXT, name))

/* Xlib's wait for the reply to a request (libX11's internal interface; the types do not matter
 * here, only that the call is passed on unchanged). */
int _XReply(void* dpy, void* reply, int extra, int discard)
{
    static int (*real)(void*, void*, int, int);
    if (!real)
        real = NEXT(int (*)(void*, void*, int, int), "_XReply");
    if (!settled)
        ++round_trips;
    return real(dpy, reply, extra, discard);
}

int SDL_UpdateWindowSurface(SDL_Window* window)
{
    static int (*real)(SDL_Window*);
    if (!real)
        real = NEXT(int (*)(SDL_Window*), "SDL_UpdateWindowSurface");
    int r = real(window);
    after_update(window);
    return r;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int n)
{
    static int (*real)(SDL_Window*, const SDL_Rect*, int);
    if (!real)
        real = NEXT(int (*)(SDL_Window*, const SDL_Rect*, int), "SDL_UpdateWindowSurfaceRects");
    int r = real(window, rects, n);
    after_update(window);
    return r;
}

int SDL_WaitEvent(SDL_Event* event)
{
    static int (*real)(SDL_Event*);
    if (!real)
        real = NEXT(int (*)(SDL_Event*), "SDL_WaitEvent");
    before_wait(-1);
    return real(event);
}

int SDL_WaitEventTimeout(SDL_Event* event, int timeout)
{
    static int (*real)(SDL_Event*, int);
    if (!real)
        real = NEXT(int (*)(SDL_Event*, int), "SDL_WaitEventTimeout");
    before_wait(timeout);
    return real(event, timeout);
}

SDL_bool SDL_HasEvents(Uint32 min_type, Uint32 max_type)
{
    static SDL_bool (*real)(Uint32, Uint32);
    if (!real)
        real = NEXT(SDL_bool (*)(Uint32, Uint32), "SDL_HasEvents");
    SDL_bool r = real(min_type, max_type);
    if (!r)
        before_wait(-1);
    return r;
}
