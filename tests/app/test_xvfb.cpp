// The real program in a real window: Quorvel under a private Xvfb server, driven with xdotool
// as a person would drive it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "display/png.h"
#include "driver.h"
#include "resource.h"
#include "shell.h"
#include "headless_picture.h"
#include "xvfb_session.h"

namespace {

const std::string kExe = QUORVEL_BINARY_DIR "/app/Quorvel";
constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;

// The client size the dialog manager gives template 102 at 96 DPI, measured headless on the
// template this test carries too.
SIZE expected_client_size()
{
    qtest::Driver d;
    HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_QUORVEL_DIALOG), nullptr,
                                  [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    RECT rc{};
    GetClientRect(dlg, &rc);
    DestroyWindow(dlg);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

using qtest::differing_pixels;
using qtest::headless_picture;
using qtest::Picture;

int field(const std::string& shell, const std::string& name)
{
    auto at = shell.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + name.size() + 1);
}

class QuorvelOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        x_ = std::make_unique<qtest::XvfbSession>(kScreenW, kScreenH);
        if (!x_->ok())
            GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x_->why();
        char home[] = "/tmp/quorvel-home-XXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        home_ = home;
    }

    // Starts the program with a home of its own and waits for its window.
    void launch(const std::vector<std::string>& args = {})
    {
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            setenv("DISPLAY", x_->display().c_str(), 1);
            unsetenv("QUORVEL_DISPLAY");
            unsetenv("QUORVEL_DPI");  // the sizes expected are those at the display's own DPI
            setenv("HOME", home_.c_str(), 1);
            for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
                unsetenv(var);
            std::vector<char*> argv{const_cast<char*>("Quorvel")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(kExe.c_str(), argv.data());
            _exit(127);
        }
        std::string out;
        ASSERT_EQ(x_->run("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1",
                          &out),
                  0);
        window_ = out.substr(0, out.find('\n'));
        ASSERT_FALSE(window_.empty()) << "no window titled Quorvel appeared";
    }

    // What the program left in its home directory.
    std::vector<std::string> home_contents() const
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home_))
            found.push_back(e.path().string());
        return found;
    }

    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!home_.empty())
            std::filesystem::remove_all(home_);
    }

    bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    // The program's client area as the X server shows it.
    display::Image screenshot(const std::string& path) const
    {
        display::Image shot;
        std::string error;
        if (x_->run("import -window " + window_ + " " + qtest::shell_quote(path)) == 0)
            display::read_png(path, shot, error);
        return shot;
    }

    // Waits until the screen shows control id as `want` draws it; the pixels that still differ.
    int wait_until_shown(const Picture& want, int id)
    {
        const std::string path = "quorvel_x_" + std::to_string(getpid()) + ".png";
        int differ = -1;
        for (int i = 0; i < 100 && differ != 0; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            differ = differing_pixels(screenshot(path), want.image, want.controls.at(id));
        }
        std::remove(path.c_str());
        return differ;
    }

    void click(const Picture& where, int id)
    {
        const RECT& r = where.controls.at(id);
        x_->run("xdotool mousemove --window " + window_ + " " + std::to_string((r.left + r.right) / 2) + " " +
                std::to_string((r.top + r.bottom) / 2) + " click 1 2>/dev/null");
    }

    // Waits for the program to end; returns false when it is still running after 10 s.
    bool ended()
    {
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::unique_ptr<qtest::XvfbSession> x_;
    pid_t pid_ = -1;
    std::string window_;
    std::string home_;
};

TEST_F(QuorvelOnX, OpensTitledSizedAndCentredThenEscEndsIt)
{
    launch();
    std::string geometry;
    ASSERT_EQ(x_->run("xdotool getwindowgeometry --shell " + window_, &geometry), 0);
    const SIZE want = expected_client_size();
    const int w = field(geometry, "WIDTH"), h = field(geometry, "HEIGHT");
    EXPECT_EQ(w, want.cx) << geometry;
    EXPECT_EQ(h, want.cy) << geometry;
    EXPECT_NEAR(field(geometry, "X"), (kScreenW - w) / 2, 1) << geometry;
    EXPECT_NEAR(field(geometry, "Y"), (kScreenH - h) / 2, 1) << geometry;

    std::string name;
    x_->run("xdotool getwindowname " + window_, &name);
    EXPECT_EQ(name, "Quorvel\n");
    // The class that the desktop matches with Quorvel.desktop.
    std::string wm_class;
    x_->run("xprop -id " + window_ + " WM_CLASS", &wm_class);
    EXPECT_NE(wm_class.find("\"Quorvel\""), std::string::npos) << wm_class;

    ASSERT_TRUE(running());
    x_->run("xdotool key --window " + window_ + " Escape 2>/dev/null");
    EXPECT_TRUE(ended()) << "Esc did not end the program";
}

TEST_F(QuorvelOnX, BothButtonsDoTheirWorkOnTheScreen)
{
    const Picture before = headless_picture([](HWND) {});
    const Picture first = headless_picture([](HWND dlg) { CheckDlgButton(dlg, IDC_CHK_MSG_OK, BST_CHECKED); });
    const Picture both = headless_picture([](HWND dlg) {
        qtest::show_both_clicks(dlg);
    });
    // The pictures differ where the test looks: a match on the screen means something.
    ASSERT_GT(differing_pixels(before.image, first.image, first.controls.at(IDC_CHK_MSG_OK)), 0);
    for (int id : {IDC_CHK_PARAMS_MSG_OK, IDC_EDIT_IN_WPARAM, IDC_EDIT_IN_LPARAM})
        ASSERT_GT(differing_pixels(first.image, both.image, both.controls.at(id)), 0) << id;

    launch();
    EXPECT_EQ(wait_until_shown(before, IDC_CHK_MSG_OK), 0);
    click(before, IDC_BTN_CALL_MSG);
    EXPECT_EQ(wait_until_shown(first, IDC_CHK_MSG_OK), 0) << "\"Window Message Call Successful.\" is not ticked";

    // From "Call Window Message", which the click left with the focus, to the wParam field, whose
    // text is selected on the way in and typed over.
    x_->run("timeout 10 xdotool windowfocus --sync " + window_ + " key Tab Tab Tab 2>/dev/null");
    x_->run("xdotool type 12; xdotool key Tab; xdotool type hello");
    click(both, IDC_BTN_CALL_MSG_PARAMS);
    for (int id : {IDC_CHK_PARAMS_MSG_OK, IDC_EDIT_IN_WPARAM, IDC_EDIT_IN_LPARAM, IDC_EDIT_WPARAM, IDC_EDIT_LPARAM,
                   IDC_CHK_MSG_OK})
        EXPECT_EQ(wait_until_shown(both, id), 0) << "control " << id << " does not show what the click carried";

    if (const char* shot = std::getenv("QUORVEL_SCREENSHOT"))
        x_->run("import -window " + window_ + " " + qtest::shell_quote(shot));
    ASSERT_TRUE(running());
    x_->run("xdotool key --window " + window_ + " Escape 2>/dev/null");
    EXPECT_TRUE(ended());
}

TEST_F(QuorvelOnX, TheDesktopCloseShortcutEndsIt)
{
    launch();
    ASSERT_TRUE(running());
    x_->run("timeout 10 xdotool windowfocus --sync " + window_ + " key alt+F4 2>/dev/null");
    EXPECT_TRUE(ended()) << "Alt+F4 did not end the program";
}

TEST_F(QuorvelOnX, EnterWithValidFieldsEndsIt)
{
    launch();
    // Tab from "Call Window Message" to the check box, where Enter means IDOK.
    ASSERT_TRUE(running());
    x_->run("timeout 10 xdotool windowfocus --sync " + window_ + " key Tab 2>/dev/null");
    ASSERT_TRUE(running()) << "Tab ended the program";
    x_->run("xdotool key Return 2>/dev/null");
    EXPECT_TRUE(ended()) << "Enter on the check box did not end the program";
}

TEST_F(QuorvelOnX, LettersInWParamAreRejectedThenTheDialogGoesOn)
{
    launch();
    // Tab to the wParam field (its text is selected on the way in), type over it, press Enter.
    x_->run("timeout 10 xdotool windowfocus --sync " + window_ + " key Tab Tab Tab 2>/dev/null");
    x_->run("xdotool type abc; xdotool key Return");
    std::string boxes;
    x_->run("timeout 10 sh -c 'until [ $(xdotool search --onlyvisible --name Quorvel | wc -l) -ge 2 ]; do sleep 0.1; done'"
            " && xdotool search --onlyvisible --name Quorvel",
            &boxes);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 2) << "no message box opened: " << boxes;
    ASSERT_TRUE(running()) << "the rejected field ended the program";
    x_->run("xdotool key Return 2>/dev/null");  // closes the message box
    EXPECT_EQ(x_->run("timeout 10 sh -c 'until [ $(xdotool search --onlyvisible --name Quorvel | wc -l) -le 1 ]; do "
                      "sleep 0.1; done'"),
              0)
        << "the message box did not close";
    ASSERT_TRUE(running()) << "closing the message box ended the program";
    x_->run("xdotool key Escape 2>/dev/null");  // the dialog has the keyboard again
    EXPECT_TRUE(ended()) << "Esc after the message box did not end the program";
}

TEST_F(QuorvelOnX, ArgumentsChangeNothingAndNothingIsWrittenToTheHome)
{
    launch({"--help", "-x", "/nonexistent/file", "%s%n"});
    std::string geometry;
    ASSERT_EQ(x_->run("xdotool getwindowgeometry --shell " + window_, &geometry), 0);
    const SIZE want = expected_client_size();
    EXPECT_EQ(field(geometry, "WIDTH"), want.cx);
    EXPECT_EQ(field(geometry, "HEIGHT"), want.cy);
    ASSERT_TRUE(running());
    x_->run("xdotool key --window " + window_ + " Escape 2>/dev/null");
    EXPECT_TRUE(ended());
    EXPECT_EQ(home_contents(), std::vector<std::string>{});
}

// Without any display the program cannot show its dialog: it says why and fails, instead of
// ending silently.
TEST(QuorvelWithoutDisplay, SaysWhyOnStderrAndExitsNonZero)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QUORVEL_DISPLAY " + qtest::shell_quote(kExe) + " 2>&1 >/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string err;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        err.append(buf, n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(err.rfind("Quorvel: ", 0), 0u) << err;
    EXPECT_NE(err.find("display"), std::string::npos) << err;
}

}  // namespace
