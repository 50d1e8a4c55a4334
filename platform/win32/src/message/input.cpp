// The display's input events turned into messages.
#include <cstdlib>

#include "message/paint.h"
#include "message/queue.h"
#include "window/focus.h"
#include "window/geometry.h"
#include "window/state.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

struct ClickMemory {
    HWND hwnd = nullptr;
    int button = 0;
    DWORD time = 0;
    POINT pt{0, 0};
};

ClickMemory& last_click()
{
    static ClickMemory memory;
    return memory;
}

constexpr DWORD kDoubleClickMs = 500;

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

void set_key(KeyboardState& keys, int vk, bool down)
{
    auto& k = keys[static_cast<size_t>(vk & 0xFF)];
    if (down && !(k & 0x80))
        k ^= 0x01;  // toggles on each press
    k = static_cast<std::uint8_t>(down ? (k | 0x80) : (k & ~0x80));
}

// The generic modifier keys follow the event's modifier bits, whatever key events came before.
void apply_modifiers(KeyboardState& keys, unsigned modifiers)
{
    auto set_down = [&](int vk, bool down) {
        auto& k = keys[static_cast<size_t>(vk)];
        k = static_cast<std::uint8_t>(down ? (k | 0x80) : (k & ~0x80));
    };
    set_down(VK_SHIFT, modifiers & display::ModShift);
    set_down(VK_CONTROL, modifiers & display::ModCtrl);
    set_down(VK_MENU, modifiers & display::ModAlt);
}

bool down(const KeyboardState& keys, int vk)
{
    return (keys[static_cast<size_t>(vk)] & 0x80) != 0;
}

HWND keyboard_target(Wnd* top)
{
    auto& manager = wm();
    if (Wnd* f = wnd_from_handle(manager.focus))
        return f->handle;
    if (Wnd* a = wnd_from_handle(manager.active))
        return a->handle;
    return top && !(top->style & WS_DISABLED) ? top->handle : nullptr;
}

void key_event(const display::Event& e, Wnd* top, bool pressed)
{
    KeyboardState& keys = async_key_state();
    apply_modifiers(keys, e.modifiers);
    if (e.vk > 0 && e.vk < 256) {
        set_key(keys, e.vk, pressed);
        // The generic modifier follows its left and right keys.
        if (e.vk == VK_LSHIFT || e.vk == VK_RSHIFT)
            set_key(keys, VK_SHIFT, pressed);
        if (e.vk == VK_LCONTROL || e.vk == VK_RCONTROL)
            set_key(keys, VK_CONTROL, pressed);
        if (e.vk == VK_LMENU || e.vk == VK_RMENU)
            set_key(keys, VK_MENU, pressed);
    }
    HWND target = keyboard_target(top);
    if (!target)
        return;
    bool alt = down(keys, VK_MENU) || e.vk == VK_MENU || e.vk == VK_LMENU || e.vk == VK_RMENU;
    bool sys = (alt && !down(keys, VK_CONTROL)) || e.vk == VK_F10;
    UINT msg = pressed ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    DWORD lparam = 1 | ((e.scancode & 0xFF) << 16);
    if (down(keys, VK_MENU))
        lparam |= 1u << 29;
    if (!pressed || e.repeat)
        lparam |= 1u << 30;
    if (!pressed)
        lparam |= 1u << 31;
    post_input(target, msg, static_cast<WPARAM>(e.vk), static_cast<LPARAM>(lparam), keys);
}

// One WM_CHAR per code point of UTF-8 text.
void text_event(const display::Event& e, Wnd* top)
{
    // The display decides what is text (AltGr types, Alt+key does not), so all of it counts.
    const KeyboardState& keys = async_key_state();
    HWND target = keyboard_target(top);
    if (!target)
        return;
    const auto* s = reinterpret_cast<const unsigned char*>(e.text.data());
    size_t n = e.text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) {
            ++i;  // not UTF-8: skip the byte
            continue;
        }
        unsigned cp = len == 1 ? c : (c & (0x7F >> len));
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        i += ok ? len : 1;
        if (ok)
            post_input(target, WM_CHAR, cp, 1, keys);
    }
}

WPARAM mouse_keys(const KeyboardState& keys, unsigned buttons)
{
    WPARAM flags = 0;
    if (buttons & 1)
        flags |= MK_LBUTTON;
    if (buttons & 2)
        flags |= MK_MBUTTON;
    if (buttons & 4)
        flags |= MK_RBUTTON;
    if (down(keys, VK_SHIFT))
        flags |= MK_SHIFT;
    if (down(keys, VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

unsigned& held_buttons()
{
    static unsigned buttons = 0;
    return buttons;
}

void mouse_event(const display::Event& e, Wnd* top)
{
    KeyboardState& keys = async_key_state();
    apply_modifiers(keys, e.modifiers);
    POINT screen{top->rect.left + e.x, top->rect.top + e.y};
    cursor_position() = screen;
    unsigned& buttons = held_buttons();
    unsigned bit = e.button >= 1 && e.button <= 3 ? 1u << (e.button - 1) : 0;
    if (e.type == display::EventType::MouseDown)
        buttons |= bit;
    else if (e.type == display::EventType::MouseUp)
        buttons &= ~bit;
    else
        buttons = e.buttons;
    keys[VK_LBUTTON] = (buttons & 1) ? 0x80 : 0;
    keys[VK_MBUTTON] = (buttons & 2) ? 0x80 : 0;
    keys[VK_RBUTTON] = (buttons & 4) ? 0x80 : 0;

    Wnd* target = wnd_from_handle(wm().capture);
    if (!target) {
        if (top->style & WS_DISABLED)
            return;  // its modal dialog has the input
        target = hit_test(top, {e.x, e.y});
        if (!target || !is_alive(top))
            return;
    }
    if (e.type == display::EventType::MouseDown && wm().active != top->handle && !(top->style & WS_DISABLED)) {
        HWND target_handle = target->handle;
        UINT pressed = e.button == display::ButtonRight    ? WM_RBUTTONDOWN
                       : e.button == display::ButtonMiddle ? WM_MBUTTONDOWN
                                                           : WM_LBUTTONDOWN;
        LRESULT how = send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle),
                           MAKELPARAM(HTCLIENT, pressed));
        if (how != 3 && how != 4)  // MA_NOACTIVATE, MA_NOACTIVATEANDEAT
            set_active(top, WA_CLICKACTIVE);
        if (how == 2 || how == 4 || !(target = wnd_from_handle(target_handle)))  // ...ANDEAT
            return;
    }
    POINT origin = client_screen_origin(target);
    LPARAM where = MAKELPARAM(screen.x - origin.x, screen.y - origin.y);
    UINT msg = WM_MOUSEMOVE;
    if (e.type != display::EventType::MouseMove) {
        bool press = e.type == display::EventType::MouseDown;
        switch (e.button) {
        case display::ButtonLeft: msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case display::ButtonRight: msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case display::ButtonMiddle: msg = press ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return;
        }
        if (press) {
            ClickMemory& last = last_click();
            DWORD now = tick_count();
            bool dbl = (target->cls->style & CS_DBLCLKS) && last.hwnd == target->handle && last.button == e.button &&
                       now - last.time <= kDoubleClickMs && std::abs(last.pt.x - screen.x) <= 2 &&
                       std::abs(last.pt.y - screen.y) <= 2;
            if (dbl) {
                msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                last = {};
            } else {
                last = {target->handle, e.button, now, screen};
            }
        }
    }
    post_input(target->handle, msg, mouse_keys(keys, buttons), where, keys);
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
    last_click() = {};
    held_buttons() = 0;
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

SHORT GetKeyState(int virtualKey)
{
    auto k = win32::current_key_state()[static_cast<size_t>(virtualKey & 0xFF)];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    auto k = win32::async_key_state()[static_cast<size_t>(virtualKey & 0xFF)];
    return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}
