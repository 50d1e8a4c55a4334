// The edit control over shaped, mixed-direction text: the caret moves by cluster, Backspace and
// Delete, clicks and the two position messages agree with the laid-out line and with what is
// drawn, a selection shows in as many pieces as it covers on screen, and limits cut between
// clusters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "gdi/dc.h"
#include "gdi/font.h"
#include "gdi/measure_dc.h"
#include "gdi/text_layout.h"

using namespace qtest;
using win32::gdi::TextLine;

namespace {

const std::string kArabic = "\u0645\u0631\u062d\u0628\u0627";  // five letters of two bytes each
const std::string kMixed = "abc " + kArabic + " 123";
const std::string kCombining = "ae\u0301x";                                  // e + U+0301 is one cluster
const std::string kFamily = "a\U0001F468\u200D\U0001F469\u200D\U0001F467b";  // the family: bytes 1 to 19
const std::string kNamaste = "\u0928\u092e\u0938\u094d\u0924\u0947";         // न म स्ते: 3 + 3 + 12 bytes

struct ShapedEdit {
    DialogLog log;
    LogScope scope{log};
    HWND dlg = nullptr;
    HFONT font = nullptr;

    explicit ShapedEdit(const char* face = "DejaVu Sans")
    {
        auto w = dialog_template(240, 60);
        w.item(kEdit, {}, "", 10, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 5, 220, 20);
        dlg = CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0);
        font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        SendMessageA(edit(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    ~ShapedEdit()
    {
        DestroyWindow(dlg);
        DeleteObject(font);
    }
    HWND edit() const { return GetDlgItem(dlg, 10); }
    std::pair<DWORD, DWORD> sel() const { return edit_selection(edit()); }
    std::string text() const { return Driver::text_of(edit()); }
    // The face the edit measures and draws with, as a DC with its font gives it.
    win32::gdi::SizedFace* face() const
    {
        win32::MeasureDc dc(font);
        win32::gdi::Dc* d = dc.get() ? win32::gdi::dc_from_handle(dc.get()) : nullptr;
        return d ? win32::gdi::dc_font(*d) : nullptr;
    }
    bool face_is(const char* file) const
    {
        win32::gdi::SizedFace* f = face();
        std::string path = f ? f->file_of(0) : std::string();
        return path.size() >= std::strlen(file) &&
               path.compare(path.size() - std::strlen(file), std::string::npos, file) == 0;
    }
    POINT pos_of(std::size_t index) const
    {
        auto r = static_cast<DWORD>(SendMessageA(edit(), EM_POSFROMCHAR, index, 0));
        return POINT{static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r))};
    }
};

bool devanagari_font(const ShapedEdit& e)
{
    win32::gdi::SizedFace* f = e.face();
    int with = f ? f->face_with(U'\u0928') : -1;
    std::string file = with >= 0 ? f->file_of(with) : std::string();
    return file.find("Lohit-Devanagari") != std::string::npos;
}

#define REQUIRE_SHAPING(e)                                                                                             \
    if (!win32::gdi::shaping_available())                                                                              \
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";                                                        \
    if (!(e).face_is("DejaVuSans.ttf"))                                                                                \
    GTEST_SKIP() << "DejaVu Sans is not installed (scripts/setup.sh installs it)"

}  // namespace

TEST(EditShaping, ArrowsMoveByClusterInLogicalOrder)
{
    struct Case {
        std::string text;
        std::vector<DWORD> stops;  // 0 and the length included
    } cases[] = {
        {kMixed, {0, 1, 2, 3, 4, 6, 8, 10, 12, 14, 15, 16, 17, 18}},
        {kCombining, {0, 1, 4, 5}},
        {kFamily, {0, 1, 19, 20}},
        {kNamaste, {0, 3, 6, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Driver d;
        ShapedEdit e;
        REQUIRE_SHAPING(e);
        if (c.text == kNamaste && !devanagari_font(e))
            continue;
        SetWindowTextA(e.edit(), c.text.c_str());
        SetFocus(e.edit());
        std::vector<DWORD> right{0}, left{static_cast<DWORD>(c.text.size())};
        for (std::size_t i = 1; i < c.stops.size() + 1; ++i) {
            d.key(VK_RIGHT);
            d.run_until_idle();
            auto [from, to] = e.sel();
            EXPECT_EQ(from, to);
            if (right.back() != to)
                right.push_back(to);
        }
        EXPECT_EQ(right, c.stops);  // and it stays at the end
        for (std::size_t i = 1; i < c.stops.size() + 1; ++i) {
            d.key(VK_LEFT);
            d.run_until_idle();
            if (left.back() != e.sel().second)
                left.push_back(e.sel().second);
        }
        std::reverse(left.begin(), left.end());
        EXPECT_EQ(left, c.stops);
        // Shift extends the selection by a cluster too; a position inside one is its start.
        SendMessageA(e.edit(), EM_SETSEL, c.stops[1], c.stops[1]);
        d.key(VK_RIGHT, display::ModShift);
        d.run_until_idle();
        EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{c.stops[1], c.stops[2]}));
        SendMessageA(e.edit(), EM_SETSEL, c.stops[2] - 1, c.stops[2] - 1);
        EXPECT_EQ(e.sel().first, c.stops[1]);
    }
}

TEST(EditShaping, BackspaceTakesOneCharacterAndDeleteAWholeCluster)
{
    struct Case {
        const char* what;
        std::string text;
        DWORD caret;
        int vk;
        std::string after;
        DWORD caret_after;
    } cases[] = {
        {"backspace after e + accent takes the accent", kCombining, 4, VK_BACK, "aex", 2},
        {"delete before e + accent takes both", kCombining, 1, VK_DELETE, "ax", 1},
        {"backspace after the family takes its last person", kFamily, 19, VK_BACK, "a\U0001F468\u200D\U0001F469\u200Db",
         15},
        {"delete before the family takes all of it", kFamily, 1, VK_DELETE, "ab", 1},
        {"backspace in Arabic takes the letter before the caret", kMixed, 8, VK_BACK,
         "abc \u0645\u062d\u0628\u0627 123", 6},
        {"delete in Arabic takes the letter after it", kMixed, 4, VK_DELETE, "abc \u0631\u062d\u0628\u0627 123", 4},
        {"backspace after a conjunct takes its vowel sign", kNamaste, 18, VK_BACK, "\u0928\u092e\u0938\u094d\u0924",
         15},
        {"delete before a conjunct takes all of it", kNamaste, 6, VK_DELETE, "\u0928\u092e", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        ShapedEdit e;
        REQUIRE_SHAPING(e);
        if (c.text == kNamaste && !devanagari_font(e))
            continue;
        SetWindowTextA(e.edit(), c.text.c_str());
        SetFocus(e.edit());
        SendMessageA(e.edit(), EM_SETSEL, c.caret, c.caret);
        d.key(c.vk);
        d.run_until_idle();
        EXPECT_EQ(e.text(), c.after);
        EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{c.caret_after, c.caret_after}));
    }
}

// Clicks and both position messages against the line laid out here with the edit's own face,
// and against the glyphs the paint draws.
TEST(EditShaping, ClicksAndPositionsAgreeWithTheLaidOutAndDrawnLine)
{
    struct Case {
        std::string text;
        DWORD past_right;  // the stop beside the right end of the line
    } cases[] = {
        {kMixed, 4},  // the line ends with the first Arabic letter
        {kCombining, 5},
        {kFamily, 20},
    };
    for (const Case& c : cases) {
        const std::string& text = c.text;
        SCOPED_TRACE(text);
        Driver d;
        ShapedEdit e;
        REQUIRE_SHAPING(e);
        SetWindowTextA(e.edit(), text.c_str());
        SetFocus(e.edit());
        d.run_until_idle();
        TextLine line = TextLine::lay_out(*e.face(), text);
        const int left = e.pos_of(0).x - line.x_of(0);
        const int top = e.pos_of(0).y;
        for (std::size_t s : line.caret_stops()) {
            if (s < text.size()) {
                EXPECT_EQ(e.pos_of(s).x, left + line.x_of(s)) << s;
            }
        }
        EXPECT_EQ(SendMessageA(e.edit(), EM_POSFROMCHAR, text.size(), 0), -1);

        // A click in a cluster's near half lands on that edge; EM_CHARFROMPOS says the same.
        int clicks = 0;
        for (const auto& cl : line.clusters()) {
            if (cl.right - cl.left < 6)
                continue;
            const struct {
                int x;
                std::size_t expect;
            } at[] = {{left + cl.left + 1, cl.rtl ? cl.end : cl.begin},
                      {left + cl.right - 2, cl.rtl ? cl.begin : cl.end}};
            for (const auto& a : at) {
                d.click(e.edit(), a.x, top + 4);
                d.run_until_idle();
                EXPECT_EQ(e.sel(),
                          (std::pair<DWORD, DWORD>{static_cast<DWORD>(a.expect), static_cast<DWORD>(a.expect)}))
                    << "click at " << a.x;
                EXPECT_EQ(SendMessageA(e.edit(), EM_CHARFROMPOS, 0, MAKELPARAM(a.x, top + 4)),
                          static_cast<LRESULT>(a.expect));
                // Far enough apart in time that no two make a double click.
                d.click(e.dlg, 300, 70);
                SetFocus(e.edit());
                ++clicks;
            }
        }
        EXPECT_GT(clicks, 2);
        RECT rc{};
        GetClientRect(e.edit(), &rc);
        EXPECT_EQ(SendMessageA(e.edit(), EM_CHARFROMPOS, 0, MAKELPARAM(rc.right + 5, 2)),
                  static_cast<LRESULT>(static_cast<DWORD>(0xFFFFFFFF)));
        // Right of the text, inside the field: the stop at the line's right end.
        EXPECT_EQ(SendMessageA(e.edit(), EM_CHARFROMPOS, 0, MAKELPARAM(rc.right - 3, top + 4)),
                  static_cast<LRESULT>(c.past_right));

        // What the paint draws: an LTR cluster's first glyph starts at its caret x, an RTL
        // cluster's glyphs end there.
        std::vector<win32::gdi::DrawnGlyph> drawn;
        win32::gdi::set_glyph_recorder(&drawn);
        InvalidateRect(e.edit(), nullptr, FALSE);
        UpdateWindow(e.edit());
        win32::gdi::set_glyph_recorder(nullptr);
        std::map<std::size_t, int> edge;
        for (const auto& g : drawn) {
            if (g.x_offset != 0)
                continue;
            int x = g.rtl ? g.x + g.advance / 64 : g.x;
            auto [it, fresh] = edge.emplace(g.cluster, x);
            if (!fresh)
                it->second = g.rtl ? std::max(it->second, x) : std::min(it->second, x);
        }
        EXPECT_EQ(edge.size(), line.clusters().size());
        for (const auto& [cluster, x] : edge)
            EXPECT_EQ(x, Driver::to_surface(e.edit(), e.pos_of(cluster).x, 0).x) << cluster;
    }
}

TEST(EditShaping, MixedDirectionSelectionShowsInPieces)
{
    Driver d;
    ShapedEdit e;
    REQUIRE_SHAPING(e);
    SetWindowTextA(e.edit(), kMixed.c_str());
    SetFocus(e.edit());
    // "c " and the first two Arabic letters: in logical order one range, on screen the Latin at
    // the left and the letters at the right end of the Arabic word.
    SendMessageA(e.edit(), EM_SETSEL, 2, 8);
    d.run_until_idle();
    TextLine line = TextLine::lay_out(*e.face(), kMixed);
    const int left = e.pos_of(0).x - line.x_of(0);
    const int top = e.pos_of(0).y;
    std::vector<RECT> pieces = line.range_rects(2, 8, top, top + 20);
    ASSERT_EQ(pieces.size(), 2u);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // (The caret stands at the left edge of the Arabic piece: the samples keep a pixel off.)
    for (const RECT& r : pieces) {
        EXPECT_EQ(d.pixel(e.edit(), left + r.left + 1, top + 1), highlight);
        EXPECT_EQ(d.pixel(e.edit(), left + r.right - 2, top + 1), highlight);
        EXPECT_NE(d.pixel(e.edit(), left + r.right + 1, top + 1), highlight);
        EXPECT_NE(d.pixel(e.edit(), left + r.left - 2, top + 1), highlight);
    }
    // The unselected letters between the pieces show no highlight at all.
    for (const auto& c : line.clusters()) {
        if (c.begin < 8 || c.end > 14)
            continue;
        for (int y = top; y < top + 20; ++y)
            EXPECT_NE(d.pixel(e.edit(), left + (c.left + c.right) / 2, y), highlight) << c.begin << " " << y;
    }
}

TEST(EditShaping, LimitsCutBetweenClustersAndLengthsAreInBytes)
{
    enum class How { ReplaceSel, Paste, SetText, Type };
    struct Case {
        const char* what;
        How how;
        std::size_t limit;
        std::string input;
        std::string after;
    } cases[] = {
        {"a cut inside e + accent keeps the whole cluster out", How::ReplaceSel, 3, kCombining, "a"},
        {"room for the whole cluster takes it", How::ReplaceSel, 4, kCombining, "ae\u0301"},
        {"an emoji sequence is taken whole or not at all", How::Paste, 18, kFamily, "a"},
        {"a conjunct is not cut", How::Paste, 12, kNamaste, "\u0928\u092e"},
        {"a typed mark that does not fit goes nowhere", How::Type, 0, "\u0301", ""},
        {"WM_SETTEXT is not held to the limit", How::SetText, 3, kFamily, kFamily},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        ShapedEdit e;
        REQUIRE_SHAPING(e);
        if (c.input == kNamaste && !devanagari_font(e))
            continue;
        SetFocus(e.edit());
        if (c.how == How::Type) {
            SendMessageA(e.edit(), EM_LIMITTEXT, 1, 0);
            SetWindowTextA(e.edit(), "a");
            SendMessageA(e.edit(), EM_SETSEL, 1, 1);
            SendMessageA(e.edit(), WM_CHAR, 0x0301, 0);
            EXPECT_EQ(e.text(), "a");
            continue;
        }
        SendMessageA(e.edit(), EM_LIMITTEXT, c.limit, 0);
        if (c.how == How::ReplaceSel)
            SendMessageA(e.edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.input.c_str()));
        else if (c.how == How::SetText)
            SetWindowTextA(e.edit(), c.input.c_str());
        else {
            q_SetClipboardText(c.input.c_str());
            SendMessageA(e.edit(), WM_PASTE, 0, 0);
        }
        EXPECT_EQ(e.text(), c.after);
        EXPECT_EQ(SendMessageA(e.edit(), WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(c.after.size()));
    }
}
