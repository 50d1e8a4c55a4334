// The output's scale as the backend uses it, without a compositor: the DPI it gives, the units
// a window of so many pixels takes, and SDL's pointer events made pixels as they are queued.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "sdl_backend.h"
#include "sdl_wayland.h"

namespace {

using display::sdl::choose_dpi;
using display::sdl::scale_pointer_events;
using display::sdl::units_for_pixels;

class ScopedDpi {
public:
    explicit ScopedDpi(const char* value) {
        if (const char* old = std::getenv("QUORVEL_DPI")) saved_ = old;
        if (value)
            setenv("QUORVEL_DPI", value, 1);
        else
            unsetenv("QUORVEL_DPI");
    }
    ~ScopedDpi() {
        if (saved_)
            setenv("QUORVEL_DPI", saved_->c_str(), 1);
        else
            unsetenv("QUORVEL_DPI");
    }

private:
    std::optional<std::string> saved_;
};

TEST(OutputScale, IsTheDpiUnlessQuorvelDpiIsSet) {
    const struct { const char* setting; int scale; int dpi; } cases[] = {
        {nullptr, 1, 96}, {nullptr, 2, 192}, {nullptr, 3, 288}, {nullptr, 0, 96},
        {"120", 2, 120},  {"96", 2, 96},     {"junk", 2, 192},
    };
    for (const auto& c : cases) {
        ScopedDpi dpi(c.setting);
        EXPECT_EQ(choose_dpi(c.scale), c.dpi) << (c.setting ? c.setting : "unset") << " at scale " << c.scale;
    }
}

TEST(OutputScale, AWindowTakesEnoughUnitsForAllItsPixels) {
    const struct { int pixels, scale, units; } cases[] = {
        {372, 1, 372}, {744, 2, 372}, {745, 2, 373}, {1, 2, 1}, {0, 2, 0}, {10, 3, 4}, {9, 3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(units_for_pixels(c.pixels, c.scale), c.units) << c.pixels << " pixels at scale " << c.scale;
}

class PointerScale : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override {
        scale_pointer_events(1);
        SDL_Quit();
    }
    // Queues the event and takes it out again (without pumping, which would queue a sentinel).
    static SDL_Event through_queue(SDL_Event e) {
        EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        SDL_Event out{};
        EXPECT_EQ(SDL_PeepEvents(&out, 1, SDL_GETEVENT, e.type, e.type), 1) << SDL_GetError();
        return out;
    }
};

TEST_F(PointerScale, PositionsComeBackInPixels) {
    for (const int scale : {1, 2, 3}) {
        scale_pointer_events(scale);
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = 10, motion.motion.y = 7, motion.motion.xrel = -2, motion.motion.yrel = 3;
        const SDL_Event moved = through_queue(motion);
        EXPECT_EQ(moved.motion.x, 10 * scale);
        EXPECT_EQ(moved.motion.y, 7 * scale);
        EXPECT_EQ(moved.motion.xrel, -2 * scale);
        EXPECT_EQ(moved.motion.yrel, 3 * scale);

        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event button{};
            button.type = type;
            button.button.button = SDL_BUTTON_LEFT;
            button.button.x = 200, button.button.y = 50;
            const SDL_Event pressed = through_queue(button);
            EXPECT_EQ(pressed.button.x, 200 * scale) << "scale " << scale;
            EXPECT_EQ(pressed.button.y, 50 * scale) << "scale " << scale;
        }
    }
}

TEST_F(PointerScale, OtherEventsAndScaleOneAreLeftAlone) {
    scale_pointer_events(2);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = 5;
    key.key.keysym.sym = SDLK_a;
    const SDL_Event typed = through_queue(key);
    EXPECT_EQ(typed.key.windowID, 5u);
    EXPECT_EQ(typed.key.keysym.sym, SDLK_a);

    scale_pointer_events(1);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 11, motion.motion.y = 13;
    const SDL_Event moved = through_queue(motion);
    EXPECT_EQ(moved.motion.x, 11);
    EXPECT_EQ(moved.motion.y, 13);
}

TEST_F(PointerScale, StartsAgainAfterSdlWasEnded) {
    scale_pointer_events(2);
    SDL_Quit();  // as when a backend is made again after another one ended SDL
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    scale_pointer_events(2);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.x = 4, button.button.y = 6;
    const SDL_Event pressed = through_queue(button);
    EXPECT_EQ(pressed.button.x, 8);
    EXPECT_EQ(pressed.button.y, 12);
}

}  // namespace
