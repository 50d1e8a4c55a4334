// The SDL backend against a real X server (Xvfb, no window manager): pixels reach the screen at
// the right place, and what xdotool does arrives as the display's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "display/png.h"
#include "display/sdl.h"
#include "sdl_xim.h"
#include "x_peer.h"
#include "x_tools.h"

namespace {

using display::Event;
using display::EventType;
using display::Rect;

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kGrey = 0x808080;

class SdlOnX : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        backend = display::create_sdl_backend(why);
        ASSERT_TRUE(backend) << why;
    }

    // A shown window of the given frame, filled with `colour`, presented and mapped.
    display::SurfaceId open(const Rect& frame, std::uint32_t colour, std::string* xid = nullptr,
                            display::SurfaceDesc desc = {}) {
        desc.frame = frame;
        desc.title = xt::unique_title("probe");
        const display::SurfaceId id = backend->create_surface(desc);
        EXPECT_NE(id, 0u);
        fill(id, {0, 0, frame.width, frame.height}, colour);
        backend->show(id, true);
        const std::string window = xt::window_with_title(desc.title);
        EXPECT_FALSE(window.empty()) << "no X window titled " << desc.title;
        EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
            return e.type == EventType::Exposed && e.surface == id;
        })) << "the window was never exposed";
        if (xid) *xid = window;
        return id;
    }

    void fill(display::SurfaceId id, const Rect& r, std::uint32_t colour) {
        const display::PixelBuffer px = backend->pixels(id);
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) px.row(y)[x] = colour;
    }

    // A shown pop-up of `owner`, red, as a menu's window is.
    display::SurfaceId shown_popup(display::SurfaceId owner, const Rect& frame) {
        display::SurfaceDesc desc;
        desc.frame = frame;
        desc.title = xt::unique_title("popup");
        desc.owner = owner;
        desc.app_window = false;
        desc.popup = true;
        const display::SurfaceId id = backend->create_surface(desc);
        if (!id) return 0;
        fill(id, {0, 0, frame.width, frame.height}, kRed);
        backend->show(id, true);
        xt::drain(*backend);
        return id;
    }

    // The X server delivers the focus change before any key that follows it.
    void focus(const std::string& xid) { xt::run("timeout 10 xdotool windowfocus --sync " + xid); }

    std::unique_ptr<display::Backend> backend;
};

TEST(SdlStartUp, WithoutADisplayTheBackendSaysWhy) {
    const char* given = std::getenv("DISPLAY");
    ASSERT_NE(given, nullptr) << "run me through run_xvfb_tests.sh";
    const std::string display = given;
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string why;
    auto backend = display::create_sdl_backend(why);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(backend, nullptr);
    EXPECT_NE(why.find("SDL"), std::string::npos) << why;
}

TEST(SdlStartUp, TheStartUpChoiceIsSdlWhenThereIsADisplay) {
    unsetenv("QUORVEL_DISPLAY");
    std::string why;
    auto backend = display::create_backend(why);
    ASSERT_TRUE(backend) << why;
    EXPECT_STREQ(backend->name(), "sdl");
}

TEST(SdlStartUp, DpiIsQuorvelDpiElseTheDesktopsElse96) {
    // run_xvfb_tests.sh gives the screen the physical size of a 200 DPI monitor, and SDL measures
    // it when it does not ask XRandR (whose outputs Xvfb leaves without a size). A monitor's size
    // is no setting of the desktop's: it must not count.
    ASSERT_NE(xt::run("xdpyinfo | grep resolution").find("200 dots per inch"), std::string::npos);
    setenv("SDL_VIDEO_X11_XRANDR", "0", 1);
    // What a desktop's scaling setting (or xrdb) leaves on the root window.
    const char* desktop = "Xft.antialias:\t1\nXft.dpi:\t168\n";
    const struct { const char* resources; const char* quorvel_dpi; int expected; } cases[] = {
        {nullptr, nullptr, 96}, {nullptr, "144", 144}, {nullptr, "120", 120}, {nullptr, "5", 96},
        {nullptr, "lots", 96},  {nullptr, "", 96},     {desktop, nullptr, 168}, {desktop, "100", 100},
        {desktop, "5", 168},
    };
    for (const auto& c : cases) {
        if (c.resources)
            xt::run(std::string("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER '") + c.resources + "'");
        else
            xt::run("xprop -root -remove RESOURCE_MANAGER");
        if (c.quorvel_dpi)
            setenv("QUORVEL_DPI", c.quorvel_dpi, 1);
        else
            unsetenv("QUORVEL_DPI");
        std::string why;
        auto backend = display::create_sdl_backend(why);
        ASSERT_TRUE(backend) << why;
        EXPECT_EQ(backend->dpi(), c.expected)
            << (c.resources ? "Xft.dpi 168" : "no Xft.dpi") << ", QUORVEL_DPI=" << (c.quorvel_dpi ? c.quorvel_dpi : "unset");
    }
    unsetenv("QUORVEL_DPI");
    unsetenv("SDL_VIDEO_X11_XRANDR");
    xt::run("xprop -root -remove RESOURCE_MANAGER");
}

TEST_F(SdlOnX, ANewBackendSurvivesTheOneItReplaces) {
    // As when a backend is installed over another: the new one exists before the old one goes.
    std::unique_ptr<display::Backend> older = std::move(backend);
    std::string why;
    backend = display::create_sdl_backend(why);
    ASSERT_TRUE(backend) << why;
    const Rect frame{900, 100, 40, 30};
    const display::SurfaceId id = open(frame, kGrey);
    older.reset();
    fill(id, {0, 0, 40, 30}, kRed);
    backend->present(id, {{0, 0, 40, 30}});
    backend->wait(0);  // what was presented goes out when the backend next waits
    const display::Image shot = xt::grab(frame);
    ASSERT_EQ(shot.width, 40);
    EXPECT_EQ(shot.at(20, 15), kRed);
}

TEST_F(SdlOnX, WorkAreaIsWhatTheDesktopLeavesFree) {
    EXPECT_EQ(backend->screen(), (Rect{0, 0, 1280, 1024}));
    // No window manager reserves a panel, so the whole screen is usable.
    EXPECT_EQ(backend->work_area(), (Rect{0, 0, 1280, 1024}));
    // A desktop with a 40-pixel top panel says so on the root window.
    xt::run("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,40,1280,984");
    const Rect with_panel = backend->work_area();
    xt::run("xprop -root -remove _NET_WORKAREA");
    EXPECT_EQ(with_panel, (Rect{0, 40, 1280, 984}));
    EXPECT_EQ(backend->screen(), (Rect{0, 0, 1280, 1024}));
}

TEST_F(SdlOnX, PresentedPixelsAppearAtTheFramePosition) {
    const Rect frame{100, 80, 160, 90};
    const display::SurfaceId id = backend->create_surface({frame, xt::unique_title("probe")});
    fill(id, {0, 0, 80, 90}, kRed);
    fill(id, {80, 0, 80, 90}, kBlue);
    backend->show(id, true);
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return e.type == EventType::Exposed; }));
    backend->present(id, {{0, 0, 160, 90}});
    backend->wait(0);

    const display::Image shot = xt::grab({frame.x - 1, frame.y - 1, frame.width + 2, frame.height + 2});
    ASSERT_EQ(shot.width, frame.width + 2);
    EXPECT_EQ(shot.at(1, 1), kRed);                 // the frame's top-left pixel
    EXPECT_EQ(shot.at(80, 90), kRed);
    EXPECT_EQ(shot.at(81, 1), kBlue);
    EXPECT_EQ(shot.at(160, 90), kBlue);             // bottom-right
    EXPECT_NE(shot.at(0, 0), kRed);                 // just outside: the root window
    EXPECT_NE(shot.at(161, 91), kBlue);
}

TEST_F(SdlOnX, OnlyTheChangedRectanglesAreCopied) {
    const Rect frame{200, 150, 100, 100};
    const display::SurfaceId id = open(frame, kGrey);
    backend->present(id, {{0, 0, 100, 100}});
    backend->wait(0);
    fill(id, {0, 0, 100, 100}, kGreen);
    backend->present(id, {{10, 20, 30, 40}, {90, 90, 50, 50}});  // the second one sticks out
    backend->wait(0);

    const display::Image shot = xt::grab(frame);
    ASSERT_EQ(shot.width, 100);
    const struct { int x, y; std::uint32_t colour; } cases[] = {
        {10, 20, kGreen}, {39, 59, kGreen}, {9, 20, kGrey}, {40, 20, kGrey}, {10, 60, kGrey},
        {90, 90, kGreen}, {99, 99, kGreen}, {89, 99, kGrey}, {50, 50, kGrey},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shot.at(c.x, c.y), c.colour) << "at " << c.x << "," << c.y;
}

TEST_F(SdlOnX, ExposureShowsTheWholeBufferAgain) {
    const Rect frame{300, 100, 64, 48};
    const display::SurfaceId id = open(frame, kGrey);
    backend->wait(0);  // what the first exposure asked for has gone out
    fill(id, {0, 0, 64, 48}, kBlue);  // drawn but never presented
    backend->show(id, false);
    backend->show(id, true);
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        return e.type == EventType::Exposed && e.surface == id;
    }));
    backend->wait(0);
    const display::Image shot = xt::grab(frame);
    ASSERT_EQ(shot.width, 64);
    EXPECT_EQ(shot.at(0, 0), kBlue);
    EXPECT_EQ(shot.at(63, 47), kBlue);
}

// The first frame goes out after the window is mapped, so it paints over what the mapping
// exposed: that exposure is not answered by showing the buffer again. An exposure that comes
// after the frame (another window taken away from above it) is.
TEST_F(SdlOnX, OnlyExposuresAfterTheLastWholeFrameShowTheBufferAgain) {
    const Rect frame{420, 200, 64, 48};
    const display::SurfaceId id = backend->create_surface({frame, xt::unique_title("probe")});
    fill(id, {0, 0, 64, 48}, kRed);
    backend->show(id, true);
    backend->present(id, {{0, 0, 64, 48}});
    backend->wait(0);  // the frame goes out; then SDL reads what the mapping brought
    fill(id, {0, 0, 64, 48}, kBlue);  // drawn but not presented: shows only if the buffer goes out again
    std::vector<Event> seen = xt::drain(*backend);
    const auto exposed = [&] {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const Event& e) { return e.type == EventType::Exposed && e.surface == id; });
    };
    EXPECT_FALSE(exposed());
    display::Image shot = xt::grab(frame);
    ASSERT_EQ(shot.width, 64);
    EXPECT_EQ(shot.at(0, 0), kRed);
    EXPECT_EQ(shot.at(63, 47), kRed);

    xt::cover_and_uncover(frame.x + 10, frame.y + 10, 20, 20);
    seen.clear();
    EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        return e.type == EventType::Exposed && e.surface == id;
    }, &seen));
    backend->wait(0);
    shot = xt::grab(frame);
    ASSERT_EQ(shot.width, 64);
    EXPECT_EQ(shot.at(15, 15), kBlue);
    EXPECT_EQ(shot.at(63, 47), kBlue);
}

// While a window just shown paints its first frame the server is not read; a program that
// only ever polls, and never waits, still hears what happened meanwhile, soon after.
TEST_F(SdlOnX, AProgramThatNeverWaitsStillHearsOfItsShownWindow) {
    const display::SurfaceId id = backend->create_surface({{440, 260, 40, 30}, xt::unique_title("probe")});
    backend->show(id, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool exposed = false;
    Event e;
    while (!exposed && std::chrono::steady_clock::now() < deadline) {
        while (backend->poll_event(e)) exposed = exposed || (e.type == EventType::Exposed && e.surface == id);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(exposed);
}

TEST_F(SdlOnX, SetFrameMovesAndResizesTheWindow) {
    const display::SurfaceId id = open({50, 50, 80, 60}, kRed);
    const Rect moved{400, 300, 120, 70};
    backend->set_frame(id, moved);
    const display::PixelBuffer px = backend->pixels(id);
    ASSERT_EQ(px.width, 120);
    ASSERT_EQ(px.height, 70);
    EXPECT_EQ(px.row(59)[79], kRed);  // the old pixels stay where they were
    fill(id, {0, 0, 120, 70}, kGreen);
    xt::pump_until(*backend, [&](const Event& e) { return e.type == EventType::Exposed; });
    backend->present(id, {{0, 0, 120, 70}});
    backend->wait(0);
    const display::Image shot = xt::grab(moved);
    ASSERT_EQ(shot.width, 120);
    EXPECT_EQ(shot.at(0, 0), kGreen);
    EXPECT_EQ(shot.at(119, 69), kGreen);
}

TEST_F(SdlOnX, ASizeTheDesktopGivesKeepsTheDrawingAndItsSize) {
    const Rect frame{500, 300, 80, 60};
    std::string xid;
    const display::SurfaceId id = open(frame, kRed, &xid);
    for (const char* size : {"120 90", "50 40", "80 60"}) {
        SCOPED_TRACE(size);
        xt::run(std::string("xdotool windowsize --sync ") + xid + " " + size);
        xt::drain(*backend);
        const display::PixelBuffer px = backend->pixels(id);
        ASSERT_EQ(px.width, 80);
        ASSERT_EQ(px.height, 60);
        EXPECT_EQ(px.row(59)[79], kRed) << "what was drawn went with the old size";
        fill(id, {0, 0, 80, 60}, kBlue);
        backend->present(id, {{0, 0, 80, 60}});
        backend->wait(0);
        const display::Image shot = xt::grab({frame.x, frame.y, 40, 30});
        ASSERT_EQ(shot.width, 40);
        EXPECT_EQ(shot.at(39, 29), kBlue);
        fill(id, {0, 0, 80, 60}, kRed);
    }
}

TEST_F(SdlOnX, WindowIsHiddenUntilShown) {
    const std::string title = xt::unique_title("hidden");
    const display::SurfaceId id = backend->create_surface({{10, 10, 40, 40}, title});
    xt::drain(*backend);
    EXPECT_EQ(xt::run("xdotool search --onlyvisible --name '^" + title + "$'"), "");
    backend->show(id, true);
    EXPECT_NE(xt::window_with_title(title), "");
}

TEST_F(SdlOnX, DesktopSeesTitleClassSizeHintsOwnerAndIcon) {
    std::string owner_xid, xid;
    const display::SurfaceId owner = open({20, 20, 200, 150}, kGrey, &owner_xid);
    display::SurfaceDesc desc;
    desc.owner = owner;
    const display::SurfaceId id = open({60, 60, 120, 80}, kGrey, &xid, desc);

    const std::string retitled = xt::unique_title("Quorvel");
    backend->set_title(id, retitled);
    std::vector<std::uint32_t> icon(16 * 16, 0xFF00FF00);
    backend->set_icon(id, 16, 16, icon);
    xt::drain(*backend);

    EXPECT_EQ(xt::run("xdotool getwindowname " + xid), retitled);
    EXPECT_NE(xt::run("xprop -id " + xid + " WM_CLASS").find("\"xvfb_probe\""), std::string::npos);
    const std::string hints = xt::run("xprop -id " + xid + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 120 by 80"), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: 120 by 80"), std::string::npos) << hints;
    const std::string transient = xt::run("xprop -id " + xid + " WM_TRANSIENT_FOR");
    char owner_hex[32];
    std::snprintf(owner_hex, sizeof owner_hex, "0x%lx", std::strtoul(owner_xid.c_str(), nullptr, 10));
    EXPECT_NE(transient.find(owner_hex), std::string::npos) << transient;
    const std::string icon_property = xt::run("xprop -id " + xid + " _NET_WM_ICON");
    EXPECT_NE(icon_property.find("Icon (16 x 16)"), std::string::npos) << icon_property.substr(0, 80);
}

TEST_F(SdlOnX, FrameOffersOnlyTheBoxesTheSurfaceHas) {
    // _MOTIF_WM_HINTS: flags (functions, decorations), functions, decorations. Functions: resize 2,
    // move 4, minimize 8, maximize 16, close 32. Decorations, each named: border 2, resize handles
    // 4, title 8, window menu 16, minimize 32, maximize 64 (never "all", which would bring back
    // the boxes left out).
    const struct { bool resizable, close, minimize, maximize; const char* functions; const char* decorations; } cases[] = {
        {false, true, false, false, "0x24", "0x1a"},  // move, close: the Quorvel dialog
        {true, true, true, true, "0x3e", "0x7e"},
        {false, true, true, false, "0x2c", "0x3a"},
        {false, false, false, false, "0x4", "0xa"},
    };
    for (const auto& c : cases) {
        display::SurfaceDesc desc;
        desc.resizable = c.resizable;
        desc.has_close_box = c.close;
        desc.has_minimize_box = c.minimize;
        desc.has_maximize_box = c.maximize;
        std::string xid;
        const display::SurfaceId id = open({30, 30, 50, 40}, kGrey, &xid, desc);
        EXPECT_EQ(xt::run("xprop -id " + xid + " -notype _MOTIF_WM_HINTS"),
                  std::string("_MOTIF_WM_HINTS = 0x3, ") + c.functions + ", " + c.decorations + ", 0x0, 0x0");
        backend->destroy_surface(id);
    }
}

TEST_F(SdlOnX, OnlyAppWindowsGetATaskBarEntry) {
    const struct { bool app_window; bool skips_task_bar; } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        display::SurfaceDesc desc;
        desc.app_window = c.app_window;
        std::string xid;
        const display::SurfaceId id = open({30, 30, 50, 40}, kGrey, &xid, desc);
        const std::string state = xt::run("xprop -id " + xid + " _NET_WM_STATE");
        EXPECT_EQ(state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos, c.skips_task_bar) << state;
        backend->destroy_surface(id);
    }
}

TEST_F(SdlOnX, APopupIsPlacedExactlyAboveItsOwnerAndLeavesItTheKeyboard) {
    std::string owner_xid;
    const display::SurfaceId owner = open({200, 200, 200, 150}, kGrey, &owner_xid);
    focus(owner_xid);
    xt::drain(*backend);
    display::SurfaceDesc desc;
    desc.frame = {250, 230, 60, 40};
    desc.title = xt::unique_title("popup");
    desc.owner = owner;
    desc.app_window = false;
    desc.has_close_box = false;
    desc.popup = true;
    const display::SurfaceId id = backend->create_surface(desc);
    ASSERT_NE(id, 0u);
    fill(id, {0, 0, 60, 40}, kRed);
    backend->show(id, true);
    const std::string xid = xt::window_with_title(desc.title);
    ASSERT_FALSE(xid.empty());
    std::vector<Event> seen;
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return e.type == EventType::Exposed && e.surface == id; },
                               &seen));
    backend->raise(id);
    for (const Event& e : xt::drain(*backend)) seen.push_back(e);
    for (const Event& e : seen) {
        EXPECT_NE(e.type, EventType::FocusLost) << "the owner lost the keyboard";
        EXPECT_NE(e.type, EventType::FocusGained) << "surface " << e.surface << " took the keyboard";
    }
    EXPECT_EQ(xt::run("xdotool getwindowfocus"), owner_xid);

    const std::string info = xt::run("xwininfo -id " + xid);
    EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left X:  250"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  230"), std::string::npos) << info;
    EXPECT_NE(xt::run("xprop -id " + xid + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
              std::string::npos);
    EXPECT_NE(xt::run("xprop -id " + xid + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
    EXPECT_NE(xt::run("xprop -id " + xid + " WM_HINTS").find("input focus: False"), std::string::npos);
    const display::Image shot = xt::grab({249, 229, 62, 42});
    ASSERT_EQ(shot.width, 62);
    EXPECT_EQ(shot.at(1, 1), kRed);
    EXPECT_EQ(shot.at(60, 40), kRed);
    EXPECT_EQ(shot.at(0, 0), kGrey) << "the owner's pixels around it";
    EXPECT_EQ(shot.at(61, 41), kGrey);

    backend->show(id, false);
    xt::drain(*backend);
    EXPECT_NE(xt::run("xwininfo -id " + xid).find("IsUnMapped"), std::string::npos);
    EXPECT_EQ(xt::run("xdotool getwindowfocus"), owner_xid);
}

TEST_F(SdlOnX, AShownPopupHearsPressesOutsideTheProgramAndLeavesNoGrabBehind) {
    std::string owner_xid;
    const display::SurfaceId owner = open({200, 200, 200, 150}, kGrey, &owner_xid);
    display::SurfaceDesc desc;
    desc.frame = {250, 230, 60, 40};
    desc.title = xt::unique_title("popup");
    desc.owner = owner;
    desc.app_window = false;
    desc.popup = true;
    const struct { bool destroy; } ends[] = {{false}, {true}};
    for (const auto& end : ends) {
        const display::SurfaceId id = backend->create_surface(desc);
        ASSERT_NE(id, 0u);
        fill(id, {0, 0, 60, 40}, kRed);
        backend->show(id, true);
        xt::drain(*backend);
        EXPECT_FALSE(xt::pointer_grab_free()) << "no grab while the pop-up is shown";

        // On the root window, far from both windows: in the pop-up's pixels, outside it.
        xt::run("xdotool mousemove 900 700 click 1");
        Event down;
        ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return down = e, e.type == EventType::MouseDown; }));
        EXPECT_EQ(down.surface, id);
        EXPECT_EQ(down.button, display::ButtonLeft);
        EXPECT_EQ(down.x, 900 - 250);
        EXPECT_EQ(down.y, 700 - 230);

        // The owner still hears its own clicks in its own pixels.
        xt::run("xdotool mousemove 210 340 click 3");
        ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return down = e, e.type == EventType::MouseDown; }));
        EXPECT_EQ(down.surface, owner);
        EXPECT_EQ(down.button, display::ButtonRight);
        EXPECT_EQ(down.x, 10);
        EXPECT_EQ(down.y, 140);
        for (const Event& e : xt::drain(*backend))
            EXPECT_FALSE(e.type == EventType::MouseUp && e.x == -1) << "our own grab taken for another client's";

        if (end.destroy)
            backend->destroy_surface(id);
        else
            backend->show(id, false);
        xt::drain(*backend);
        EXPECT_TRUE(xt::pointer_grab_free()) << (end.destroy ? "destroyed" : "hidden");
        if (!end.destroy) backend->destroy_surface(id);
    }
}

// A click on a pop-up whose release comes after the press was handled (a slow program, or a user
// who holds the button), then a click in its owner once the pop-up is gone: both arrive where
// they were made, and the pop-up keeps its grab meanwhile. The pop-up reaches beyond its owner,
// so that the owner is entered anew afterwards.
TEST_F(SdlOnX, AClickOnAPopupAndTheNextOneInItsOwnerArriveWhereTheyWereMade) {
    std::string owner_xid;
    const display::SurfaceId owner = open({200, 200, 200, 150}, kGrey, &owner_xid);
    focus(owner_xid);
    const display::SurfaceId popup = shown_popup(owner, {380, 330, 60, 40});
    ASSERT_NE(popup, 0u);

    xt::run("xdotool mousemove 430 360");
    xt::drain(*backend);
    xt::run("xdotool mousedown 1");
    Event e;
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& got) { return e = got, got.type == EventType::MouseDown; }));
    EXPECT_EQ(e.surface, popup);
    EXPECT_EQ(e.x, 50);
    EXPECT_EQ(e.y, 30);
    xt::run("xdotool mouseup 1");
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& got) { return e = got, got.type == EventType::MouseUp; }));
    EXPECT_EQ(e.surface, popup);
    EXPECT_EQ(e.x, 50);
    EXPECT_EQ(e.y, 30);
    EXPECT_FALSE(xt::pointer_grab_free()) << "the pop-up's grab did not outlast the click";
    // Gone, as a menu's window goes when the menu closes.
    backend->destroy_surface(popup);
    xt::drain(*backend);

    xt::run("xdotool mousemove 250 260 click 3");
    std::vector<Event> seen;
    ASSERT_TRUE(xt::pump_until(*backend, [](const Event& got) { return got.type == EventType::MouseUp; }, &seen));
    const auto down =
        std::find_if(seen.begin(), seen.end(), [](const Event& got) { return got.type == EventType::MouseDown; });
    ASSERT_NE(down, seen.end()) << "the press in the owner was lost";
    EXPECT_EQ(down->surface, owner);
    EXPECT_EQ(down->button, display::ButtonRight);
    EXPECT_EQ(down->x, 50);
    EXPECT_EQ(down->y, 60);
    EXPECT_EQ(seen.back().surface, owner);
    EXPECT_EQ(seen.back().x, 50) << "the release must be a click in the owner";
    EXPECT_EQ(seen.back().y, 60);
}

// A press on a pop-up that is released outside the program: the release comes as one outside
// the pop-up, where it was made, and the next press on the pop-up is not taken for a repeat.
TEST_F(SdlOnX, APressOnAPopupReleasedOutsideTheProgramEndsThere) {
    std::string owner_xid;
    const display::SurfaceId owner = open({200, 200, 200, 150}, kGrey, &owner_xid);
    focus(owner_xid);
    const display::SurfaceId popup = shown_popup(owner, {250, 230, 60, 40});
    ASSERT_NE(popup, 0u);
    xt::run("xdotool mousemove 270 240");
    xt::drain(*backend);

    xt::run("xdotool mousedown 1");
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return e.type == EventType::MouseDown; }));
    xt::run("xdotool mousemove 900 700 mouseup 1");
    std::vector<Event> seen;
    ASSERT_TRUE(xt::pump_until(*backend, [](const Event& e) { return e.type == EventType::MouseUp; }, &seen));
    EXPECT_EQ(seen.back().surface, popup);
    EXPECT_EQ(seen.back().x, 900 - 250);
    EXPECT_EQ(seen.back().y, 700 - 230);
    for (const Event& e : xt::drain(*backend)) EXPECT_NE(e.type, EventType::MouseUp) << "one release, told twice";

    xt::run("xdotool mousemove 280 250 click 1");
    seen.clear();
    ASSERT_TRUE(xt::pump_until(*backend, [](const Event& e) { return e.type == EventType::MouseUp; }, &seen));
    const auto down =
        std::find_if(seen.begin(), seen.end(), [](const Event& e) { return e.type == EventType::MouseDown; });
    ASSERT_NE(down, seen.end()) << "the next press on the pop-up was dropped";
    EXPECT_EQ(down->surface, popup);
    EXPECT_EQ(down->x, 30);
    EXPECT_EQ(down->y, 20);
    backend->destroy_surface(popup);
}

TEST_F(SdlOnX, ClicksArriveInSurfacePixelsWithTheirButton) {
    const Rect frame{500, 400, 200, 100};
    const display::SurfaceId id = open(frame, kGrey);
    const struct { int xdotool_button; int button; int x, y; } cases[] = {
        {1, display::ButtonLeft, 37, 21},
        {2, display::ButtonMiddle, 0, 0},
        {3, display::ButtonRight, 199, 99},
    };
    for (const auto& c : cases) {
        xt::run("xdotool mousemove " + std::to_string(frame.x + c.x) + " " +
                std::to_string(frame.y + c.y) + " click " + std::to_string(c.xdotool_button));
        std::vector<Event> seen;
        ASSERT_TRUE(xt::pump_until(*backend, [](const Event& e) { return e.type == EventType::MouseUp; },
                                   &seen)) << "button " << c.xdotool_button;
        const Event* down = nullptr;
        for (const Event& e : seen)
            if (e.type == EventType::MouseDown) down = &e;
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->surface, id);
        EXPECT_EQ(down->button, c.button);
        EXPECT_EQ(down->x, c.x);
        EXPECT_EQ(down->y, c.y);
        EXPECT_EQ(seen.back().button, c.button);
    }
}

TEST_F(SdlOnX, AGrabTakenByAnotherClientEndsTheButtonsHeldOutsideTheWindow) {
    std::string xid;
    const display::SurfaceId id = open({300, 500, 100, 60}, kGrey, &xid);
    focus(xid);
    xt::run("xdotool mousemove 350 530 mousedown 1");
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return e.type == EventType::MouseDown && e.surface == id; }));
    xt::send_grab_taken(std::stoul(xid), 50, 30);
    Event up;
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return up = e, e.type == EventType::MouseUp; }));
    EXPECT_EQ(up.surface, id);
    EXPECT_EQ(up.button, display::ButtonLeft);
    EXPECT_EQ(up.x, -1) << "a release the user did not make here must not click";
    EXPECT_EQ(up.y, -1);
    // The real release, wherever it goes, is not told again; the next press is one.
    xt::run("xdotool mouseup 1");
    for (const Event& e : xt::drain(*backend)) EXPECT_NE(e.type, EventType::MouseUp);
    xt::run("xdotool click 1");
    std::vector<Event> seen;
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return e.type == EventType::MouseUp; }, &seen));
    EXPECT_EQ(seen.back().x, 50);
    EXPECT_EQ(seen.back().y, 30);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Event& e) { return e.type == EventType::MouseDown; }))
        << "the next press was dropped";
}

// Another client's grab that took the pointer with no button down (and ended), read together with
// the press that follows it: that press and its release are a click, not a gesture's end.
TEST_F(SdlOnX, APressAfterAGrabTakenWithNoButtonDownIsAClick) {
    std::string xid;
    const display::SurfaceId id = open({300, 500, 100, 60}, kGrey, &xid);
    focus(xid);
    xt::run("xdotool mousemove 350 530");
    xt::drain(*backend);
    xt::send_grab_taken(std::stoul(xid), 50, 30, false);
    xt::run("xdotool mousedown 1");
    // Taken without waiting first, so that the crossing is read with the press, and the press
    // is handled before the crossing is.
    Event down;
    for (int i = 0; i < 500 && !(backend->poll_event(down) && down.type == EventType::MouseDown); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(down.type, EventType::MouseDown);
    EXPECT_EQ(down.surface, id);
    xt::run("xdotool mouseup 1");
    Event up;
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) { return up = e, e.type == EventType::MouseUp; }));
    EXPECT_EQ(up.surface, id);
    EXPECT_EQ(up.x, 50) << "the release was made up";
    EXPECT_EQ(up.y, 30);
}

TEST_F(SdlOnX, DraggingReportsHeldButtons) {
    const Rect frame{100, 600, 200, 100};
    const display::SurfaceId id = open(frame, kGrey);
    xt::run("xdotool mousemove 110 610 mousedown 1 mousemove 150 640 mouseup 1");
    std::vector<Event> seen;
    const bool up = xt::pump_until(*backend, [](const Event& e) { return e.type == EventType::MouseUp; }, &seen);
    ASSERT_TRUE(up);
    bool dragged = false;
    for (const Event& e : seen)
        if (e.type == EventType::MouseMove && e.x == 50 && e.y == 40) {
            dragged = true;
            EXPECT_EQ(e.buttons, 1u);
            EXPECT_EQ(e.surface, id);
        }
    EXPECT_TRUE(dragged);
}

TEST_F(SdlOnX, KeysArriveAsVirtualKeysWithModifiers) {
    std::string xid;
    const display::SurfaceId id = open({700, 100, 100, 60}, kGrey, &xid);
    focus(xid);
    const struct { const char* keys; int vk; unsigned mods; } cases[] = {
        {"ctrl+a", 'A', display::ModCtrl},    {"ctrl+shift+z", 'Z', display::ModCtrl | display::ModShift},
        {"alt+x", 'X', display::ModAlt},      {"7", '7', 0},
        {"Return", 0x0D, 0},                  {"KP_Enter", 0x0D, 0},
        {"Escape", 0x1B, 0},                  {"BackSpace", 0x08, 0},
        {"Tab", 0x09, 0},                     {"shift+Tab", 0x09, display::ModShift},
        {"space", 0x20, 0},                   {"F1", 0x70, 0},
        {"F10", 0x79, 0},                     {"F12", 0x7B, 0},
        {"Left", 0x25, 0},                    {"shift+Down", 0x28, display::ModShift},
        {"Home", 0x24, 0},                    {"End", 0x23, 0},
        {"Prior", 0x21, 0},                   {"Next", 0x22, 0},
        {"Insert", 0x2D, 0},                  {"Delete", 0x2E, 0},
        {"Shift_L", 0x10, display::ModShift}, {"Control_R", 0x11, display::ModCtrl},
    };
    for (const auto& c : cases) {
        xt::run(std::string("xdotool key ") + c.keys);
        std::vector<Event> seen;
        ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
            return e.type == EventType::KeyUp && e.vk == c.vk;
        }, &seen)) << c.keys;
        const Event* down = nullptr;
        for (const Event& e : seen)
            if (e.type == EventType::KeyDown && e.vk == c.vk) down = &e;
        ASSERT_NE(down, nullptr) << c.keys;
        EXPECT_EQ(down->surface, id) << c.keys;
        EXPECT_EQ(down->modifiers, c.mods) << c.keys;
        EXPECT_FALSE(down->repeat) << c.keys;
    }
}

TEST_F(SdlOnX, TypedTextArrivesOnlyWhileTextInputIsOn) {
    std::string xid;
    const display::SurfaceId id = open({700, 300, 100, 60}, kGrey, &xid);
    focus(xid);
    backend->start_text_input(id, {5, 5, 1, 14});
    xt::run("xdotool type --delay 10 'Hello, World'");
    std::string text;
    ASSERT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        if (e.type == EventType::Text) {
            EXPECT_EQ(e.surface, id);
            text += e.text;
        }
        return text.size() >= 12;
    })) << text;
    EXPECT_EQ(text, "Hello, World");

    // Chords are commands, not typing: Alt+x is an access key, Ctrl+1 a shortcut.
    xt::run("xdotool key alt+x ctrl+1");
    std::vector<Event> chords;
    ASSERT_TRUE(xt::pump_until(*backend, [](const Event& e) {
        return e.type == EventType::KeyUp && e.vk == '1';
    }, &chords));
    for (const Event& e : chords) EXPECT_NE(e.type, EventType::Text) << e.text;

    backend->stop_text_input();
    xt::run("xdotool type q");
    std::vector<Event> seen;
    ASSERT_TRUE(xt::pump_until(*backend, [](const Event& e) {
        return e.type == EventType::KeyUp && e.vk == 'Q';
    }, &seen));
    for (const Event& e : seen) EXPECT_NE(e.type, EventType::Text) << e.text;
}

// The input method (Xlib's own here: no input-method server runs) opens only after the first
// frame, before the first key is read, and composing works as it always did.
TEST_F(SdlOnX, TheInputMethodOpensAfterTheFirstFrameAndComposes) {
    EXPECT_TRUE(display::sdl::input_method_open_pending());
    std::string xid;
    const display::SurfaceId id = open({700, 400, 100, 60}, kGrey, &xid);
    EXPECT_FALSE(display::sdl::input_method_open_pending());
    focus(xid);
    backend->start_text_input(id, {5, 5, 1, 14});
    // The compose key on the right Alt key, as desktops offer it (xdotool's own stand-in
    // keys would be mapped back before the input method looked them up).
    xt::run("setxkbmap -option compose:ralt");
    xt::drain(*backend);
    xt::run("xdotool key --delay 20 Multi_key e apostrophe Multi_key o quotedbl a");
    std::string text;
    EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        if (e.type == EventType::Text) text += e.text;
        return text.size() >= 5;
    })) << text;
    EXPECT_EQ(text, "\xC3\xA9\xC3\xB6" "a");
    xt::run("setxkbmap -option ''");
}

TEST_F(SdlOnX, CloseBoxAndAltF4AreCloseRequests) {
    std::string xid;
    const display::SurfaceId id = open({300, 500, 100, 60}, kGrey, &xid);
    ASSERT_TRUE(xt::send_delete_window(xid));
    EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        return e.type == EventType::CloseRequest && e.surface == id;
    }));

    focus(xid);
    xt::run("xdotool key alt+F4");
    std::vector<Event> seen;
    ASSERT_TRUE(xt::pump_until(*backend, [](const Event& e) {
        return e.type == EventType::KeyUp && e.vk == 0x12;  // Alt let go: the chord is over
    }, &seen));
    int closes = 0;
    for (const Event& e : seen) {
        if (e.type == EventType::CloseRequest && e.surface == id) ++closes;
        EXPECT_FALSE(e.type == EventType::KeyDown && e.vk == 0x73) << "F4 went through as a key";
    }
    EXPECT_EQ(closes, 1);
}

TEST_F(SdlOnX, MinimizingAndRestoringAreReportedOncePerChange) {
    std::string xid;
    const display::SurfaceId id = open({500, 700, 60, 40}, kGrey, &xid);
    // What a window manager does when the user minimises the window and brings it back.
    const auto set_state = [&](const char* state) {
        xt::run("xprop -id " + xid + " -f _NET_WM_STATE 32a -set _NET_WM_STATE " + state);
    };
    // SDL reads the property when it sees the change, so each change is taken in turn.
    std::vector<Event> seen;
    set_state("_NET_WM_STATE_HIDDEN");
    ASSERT_TRUE(xt::pump_until(*backend, [](const Event& e) { return e.type == EventType::Minimized; }, &seen));
    set_state("_NET_WM_STATE_HIDDEN");  // told again: no change
    for (const Event& e : xt::drain(*backend)) seen.push_back(e);
    set_state("_NET_WM_STATE_ABOVE");
    ASSERT_TRUE(xt::pump_until(*backend, [](const Event& e) { return e.type == EventType::Restored; }, &seen));
    for (const Event& e : xt::drain(*backend)) seen.push_back(e);
    std::vector<EventType> changes;
    for (const Event& e : seen)
        if (e.type == EventType::Minimized || e.type == EventType::Restored) {
            EXPECT_EQ(e.surface, id);
            changes.push_back(e.type);
        }
    EXPECT_EQ(changes, (std::vector<EventType>{EventType::Minimized, EventType::Restored}));
}

TEST_F(SdlOnX, TerminationAsksEveryShownWindowNewestFirst) {
    std::string older_xid;
    const display::SurfaceId older = open({600, 600, 60, 40}, kGrey, &older_xid);
    const display::SurfaceId newer = open({700, 600, 60, 40}, kGrey);
    ASSERT_NE(backend->create_surface({{800, 600, 60, 40}, xt::unique_title("hidden")}), 0u);
    focus(older_xid);  // the focus does not matter
    std::raise(SIGTERM);  // SDL turns it into its quit event
    std::vector<display::SurfaceId> asked;
    xt::pump_until(*backend, [&](const Event& e) {
        if (e.type == EventType::CloseRequest) asked.push_back(e.surface);
        return asked.size() == 2;
    });
    for (const Event& e : xt::drain(*backend))
        if (e.type == EventType::CloseRequest) asked.push_back(e.surface);
    EXPECT_EQ(asked, (std::vector<display::SurfaceId>{newer, older}));  // not the hidden one
}

TEST_F(SdlOnX, TerminationBeforeAnyWindowAsksTheFirstOneShown) {
    std::raise(SIGTERM);
    for (const Event& e : xt::drain(*backend)) ADD_FAILURE() << "event for no window: " << int(e.type);
    const display::SurfaceId id = backend->create_surface({{600, 700, 60, 40}, xt::unique_title("late")});
    backend->show(id, true);
    EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        return e.type == EventType::CloseRequest && e.surface == id;
    }));
}

TEST_F(SdlOnX, WakeFromAnotherThreadEndsAnUnlimitedWait) {
    std::thread waker([&] { backend->wake(); });
    EXPECT_TRUE(backend->wait(-1));
    waker.join();
    Event e;
    EXPECT_FALSE(backend->poll_event(e)) << "a wake-up is no event";
}

TEST_F(SdlOnX, ManyWakeUpsLeaveInputAloneAndOneMoreStillWakes) {
    std::string xid;
    const display::SurfaceId id = open({900, 700, 60, 40}, kGrey, &xid);
    focus(xid);
    std::thread waker([&] {
        for (int i = 0; i < 100000; ++i) backend->wake();  // more than SDL's queue holds
    });
    waker.join();
    xt::run("xdotool key x");
    EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        return e.type == EventType::KeyDown && e.vk == 'X' && e.surface == id;
    }));
    xt::drain(*backend);
    backend->wake();
    EXPECT_TRUE(backend->wait(0)) << "once taken, a wake-up can be queued again";
}

// Voluntary context switches of the calling thread so far: each sleep that ends is one.
long own_sleeps() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

TEST_F(SdlOnX, AWatchedDescriptorEndsTheWaitAndAWakeStillDoes) {
    open({900, 600, 60, 40}, kGrey);
    xt::drain(*backend);
    enum How { kReadableBefore, kWrittenByAnotherThread, kWokenByAnotherThread };
    for (How how : {kReadableBefore, kWrittenByAnotherThread, kWokenByAnotherThread}) {
        SCOPED_TRACE(how);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_TRUE(backend->watch_in_wait(fds[0]));
        if (how == kReadableBefore) {
            EXPECT_EQ(write(fds[1], "x", 1), 1);
        }
        std::thread other([&] {
            if (how == kReadableBefore) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (how == kWrittenByAnotherThread) {
                EXPECT_EQ(write(fds[1], "x", 1), 1);
            } else {
                backend->wake();
            }
        });
        // Long enough that only the descriptor or the wake-up can end it.
        EXPECT_TRUE(backend->wait(20000));
        other.join();
        Event e;
        EXPECT_FALSE(backend->poll_event(e)) << "neither is an event";
        EXPECT_TRUE(backend->watch_in_wait(-1));
        close(fds[0]);
        close(fds[1]);
    }
}

TEST_F(SdlOnX, AnIdleWatchedWaitSleepsOnce) {
    open({900, 500, 60, 40}, kGrey);
    xt::drain(*backend);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(backend->watch_in_wait(fds[0]));
    const long before = own_sleeps();
    EXPECT_FALSE(backend->wait(300));
    const long sleeps = own_sleeps() - before;
    EXPECT_GE(sleeps, 1);
    EXPECT_LE(sleeps, 2) << "the wait woke up while nothing happened";
    backend->watch_in_wait(-1);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(SdlOnX, ClipboardRoundTripsUtf8) {
    backend->set_clipboard_text("Grüße, 世界");
    EXPECT_EQ(backend->clipboard_text(), "Grüße, 世界");
}

TEST_F(SdlOnX, PrimarySelectionIsTheDesktopsAndApartFromTheClipboard) {
    backend->set_clipboard_text("on the clipboard");
    backend->set_primary_selection_text("Grüße, primär");
    EXPECT_EQ(backend->primary_selection_text(), "Grüße, primär");
    EXPECT_EQ(backend->clipboard_text(), "on the clipboard");
    // Another program asks for it; this process answers while it pumps its events.
    auto other = std::async(std::launch::async, [] { return xt::read_selection("PRIMARY"); });
    // It gives up by itself after a few seconds, so this loop ends.
    while (other.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        backend->wait(20);
        Event e;
        while (backend->poll_event(e)) {
        }
    }
    EXPECT_EQ(other.get(), "Grüße, primär");
}

TEST_F(SdlOnX, ScreenshotIsTheSurfaceBuffer) {
    const display::SurfaceId id = open({10, 700, 30, 20}, kGrey);
    fill(id, {0, 0, 15, 20}, kRed);
    const std::string path = "xvfb_shot_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(backend->screenshot(id, path));
    display::Image image;
    std::string error;
    ASSERT_TRUE(display::read_png(path, image, error)) << error;
    std::remove(path.c_str());
    ASSERT_EQ(image.width, 30);
    ASSERT_EQ(image.height, 20);
    EXPECT_EQ(image.at(14, 19), kRed);
    EXPECT_EQ(image.at(15, 0), kGrey);
    EXPECT_FALSE(backend->screenshot(id + 100, path));
}

}  // namespace
