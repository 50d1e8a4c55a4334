// Alignment and reading order of a single-line edit: ES_RIGHT, ES_CENTER and WS_EX_RIGHT move a
// text that fits inside the formatting rectangle, with the caret, clicks, the position messages,
// the selection and the drawn glyphs all moved alike; WS_EX_RTLREADING makes the paragraph right
// to left whatever its first strong character.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "gdi/dc.h"
#include "gdi/font.h"
#include "gdi/measure_dc.h"
#include "gdi/text_layout.h"

using namespace qtest;
using win32::gdi::DrawnGlyph;
using win32::gdi::TextLine;

namespace {

const std::string kArabic = "\u0645\u0631\u062d\u0628\u0627";  // five letters of two bytes each
const std::string kMixed = "abc " + kArabic + " 123";
const std::string kLong = "The quick brown fox jumps over the lazy dog, and then over it again";

constexpr DWORD kFieldStyle = kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL;

// Two fields of one size: 10 is left-aligned and left to right, 11 has the styles under test.
struct AlignedEdits {
    DialogLog log;
    LogScope scope{log};
    HWND dlg = nullptr;
    HFONT font = nullptr;

    AlignedEdits(DWORD style, DWORD ex_style)
    {
        auto w = dialog_template(240, 70);
        w.item(kEdit, {}, "", 10, kFieldStyle, 5, 5, 220, 20);
        w.item(kEdit, {}, "", 11, kFieldStyle | style, 5, 35, 220, 20, ex_style);
        dlg = CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0);
        font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
        for (HWND e : {ref(), test()})
            SendMessageA(e, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    ~AlignedEdits()
    {
        DestroyWindow(dlg);
        DeleteObject(font);
    }
    HWND ref() const { return GetDlgItem(dlg, 10); }
    HWND test() const { return GetDlgItem(dlg, 11); }
    void set_text(const std::string& s) const
    {
        SetWindowTextA(ref(), s.c_str());
        SetWindowTextA(test(), s.c_str());
    }
    win32::gdi::SizedFace* face() const
    {
        win32::MeasureDc dc(font);
        win32::gdi::Dc* d = dc.get() ? win32::gdi::dc_from_handle(dc.get()) : nullptr;
        return d ? win32::gdi::dc_font(*d) : nullptr;
    }
    bool dejavu() const
    {
        win32::gdi::SizedFace* f = face();
        std::string path = f ? f->file_of(0) : std::string();
        return path.find("DejaVuSans.ttf") != std::string::npos;
    }
    // The formatting rectangle's left and right, from where the reference puts a caret at 0.
    std::pair<int, int> text_span() const
    {
        RECT rc{};
        GetClientRect(ref(), &rc);
        SetWindowTextA(ref(), "a");
        int left = pos_of(ref(), 0).x;
        return {left, rc.right - left};
    }
    static POINT pos_of(HWND e, std::size_t index)
    {
        auto r = static_cast<DWORD>(SendMessageA(e, EM_POSFROMCHAR, index, 0));
        return POINT{static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r))};
    }
    static LRESULT char_at(HWND e, int x, int y) { return SendMessageA(e, EM_CHARFROMPOS, 0, MAKELPARAM(x, y)); }
    static std::pair<DWORD, DWORD> sel(HWND e) { return edit_selection(e); }
    // The glyphs a field draws, with x relative to its client area.
    static std::vector<DrawnGlyph> drawn(HWND e)
    {
        std::vector<DrawnGlyph> out;
        win32::gdi::set_glyph_recorder(&out);
        InvalidateRect(e, nullptr, FALSE);
        UpdateWindow(e);
        win32::gdi::set_glyph_recorder(nullptr);
        const POINT origin = Driver::to_surface(e, 0, 0);
        for (DrawnGlyph& g : out) {
            g.x -= origin.x;
            g.y -= origin.y;
        }
        return out;
    }
};

enum class Align { Left, Center, Right };

// Where the text starts in a field of the given span: a text that fits is moved so that the
// caret after it stands on the rectangle's last column (or halfway there); one that does not is
// not moved.
int expected_shift(Align a, std::pair<int, int> span, int width)
{
    int spare = span.second - span.first - 1 - width;
    if (a == Align::Left || spare <= 0)
        return 0;
    return a == Align::Right ? spare : spare / 2;
}

}  // namespace

TEST(EditAlign, FittingTextMovesAsAWholeAndWhatDoesNotFitScrollsAsBefore)
{
    struct Case {
        const char* what;
        DWORD style, ex_style;
        Align align;
        std::string text;
        bool shaped;
    } cases[] = {
        {"ES_RIGHT, Latin", ES_RIGHT, 0, Align::Right, "abc def", false},
        {"ES_CENTER, Latin", ES_CENTER, 0, Align::Center, "abc def", false},
        {"WS_EX_RIGHT is ES_RIGHT", 0, 0x00001000L, Align::Right, "abc def", false},
        {"ES_RIGHT, mixed directions", ES_RIGHT, 0, Align::Right, kMixed, true},
        {"ES_CENTER, mixed directions", ES_CENTER, 0, Align::Center, kMixed, true},
        {"ES_RIGHT, too wide to fit", ES_RIGHT, 0, Align::Right, kLong, false},
        {"ES_CENTER, too wide to fit", ES_CENTER, 0, Align::Center, kLong, false},
        {"ES_LEFT", ES_LEFT, 0, Align::Left, "abc def", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        AlignedEdits e(c.style, c.ex_style);
        if (!e.dejavu())
            GTEST_SKIP() << "DejaVu Sans is not installed (scripts/setup.sh installs it)";
        if (c.shaped && !win32::gdi::shaping_available())
            GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
        const auto span = e.text_span();
        e.set_text(c.text);
        d.run_until_idle();
        const TextLine line = TextLine::lay_out(*e.face(), c.text);
        const int shift = expected_shift(c.align, span, line.width());
        if (c.text != kLong && c.align != Align::Left) {
            EXPECT_GT(shift, 10);
        }

        // Every caret position, and the caret itself, is the reference's moved by the shift.
        std::vector<std::size_t> stops = line.caret_stops();
        for (std::size_t s : stops) {
            if (s < c.text.size()) {
                EXPECT_EQ(e.pos_of(e.test(), s).x, e.pos_of(e.ref(), s).x + shift) << s;
            }
        }
        for (std::size_t at : {std::size_t{0}, c.text.size()}) {
            POINT ref_caret{}, test_caret{};
            for (HWND h : {e.ref(), e.test()}) {
                SetFocus(h);
                SendMessageA(h, EM_SETSEL, at, at);
                d.run_until_idle();
                GetCaretPos(h == e.ref() ? &ref_caret : &test_caret);
            }
            EXPECT_EQ(test_caret.x, ref_caret.x + shift) << "caret at " << at;
            // (In the mixed text the digits after the Arabic read with it: the end is not at the right.)
            if (c.align == Align::Right && at == c.text.size() && c.text != kLong && !c.shaped) {
                EXPECT_EQ(test_caret.x, span.second - 1);
            }
        }
        SetFocus(nullptr);
        SendMessageA(e.ref(), EM_SETSEL, 0, 0);
        SendMessageA(e.test(), EM_SETSEL, 0, 0);

        // Hit-testing: across the text and beyond its ends, a point answers as the same point
        // less the shift does in the reference.
        const int y = e.pos_of(e.test(), 0).y + 4;
        const int ry = e.pos_of(e.ref(), 0).y + 4;
        for (int x = span.first; x < span.second; x += 3) {
            if (x - shift < span.first) {
                EXPECT_EQ(e.char_at(e.test(), x, y), 0) << x;
            } else {
                EXPECT_EQ(e.char_at(e.test(), x, y), e.char_at(e.ref(), x - shift, ry)) << x;
            }
        }
        const int click_x = e.pos_of(e.test(), stops[3]).x + 1;
        d.click(e.test(), click_x, y);
        d.run_until_idle();
        auto expect_click = static_cast<DWORD>(e.char_at(e.test(), click_x, y));
        EXPECT_EQ(e.sel(e.test()), (std::pair<DWORD, DWORD>{expect_click, expect_click}));
        SetFocus(nullptr);

        // The same glyphs, moved; and a selection highlights the same pixels, moved.
        std::vector<DrawnGlyph> ref = e.drawn(e.ref()), test = e.drawn(e.test());
        ASSERT_EQ(ref.size(), test.size());
        ASSERT_FALSE(ref.empty());
        const int dy = e.pos_of(e.test(), 0).y - e.pos_of(e.ref(), 0).y;
        for (std::size_t i = 0; i < ref.size(); ++i) {
            EXPECT_EQ(test[i].index, ref[i].index) << i;
            EXPECT_EQ(test[i].cluster, ref[i].cluster) << i;
            EXPECT_EQ(test[i].x, ref[i].x + shift) << i;
            EXPECT_EQ(test[i].y, ref[i].y + dy) << i;
        }
        SendMessageA(e.ref(), EM_SETSEL, 1, 6);
        SendMessageA(e.test(), EM_SETSEL, 1, 6);
        d.run_until_idle();
        int highlighted = 0;
        const int x_end = std::min(span.second - shift, span.first + line.width());
        for (int x = span.first; x < x_end; ++x) {
            for (int row : {2, 8, 14}) {
                COLORREF want = d.pixel(e.ref(), x, ry - 4 + row);
                EXPECT_EQ(d.pixel(e.test(), x + shift, y - 4 + row), want) << x << "," << row;
                highlighted += want == GetSysColor(COLOR_HIGHLIGHT);
            }
        }
        EXPECT_GT(highlighted, 30);
    }
}

TEST(EditAlign, RtlReadingOrdersTheParagraphRightToLeft)
{
    constexpr DWORD kRtlReading = 0x00002000L, kRight = 0x00001000L;
    struct Case {
        const char* what;
        DWORD style, ex_style;
        std::string text;
        bool rtl;               // the paragraph's direction
        std::size_t leftmost;   // the cluster drawn at the left end
        std::size_t rightmost;  // and at the right end
        Align align;
    } cases[] = {
        {"neutrals follow the reading order", 0, kRtlReading, "abc 123!", true, 7, 6, Align::Left},
        {"without it they follow the first strong character", 0, 0, "abc 123!", false, 0, 7, Align::Left},
        {"mixed text: the Latin at the right", 0, kRtlReading, kMixed, true, 15, 2, Align::Left},
        // The digits after the Arabic read with it, so its first letter is at the right end.
        {"mixed text from its first strong character", 0, 0, kMixed, false, 0, 4, Align::Left},
        {"Arabic first is right to left already", 0, 0, kArabic + " abc!", true, 14, 0, Align::Left},
        {"with WS_EX_RIGHT, at the right", 0, kRtlReading | kRight, "abc 123!", true, 7, 6, Align::Right},
        {"with ES_CENTER, centred", ES_CENTER, kRtlReading, kMixed, true, 15, 2, Align::Center},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        AlignedEdits e(c.style, c.ex_style);
        if (!e.dejavu())
            GTEST_SKIP() << "DejaVu Sans is not installed (scripts/setup.sh installs it)";
        if (!win32::gdi::shaping_available())
            GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
        const auto span = e.text_span();
        SetWindowTextA(e.test(), c.text.c_str());
        d.run_until_idle();
        win32::gdi::LayoutOptions options;
        options.rtl_reading = (c.ex_style & kRtlReading) != 0;
        const TextLine line = TextLine::lay_out(*e.face(), c.text, options);
        EXPECT_EQ(line.rtl_paragraph(), c.rtl);
        const int left = span.first + expected_shift(c.align, span, line.width());

        // Positions, a click and the caret follow the line laid out in that direction.
        for (std::size_t s : line.caret_stops()) {
            if (s < c.text.size()) {
                EXPECT_EQ(e.pos_of(e.test(), s).x, left + line.x_of(s)) << s;
            }
        }
        SetFocus(e.test());
        SendMessageA(e.test(), EM_SETSEL, c.text.size(), c.text.size());
        d.run_until_idle();
        POINT caret{};
        GetCaretPos(&caret);
        EXPECT_EQ(caret.x, left + line.x_of(c.text.size()));
        const int y = e.pos_of(e.test(), 0).y + 4;
        const auto& first = line.clusters().front();
        const int x = left + first.left + 1;
        const auto near = static_cast<DWORD>(first.rtl ? first.end : first.begin);
        EXPECT_EQ(e.char_at(e.test(), x, y), static_cast<LRESULT>(near));
        d.click(e.test(), x, y);
        d.run_until_idle();
        EXPECT_EQ(e.sel(e.test()), (std::pair<DWORD, DWORD>{near, near}));

        // What is drawn: the clusters at either end, where the line puts them.
        std::vector<DrawnGlyph> glyphs = e.drawn(e.test());
        ASSERT_FALSE(glyphs.empty());
        auto [lo, hi] = std::minmax_element(glyphs.begin(), glyphs.end(),
                                            [](const DrawnGlyph& a, const DrawnGlyph& b) { return a.x < b.x; });
        EXPECT_EQ(lo->cluster, c.leftmost);
        EXPECT_EQ(hi->cluster, c.rightmost);
        EXPECT_EQ(lo->x, left + line.clusters().front().left);
    }
}
