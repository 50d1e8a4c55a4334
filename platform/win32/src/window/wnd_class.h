// Registered window classes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win32/windows.h"

namespace win32 {

struct WndClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cls_extra = 0;
    int wnd_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON icon_small = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;  // a value 1..31 is a system colour index + 1
    std::string menu_name;
    bool global = false;  // CS_GLOBALCLASS or predefined: found for every instance
    int windows = 0;      // live windows of the class
};

struct ClassTable {
    std::vector<std::unique_ptr<WndClass>> classes;
    ATOM next_atom = 0xC000;
};

// Finds the class a window of `instance` would get for this name or atom: the instance's own
// class first, then a global one.
WndClass* find_class(HINSTANCE instance, LPCSTR name_or_atom);
// Removes every class that is not global: global classes outlive a reset_for_tests, as they
// outlive the module that registered them.
void unregister_application_classes();

}  // namespace win32
