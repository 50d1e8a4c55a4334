// The display's events: input becomes queued messages, the rest changes window state directly.
#include "message/input.h"

#include <algorithm>

#include "system/backend.h"
#include "window/focus.h"
#include "window/state.h"
#include "window/update.h"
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

// Past this, whatever has not closed when asked (a box without a way to cancel, a window that
// refuses) is ended by quitting every message loop.
constexpr UINT kTerminationGraceMs = 500;

void CALLBACK end_every_loop(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    PostQuitMessage(0);
}

InputState::Termination& termination()
{
    return process_state().input->termination;
}

void begin_termination()
{
    if (termination().requested)
        return;
    termination().requested = true;
    SetTimer(nullptr, 0, kTerminationGraceMs, end_every_loop);
}

// Asks every shown, enabled top-level window that has not been asked yet to close, the top one
// first, as its close box would: a message box or dialog takes that as Cancel.
void ask_windows_to_close()
{
    auto& asked = termination().asked;
    std::erase_if(asked, [](HWND h) { return !wnd_from_handle(h); });
    for (Wnd* t : wm().top_levels) {
        if (!(t->style & WS_VISIBLE) || (t->style & WS_DISABLED) ||
            std::find(asked.begin(), asked.end(), t->handle) != asked.end())
            continue;
        asked.push_back(t->handle);
        post(t->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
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
        // The program is to end, not just this window: kept until every window has gone, since
        // the window behind a modal box cannot be asked until the box has ended.
        if (e.termination)
            begin_termination();
        else if (top && !(top->style & WS_DISABLED))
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

bool is_input(const display::Event& e)
{
    using display::EventType;
    switch (e.type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::Text:
    case EventType::MouseMove:
    case EventType::MouseDown:
    case EventType::MouseUp:
        return true;
    default:
        return false;
    }
}

// Display events that wait for the input before them to be taken, oldest first.
std::deque<display::Event>& held()
{
    return process_state().input->held;
}

void hold(const display::Event& e)
{
    auto& events = held();
    // Only the latest position of a run of moves matters.
    if (e.type == display::EventType::MouseMove && !events.empty() &&
        events.back().type == display::EventType::MouseMove && events.back().surface == e.surface &&
        events.back().modifiers == e.modifiers) {
        events.back() = e;
        return;
    }
    events.push_back(e);
}

bool must_wait(const display::Event& e)
{
    // A move right behind a queued move takes its place, as moves always have.
    if (e.type == display::EventType::MouseMove && mouse_move_queued_last())
        return false;
    return is_input(e) && input_waiting();
}

// Turns held events into messages, oldest first: all of them, or only until one must go on
// waiting for the input queued before it. Returns how many.
int deliver_held(bool all)
{
    int taken = 0;
    auto& events = held();
    while (!events.empty() && (all || !must_wait(events.front()))) {
        display::Event e = std::move(events.front());
        events.pop_front();
        ++taken;
        handle(e);
    }
    return taken;
}

}  // namespace

int flush_held_input()
{
    return deliver_held(true);
}

// Input becomes a message only once the input before it has been taken, so that the window a
// key or a click goes to is decided when its turn comes, as if the queue held the raw input:
// what is typed after a Tab goes to the field the Tab moved to, the release that ends a fast
// drag goes to the window holding the capture, and a click behind the key that opened a
// message box meets the disabled window. Whatever the display sends after held input waits
// behind it, in order.
int pump_display_events()
{
    int taken = deliver_held(false);
    auto& events = held();
    if (display::Backend* b = backend_if_any()) {
        display::Event e;
        while (b->poll_event(e)) {
            // The program is to end: that waits for no input.
            if (e.type == display::EventType::CloseRequest && e.termination) {
                begin_termination();
                continue;
            }
            if (!events.empty() || must_wait(e)) {
                hold(e);
                continue;
            }
            ++taken;
            handle(e);
        }
    }
    if (termination().requested)
        ask_windows_to_close();
    return taken;
}

}  // namespace win32
