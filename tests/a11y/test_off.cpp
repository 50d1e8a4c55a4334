// Nobody listens: the bridge is not loaded, and nothing of it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "accessibility/accessibility.h"
#include "display/headless.h"
#include "process_maps.h"
#include "win32/platform.h"
#include "win32/windows.h"

namespace {

using win32::a11y::Want;

TEST(AccessibilityWanted, FromTheSettingTheBusAndTheDisplay)
{
    struct Case {
        const char* setting;
        bool bus;
        bool headless;
        Want expected;
    } cases[] = {
        {nullptr, false, false, Want::off},  // no bus: nothing to ask
        {nullptr, true, false, Want::on},    // the desktop's own setting decides
        {nullptr, true, true, Want::off},    // nobody sees a headless display
        {"0", true, false, Want::off},
        {"1", false, false, Want::forced},
        {"1", false, true, Want::forced},
        {"", true, false, Want::on},
        {"yes", false, false, Want::off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "(unset)") + (c.bus ? " bus" : "") +
                     (c.headless ? " headless" : ""));
        EXPECT_EQ(win32::a11y::wanted(c.setting, c.bus, c.headless), c.expected);
    }
}

bool thread_named(const std::string& name)
{
    bool found = false;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string line;
            found |= std::getline(comm, line) && line == name;
        }
        closedir(d);
    }
    return found;
}

TEST(AccessibilityOff, WithoutABusNothingIsLoadedOrStarted)
{
    unsetenv("QUORVEL_ACCESSIBILITY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("AT_SPI_BUS_ADDRESS");
    char runtime[] = "/tmp/quorvel-a11y-off-XXXXXX";  // a runtime directory without the user's bus
    ASSERT_NE(mkdtemp(runtime), nullptr);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    win32::reset_for_tests();
    win32::set_backend(std::make_unique<display::HeadlessBackend>());
    HWND w = CreateWindowExA(0, "#32770", "Quiet", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    HWND b = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 50, 20, w, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(win32::a11y::listening());
    EXPECT_FALSE(qtest::mapped_in_this_process("libquorvel-atspi"));
    EXPECT_FALSE(thread_named("a11y-watch"));
    // Reports with nobody listening are no-ops.
    win32::a11y::state_changed(b, win32::a11y::State::checked, true);
    win32::a11y::text_inserted(b, 0, "x");
    win32::a11y::window_created(w);
    EXPECT_FALSE(win32::a11y::serve());
    EXPECT_FALSE(win32::a11y::listening());
    win32::reset_for_tests();
    rmdir(runtime);
}

}  // namespace
