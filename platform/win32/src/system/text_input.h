// The desktop's text services that a field needs beyond the clipboard: the input method, which
// composes text near the caret while a field has the focus, and the primary selection, which the
// middle button pastes.
#pragma once

#include <string>

#include "display/display.h"
#include "win32/windows.h"

namespace win32 {

// caret is in the pixels of the surface that holds the field.
void start_text_input(display::SurfaceId surface, const RECT& caret);
void stop_text_input();

std::string primary_selection();
void offer_primary_selection(const std::string& utf8);

}  // namespace win32
