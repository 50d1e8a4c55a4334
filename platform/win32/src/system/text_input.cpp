#include "system/text_input.h"

#include "system/backend.h"

namespace win32 {

void start_text_input(display::SurfaceId surface, const RECT& caret)
{
    backend().start_text_input(
        surface, display::Rect{caret.left, caret.top, caret.right - caret.left, caret.bottom - caret.top});
}

void stop_text_input()
{
    backend().stop_text_input();
}

std::optional<std::string> primary_selection()
{
    return backend().read_primary_selection_text();
}

void offer_primary_selection(const std::string& utf8)
{
    backend().set_primary_selection_text(utf8);
}

}  // namespace win32
