// The classic control look. Controls keep their state; these functions only paint it, so a
// control's behaviour can be tested without pixels and its look with pixels alone.
//
// Every function paints into the rectangle it is given (client coordinates of the DC), uses the
// system colours, and scales its fixed sizes by the DC's DPI (96 is the base). Text is UTF-8; an
// '&' marks the next character as the access key ("&&" is a literal '&').
#pragma once

#include <string_view>

#include "win32/windows.h"

namespace win32::style {

struct PushButtonState {
    bool pressed = false;
    bool focused = false;
    bool is_default = false;  // BS_DEFPUSHBUTTON, or the dialog's current default
    bool enabled = true;
};

struct CheckBoxState {
    bool checked = false;
    bool pressed = false;  // mouse held down on it: the box turns grey
    bool focused = false;
    bool enabled = true;
};

// Device pixels for a length given at 96 DPI.
int scale(HDC dc, int pixels_at_96);

// Raised face with the caption centred; pressed buttons are sunken and the caption moves by one
// pixel; the default button carries a black outline; a focused one a dotted rectangle inside.
void paint_push_button(HDC dc, const RECT& rect, std::string_view text, const PushButtonState& state);

// A sunken white 13x13 box, vertically centred at the left, a tick when checked, the text right of
// it (word-wrapped when it does not fit on one line), a focus rectangle around the text.
void paint_check_box(HDC dc, const RECT& rect, std::string_view text, const CheckBoxState& state);
// The rectangle the box occupies inside rect, for hit tests and tests.
RECT check_box_rect(HDC dc, const RECT& rect);
// The rectangle around the text (what the focus rectangle frames).
RECT check_box_text_rect(HDC dc, const RECT& rect, std::string_view text);

// An etched frame whose top line runs through the middle of the caption's first line and is
// broken behind the caption.
void paint_group_box(HDC dc, const RECT& rect, std::string_view text, bool enabled);

// The frame of a bordered edit field: a 2-pixel sunken edge around a white interior (grey face
// when disabled). Returns the interior rectangle, where the text goes.
RECT paint_edit_frame(HDC dc, const RECT& rect, bool enabled);

// Static text: SS_LEFT (word-wrapped), SS_CENTER, SS_RIGHT, SS_LEFTNOWORDWRAP, SS_NOPREFIX are
// understood; the background is the button face. Disabled text is etched (white, then grey one
// pixel up and left).
void paint_static_text(HDC dc, const RECT& rect, std::string_view text, DWORD style, bool enabled);

// Text drawn greyed the classic way: highlight colour offset by (1,1), then the grey text colour.
// format as for DrawText; the DC's bk mode is left as it was.
void draw_disabled_text(HDC dc, const RECT& rect, std::string_view text, UINT format);

}  // namespace win32::style
