// The display's events: input becomes queued messages, the rest changes window state directly.
#include "message/input.h"
#include "message/paint.h"
#include "window/focus.h"
#include "window/state.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

Wnd* top_level_for_surface(display::SurfaceId id)
{
    if (!id)
        return nullptr;
    for (Wnd* t : wm().top_levels) {
        if (t->surface == id)
            return t;
    }
    return nullptr;
}

void focus_gained(Wnd* top)
{
    if (!(top->style & WS_DISABLED)) {
        set_active(top);
        return;
    }
    // A window disabled by its modal dialog hands the activation to that dialog.
    for (Wnd* t : wm().top_levels) {
        if (t->owner == top && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) {
            set_active(t);
            return;
        }
    }
}

void handle(const display::Event& e)
{
    Wnd* top = top_level_for_surface(e.surface);
    using display::EventType;
    switch (e.type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
        key_event(e, top, e.type == EventType::KeyDown);
        break;
    case EventType::Text:
        text_event(e, top);
        break;
    case EventType::MouseMove:
    case EventType::MouseDown:
    case EventType::MouseUp:
        if (top || (top = wnd_from_handle(wm().capture) ? top_level_of(wnd_from_handle(wm().capture)) : nullptr))
            mouse_event(e, top);
        break;
    case EventType::CloseRequest:
        if (top && !(top->style & WS_DISABLED))
            post(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case EventType::Minimized:
    case EventType::Restored:
        if (top) {
            bool iconic = e.type == EventType::Minimized;
            if (!is_echo_of_request(top, iconic))
                set_iconic(top, iconic);
        }
        break;
    case EventType::Exposed:
        if (top && top->surface) {
            display::PixelBuffer px = backend().pixels(top->surface);
            backend().present(top->surface, {display::Rect{0, 0, px.width, px.height}});
        }
        break;
    case EventType::FocusGained:
        if (top)
            focus_gained(top);
        break;
    case EventType::FocusLost:
        if (top && wm().active == top->handle)
            set_active(nullptr);
        break;
    case EventType::DpiChanged:
        if (top)
            invalidate(top, nullptr, true, true);
        break;
    }
}

}  // namespace

void reset_input()
{
    reset_mouse();
}

int pump_display_events()
{
    display::Backend* b = backend_if_any();
    if (!b)
        return 0;
    int taken = 0;
    display::Event e;
    while (b->poll_event(e)) {
        ++taken;
        handle(e);
    }
    return taken;
}

}  // namespace win32
