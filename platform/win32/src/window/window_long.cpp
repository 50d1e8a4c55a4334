#include <cstring>

#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

bool extra_in_range(const Wnd* w, int index, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) + size > w->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    return true;
}

template <typename T>
T read_extra(const Wnd* w, int index)
{
    T value{};
    std::memcpy(&value, w->extra.data() + index, sizeof value);
    return value;
}

template <typename T>
void write_extra(Wnd* w, int index, T value)
{
    std::memcpy(w->extra.data() + index, &value, sizeof value);
}

bool get_field(Wnd* w, int index, LONG_PTR& value)
{
    switch (index) {
    case GWLP_WNDPROC:
        value = reinterpret_cast<LONG_PTR>(w->proc);
        return true;
    case GWLP_HINSTANCE:
        value = reinterpret_cast<LONG_PTR>(w->instance);
        return true;
    case GWLP_HWNDPARENT:
        value = reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : handle_of(w->owner));
        return true;
    case GWLP_ID:
        value = w->id;
        return true;
    case GWL_STYLE:
        value = static_cast<LONG>(w->style);
        return true;
    case GWL_EXSTYLE:
        value = static_cast<LONG>(w->ex_style);
        return true;
    case GWLP_USERDATA:
        value = w->user_data;
        return true;
    default:
        break;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return false;
}

// Sets a named field; returns false with the error set when it cannot.
bool set_field(Wnd* w, int index, LONG_PTR value, LONG_PTR& previous)
{
    if (!get_field(w, index, previous))
        return false;
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_HWNDPARENT: {
        if (w->parent) {
            SetLastError(ERROR_INVALID_PARAMETER);  // a child's parent changes with SetParent
            return false;
        }
        Wnd* owner = wnd_from_handle(reinterpret_cast<HWND>(value));
        owner = owner ? top_level_of(owner) : nullptr;
        if (owner == w)
            owner = nullptr;
        // An owner that w itself owns would close a loop that every walk up the owners follows.
        for (const Wnd* o = owner; o; o = o->owner) {
            if (o == w) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
        }
        w->owner = owner;
        break;
    }
    case GWLP_ID:
        w->id = value;
        break;
    case GWL_STYLE:
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        w->ex_style = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        w->user_data = value;
        break;
    default:
        break;
    }
    return true;
}

}  // namespace
}  // namespace win32

using namespace win32;

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return 0;
    if (index >= 0)
        return extra_in_range(w, index, sizeof(LONG_PTR)) ? read_extra<LONG_PTR>(w, index) : 0;
    LONG_PTR value = 0;
    return get_field(w, index, value) ? value : 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return 0;
    SetLastError(ERROR_SUCCESS);
    if (index >= 0) {
        if (!extra_in_range(w, index, sizeof(LONG_PTR)))
            return 0;
        LONG_PTR previous = read_extra<LONG_PTR>(w, index);
        write_extra(w, index, value);
        return previous;
    }
    LONG_PTR previous = 0;
    return set_field(w, index, value, previous) ? previous : 0;
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return 0;
    if (index >= 0)
        return extra_in_range(w, index, sizeof(LONG)) ? read_extra<LONG>(w, index) : 0;
    LONG_PTR value = 0;
    return get_field(w, index, value) ? static_cast<LONG>(value) : 0;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return 0;
    SetLastError(ERROR_SUCCESS);
    if (index >= 0) {
        if (!extra_in_range(w, index, sizeof(LONG)))
            return 0;
        LONG previous = read_extra<LONG>(w, index);
        write_extra(w, index, value);
        return previous;
    }
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
        // A pointer does not fit in 32 bits.
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG_PTR previous = 0;
    return set_field(w, index, value, previous) ? static_cast<LONG>(previous) : 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The same message handed down a chain of procedures keeps its sender.
    return call_proc(proc, hwnd, msg, wParam, lParam, SenderScope::current_is_foreign());
}
