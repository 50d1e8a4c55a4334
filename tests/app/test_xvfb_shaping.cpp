// Text in several scripts pasted into the real program at 192 DPI under a private Xvfb server: the
// field shows it exactly as the headless display draws it, and what that draws is shaped (the
// Arabic joined, the Devanagari conjunct formed) with the fonts the README's test set-up installs.
// With QUORVEL_SHAPED_SCREENSHOT set to a path, the window's picture is saved there (the one in
// docs/shaped-text-192dpi.png).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "display/png.h"
#include "driver.h"
#include "gdi/dc.h"
#include "gdi/font.h"
#include "gdi/measure_dc.h"
#include "gdi/text_layout.h"
#include "headless_picture.h"
#include "resource.h"
#include "shell.h"
#include "x_peer.h"
#include "xvfb_session.h"

namespace {

const std::string kQuorvel = QUORVEL_BINARY_DIR "/app/Quorvel";
const std::string kWinmsg = QUORVEL_WINMSG;
constexpr int kDpi = 192;

// é as e with a combining acute, the fi ligature character, namaste, marhaban, a smiling face.
const std::string kArabic = "\u0645\u0631\u062d\u0628\u0627";
const std::string kNamaste = "\u0928\u092e\u0938\u094d\u0924\u0947";
const std::string kLine = "e\u0301 \uFB01 " + kNamaste + " " + kArabic + " \U0001F600";

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The field as it is left after the paste and a Tab out of it.
void pasted_and_left(HWND dlg)
{
    HWND field = GetDlgItem(dlg, IDC_EDIT_LPARAM);
    SetFocus(field);
    SetWindowTextA(field, kLine.c_str());
    SendMessageA(field, EM_SETSEL, kLine.size(), kLine.size());
    SendMessageA(dlg, WM_NEXTDLGCTL, 0, FALSE);
}

// The glyphs the field draws, and the unshaped glyph of each of its characters.
struct Drawn {
    std::vector<win32::gdi::DrawnGlyph> glyphs;
    std::vector<unsigned> nominal;  // per byte offset of a character of kLine
    std::string devanagari_file;
};

Drawn drawn_at(int dpi)
{
    Drawn out;
    qtest::headless_picture(
        [&](HWND dlg) {
            HWND field = GetDlgItem(dlg, IDC_EDIT_LPARAM);
            auto font = reinterpret_cast<HFONT>(SendMessageA(field, WM_GETFONT, 0, 0));
            win32::MeasureDc dc(font);
            win32::gdi::Dc* d = dc.get() ? win32::gdi::dc_from_handle(dc.get()) : nullptr;
            win32::gdi::SizedFace* face = d ? win32::gdi::dc_font(*d) : nullptr;
            ASSERT_NE(face, nullptr);
            out.nominal.assign(kLine.size(), 0);
            for (std::size_t i = 0; i < kLine.size();) {
                char32_t cp = 0;
                std::size_t n = 1;
                auto b = static_cast<unsigned char>(kLine[i]);
                n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                cp = n == 1 ? b : b & (0x7F >> n);
                for (std::size_t k = 1; k < n; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(kLine[i + k]) & 0x3F);
                out.nominal[i] = face->resolve(cp).index;
                i += n;
            }
            int with = face->face_with(U'\u0928');
            out.devanagari_file = with >= 0 ? face->file_of(with) : std::string();
            pasted_and_left(dlg);
            win32::gdi::set_glyph_recorder(&out.glyphs);
            InvalidateRect(field, nullptr, FALSE);
            UpdateWindow(field);
            win32::gdi::set_glyph_recorder(nullptr);
        },
        dpi);
    return out;
}

class ShapedTextOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        x_ = std::make_unique<qtest::XvfbSession>(1600, 1200);
        if (!x_->ok())
            GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x_->why();
        char root[] = "/tmp/quorvel-shaping-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        root_ = root;
        std::filesystem::create_directory(root_ + "/home");
        setenv("DISPLAY", x_->display().c_str(), 1);  // for the X clients of this process
    }

    void TearDown() override
    {
        if (program_ > 0) {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
        }
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }

    void launch()
    {
        program_ = fork();
        ASSERT_GE(program_, 0);
        if (program_ == 0) {
            setenv("DISPLAY", x_->display().c_str(), 1);
            unsetenv("QUORVEL_DISPLAY");
            setenv("QUORVEL_DPI", std::to_string(kDpi).c_str(), 1);
            setenv("HOME", (root_ + "/home").c_str(), 1);
            setenv("QUORVEL_DESKTOP", (root_ + "/desktop").c_str(), 1);
            execl(kQuorvel.c_str(), "Quorvel", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string out;
        x_->run("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1", &out);
        window_ = out.substr(0, out.find('\n'));
        ASSERT_FALSE(window_.empty()) << "no window titled Quorvel appeared";
    }

    std::string winmsg(const std::string& args) const
    {
        return trimmed(qtest::run_command("QUORVEL_DESKTOP=" + qtest::shell_quote(root_ + "/desktop") + " " +
                                          qtest::shell_quote(kWinmsg) + " " + args + " 2>/dev/null")
                           .out);
    }

    display::Image screenshot(const std::string& path) const
    {
        display::Image shot;
        std::string error;
        if (x_->run("import -window " + window_ + " " + qtest::shell_quote(path)) == 0)
            display::read_png(path, shot, error);
        return shot;
    }

    std::unique_ptr<qtest::XvfbSession> x_;
    std::string root_;
    pid_t program_ = -1;
    std::string window_;
};

TEST_F(ShapedTextOnX, PastedLineShowsJoinedArabicAndShapedDevanagariAt192Dpi)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    // What the field draws: glyph by glyph, then as pixels.
    const Drawn drawn = drawn_at(kDpi);
    if (drawn.devanagari_file.find("Lohit-Devanagari") == std::string::npos)
        GTEST_SKIP() << "Lohit Devanagari is not installed (scripts/setup.sh installs it)";
    const std::size_t arabic = kLine.find(kArabic), namaste = kLine.find(kNamaste);
    std::vector<const win32::gdi::DrawnGlyph*> letters;  // of the Arabic word, in the order drawn
    std::set<unsigned> conjunct;                         // glyphs of स्ते
    for (const auto& g : drawn.glyphs) {
        if (g.cluster >= arabic && g.cluster < arabic + kArabic.size())
            letters.push_back(&g);
        if (g.cluster == namaste + 6)
            conjunct.insert(g.index);
    }
    // Five letters, each in its joining form, drawn right to left: from the left, each one
    // drawn comes earlier in the text than the one before it.
    ASSERT_EQ(letters.size(), 5u);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(letters[i]->rtl);
        EXPECT_NE(letters[i]->index, drawn.nominal[letters[i]->cluster]) << "an isolated form";
        if (i > 0) {
            EXPECT_GT(letters[i]->x, letters[i - 1]->x);
            EXPECT_LT(letters[i]->cluster, letters[i - 1]->cluster);
        }
    }
    EXPECT_EQ(letters[0]->cluster, arabic + kArabic.size() - 2);  // the alef, leftmost
    // The conjunct took the virama in: no glyph of it is the virama's own.
    ASSERT_FALSE(conjunct.empty());
    EXPECT_EQ(conjunct.count(drawn.nominal[namaste + 9]), 0u);

    const qtest::Picture want = qtest::headless_picture(pasted_and_left, kDpi);
    const RECT field = want.controls.at(IDC_EDIT_LPARAM);
    const qtest::Picture plain = qtest::headless_picture([](HWND) {}, kDpi);
    ASSERT_GT(qtest::differing_pixels(plain.image, want.image, field), 0);

    // The same through the X clipboard into the real window, then Tab out of the field.
    xt::SelectionOwner clipboard("CLIPBOARD", kLine, xt::Owner::Whole);
    for (int i = 0; i < 100 && !clipboard.ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(clipboard.ready());
    launch();
    x_->run("xdotool mousemove --window " + window_ + " " + std::to_string((field.left + field.right) / 2) + " " +
            std::to_string((field.top + field.bottom) / 2) + " click 1 2>/dev/null");
    x_->run("timeout 10 xdotool windowfocus --sync " + window_ + " key ctrl+a ctrl+v 2>/dev/null");
    std::string pasted;
    for (int i = 0; i < 100 && (pasted = winmsg("text Quorvel " + std::to_string(IDC_EDIT_LPARAM))) != kLine; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(pasted, kLine);
    x_->run("xdotool key Tab 2>/dev/null");

    const std::string path = "quorvel_shaping_" + std::to_string(getpid()) + ".png";
    int differ = -1;
    for (int i = 0; i < 100 && differ != 0; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        differ = qtest::differing_pixels(screenshot(path), want.image, field);
    }
    std::remove(path.c_str());
    EXPECT_EQ(differ, 0) << "the field on the screen is not what the headless display draws";
    if (const char* shot = std::getenv("QUORVEL_SHAPED_SCREENSHOT"))
        x_->run("import -window " + window_ + " " + qtest::shell_quote(shot));
}

}  // namespace
