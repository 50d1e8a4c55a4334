// How the windows look to a screen reader: roles, names, states, relations, actions and text,
// read through the windowing layer's public calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "atspi/bridge.h"
#include "win32/windows.h"

namespace win32::a11y {

const qv_a11y_host& host();

inline qv_node node_of(HWND hwnd)
{
    return static_cast<qv_node>(reinterpret_cast<UINT_PTR>(hwnd));
}

// Characters in the first byte_offset bytes of the window's text.
int char_offset(HWND hwnd, std::size_t byte_offset);
int char_count(std::string_view text);
// What the idle step follows of the focused window: its check (-1 when it has none), whether
// it is an edit (a password one), its text and its selection in bytes.
int check_of(HWND hwnd);
bool is_edit_field(HWND hwnd);
bool is_password_field(HWND hwnd);
std::string text_of_window(HWND hwnd);
void selection_of(HWND hwnd, unsigned& lo, unsigned& hi);

// The application's top-level windows as the bus lists them.
std::vector<HWND> top_level_windows();
// The window's place among the application's top-level windows, -1 when it is not one.
int top_level_index(HWND hwnd);

}  // namespace win32::a11y
