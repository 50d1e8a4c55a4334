#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "display/display.h"

// SDL's failed start on a display that does not answer leaves a buffer of libdbus behind,
// which is none of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class Env {
public:
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~Env() {
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST(CreateBackend, HeadlessWhenAskedForWhateverTheDesktop) {
    for (const char* x_display : {static_cast<const char*>(nullptr), ":99"}) {
        Env env;
        env.set("QUORVEL_DISPLAY", "headless");
        env.set("DISPLAY", x_display);
        std::string why = "stale";
        auto backend = display::create_backend(why);
        ASSERT_NE(backend, nullptr);
        EXPECT_STREQ(backend->name(), "headless");
        EXPECT_EQ(why, "");
    }
}

TEST(CreateBackend, NoDisplayIsAClearFailure) {
    for (const char* setting : {static_cast<const char*>(nullptr), "", "sdl"}) {
        SCOPED_TRACE(setting ? setting : "(unset)");
        Env env;
        env.set("QUORVEL_DISPLAY", setting);
        env.set("DISPLAY", nullptr);
        env.set("WAYLAND_DISPLAY", "");
        std::string why;
        EXPECT_EQ(display::create_backend(why), nullptr);
        EXPECT_EQ(why.rfind("no display: ", 0), 0u) << why;
        EXPECT_NE(why.find("QUORVEL_DISPLAY=headless"), std::string::npos) << why;
    }
}

TEST(CreateBackend, DisplayThatCannotBeReachedIsAClearFailure) {
    Env env;
    env.set("QUORVEL_DISPLAY", "sdl");
    env.set("DISPLAY", ":4242");  // no server there
    env.set("WAYLAND_DISPLAY", nullptr);
    std::string why;
    EXPECT_EQ(display::create_backend(why), nullptr);
    EXPECT_EQ(why.rfind("no display: ", 0), 0u) << why;
    EXPECT_NE(why.find("QUORVEL_DISPLAY=headless"), std::string::npos) << why;
}

TEST(CreateBackend, UnknownSettingIsRefusedByName) {
    Env env;
    env.set("QUORVEL_DISPLAY", "vga");
    std::string why;
    EXPECT_EQ(display::create_backend(why), nullptr);
    EXPECT_NE(why.find("\"vga\""), std::string::npos) << why;
}
