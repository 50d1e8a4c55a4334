// The edit control's context menu on a real X server under a window manager (openbox), driven
// with xdotool: copying and pasting through it in Quorvel, Esc, and a password field whose text
// neither the keys nor the menu let out (in a small program of the platform's own).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "driver.h"
#include "headless_picture.h"
#include "menu/menu_look.h"
#include "resource.h"
#include "shell.h"
#include "x_peer.h"
#include "xvfb_session.h"

namespace {

const std::string kQuorvel = QUORVEL_BINARY_DIR "/app/Quorvel";
const std::string kProbe = QUORVEL_PASSWORD_PROGRAM;
const std::string kWinmsg = QUORVEL_WINMSG;

// Where the edit control's menu items lie in its window, as the platform measures them at the
// display's 96 DPI: 0 Undo, 2 Cut, 3 Copy, 4 Paste, 5 Delete, 7 Select All.
RECT edit_menu_item(int index)
{
    qtest::Driver d;
    win32::menu::Menu menu;
    for (const char* text : {"&Undo", "", "Cu&t", "&Copy", "&Paste", "&Delete", "", "Select &All"}) {
        win32::menu::Item item;
        item.text = text;
        item.flags = *text ? 0 : MF_SEPARATOR;
        menu.items.push_back(item);
    }
    return win32::menu::measure(menu).items.at(static_cast<std::size_t>(index));
}
constexpr int kCopy = 3;
constexpr int kPaste = 4;

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

class MenuOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        x_ = std::make_unique<qtest::XvfbSession>(1280, 1024);
        if (!x_->ok())
            GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x_->why();
        if (x_->run("command -v openbox >/dev/null") != 0)
            GTEST_SKIP() << "SKIPPED: openbox is not installed (the README's test set-up installs it)";
        char root[] = "/tmp/quorvel-menu-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        root_ = root;
        std::filesystem::create_directory(root_ + "/home");
        setenv("DISPLAY", x_->display().c_str(), 1);  // for the X clients of this process
        window_manager_ = start({"openbox", "--sm-disable"});
        ASSERT_EQ(x_->run("timeout 10 sh -c 'until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q \"window id\"; "
                          "do sleep 0.1; done'"),
                  0)
            << "openbox did not take the screen";
    }

    void TearDown() override
    {
        for (pid_t pid : {program_, window_manager_}) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }

    pid_t start(const std::vector<std::string>& argv_in)
    {
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", x_->display().c_str(), 1);
            unsetenv("QUORVEL_DISPLAY");
            unsetenv("QUORVEL_DPI");
            setenv("HOME", (root_ + "/home").c_str(), 1);
            setenv("QUORVEL_DESKTOP", (root_ + "/desktop").c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& a : argv_in)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    // Starts a program and waits for its window of that title.
    void launch(const std::string& exe, const std::string& title)
    {
        program_ = start({exe});
        ASSERT_GT(program_, 0);
        std::string out;
        x_->run("timeout 20 xdotool search --sync --onlyvisible --name " + qtest::shell_quote("^" + title + "$") +
                    " 2>/dev/null | head -n 1",
                &out);
        window_ = out.substr(0, out.find('\n'));
        ASSERT_FALSE(window_.empty()) << "no window titled " << title << " appeared";
        ASSERT_EQ(x_->run("timeout 10 xdotool windowactivate --sync " + window_ + " 2>/dev/null"), 0);
    }

    bool running() { return program_ > 0 && waitpid(program_, nullptr, WNOHANG) == 0; }

    // The program's shown windows other than its main one: the menu, while it is open.
    std::vector<std::string> other_windows() const
    {
        std::string out;
        x_->run("xdotool search --onlyvisible --pid " + std::to_string(program_) + " 2>/dev/null", &out);
        std::vector<std::string> found;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line != window_)
                found.push_back(line);
        return found;
    }

    // Waits for the menu to open; its window, or "" after 10 s.
    std::string wait_for_menu() const
    {
        for (int i = 0; i < 200; ++i) {
            auto found = other_windows();
            if (found.size() == 1)
                return found[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    bool wait_for_menu_gone() const
    {
        for (int i = 0; i < 200; ++i) {
            if (other_windows().empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Where a window's top-left corner is on the screen.
    POINT origin(const std::string& window) const
    {
        std::string info;
        x_->run("xwininfo -id " + window, &info);
        auto field = [&](const std::string& name) {
            const std::size_t at = info.find(name + ":");
            return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size() + 1));
        };
        return POINT{field("Absolute upper-left X"), field("Absolute upper-left Y")};
    }

    // A click of a button at a point of the main window's client area.
    void click_in_window(int x, int y, int button = 1) const
    {
        x_->run("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) +
                " click " + std::to_string(button) + " 2>/dev/null");
    }

    // A left click on item `index` of the open menu.
    void choose(const std::string& menu, int index) const
    {
        const POINT at = origin(menu);
        const RECT r = edit_menu_item(index);
        x_->run("xdotool mousemove " + std::to_string(at.x + (r.left + r.right) / 2) + " " +
                std::to_string(at.y + (r.top + r.bottom) / 2) + " click 1 2>/dev/null");
    }

    // A picture of the main window with the frame the window manager gives it, and of the
    // window `other` where it reaches beyond them.
    void picture_of_window_and(const std::string& other, int width, int height, const std::string& png) const
    {
        std::string extents;
        x_->run("xprop -id " + window_ + " -notype _NET_FRAME_EXTENTS", &extents);
        int left = 0, right = 0, top = 0, bottom = 0;
        if (auto eq = extents.find('='); eq != std::string::npos)
            std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
        const POINT client = origin(window_), at = origin(other);
        std::string geometry;
        x_->run("xwininfo -id " + other, &geometry);
        auto field = [&](const std::string& name) {
            const std::size_t f = geometry.find(name + ":");
            return f == std::string::npos ? 0 : std::stoi(geometry.substr(f + name.size() + 1));
        };
        const int x0 = std::min<int>(client.x - left, at.x), y0 = std::min<int>(client.y - top, at.y);
        const int x1 = std::max<int>(client.x + width + right, at.x + field("Width"));
        const int y1 = std::max<int>(client.y + height + bottom, at.y + field("Height"));
        x_->run("import -window root -crop " + std::to_string(x1 - x0) + "x" + std::to_string(y1 - y0) + "+" +
                std::to_string(x0) + "+" + std::to_string(y0) + " +repage " + qtest::shell_quote(png));
    }

    void keys(const std::string& what) const { x_->run("xdotool key --clearmodifiers " + what + " 2>/dev/null"); }

    std::string winmsg(const std::string& args) const
    {
        return trimmed(qtest::run_command("QUORVEL_DESKTOP=" + qtest::shell_quote(root_ + "/desktop") + " " +
                                          qtest::shell_quote(kWinmsg) + " " + args + " 2>/dev/null")
                           .out);
    }

    std::unique_ptr<qtest::XvfbSession> x_;
    std::string root_;
    pid_t window_manager_ = -1;
    pid_t program_ = -1;
    std::string window_;
};

POINT centre(const RECT& r)
{
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(MenuOnX, CopyInOneFieldAndPasteInAnotherThroughTheMenuAndEscClosesIt)
{
    const qtest::Picture layout = qtest::headless_picture([](HWND) {});
    const POINT lparam = centre(layout.controls.at(IDC_EDIT_LPARAM));
    const POINT in_lparam = centre(layout.controls.at(IDC_EDIT_IN_LPARAM));
    launch(kQuorvel, "Quorvel");

    // Text in 1004, all of it selected; then the menu's Copy.
    click_in_window(lparam.x, lparam.y);
    keys("ctrl+a");
    x_->run("xdotool type --delay 20 carried 2>/dev/null");
    keys("ctrl+a");
    click_in_window(lparam.x, lparam.y, 3);
    std::string menu = wait_for_menu();
    ASSERT_FALSE(menu.empty()) << "no menu opened on the right click in 1004";
    choose(menu, kCopy);
    ASSERT_TRUE(wait_for_menu_gone()) << "Copy did not close the menu";

    // The menu's Paste in 1007.
    click_in_window(in_lparam.x, in_lparam.y, 3);
    menu = wait_for_menu();
    ASSERT_FALSE(menu.empty()) << "no menu opened on the right click in 1007";
    choose(menu, kPaste);
    ASSERT_TRUE(wait_for_menu_gone()) << "Paste did not close the menu";
    std::string pasted;
    for (int i = 0; i < 100 && (pasted = winmsg("text Quorvel " + std::to_string(IDC_EDIT_IN_LPARAM))) != "carried";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pasted, "carried");

    // Esc closes the menu and nothing else: the dialog, which Esc would end, stays. (Opened near
    // the field's left, so that the menu lies within the dialog for the picture.)
    const RECT field = layout.controls.at(IDC_EDIT_LPARAM);
    click_in_window(field.left + 12, lparam.y, 3);
    menu = wait_for_menu();
    ASSERT_FALSE(menu.empty()) << "no menu opened on the second right click in 1004";
    if (const char* shot = std::getenv("QUORVEL_MENU_SCREENSHOT"))
        picture_of_window_and(menu, layout.image.width, layout.image.height, shot);
    keys("Escape");
    EXPECT_TRUE(wait_for_menu_gone()) << "Esc did not close the menu";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(running()) << "the Esc that closed the menu reached the dialog";
    EXPECT_EQ(winmsg("text Quorvel " + std::to_string(IDC_EDIT_LPARAM)), "carried");
    EXPECT_EQ(winmsg("text Quorvel " + std::to_string(IDC_EDIT_IN_LPARAM)), "carried");
    keys("Escape");
    for (int i = 0; i < 100 && running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(running()) << "with the menu closed, Esc goes to the dialog again";
}

TEST_F(MenuOnX, APasswordReachesNeitherTheClipboardNorThePrimarySelection)
{
    xt::SelectionOwner clipboard("CLIPBOARD", "before", xt::Owner::Whole);
    xt::SelectionOwner primary("PRIMARY", "theirs", xt::Owner::Whole);
    for (int i = 0; i < 100 && !(clipboard.ready() && primary.ready()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(clipboard.ready() && primary.ready());
    launch(kProbe, "Password probe");

    // The keys: select all and copy; the mouse: a drag across the field; the menu: its Copy,
    // which is greyed and leaves the menu open, then Esc.
    click_in_window(110, 22);
    keys("ctrl+a ctrl+c ctrl+Insert");
    x_->run("xdotool mousemove --window " + window_ + " 12 22 mousedown 1 mousemove --window " + window_ +
            " 205 22 mouseup 1 2>/dev/null");
    click_in_window(110, 22, 3);
    const std::string menu = wait_for_menu();
    ASSERT_FALSE(menu.empty()) << "no menu opened on the right click in the password field";
    choose(menu, kCopy);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(other_windows().size(), 1u) << "a click on the greyed Copy closed the menu";
    keys("Escape");
    ASSERT_TRUE(wait_for_menu_gone());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(xt::read_selection_whole("CLIPBOARD").value_or("(none)"), "before");
    EXPECT_EQ(xt::read_selection_whole("PRIMARY").value_or("(none)"), "theirs");

    // The same keys in the plain field do let its text out, so the test sees a copy when there is one.
    click_in_window(110, 62);
    keys("ctrl+a ctrl+c");
    std::optional<std::string> copied, selected;
    for (int i = 0; i < 100; ++i) {
        copied = xt::read_selection_whole("CLIPBOARD");
        selected = xt::read_selection_whole("PRIMARY");
        if (copied == "visible" && selected == "visible")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(copied.value_or("(none)"), "visible");
    EXPECT_EQ(selected.value_or("(none)"), "visible");
}

}  // namespace
