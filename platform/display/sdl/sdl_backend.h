// The SDL2 backend's internals: one SDL window per surface, each with its own pixel buffer that
// present() copies into SDL's window surface.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "sdl_wayland.h"
#include "sdl_xlink.h"

namespace display::sdl {

struct Window {
    SurfaceId id = 0;
    SDL_Window* window = nullptr;
    std::uint32_t sdl_id = 0;
    SurfaceDesc desc;
    Rect frame;
    // Where the program draws: SDL's window surface itself when it holds 0x00RRGGBB pixels of
    // the frame's size, else a buffer of our own (frame.width * frame.height) that presenting
    // converts into it.
    SDL_Surface* surface = nullptr;
    std::vector<std::uint32_t> pixels;
    // Where SDL gives the window no surface (its Wayland driver has no software framebuffer):
    // the buffer goes out through a renderer and a streaming texture of the frame's size.
    bool no_surface = false;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::uint32_t rendered_state = 0;  // frame_state() when the renderer last presented
    std::vector<Rect> unshown;  // presented, to reach the screen before SDL reads the server again
    unsigned long whole_put = 0;  // X11: the number of the latest request that put the whole window
    bool visible = false;
    bool minimized = false;
    bool kept_above_by_desktop = false;  // the desktop knows the owner (transient-for)
    bool enabled = true;                 // takes input; its dialogs are modal to it when not
    unsigned long xid = 0;               // the X11 window, 0 on other video drivers
    bool mapped_by_us = false;           // a pop-up shown and hidden through the X link
    bool frame_centred = false;          // a centred window's desktop frame has been centred
    unsigned frames_question = 0;        // whether the window manager tells frames, asked at creation
    bool visible_once = false;           // has been shown
    // Another program destroyed the X window: SDL must not be asked to do anything with it
    // (it would wait for the server to map it, forever) except to forget it.
    bool lost = false;
};

class SdlBackend : public Backend {
public:
    // Call after SDL_Init(SDL_INIT_VIDEO) succeeded; the backend quits SDL when destroyed.
    SdlBackend();
    ~SdlBackend() override;

    const char* name() const override { return "sdl"; }
    Rect screen() const override;
    Rect work_area() const override;
    int dpi() const override { return dpi_; }
    int colour_depth() const override;

    SurfaceId create_surface(const SurfaceDesc& desc) override;
    void destroy_surface(SurfaceId id) override;
    void set_title(SurfaceId id, const std::string& title) override;
    void set_frame(SurfaceId id, const Rect& frame) override;
    void show(SurfaceId id, bool visible) override;
    void minimize(SurfaceId id) override;
    void restore(SurfaceId id) override;
    void raise(SurfaceId id) override;
    void set_enabled(SurfaceId id, bool enabled) override;
    using Backend::set_icon;
    // On X11 both icons go to the window manager (_NET_WM_ICON holds every size); elsewhere SDL
    // takes the big one alone.
    void set_icon(SurfaceId id, const IconPixels& big, const IconPixels& small) override;
    PixelBuffer pixels(SurfaceId id) override;
    void present(SurfaceId id, const std::vector<Rect>& changed) override;

    // On X11, once the backend has SDL's connection: SDL's events pumped, then a sleep in poll()
    // on the connection, the wake-up descriptor and the watched one. Elsewhere SDL's own wait.
    bool wait(int timeout_ms) override;
    // Thread-safe and async-signal-safe on X11 (an eventfd); elsewhere an SDL event.
    void wake() override;
    // X11 only.
    bool watch_in_wait(int fd) override;
    bool poll_event(Event& out) override;

    void start_text_input(SurfaceId id, const Rect& caret) override;
    void stop_text_input() override;

    // On X11 through the backend's own window on SDL's connection, in pieces (INCR) both ways;
    // elsewhere SDL's, which cannot tell a failed read from an empty clipboard.
    std::optional<std::string> read_clipboard_text() override;
    void set_clipboard_text(const std::string& text) override;
    // The desktop's primary selection (X11, and Wayland where the compositor offers it).
    std::optional<std::string> read_primary_selection_text() override;
    void set_primary_selection_text(const std::string& text) override;
    bool beep() override;

    bool screenshot(SurfaceId id, const std::string& png_path) override;

private:
    Window* find(SurfaceId id);
    // The window only while SDL may still be asked to change it.
    Window* find_live(SurfaceId id);
    // SDL's X11 connection as the backend uses it itself; null on other video drivers.
    XLink* xlink();
    void attach_x(SDL_Window* window);
    void report_lost_windows();
    Window* find_sdl(std::uint32_t sdl_window_id);
    void present_whole(Window& w);
    // Sends the window's own buffer out through its renderer (no_surface).
    void render(Window& w, const std::vector<Rect>& changed);
    void drop_renderer(Window& w);
    // What of SDL's window state the desktop's decorations show (the renderer path).
    static Uint32 frame_state(const Window& w);
    // Makes the window's pixels current: SDL replaces its surface after a size change, and
    // what was drawn moves along.
    void settle_pixels(Window& w);
    // Copies what was drawn into SDL's surface into a buffer of the window's own.
    void forget_surface(Window& w);
    // Sends what was presented since the last time to the screen, once per window.
    void show_presented();
    // Whether poll_event() leaves the server unread for now (see show()).
    bool reading_deferred();
    bool wait_on_x(int timeout_ms);
    // Moves a centred window so that the desktop's frame around it is centred on the same
    // point, once the window manager has said how large that frame is; once per window.
    void centre_frame(Window& w);
    // Whether the window's frame is centred on its owner's.
    bool owner_centres(const Window& w);
    // Appends the display events that one SDL event stands for (often none).
    void translate(const SDL_Event& e);
    void translate_window_event(const SDL_WindowEvent& e);
    void translate_key(const SDL_KeyboardEvent& e);
    void push(EventType type, SurfaceId surface);
    // The program is asked to end: close requests for the shown windows (display.h).
    void ask_to_terminate();
    // The surface that input without a window of its own belongs to.
    SurfaceId active_surface() const;
    // The SDL window units that `pixels` take, at least 1.
    int units(int pixels) const { return std::max(units_for_pixels(pixels, scale_), 1); }

    std::map<SurfaceId, std::unique_ptr<Window>> windows_;
    SurfaceId next_id_ = 1;
    SurfaceId focused_ = 0;
    std::uint32_t wake_event_ = 0;
    std::atomic<bool> wake_queued_{false};  // an SDL wake event is in SDL's queue
    int wake_fd_ = -1;                      // eventfd that the X11 wait polls
    std::atomic<bool> wake_fd_set_{false};  // written and not read yet
    std::atomic<bool> polls_x_{false};      // the wait sleeps in poll(): x_ is there
    int watched_fd_ = -1;
    int dpi_ = 96;
    int scale_ = 1;  // pixels per SDL window unit (a Wayland output's scale)
    // Set while a window just shown paints its first frame: SDL is not asked to read the server
    // until the program next waits (its frame has gone out then), or for a bounded time.
    bool defer_reading_ = false;
    std::chrono::steady_clock::time_point reading_deferred_until_{};
    int deferred_polls_left_ = 0;
    bool quit_pending_ = false;   // termination asked for while no window was shown
    unsigned last_key_mods_ = 0;  // SDL_Keymod after the latest key event
    unsigned released_by_grab_ = 0;  // SDL button masks whose release the backend made up
    unsigned silent_releases_ = 0;   // SDL button masks whose next release only SDL hears
    std::deque<Event> pending_;
    bool x11_ = false;            // SDL drives X11
    std::unique_ptr<XLink> x_;
};

// The DPI that fonts and metrics should use: QUORVEL_DPI when set, else the desktop's Xft.dpi,
// else 96 for each pixel that a unit of the output holds (a Wayland output's scale).
int choose_dpi(int output_scale = 1);

}  // namespace display::sdl
