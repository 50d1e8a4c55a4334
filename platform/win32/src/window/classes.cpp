#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

ClassTable& table()
{
    return *process_state().classes;
}

// "#32770" and the like name an integer atom; the atom is that number.
ATOM integer_atom_of(const char* name)
{
    if (name[0] != '#' || !name[1])
        return 0;
    unsigned long value = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value >= 0xC000)
            return 0;
    }
    return static_cast<ATOM>(value);
}

bool matches(const WndClass& cls, LPCSTR name_or_atom)
{
    if (IS_INTRESOURCE(name_or_atom))
        return cls.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name_or_atom));
    return strcasecmp(cls.name.c_str(), name_or_atom) == 0;
}

WndClass* find_exact(HINSTANCE instance, LPCSTR name_or_atom, bool global)
{
    for (auto& cls : table().classes) {
        if (cls->global == global && (global || cls->instance == instance) && matches(*cls, name_or_atom))
            return cls.get();
    }
    return nullptr;
}

bool valid_name(LPCSTR name)
{
    if (!name)
        return false;
    if (IS_INTRESOURCE(name))
        return reinterpret_cast<ULONG_PTR>(name) != 0;
    return name[0] != '\0';
}

ATOM register_class(const WNDCLASSEXA& wc)
{
    if (!valid_name(wc.lpszClassName) || IS_INTRESOURCE(wc.lpszClassName) || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 ||
        std::strlen(wc.lpszClassName) > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool global = (wc.style & CS_GLOBALCLASS) != 0;
    if (find_exact(wc.hInstance, wc.lpszClassName, global)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto& t = table();
    ATOM atom = integer_atom_of(wc.lpszClassName);
    if (!atom) {
        // The same name registered by another instance shares the atom, as names do.
        for (auto& cls : t.classes) {
            if (strcasecmp(cls->name.c_str(), wc.lpszClassName) == 0)
                atom = cls->atom;
        }
    }
    if (!atom) {
        if (t.next_atom == 0)  // wrapped past 0xFFFF
            return 0;
        atom = t.next_atom++;
    }
    auto cls = std::make_unique<WndClass>();
    cls->name = wc.lpszClassName;
    cls->atom = atom;
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->cls_extra = wc.cbClsExtra;
    cls->wnd_extra = wc.cbWndExtra;
    cls->instance = wc.hInstance;
    cls->icon = wc.hIcon;
    cls->icon_small = wc.hIconSm;
    cls->cursor = wc.hCursor;
    cls->background = wc.hbrBackground;
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName))
        cls->menu_name = wc.lpszMenuName;
    cls->global = global;
    t.classes.push_back(std::move(cls));
    return atom;
}

WndClass* lookup_for_info(HINSTANCE instance, LPCSTR name)
{
    if (!valid_name(name)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    WndClass* cls = find_class(instance, name);
    if (!cls)
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return cls;
}

}  // namespace

WndClass* find_class(HINSTANCE instance, LPCSTR name_or_atom)
{
    if (!valid_name(name_or_atom))
        return nullptr;
    if (WndClass* cls = find_exact(instance, name_or_atom, false))
        return cls;
    if (WndClass* cls = find_exact(instance, name_or_atom, true))
        return cls;
    if (!instance) {
        // No instance given: any application class of that name will do.
        for (auto& cls : table().classes) {
            if (!cls->global && matches(*cls, name_or_atom))
                return cls.get();
        }
    }
    return nullptr;
}

void unregister_application_classes()
{
    auto& classes = table().classes;
    classes.erase(std::remove_if(classes.begin(), classes.end(), [](auto& cls) { return !cls->global; }),
                  classes.end());
}

}  // namespace win32

using win32::WndClass;

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return win32::register_class(*wc);
}

ATOM RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return win32::register_class(ex);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    auto& classes = win32::table().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        WndClass& cls = **it;
        if (!win32::valid_name(className) || !win32::matches(cls, className))
            continue;
        if (!cls.global && cls.instance != instance)
            continue;
        if (cls.windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        classes.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* wc)
{
    WndClass* cls = win32::lookup_for_info(instance, className);
    if (!cls || !wc)
        return FALSE;
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->cbClsExtra = cls->cls_extra;
    wc->cbWndExtra = cls->wnd_extra;
    wc->hInstance = cls->global ? instance : cls->instance;
    wc->hIcon = cls->icon;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    wc->lpszMenuName = cls->menu_name.empty() ? nullptr : cls->menu_name.c_str();
    wc->lpszClassName = cls->name.c_str();
    wc->hIconSm = cls->icon_small;
    return cls->atom;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc)
{
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof ex;
    BOOL found = GetClassInfoExA(instance, className, &ex);
    if (!found || !wc)
        return found;
    wc->style = ex.style;
    wc->lpfnWndProc = ex.lpfnWndProc;
    wc->cbClsExtra = ex.cbClsExtra;
    wc->cbWndExtra = ex.cbWndExtra;
    wc->hInstance = ex.hInstance;
    wc->hIcon = ex.hIcon;
    wc->hCursor = ex.hCursor;
    wc->hbrBackground = ex.hbrBackground;
    wc->lpszMenuName = ex.lpszMenuName;
    wc->lpszClassName = ex.lpszClassName;
    return found;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int maxCount)
{
    win32::Wnd* w = win32::checked_wnd(hwnd);
    if (!w || !buffer || maxCount <= 0)
        return 0;
    const std::string& name = w->cls->name;
    int n = std::min(static_cast<int>(name.size()), maxCount - 1);
    std::memcpy(buffer, name.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}
