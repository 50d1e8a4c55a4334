// What the Edit control keeps per window, and the geometry of its text: where each position
// is in pixels, which part is scrolled into view, where the caret goes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "controls/control_util.h"
#include "gdi/text_layout.h"

namespace win32::ctl::edit {

constexpr std::size_t kNoLimit = 0x7FFFFFFE;

// One level of undo, as the platform's edit control has: the last change, with runs of typing or
// deleting merged into one. Undoing swaps it for its inverse, so a second undo redoes.
struct UndoRecord {
    bool valid = false;
    std::size_t pos = 0;
    std::string removed;       // what the change took out at pos
    std::size_t inserted = 0;  // how many bytes it put in at pos
};

struct EditState : Wnd::Extension {
    std::size_t anchor = 0;  // the fixed end of the selection
    std::size_t caret = 0;   // the moving end, where the caret is
    std::size_t limit = kNoLimit;
    bool modified = false;
    bool focused = false;
    bool dragging = false;
    int scroll = 0;  // pixels of text scrolled out at the left
    // Extent after each byte (GetTextExtentExPoint's partial extents); rebuilt when stale.
    std::vector<int> extents;
    bool extents_valid = false;
    HFONT extents_font = nullptr;
    std::string extents_mask;  // the password character the extents were measured with
    bool extents_rtl = false;  // and whether the paragraph was right to left whatever its text
    // Text that needs shaping or reordering is laid out as a line, and measured, hit-tested and
    // drawn through it; null for text that keeps the plain path.
    std::shared_ptr<const gdi::TextLine> line;
    std::vector<std::size_t> stops;  // the line's caret stops, ascending
    int line_height = 0;
    UndoRecord undo;
    // Shown for each character while the style has ES_PASSWORD; a code point.
    unsigned long password_char = '*';

    std::size_t sel_lo() const { return std::min(anchor, caret); }
    std::size_t sel_hi() const { return std::max(anchor, caret); }
    bool has_selection() const { return anchor != caret; }
};

// The text lives on the window itself, so that the window manager sees it as well.
std::string& text(HWND hwnd);
// What a password field shows for each character (UTF-8); empty when the text shows as it is.
std::string password_mask(HWND hwnd);
// Pixels at the display's DPI for a length at 96.
int dpi_scale(int px);

// Rebuilds the per-byte extents when the text or the font changed.
void measure(HWND hwnd, EditState* st);
// The width of a text as the field would show it (one mask per character in a password field);
// -1 when it cannot be measured.
int shown_width(HWND hwnd, const std::string& s);
// Pixels from the start of the text to the caret at a position.
int extent_at(HWND hwnd, EditState* st, std::size_t pos);
// The width of the whole text as drawn.
int text_width(HWND hwnd, EditState* st);
// The caret stops after and before pos: the next and previous cluster boundary.
std::size_t next_stop(HWND hwnd, EditState* st, std::size_t pos);
std::size_t prev_stop(HWND hwnd, EditState* st, std::size_t pos);
// The caret stop at or before pos.
std::size_t floor_stop(HWND hwnd, EditState* st, std::size_t pos);
// The longest prefix of s of at most max_bytes that ends between two of its clusters, as the
// field would lay s out.
std::string cut_to_cluster(HWND hwnd, const std::string& s, std::size_t max_bytes);
// Where the text goes inside the control: inside the frame, with a small margin.
RECT text_rect(HWND hwnd);
// Whether the paragraph is right to left whatever its first strong character (WS_EX_RTLREADING).
bool rtl_reading(HWND hwnd);
// The client x of the start of the line: a text that fits is aligned as the style says (ES_RIGHT,
// ES_CENTER, WS_EX_RIGHT); one that does not is scrolled.
int line_origin(HWND hwnd, EditState* st);
int text_top(HWND hwnd, EditState* st);
// The boundary nearest to a client x coordinate.
std::size_t position_at(HWND hwnd, EditState* st, int x);
void scroll_caret_into_view(HWND hwnd, EditState* st);
POINT caret_point(HWND hwnd, EditState* st);
void place_caret(HWND hwnd, EditState* st);

void paint(HWND hwnd, EditState* st);

// Opens the context menu at a screen point (lParam of WM_CONTEXTMENU; -1 from the keyboard: at
// the caret) and carries out what is chosen.
void show_context_menu(HWND hwnd, EditState* st, LPARAM where);

}  // namespace win32::ctl::edit
