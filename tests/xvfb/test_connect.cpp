// What a display that cannot be reached is said to lack, in the system's words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

#include "sdl_connect.h"

namespace {

using display::sdl::wayland_display_failure;
using display::sdl::x_display_failure;

TEST(DisplayFailure, XDisplayNamesAndReasons) {
    const struct { const char* name; const char* says; } cases[] = {
        {"nonsense", "DISPLAY=\"nonsense\" is not an X display name (such as :0 or host:0)"},
        {":", "DISPLAY=\":\" is not an X display name (such as :0 or host:0)"},
        {":x1", "DISPLAY=\":x1\" is not an X display name (such as :0 or host:0)"},
        {":4242", "cannot connect to the X display \":4242\" (/tmp/.X11-unix/X4242): no such socket"},
        {":4242.1", "cannot connect to the X display \":4242.1\" (/tmp/.X11-unix/X4242): no such socket"},
        {"unix:4242", "cannot connect to the X display \"unix:4242\" (/tmp/.X11-unix/X4242): no such socket"},
    };
    for (const auto& c : cases) EXPECT_EQ(x_display_failure(c.name), c.says) << c.name;
}

TEST(DisplayFailure, AnUnknownHostIsSaidToBeOne) {
    const std::string says = x_display_failure("no-such-host.invalid:0");
    EXPECT_EQ(says.rfind("cannot connect to the X display \"no-such-host.invalid:0\" (no-such-host.invalid port 6000): "
                         "host not found (",
                         0),
              0u)
        << says;
}

TEST(DisplayFailure, OutOfFileDescriptorsIsSaidSo) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor number up to the limit is taken: the next socket cannot be had.
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(dup(0));
    close(static_cast<int>(tight.rlim_cur));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const std::string says = x_display_failure(":4242");
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(says, "cannot connect to the X display \":4242\" (/tmp/.X11-unix/X4242): out of file descriptors");
}

TEST(DisplayFailure, WaylandDisplayNamesAndReasons) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string old = saved ? saved : "";
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(wayland_display_failure("wayland-9"), "cannot connect to the Wayland display \"wayland-9\": XDG_RUNTIME_DIR is not set");
    setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
    EXPECT_EQ(wayland_display_failure("wayland-9"),
              "cannot connect to the Wayland display \"wayland-9\" (/nonexistent-runtime/wayland-9): no such socket");
    EXPECT_EQ(wayland_display_failure("/nonexistent/wayland-9"),
              "cannot connect to the Wayland display \"/nonexistent/wayland-9\" (/nonexistent/wayland-9): no such socket");
    if (saved)
        setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
