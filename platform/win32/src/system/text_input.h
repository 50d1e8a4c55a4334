// The desktop's text services that a field needs: the input method, which composes text near
// the caret while a field has the focus, the primary selection, which the middle button pastes,
// and the clipboard as a paste reads it.
#pragma once

#include <optional>
#include <string>

#include "display/display.h"
#include "win32/windows.h"

namespace win32 {

// caret is in the pixels of the surface that holds the field.
void start_text_input(display::SurfaceId surface, const RECT& caret);
void stop_text_input();

// The primary selection and the clipboard's text, each read once: "" when there is none,
// nullopt when there is some that could not be read (its owner did not answer, or answered with
// something that is not text). A paste that gets nullopt changes nothing.
std::optional<std::string> primary_selection();
void offer_primary_selection(const std::string& utf8);
std::optional<std::string> clipboard_text();

}  // namespace win32
