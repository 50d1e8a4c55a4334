// The program under a real window manager (openbox) on an X server of the test's own: its
// message box is a dialog of the window it belongs to, modal to it and active once it is up.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "private_x.h"
#include "shell.h"

namespace {

const std::string kProgram = QUORVEL_BINARY_DIR "/app/Quorvel";

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

class ProgramUnderWindowManager : public testing::Test {
protected:
    void SetUp() override
    {
        x = std::make_unique<qtest::PrivateX>();
        if (!x->ok())
            GTEST_SKIP() << "SKIPPED: Xvfb could not start: " << x->why();
        const std::string openbox = trimmed(qtest::run_command("command -v openbox").out);
        if (openbox.empty())
            GTEST_SKIP() << "SKIPPED: openbox is not installed (scripts/setup.sh installs it)";
        qtest::Launch how = on_x();
        how.args = "--sm-disable";
        window_manager = std::make_unique<qtest::Program>(openbox, how);
        ASSERT_EQ(sh("timeout 10 sh -c 'until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q \"window id\"; do "
                     "sleep 0.1; done'")
                      .status,
                  0)
            << "openbox did not take the screen";
    }

    qtest::Launch on_x() const { return qtest::on_display(x->display()); }

    qtest::CommandRun sh(const std::string& command) const
    {
        return qtest::run_command("DISPLAY=" + x->display() + " " + command + " 2>/dev/null");
    }

    // A property of the window ("root": of the root window) as xprop prints it.
    std::string property(const std::string& window, const std::string& name) const
    {
        const std::string which = window == "root" ? "-root" : "-id " + window;
        return trimmed(sh("xprop " + which + " -notype " + name).out);
    }

    // Where the window's client area is on the screen. xdotool's geometry is off by the frame
    // under a window manager, so xwininfo's absolute position is used.
    void place(const std::string& window, int& left, int& top, int& width, int& height) const
    {
        const std::string info = sh("xwininfo -id " + window).out;
        auto field = [&](const std::string& name) {
            const std::size_t at = info.find(name + ":");
            return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size() + 1));
        };
        left = field("Absolute upper-left X");
        top = field("Absolute upper-left Y");
        width = field("Width");
        height = field("Height");
    }

    // Letters in field 1003 and Enter bring up "Please enter an integer." over the dialog, whose
    // client area is at (left, top), width by height; the field's centre is at (74, 53) of its
    // 248 by 118 dialog units. The box's window, or "" when none came.
    std::string bring_up_the_message_box(const std::string& dialog, int left, int top, int width, int height) const
    {
        sh("xdotool mousemove " + std::to_string(left + 74 * width / 248) + " " +
           std::to_string(top + 53 * height / 118) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sh("xdotool key --delay 30 End BackSpace");
        sh("xdotool type --delay 30 abc");
        sh("xdotool key Return");
        std::string box;
        for (int i = 0; i < 100 && box.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string ids = sh("xdotool search --onlyvisible --name '^Quorvel$'").out;
            for (std::size_t at = 0; at < ids.size();) {
                const std::size_t end = ids.find('\n', at);
                const std::string id = ids.substr(at, end - at);
                if (!id.empty() && id != dialog) box = id;
                at = end == std::string::npos ? ids.size() : end + 1;
            }
        }
        return box;
    }

    std::unique_ptr<qtest::PrivateX> x;
    std::unique_ptr<qtest::Program> window_manager;
};

// After the window manager's own gesture on the dialog (Alt+right-drag resizes under openbox),
// the next click goes to the control under it, and the control where the gesture began takes
// nothing for a click.
TEST_F(ProgramUnderWindowManager, AfterAGestureOfTheWindowManagerAClickGoesWhereItIs)
{
    char scratch[] = "/tmp/qwm-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    qtest::Launch how = on_x();
    how.env["QUORVEL_DESKTOP"] = scratch;
    qtest::Program program(kProgram, how);
    const std::string dialog =
        trimmed(sh("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' | head -n 1").out);
    ASSERT_FALSE(dialog.empty());
    int left = 0, top = 0, width = 0, height = 0;
    place(dialog, left, top, width, height);
    ASSERT_GT(width, 0);
    // In dialog units of the 248 by 118 template.
    auto at = [&](int x, int y) {
        return std::to_string(left + x * width / 248) + " " + std::to_string(top + y * height / 118);
    };
    // The gesture begins on "Call Window Message", which ticks box 1001 when clicked.
    sh("xdotool mousemove " + at(48, 11));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sh("xdotool keydown alt mousedown 3 mousemove_relative -- 12 12 mouseup 3 keyup alt");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sh("xdotool mousemove " + at(120, 77) + " click 1");  // box 1005
    const std::string winmsg = "QUORVEL_DESKTOP=" + std::string(scratch) + " " QUORVEL_BINARY_DIR "/tools/winmsg/winmsg";
    std::string ticked;
    for (int i = 0; i < 30 && ticked != "1"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ticked = trimmed(sh(winmsg + " check Quorvel 1005").out);
    }
    EXPECT_EQ(ticked, "1") << "the click went elsewhere";
    EXPECT_EQ(trimmed(sh(winmsg + " check Quorvel 1001").out), "0") << "the gesture clicked a button";

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for_exit(5), 0);
    EXPECT_EQ(program.stderr_text(), "");
    std::filesystem::remove_all(scratch);
}

// The dialog has no maximize box and cannot be resized: openbox offers neither action. (It still
// draws the maximize button of its theme's title layout, in its disabled look: openbox 3.6 draws
// every button of the layout for every titled window and has no setting to leave disabled ones
// out.)
TEST_F(ProgramUnderWindowManager, TheDialogOffersNeitherMaximizeNorResize)
{
    qtest::Program program(kProgram, on_x());
    const std::string dialog =
        trimmed(sh("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' | head -n 1").out);
    ASSERT_FALSE(dialog.empty());
    const std::string actions = property(dialog, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for_exit(5), 0);
}

// The dialog, which has no place of its own, is centred as a whole: the frame openbox draws
// around it, not its client area alone, sits in the middle of the work area.
TEST_F(ProgramUnderWindowManager, TheCentredDialogsFrameIsCentred)
{
    qtest::Program program(kProgram, on_x());
    const std::string dialog =
        trimmed(sh("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' | head -n 1").out);
    ASSERT_FALSE(dialog.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a late correction would come by now
    int left = 0, top = 0, width = 0, height = 0;
    place(dialog, left, top, width, height);
    ASSERT_GT(width, 0);
    int l = 0, r = 0, t = 0, b = 0;
    ASSERT_EQ(std::sscanf(property(dialog, "_NET_FRAME_EXTENTS").c_str(), "_NET_FRAME_EXTENTS = %d, %d, %d, %d", &l,
                          &r, &t, &b),
              4)
        << property(dialog, "_NET_FRAME_EXTENTS");
    EXPECT_GT(t, 0) << "openbox draws a title bar";
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_EQ(std::sscanf(property("root", "_NET_WORKAREA").c_str(), "_NET_WORKAREA = %d, %d, %d, %d", &wx, &wy, &ww,
                          &wh),
              4);
    // Twice the centres, to stay in whole pixels.
    const int frame_x2 = 2 * (left - l) + width + l + r, frame_y2 = 2 * (top - t) + height + t + b;
    EXPECT_LE(std::abs(frame_x2 - (2 * wx + ww)), 2) << "frame at x " << left - l;
    EXPECT_LE(std::abs(frame_y2 - (2 * wy + wh)), 2) << "frame at y " << top - t;

    // Its message box ("Please enter an integer.", after letters in field 1003 and Enter) is
    // centred on it the same way, frame on frame.
    const std::string box = bring_up_the_message_box(dialog, left, top, width, height);
    ASSERT_FALSE(box.empty()) << "the message box did not come up";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int bl = 0, bt = 0, bw = 0, bh = 0, el = 0, er = 0, et = 0, eb = 0;
    place(box, bl, bt, bw, bh);
    ASSERT_EQ(std::sscanf(property(box, "_NET_FRAME_EXTENTS").c_str(), "_NET_FRAME_EXTENTS = %d, %d, %d, %d", &el,
                          &er, &et, &eb),
              4);
    EXPECT_LE(std::abs(2 * (bl - el) + bw + el + er - frame_x2), 2) << "box frame at x " << bl - el;
    EXPECT_LE(std::abs(2 * (bt - et) + bh + et + eb - frame_y2), 2) << "box frame at y " << bt - et;

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for_exit(5), 0);
    EXPECT_EQ(program.stderr_text(), "");
}

TEST_F(ProgramUnderWindowManager, TheMessageBoxIsAModalDialogOfTheDialogAndActive)
{
    qtest::Program program(kProgram, on_x());
    const std::string dialog =
        trimmed(sh("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' | head -n 1").out);
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(property(dialog, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE = _NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_EQ(property(dialog, "WM_TRANSIENT_FOR"), "WM_TRANSIENT_FOR:  not found.");

    int left = 0, top = 0, width = 0, height = 0;
    place(dialog, left, top, width, height);
    ASSERT_GT(width, 0);
    const std::string box = bring_up_the_message_box(dialog, left, top, width, height);
    ASSERT_FALSE(box.empty()) << "the message box did not come up";

    char dialog_hex[32];
    std::snprintf(dialog_hex, sizeof dialog_hex, "0x%lx", std::stoul(dialog));
    char box_hex[32];
    std::snprintf(box_hex, sizeof box_hex, "0x%lx", std::stoul(box));
    EXPECT_EQ(property(box, "WM_TRANSIENT_FOR"), std::string("WM_TRANSIENT_FOR: window id # ") + dialog_hex);
    EXPECT_EQ(property(box, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE = _NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_NE(property(box, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL"), std::string::npos)
        << property(box, "_NET_WM_STATE");
    // Active without a click: the window manager gives it the focus it was asked for.
    bool active = false;
    for (int i = 0; i < 50 && !active; ++i) {
        active = property("root", "_NET_ACTIVE_WINDOW") == std::string("_NET_ACTIVE_WINDOW: window id # ") + box_hex;
        if (!active) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(active) << property("root", "_NET_ACTIVE_WINDOW");

    // And so a key answers it: Enter closes the box, and the dialog is the active window again.
    sh("xdotool key Return");
    bool back = false;
    for (int i = 0; i < 50 && !back; ++i) {
        back = property("root", "_NET_ACTIVE_WINDOW") == std::string("_NET_ACTIVE_WINDOW: window id # ") + dialog_hex;
        if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(back) << property("root", "_NET_ACTIVE_WINDOW");

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for_exit(5), 0);
    EXPECT_EQ(program.stderr_text(), "");
}

}  // namespace
