// The one interface between the windowing layer and whatever shows its windows.
//
// A backend owns top-level surfaces (32-bit pixels, 0x00RRGGBB), reports input as events in
// virtual-key terms, and sleeps in wait() until something happens. Everything except wake() is
// called on the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace display {

using SurfaceId = std::uint32_t;  // 0 is never a surface

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Rect&) const = default;
};

// Pixels of one surface, rows top to bottom, 0x00RRGGBB.
struct PixelBuffer {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels
    std::uint32_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

// An icon's pixels, rows top to bottom, 0xAARRGGBB (not premultiplied), width*height of them.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    bool valid() const
    {
        return width > 0 && height > 0 &&
               argb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

struct SurfaceDesc {
    Rect frame;                 // client area in screen coordinates
    std::string title;          // UTF-8
    bool resizable = false;
    bool app_window = true;     // shows a task-bar entry
    bool has_close_box = true;
    bool has_minimize_box = false;
    bool has_maximize_box = false;
    SurfaceId owner = 0;        // kept above its owner while both are shown
    bool dialog = false;        // a dialog of its owner (modal to it while the owner is disabled)
    bool popup = false;         // a pop-up menu: no frame, placed exactly where asked, above the
                                // others, never takes the keyboard focus from its owner
    bool centred = false;       // the frame was centred (on the work area or the owner): where the
                                // desktop draws a frame around it, that frame is centred instead
};

// Modifier bits carried by key and mouse events.
enum Modifier : unsigned {
    ModShift = 1u << 0,
    ModCtrl = 1u << 1,
    ModAlt = 1u << 2,
    ModSuper = 1u << 3,
};

enum class EventType {
    KeyDown,        // vk, modifiers, repeat
    KeyUp,          // vk, modifiers
    Text,           // text (UTF-8, one or more characters)
    MouseMove,      // x, y, buttons, modifiers
    MouseDown,      // x, y, button, modifiers
    MouseUp,        // x, y, button, modifiers
    CloseRequest,   // the close box, the desktop's close shortcut, termination, or the
                    // surface's window taken away from under the program (another program
                    // destroyed it): the window is to go, as if its close box were used
    Minimized,
    Restored,
    Exposed,        // the surface must be presented again whole
    FocusGained,    // the surface became the active one
    FocusLost,
    DpiChanged,
};

enum MouseButton : int { ButtonLeft = 1, ButtonMiddle = 2, ButtonRight = 3 };

struct Event {
    EventType type = EventType::Exposed;
    SurfaceId surface = 0;
    int vk = 0;              // Win32 virtual-key code for key events
    unsigned scancode = 0;
    bool repeat = false;
    unsigned modifiers = 0;  // Modifier bits
    std::string text;
    int x = 0;               // surface-relative pixels for mouse events
    int y = 0;
    int button = 0;          // MouseButton for MouseDown/MouseUp
    unsigned buttons = 0;    // bit (1 << (button-1)) per held button, for MouseMove
    // CloseRequest: the program is asked to end (display/termination.h), not only this window.
    // Every shown surface is told, the newest first; with none shown, the next one shown is.
    bool termination = false;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;

    // Screen geometry of the primary display, in pixels, and its DPI (96 when nothing says).
    virtual Rect screen() const = 0;
    virtual Rect work_area() const = 0;
    virtual int dpi() const = 0;
    // Bits per pixel of the primary display's pixels: what icons are matched to.
    virtual int colour_depth() const = 0;

    virtual SurfaceId create_surface(const SurfaceDesc& desc) = 0;
    virtual void destroy_surface(SurfaceId id) = 0;
    virtual void set_title(SurfaceId id, const std::string& title) = 0;
    virtual void set_frame(SurfaceId id, const Rect& frame) = 0;   // may resize the pixels
    virtual void show(SurfaceId id, bool visible) = 0;
    virtual void minimize(SurfaceId id) = 0;
    virtual void restore(SurfaceId id) = 0;
    virtual void raise(SurfaceId id) = 0;
    // The windowing layer's window of the surface stopped or started taking input; the dialogs
    // it owns are modal to it meanwhile. Nothing for backends that have no desktop to tell.
    virtual void set_enabled(SurfaceId id, bool enabled) { (void)id, (void)enabled; }
    // The window's icons for the desktop: the big one (task bar, window switcher) and the small
    // one (the caption); the desktop takes whichever size suits it. A small icon left empty is
    // the big one again; both empty clear the icon.
    virtual void set_icon(SurfaceId id, const IconPixels& big, const IconPixels& small) = 0;
    // One picture for both.
    void set_icon(SurfaceId id, int width, int height, const std::vector<std::uint32_t>& argb)
    {
        set_icon(id, IconPixels{width, height, argb}, IconPixels{});
    }
    virtual PixelBuffer pixels(SurfaceId id) = 0;
    // Shows the given changed rectangles (surface coordinates) of the pixels, at the latest when
    // wait() is next called: a backend may gather what one turn of the loop presents into one
    // update. What pixels() gives stays valid until the next pixels(), set_frame(), wait() or
    // destroy_surface() of the surface.
    virtual void present(SurfaceId id, const std::vector<Rect>& changed) = 0;

    // Blocks until an event is pending, wake() is called, or timeout_ms passes (-1: no limit).
    // Returns true when an event may be pending.
    virtual bool wait(int timeout_ms) = 0;
    // Thread-safe; makes a current or the next wait() return.
    virtual void wake() = 0;
    // A descriptor that wait() watches as well: once it is readable, wait() returns as it does
    // for an event. One at a time; -1 watches none. False when this backend cannot watch one,
    // and then only wake() ends a wait early.
    virtual bool watch_in_wait(int fd) { (void)fd; return false; }
    virtual bool poll_event(Event& out) = 0;

    // Text input (input method) for the focused edit field; caret in surface coordinates.
    virtual void start_text_input(SurfaceId id, const Rect& caret) = 0;
    virtual void stop_text_input() = 0;

    // The clipboard's text: "" when it holds none, nullopt when it holds some that could not be
    // read (its owner did not answer in time, answered with something that is not text, or
    // offered more than a backend takes). A caller that pastes leaves things as they were then.
    virtual std::optional<std::string> read_clipboard_text() = 0;
    virtual void set_clipboard_text(const std::string& text) = 0;
    // X11 primary selection, the same way; backends without one keep it to themselves.
    virtual std::optional<std::string> read_primary_selection_text() = 0;
    virtual void set_primary_selection_text(const std::string& text) = 0;
    // The same texts with what could not be read taken as empty.
    std::string clipboard_text() { return read_clipboard_text().value_or(std::string()); }
    std::string primary_selection_text() { return read_primary_selection_text().value_or(std::string()); }

    // Sounds the desktop's bell (or its event sound). False when nothing can sound.
    virtual bool beep() = 0;

    // Writes the surface's current pixels to a PNG file. Returns false with errno-style failure.
    virtual bool screenshot(SurfaceId id, const std::string& png_path) = 0;
};

// Chooses the backend at start-up: QUORVEL_DISPLAY=headless selects the headless one; otherwise
// the real one when a display is there. Returns null with a reason when none can be had.
std::unique_ptr<Backend> create_backend(std::string& why_not);

// Writes 0x00RRGGBB pixels to a PNG file.
bool write_png(const std::string& path, const PixelBuffer& pixels);

}  // namespace display
