// What the predefined controls share: their state on the window, notifying the parent, colours.
#pragma once

#include <memory>
#include <string>

#include "window/wnd.h"

namespace win32::ctl {

// The control's state object, created on first use.
template <class State>
State* state_of(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (!w)
        return nullptr;
    if (!w->control)
        w->control = std::make_unique<State>();
    return static_cast<State*>(w->control.get());
}

inline DWORD style_of(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    return w ? w->style : 0;
}

inline const std::string& text_of(HWND hwnd)
{
    static const std::string none;
    Wnd* w = wnd_from_handle(hwnd);
    return w ? w->text : none;
}

inline bool enabled(HWND hwnd)
{
    return !(style_of(hwnd) & WS_DISABLED);
}

// WM_COMMAND(MAKEWPARAM(id, code), hwnd) to the parent. The parent may destroy the control
// while handling it: callers look at IsWindow before touching their state again.
inline void notify_parent(HWND hwnd, WORD code)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (!w || !w->parent)
        return;
    SendMessageA(w->parent->handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
                 reinterpret_cast<LPARAM>(hwnd));
}

// The brush the parent answers WM_CTLCOLOR* with (the DC's colours set by it); a system colour
// brush when it has none.
inline HBRUSH parent_brush(HWND hwnd, HDC dc, UINT msg, int fallback_colour)
{
    Wnd* w = wnd_from_handle(hwnd);
    HBRUSH brush = nullptr;
    if (w && w->parent)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageA(w->parent->handle, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    return brush ? brush : GetSysColorBrush(fallback_colour);
}

// Handles WM_SETFONT and WM_GETFONT for a control that keeps its font on the window.
inline bool font_message(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (!w)
        return false;
    if (msg == WM_SETFONT) {
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        result = 0;
        return true;
    }
    if (msg == WM_GETFONT) {
        result = reinterpret_cast<LRESULT>(w->font);
        return true;
    }
    return false;
}

inline HFONT font_of(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    return w ? w->font : nullptr;
}

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace win32::ctl
