// The program's icon on a real X server: what the window manager is given, and the dialog
// minimized and restored under a window manager (openbox), driven with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "display/png.h"
#include "driver.h"
#include "resource.h"
#include "resource/icon.h"
#include "shell.h"
#include "headless_picture.h"
#include "xvfb_session.h"

namespace {

const std::string kExe = QUORVEL_BINARY_DIR "/app/Quorvel";

// Image `id` of the program's icon group, decoded from the resources this test carries too.
win32::IconImage group_image(int id)
{
    win32::IconImage image;
    HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCE(id), RT_ICON);
    if (!found)
        return image;
    const auto* bits = static_cast<const std::uint8_t*>(::LockResource(::LoadResource(nullptr, found)));
    std::string why;
    win32::res::decode_icon_image(bits, ::SizeofResource(nullptr, found), image, why);
    return image;
}

// The images of a _NET_WM_ICON property as xprop prints it in decimal: width, height, pixels...
std::vector<win32::IconImage> icons_in(const std::string& xprop)
{
    std::vector<win32::IconImage> icons;
    const auto eq = xprop.find('=');
    if (eq == std::string::npos)
        return icons;
    std::vector<unsigned long> items;
    std::istringstream in(xprop.substr(eq + 1));
    std::string item;
    while (std::getline(in, item, ','))
        items.push_back(std::strtoul(item.c_str(), nullptr, 10));
    for (std::size_t at = 0; at + 2 <= items.size();) {
        win32::IconImage image;
        image.width = static_cast<int>(items[at]);
        image.height = static_cast<int>(items[at + 1]);
        const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        at += 2;
        if (image.width <= 0 || image.height <= 0 || at + n > items.size())
            break;
        for (std::size_t i = 0; i < n; ++i)
            image.argb.push_back(static_cast<std::uint32_t>(items[at + i]));
        at += n;
        icons.push_back(std::move(image));
    }
    return icons;
}

using qtest::differing_pixels;
using qtest::headless_picture;
using qtest::Picture;

class QuorvelIconOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        x_ = std::make_unique<qtest::XvfbSession>(1024, 768);
        if (!x_->ok())
            GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x_->why();
        char home[] = "/tmp/quorvel-icon-home-XXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        home_ = home;
    }

    void TearDown() override
    {
        for (pid_t* pid : {&program_, &window_manager_})
            if (*pid > 0) {
                kill(*pid, SIGKILL);
                waitpid(*pid, nullptr, 0);
            }
        if (!home_.empty())
            std::filesystem::remove_all(home_);
    }

    pid_t start(const std::vector<std::string>& argv)
    {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", x_->display().c_str(), 1);
            setenv("HOME", home_.c_str(), 1);
            unsetenv("QUORVEL_DISPLAY");
            unsetenv("QUORVEL_DPI");
            for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
                unsetenv(var);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                _exit(126);
            execvp(args[0], args.data());
            _exit(127);
        }
        return pid;
    }

    // Starts openbox and waits until it manages the screen; false when it is not installed.
    bool start_window_manager()
    {
        if (x_->run("command -v openbox >/dev/null") != 0)
            return false;
        window_manager_ = start({"openbox", "--sm-disable"});
        return x_->run("timeout 10 sh -c 'until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q \"window id\"; do "
                       "sleep 0.1; done'") == 0;
    }

    void launch()
    {
        program_ = start({kExe});
        ASSERT_GT(program_, 0);
        std::string out;
        x_->run("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1", &out);
        window_ = out.substr(0, out.find('\n'));
        ASSERT_FALSE(window_.empty()) << "no window titled Quorvel appeared";
    }

    std::string property(const std::string& name) const
    {
        std::string out;
        x_->run("xprop -id " + window_ + " -notype " + name, &out);
        return out;
    }

    // Waits until the window's WM_STATE says `state` (Normal or Iconic).
    bool wait_for_state(const std::string& state) const
    {
        return x_->run("timeout 10 sh -c 'until xprop -id " + window_ + " WM_STATE | grep -q \"state: " + state +
                       "\"; do sleep 0.1; done'") == 0;
    }

    // Waits until the client area shows `want`; the pixels that still differ.
    int wait_until_shown(const display::Image& want, RECT area = {}) const
    {
        const std::string path = "quorvel_icon_x_" + std::to_string(getpid()) + ".png";
        int differ = -1;
        for (int i = 0; i < 100 && differ != 0; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            display::Image shot;
            std::string error;
            if (x_->run("import -window " + window_ + " " + qtest::shell_quote(path)) == 0)
                display::read_png(path, shot, error);
            differ = differing_pixels(shot, want, area);
        }
        std::remove(path.c_str());
        return differ;
    }

    void click(const Picture& where, int id) const
    {
        const RECT& r = where.controls.at(id);
        x_->run("xdotool mousemove --window " + window_ + " " + std::to_string((r.left + r.right) / 2) + " " +
                std::to_string((r.top + r.bottom) / 2) + " click 1 2>/dev/null");
    }

    std::unique_ptr<qtest::XvfbSession> x_;
    pid_t program_ = -1;
    pid_t window_manager_ = -1;
    std::string window_;
    std::string home_;
};

TEST_F(QuorvelIconOnX, TheWindowManagerIsGivenTheProgramsOwnPicture)
{
    launch();
    const std::vector<win32::IconImage> icons = icons_in(property("32c _NET_WM_ICON"));
    ASSERT_EQ(icons.size(), 2u) << "the big and the small icon";
    // The server's 24-bit screen takes the 24-bit images: 32 pixels big, 16 small.
    const win32::IconImage big = group_image(8), small = group_image(9);
    ASSERT_EQ(big.width, 32);
    EXPECT_EQ(icons[0].width, 32);
    EXPECT_EQ(icons[0].height, 32);
    EXPECT_EQ(icons[0].argb, big.argb);
    EXPECT_EQ(icons[1].width, 16);
    EXPECT_EQ(icons[1].argb, small.argb);
    qtest::Driver d;
    EXPECT_NE(icons[0].argb, win32::icon_image(LoadIconA(nullptr, IDI_APPLICATION))->argb) << "not a generic icon";
}

TEST_F(QuorvelIconOnX, UnderAWindowManagerItIsMinimizedAndRestoredWithItsFieldsRepainted)
{
    if (!start_window_manager())
        GTEST_SKIP() << "SKIPPED: openbox is not installed or did not start";
    const Picture before = headless_picture([](HWND) {});
    const Picture both = headless_picture([](HWND dlg) {
        // The focus where the clicks leave it: on the button clicked last.
        SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_BTN_CALL_MSG_PARAMS)), TRUE);
        qtest::show_both_clicks(dlg);
    });
    ASSERT_GT(differing_pixels(before.image, both.image), 0);

    launch();
    ASSERT_TRUE(wait_for_state("Normal"));
    EXPECT_EQ(wait_until_shown(before.image, before.controls.at(IDC_CHK_MSG_OK)), 0);
    // Both buttons, as a person uses them: the first click, then 12 and hello typed into the
    // wParam and lParam fields and the second button.
    click(before, IDC_BTN_CALL_MSG);
    x_->run("timeout 10 xdotool windowactivate --sync " + window_ + " key Tab Tab Tab 2>/dev/null");
    x_->run("xdotool type 12; xdotool key Tab; xdotool type hello");
    click(both, IDC_BTN_CALL_MSG_PARAMS);
    EXPECT_EQ(wait_until_shown(both.image), 0) << "the clicks did not show";

    x_->run("xdotool windowminimize " + window_);
    ASSERT_TRUE(wait_for_state("Iconic")) << "the window manager did not minimize it";
    // Minimized, the dialog painted its icon over its buffer: the restore must repaint it all.
    x_->run("timeout 10 xdotool windowactivate --sync " + window_ + " 2>/dev/null");
    ASSERT_TRUE(wait_for_state("Normal")) << "the window manager did not restore it";
    EXPECT_EQ(wait_until_shown(both.image), 0) << "restored, the dialog does not show what it held";

    // The window manager draws the caption with the program's icon; QUORVEL_SCREENSHOT keeps a
    // picture of the whole frame.
    if (const char* shot = std::getenv("QUORVEL_SCREENSHOT")) {
        EXPECT_EQ(x_->run("import -frame -window " + window_ + " " + qtest::shell_quote(shot)), 0);
    }
    x_->run("xdotool key --window " + window_ + " Escape 2>/dev/null");
    for (int i = 0; i < 200 && program_ > 0; ++i) {
        if (waitpid(program_, nullptr, WNOHANG) == program_)
            program_ = -1;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(program_, -1) << "Esc did not end the program";
}

}  // namespace
