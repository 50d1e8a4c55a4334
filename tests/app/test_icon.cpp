// The application icon at run time: which image of group 128 the system loads for each size and
// colour depth, the dialog's window icons and drag image, and how the dialog paints while
// minimized, all on a headless display.
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "resource/icon.h"

namespace {

using qtest::QuorvelDialog;

// The bits of resource (type, id) in the program's own resources.
std::vector<std::uint8_t> resource_bits(LPCSTR type, int id)
{
    HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCE(id), type);
    if (!found)
        return {};
    const auto* data = static_cast<const std::uint8_t*>(::LockResource(::LoadResource(nullptr, found)));
    return std::vector<std::uint8_t>(data, data + ::SizeofResource(nullptr, found));
}

win32::IconImage decoded(int id)
{
    const std::vector<std::uint8_t> bits = resource_bits(RT_ICON, id);
    win32::IconImage image;
    std::string why;
    EXPECT_TRUE(win32::res::decode_icon_image(bits.data(), bits.size(), image, why)) << "image " << id << ": " << why;
    return image;
}

struct Fit {
    int size;  // pixels, the display's large-icon size
    int bits;  // the display's colour depth
    int id;    // the image of the group that fits
};

// At 48, 96 and 144 DPI the large icon is 16, 32 and 48 pixels.
constexpr Fit kFits[] = {
    {48, 4, 1}, {32, 4, 2}, {16, 4, 3}, {48, 8, 4}, {32, 8, 5}, {16, 8, 6}, {48, 24, 7}, {32, 24, 8}, {16, 24, 9},
};

TEST(ApplicationIconLoading, EachSizeAndDepthFindsItsExactImage)
{
    qtest::Driver d;
    std::vector<std::uint8_t> group = resource_bits(RT_GROUP_ICON, IDR_MAINFRAME);
    ASSERT_FALSE(group.empty());
    for (const Fit& f : kFits) {
        SCOPED_TRACE("size " + std::to_string(f.size) + ", " + std::to_string(f.bits) + " bits");
        d.display().set_dpi(f.size * 3);
        d.display().set_colour_depth(f.bits);
        ASSERT_EQ(GetSystemMetrics(SM_CXICON), f.size);
        EXPECT_EQ(LookupIconIdFromDirectoryEx(group.data(), TRUE, 0, 0, LR_DEFAULTCOLOR), f.id);
        EXPECT_EQ(LookupIconIdFromDirectoryEx(group.data(), TRUE, f.size, f.size, LR_DEFAULTCOLOR), f.id);

        HICON icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(AfxGetApp()->LoadIcon(IDR_MAINFRAME), icon) << "one shared handle";
        EXPECT_EQ(::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDR_MAINFRAME)), icon);
        EXPECT_TRUE(DestroyIcon(icon));
        const win32::IconImage* image = win32::icon_image(icon);
        ASSERT_NE(image, nullptr) << "the shared icon outlives DestroyIcon";
        const win32::IconImage want = decoded(f.id);
        EXPECT_EQ(image->width, f.size);
        EXPECT_EQ(image->height, f.size);
        EXPECT_EQ(image->argb, want.argb);
    }
    // The depths are told apart by their pixels: a match above means the image of that depth.
    EXPECT_NE(decoded(2).argb, decoded(5).argb);
    EXPECT_NE(decoded(5).argb, decoded(8).argb);
    d.display().set_colour_depth(32);
    d.display().set_dpi(96);
}

// The client area's colour at (x, y) where an icon image was drawn at (left, top) over a
// background: the image's own pixel where the mask lets it show, else the background.
COLORREF composed(const win32::IconImage& icon, int left, int top, int x, int y, COLORREF background)
{
    const int ix = x - left, iy = y - top;
    if (ix < 0 || iy < 0 || ix >= icon.width || iy >= icon.height)
        return background;
    const std::uint32_t p = icon.argb[static_cast<std::size_t>(iy * icon.width + ix)];
    if ((p >> 24) == 0)
        return background;
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// What reaches the dialog's window around its own procedure, in order.
struct Seen {
    UINT msg;
    int dpi_queries;  // the display's count when the message arrived (WM_ERASEBKGND: when it was done)
};
std::vector<Seen> g_seen;
WNDPROC g_dialog_proc = nullptr;
display::HeadlessBackend* g_display = nullptr;
COLORREF g_erase_with = CLR_INVALID;  // when set, the icon's background is erased with it instead

LRESULT CALLBACK watching_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT || msg == WM_ICONERASEBKGND)
        g_seen.push_back({msg, g_display->counters().dpi_queries});
    if (msg == WM_ICONERASEBKGND && g_erase_with != CLR_INVALID) {
        RECT client{};
        ::GetClientRect(hwnd, &client);
        HBRUSH brush = ::CreateSolidBrush(g_erase_with);
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        ::DeleteObject(brush);
        return 1;
    }
    const LRESULT result = ::CallWindowProcA(g_dialog_proc, hwnd, msg, wParam, lParam);
    if (msg == WM_ERASEBKGND)
        g_seen.push_back({msg, g_display->counters().dpi_queries});
    if (msg == WM_PAINT)
        g_seen.push_back({0, g_display->counters().dpi_queries});  // 0: the paint has ended
    return result;
}

class QuorvelDialogIcon : public QuorvelDialog {
protected:
    void SetUp() override
    {
        QuorvelDialog::SetUp();
        g_display = &d.display();
        g_seen.clear();
        g_erase_with = CLR_INVALID;
    }
    void TearDown() override
    {
        d.display().set_dpi(96);
        QuorvelDialog::TearDown();
    }
    void watch()
    {
        g_dialog_proc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(dlg.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&watching_proc)));
    }
    // Gives the dialog a client area of width x height.
    void resize(int width, int height)
    {
        ::SetWindowPos(dlg.m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        d.run_until_idle();
        RECT client{};
        ::GetClientRect(dlg.m_hWnd, &client);
        ASSERT_EQ(client.right, width);
        ASSERT_EQ(client.bottom, height);
    }
    void minimize()
    {
        g_seen.clear();
        d.minimize(dlg.m_hWnd);
        d.run_until_idle();
        ASSERT_TRUE(dlg.IsIconic());
    }
    // The messages seen in one paint of the dialog: from its WM_PAINT to that paint's end.
    std::vector<Seen> one_paint() const
    {
        std::vector<Seen> paint;
        for (const Seen& s : g_seen) {
            if (s.msg == WM_PAINT)
                paint.clear();
            paint.push_back(s);
            if (s.msg == 0)
                return paint;
        }
        return {};
    }
};

TEST_F(QuorvelDialogIcon, BothWindowIconsAndTheDragImageAreTheLoadedHandle)
{
    d.then([&] {
        ASSERT_NE(dlg.m_hIcon, nullptr);
        EXPECT_EQ(dlg.m_hIcon, AfxGetApp()->LoadIcon(IDR_MAINFRAME));
        const auto big = reinterpret_cast<HICON>(dlg.SendMessage(WM_GETICON, ICON_BIG, 0));
        const auto small = reinterpret_cast<HICON>(dlg.SendMessage(WM_GETICON, ICON_SMALL, 0));
        EXPECT_EQ(big, dlg.m_hIcon);
        EXPECT_EQ(small, big) << "the small icon is the same handle";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON, 0, 0)), dlg.m_hIcon) << "call " << i;

        // The desktop gets the 32-pixel image as the big icon and the group's own 16-pixel image
        // as the small one.
        const display::HeadlessSurface* s = d.surface_state(dlg.m_hWnd);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->icon_width, 32);
        EXPECT_EQ(s->icon, win32::icon_image(dlg.m_hIcon)->argb);
        EXPECT_EQ(s->small_icon.width, 16);
        EXPECT_EQ(s->small_icon.argb, decoded(9).argb);
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

TEST_F(QuorvelDialogIcon, NotMinimizedItPaintsAsAnyDialog)
{
    d.then([&] {
        watch();
        g_seen.clear();
        ::InvalidateRect(dlg.m_hWnd, nullptr, TRUE);
        d.run_until_idle();
        const std::vector<Seen> paint = one_paint();
        ASSERT_GE(paint.size(), 2u) << "the dialog was not painted";
        bool erased = false;
        for (const Seen& s : paint) {
            EXPECT_NE(s.msg, static_cast<UINT>(WM_ICONERASEBKGND));
            erased = erased || s.msg == WM_ERASEBKGND;
        }
        EXPECT_TRUE(erased) << "painted through BeginPaint, which erases";
        EXPECT_EQ(paint.front().dpi_queries, paint.back().dpi_queries) << "no metric was read";
        RECT update{};
        EXPECT_FALSE(::GetUpdateRect(dlg.m_hWnd, &update, FALSE)) << "the paint cycle was ended";
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

TEST_F(QuorvelDialogIcon, MinimizedItErasesFirstThenDrawsTheIconCentred)
{
    struct Case {
        const char* what;
        int width, height;
        int dpi;            // 96: a 32-pixel icon, 144: 48 pixels
        int x, y;           // where the icon goes
        COLORREF erase;     // CLR_INVALID: the default erase
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::vector<Case> cases = {
        {"odd surplus: the odd pixel left and above", 35, 37, 96, 2, 3, CLR_INVALID},
        {"exact fit", 32, 32, 96, 0, 0, CLR_INVALID},
        {"narrower: truncated toward zero", 16, 16, 96, -7, -7, CLR_INVALID},
        {"two pixels", 2, 1, 96, -14, -15, CLR_INVALID},
        {"the erase shows through the mask", 40, 40, 96, 4, 4, RGB(255, 0, 255)},
        {"metrics read afresh", 100, 61, 144, 26, 7, CLR_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_erase_with = c.erase;
        d.then([&] {
            watch();
            resize(c.width, c.height);
            d.display().set_dpi(c.dpi);
            minimize();
            const std::vector<Seen> paint = one_paint();
            ASSERT_FALSE(paint.empty()) << "no paint while minimized";
            // Painting begins (BeginPaint's own erase is its last step), then the icon's erase,
            // and only then are the metrics read.
            std::size_t erase = 0;
            while (erase < paint.size() && paint[erase].msg != WM_ICONERASEBKGND)
                ++erase;
            ASSERT_LT(erase, paint.size()) << "no WM_ICONERASEBKGND";
            ASSERT_GE(erase, 1u);
            EXPECT_EQ(paint[erase - 1].msg, static_cast<UINT>(WM_ERASEBKGND)) << "painting had begun";
            EXPECT_EQ(paint[erase].dpi_queries, paint[erase - 1].dpi_queries) << "a metric was read before the erase";
            EXPECT_GE(paint.back().dpi_queries, paint[erase].dpi_queries + 2) << "both metrics read after it";

            const int size = GetSystemMetrics(SM_CXICON);
            const win32::IconImage shown = win32::icon_image_at(dlg.m_hIcon, size);
            const COLORREF background = c.erase == CLR_INVALID ? face : c.erase;
            int wrong = 0, opaque = 0, clear = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const COLORREF want = composed(shown, c.x, c.y, x, y, background);
                    wrong += d.pixel(dlg.m_hWnd, x, y) != want;
                    (want == background ? clear : opaque) += 1;
                }
            EXPECT_EQ(wrong, 0) << "pixels not as the icon drawn at (" << c.x << ", " << c.y << ")";
            EXPECT_GT(opaque, 0) << "the case shows some of the icon";
            RECT update{};
            EXPECT_FALSE(::GetUpdateRect(dlg.m_hWnd, &update, FALSE)) << "the paint cycle was ended";
            d.restore(dlg.m_hWnd);
            d.run_until_idle();
            d.display().set_dpi(96);
            d.key(VK_ESCAPE);
        });
        EXPECT_EQ(run(), IDCANCEL);
    }
}

TEST_F(QuorvelDialogIcon, RestoredItPaintsItsControlsAgain)
{
    d.then([&] {
        const COLORREF before = d.pixel(item(IDC_BTN_CALL_MSG), 5, 5);
        d.minimize(dlg.m_hWnd);
        d.run_until_idle();
        d.restore(dlg.m_hWnd);
        d.run_until_idle();
        EXPECT_FALSE(dlg.IsIconic());
        EXPECT_EQ(d.pixel(item(IDC_BTN_CALL_MSG), 5, 5), before);
        EXPECT_EQ(qtest::Driver::text_of(item(IDC_BTN_CALL_MSG)), "Call Window Message");
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

}  // namespace
