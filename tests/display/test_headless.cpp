#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "display/headless.h"

using display::Event;
using display::EventType;
using display::HeadlessBackend;
using display::Rect;
using display::SurfaceDesc;

namespace {

SurfaceDesc desc_at(Rect frame, std::string title = "t") {
    SurfaceDesc d;
    d.frame = frame;
    d.title = std::move(title);
    return d;
}

Event event_of(EventType type, display::SurfaceId surface) {
    Event e;
    e.type = type;
    e.surface = surface;
    return e;
}

std::vector<EventType> drain(HeadlessBackend& b) {
    std::vector<EventType> types;
    Event e;
    while (b.poll_event(e)) types.push_back(e.type);
    return types;
}

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) read_end = fds[0], write_end = fds[1];
    }
    ~Pipe() {
        for (int fd : {read_end, write_end})
            if (fd >= 0) close(fd);
    }
    void put() const { EXPECT_EQ(write(write_end, "x", 1), 1); }
};

// Blocks until another thread sleeps in wait(); the helper thread polls so the waiter need not.
void until_asleep(const HeadlessBackend& b) {
    while (b.sleepers() == 0) std::this_thread::yield();
}

}  // namespace

TEST(HeadlessBackend, ScreenWorkAreaAndDpiDefaultsAndSettings) {
    HeadlessBackend b;
    EXPECT_EQ(b.screen(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(b.work_area(), (Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(b.dpi(), 96);
    b.set_screen({0, 0, 800, 600}, {0, 30, 800, 570});
    b.set_dpi(144);
    EXPECT_EQ(b.screen(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(b.work_area(), (Rect{0, 30, 800, 570}));
    EXPECT_EQ(b.dpi(), 144);
    EXPECT_EQ(b.pending_events(), 0u);
}

TEST(HeadlessBackend, DpiChangeCanBeAnnouncedToEverySurface) {
    HeadlessBackend b;
    auto s1 = b.create_surface(desc_at({0, 0, 4, 4}));
    auto s2 = b.create_surface(desc_at({0, 0, 4, 4}));
    b.set_dpi(120, true);
    Event e;
    std::vector<display::SurfaceId> told;
    while (b.poll_event(e)) {
        EXPECT_EQ(e.type, EventType::DpiChanged);
        told.push_back(e.surface);
    }
    EXPECT_EQ(told, (std::vector<display::SurfaceId>{s1, s2}));
}

TEST(HeadlessBackend, NewSurfaceIsBlankHiddenAndRecordsItsDescription) {
    HeadlessBackend b;
    SurfaceDesc d = desc_at({100, 50, 30, 20}, "Caption");
    auto owner = b.create_surface(desc_at({0, 0, 1, 1}));
    d.owner = owner;
    d.has_minimize_box = true;
    auto id = b.create_surface(d);
    ASSERT_NE(id, 0u);
    ASSERT_NE(id, owner);
    const auto* s = b.surface(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frame, (Rect{100, 50, 30, 20}));
    EXPECT_EQ(s->title, "Caption");
    EXPECT_EQ(s->owner, owner);
    EXPECT_TRUE(s->desc.has_minimize_box);
    EXPECT_FALSE(s->visible);
    EXPECT_FALSE(s->minimized);
    auto px = b.pixels(id);
    ASSERT_NE(px.pixels, nullptr);
    EXPECT_EQ(px.width, 30);
    EXPECT_EQ(px.height, 20);
    EXPECT_EQ(px.stride, 30);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) ASSERT_EQ(px.row(y)[x], HeadlessBackend::kBlankPixel);
    EXPECT_EQ(b.surface_ids(), (std::vector<display::SurfaceId>{owner, id}));
}

TEST(HeadlessBackend, PopupIsRecordedAndStaysAboveWhatIsRaised) {
    HeadlessBackend b;
    auto owner = b.create_surface(desc_at({0, 0, 20, 20}));
    SurfaceDesc d = desc_at({5, 6, 7, 8}, "menu");
    d.owner = owner;
    d.popup = true;
    auto menu = b.create_surface(d);
    auto later = b.create_surface(desc_at({0, 0, 20, 20}));
    ASSERT_NE(b.surface(menu), nullptr);
    EXPECT_TRUE(b.surface(menu)->desc.popup);
    EXPECT_FALSE(b.surface(later)->desc.popup);
    EXPECT_EQ(b.stacking(), (std::vector<display::SurfaceId>{owner, later, menu}));
    b.raise(owner);
    EXPECT_EQ(b.stacking(), (std::vector<display::SurfaceId>{later, owner, menu}));
}

TEST(HeadlessBackend, TitleShowRaiseAndIconAreRecorded) {
    HeadlessBackend b;
    auto a = b.create_surface(desc_at({0, 0, 2, 2}));
    auto c = b.create_surface(desc_at({0, 0, 2, 2}));
    b.set_title(a, "Renamed");
    b.show(a, true);
    b.raise(a);
    EXPECT_EQ(b.surface(a)->title, "Renamed");
    EXPECT_TRUE(b.surface(a)->visible);
    EXPECT_EQ(b.surface(a)->raise_count, 1);
    EXPECT_EQ(b.stacking(), (std::vector<display::SurfaceId>{c, a}));

    b.set_icon(a, 2, 1, {0xFF112233u, 0x80445566u});
    EXPECT_EQ(b.surface(a)->icon_width, 2);
    EXPECT_EQ(b.surface(a)->icon, (std::vector<std::uint32_t>{0xFF112233u, 0x80445566u}));
    b.set_icon(a, 3, 3, {0xFF000000u});  // too few pixels for its size: no icon rather than a bad one
    EXPECT_TRUE(b.surface(a)->icon.empty());
    EXPECT_EQ(b.surface(a)->icon_width, 0);
}

TEST(HeadlessBackend, ResizeKeepsTheOverlapAndBlanksTheRest) {
    HeadlessBackend b;
    auto id = b.create_surface(desc_at({0, 0, 3, 2}));
    auto px = b.pixels(id);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) px.row(y)[x] = static_cast<std::uint32_t>(y * 16 + x);

    b.set_frame(id, {10, 10, 2, 3});
    EXPECT_EQ(b.surface(id)->frame, (Rect{10, 10, 2, 3}));
    struct Case { int x, y; std::uint32_t want; };
    for (Case c : {Case{0, 0, 0u}, Case{1, 0, 1u}, Case{0, 1, 16u}, Case{1, 1, 17u},
                   Case{0, 2, HeadlessBackend::kBlankPixel}, Case{1, 2, HeadlessBackend::kBlankPixel}}) {
        EXPECT_EQ(b.pixel(id, c.x, c.y), c.want) << c.x << "," << c.y;
    }
    EXPECT_EQ(b.pixel(id, 2, 0), std::nullopt);
    EXPECT_EQ(b.pixel(id, -1, 0), std::nullopt);

    b.set_frame(id, {0, 0, 0, 0});
    EXPECT_EQ(b.pixels(id).pixels, nullptr);
    EXPECT_EQ(b.pixel(id, 0, 0), std::nullopt);
}

TEST(HeadlessBackend, MinimiseAndRestoreReportEachChangeOnce) {
    HeadlessBackend b;
    auto id = b.create_surface(desc_at({0, 0, 2, 2}));
    b.minimize(id);
    EXPECT_TRUE(b.surface(id)->minimized);
    b.minimize(id);
    b.restore(id);
    EXPECT_FALSE(b.surface(id)->minimized);
    b.restore(id);
    EXPECT_EQ(drain(b), (std::vector<EventType>{EventType::Minimized, EventType::Restored}));
}

TEST(HeadlessBackend, InjectedMinimiseIsTheDesktopsDoingAndChangesTheState) {
    HeadlessBackend b;
    auto id = b.create_surface(desc_at({0, 0, 2, 2}));
    b.inject(event_of(EventType::Minimized, id));
    EXPECT_TRUE(b.surface(id)->minimized);
    b.inject(event_of(EventType::Restored, id));
    EXPECT_FALSE(b.surface(id)->minimized);
}

TEST(HeadlessBackend, EventsComeOutInOrderWithTheirFields) {
    HeadlessBackend b;
    auto id = b.create_surface(desc_at({0, 0, 2, 2}));
    Event key = event_of(EventType::KeyDown, id);
    key.vk = 0x41;
    key.modifiers = display::ModCtrl;
    Event text = event_of(EventType::Text, id);
    text.text = "é";
    Event click = event_of(EventType::MouseDown, id);
    click.x = 7;
    click.y = 9;
    click.button = display::ButtonLeft;
    b.inject(key);
    b.inject(text);
    b.inject(click);
    EXPECT_EQ(b.pending_events(), 3u);

    Event e;
    ASSERT_TRUE(b.poll_event(e));
    EXPECT_EQ(e.type, EventType::KeyDown);
    EXPECT_EQ(e.vk, 0x41);
    EXPECT_EQ(e.modifiers, unsigned(display::ModCtrl));
    ASSERT_TRUE(b.poll_event(e));
    EXPECT_EQ(e.text, "é");
    ASSERT_TRUE(b.poll_event(e));
    EXPECT_EQ(e.type, EventType::MouseDown);
    EXPECT_EQ(e.x, 7);
    EXPECT_EQ(e.y, 9);
    EXPECT_EQ(e.button, display::ButtonLeft);
    EXPECT_FALSE(b.poll_event(e));
}

TEST(HeadlessBackend, DestroyingASurfaceDropsItsPendingEvents) {
    HeadlessBackend b;
    auto gone = b.create_surface(desc_at({0, 0, 2, 2}));
    auto kept = b.create_surface(desc_at({0, 0, 2, 2}));
    b.inject(event_of(EventType::CloseRequest, gone));
    b.inject(event_of(EventType::Exposed, kept));
    b.destroy_surface(gone);
    EXPECT_EQ(b.surface(gone), nullptr);
    EXPECT_EQ(b.pixels(gone).pixels, nullptr);
    Event e;
    ASSERT_TRUE(b.poll_event(e));
    EXPECT_EQ(e.surface, kept);
    EXPECT_FALSE(b.poll_event(e));
    EXPECT_EQ(b.counters().surfaces_destroyed, 1);
    b.destroy_surface(gone);
    EXPECT_EQ(b.counters().surfaces_destroyed, 1);
}

TEST(HeadlessBackend, PresentRecordsCountAndLastRectangles) {
    HeadlessBackend b;
    auto a = b.create_surface(desc_at({0, 0, 20, 20}));
    auto c = b.create_surface(desc_at({0, 0, 20, 20}));
    b.present(a, {{0, 0, 5, 5}});
    b.present(a, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ(b.surface(a)->present_count, 2);
    EXPECT_EQ(b.surface(a)->last_presented, (std::vector<Rect>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_EQ(b.surface(c)->present_count, 0);
    EXPECT_EQ(b.counters().presents, 2);
}

TEST(HeadlessBackend, TextInputBelongsToOneSurfaceAtATime) {
    HeadlessBackend b;
    auto a = b.create_surface(desc_at({0, 0, 20, 20}));
    auto c = b.create_surface(desc_at({0, 0, 20, 20}));
    b.start_text_input(a, {3, 4, 1, 13});
    EXPECT_TRUE(b.surface(a)->text_input);
    EXPECT_EQ(b.surface(a)->caret, (Rect{3, 4, 1, 13}));
    b.start_text_input(c, {0, 0, 1, 10});
    EXPECT_FALSE(b.surface(a)->text_input);
    EXPECT_TRUE(b.surface(c)->text_input);
    b.stop_text_input();
    EXPECT_FALSE(b.surface(c)->text_input);
}

TEST(HeadlessBackend, ClipboardAndPrimarySelectionAreSeparate) {
    HeadlessBackend b;
    EXPECT_EQ(b.clipboard_text(), "");
    b.set_clipboard_text("copied ✓");
    b.set_primary_selection_text("selected");
    EXPECT_EQ(b.clipboard_text(), "copied ✓");
    EXPECT_EQ(b.primary_selection_text(), "selected");
    b.set_clipboard_text("");
    EXPECT_EQ(b.clipboard_text(), "");
    EXPECT_EQ(b.primary_selection_text(), "selected");
}

TEST(HeadlessBackend, AReadThatFailsIsNotAnEmptyClipboard) {
    HeadlessBackend b;
    b.set_clipboard_text("copied");
    b.set_primary_selection_text("selected");
    struct Case {
        bool clipboard_fails, primary_fails;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << c.clipboard_fails << c.primary_fails);
        b.set_unreadable(c.clipboard_fails, c.primary_fails);
        EXPECT_EQ(b.read_clipboard_text(), c.clipboard_fails ? std::nullopt : std::optional<std::string>("copied"));
        EXPECT_EQ(b.read_primary_selection_text(),
                  c.primary_fails ? std::nullopt : std::optional<std::string>("selected"));
        // Older callers see a failed read as empty.
        EXPECT_EQ(b.clipboard_text(), c.clipboard_fails ? "" : "copied");
    }
    b.set_clipboard_text("");
    EXPECT_EQ(b.read_clipboard_text(), std::optional<std::string>(""));
}

TEST(HeadlessBackend, BeepsAreCounted) {
    HeadlessBackend b;
    EXPECT_EQ(b.counters().beeps, 0);
    EXPECT_TRUE(b.beep());
    EXPECT_TRUE(b.beep());
    EXPECT_EQ(b.counters().beeps, 2);
}

TEST(HeadlessBackendWait, PendingEventOrEarlierWakeReturnsWithoutSleeping) {
    HeadlessBackend b;
    auto id = b.create_surface(desc_at({0, 0, 1, 1}));
    b.inject(event_of(EventType::Exposed, id));
    EXPECT_TRUE(b.wait(-1));
    b.wake();
    Event e;
    ASSERT_TRUE(b.poll_event(e));
    EXPECT_TRUE(b.wait(-1));  // the wake came first; it is not lost
    EXPECT_FALSE(b.wait(0));  // and it is used up
    auto c = b.counters();
    EXPECT_EQ(c.waits, 3);
    EXPECT_EQ(c.blocked, 0);
    EXPECT_EQ(c.wakes, 1);
}

TEST(HeadlessBackendWait, TimeoutWithNothingToDoReturnsFalse) {
    HeadlessBackend b;
    EXPECT_FALSE(b.wait(5));
    EXPECT_EQ(b.counters().blocked, 1);
}

TEST(HeadlessBackendWait, SleeperIsWokenByAnotherThreadWithoutSpinning) {
    // A long timeout must not matter either: the sleeper wakes for the event, not the clock.
    // Watching a descriptor that stays idle changes none of it.
    struct Case { const char* name; bool by_inject; int timeout_ms; bool watching = false; };
    for (Case c : {Case{"wake", false, -1}, Case{"inject", true, -1}, Case{"wake before a long timeout", false, 600000},
                   Case{"inject before a long timeout", true, 600000}, Case{"wake while watching", false, -1, true},
                   Case{"inject while watching", true, 600000, true}}) {
        SCOPED_TRACE(c.name);
        HeadlessBackend b;
        Pipe idle;
        if (c.watching) {
            ASSERT_TRUE(b.watch_in_wait(idle.read_end));
        }
        auto id = b.create_surface(desc_at({0, 0, 1, 1}));
        std::thread other([&] {
            until_asleep(b);
            if (c.by_inject) b.inject(event_of(EventType::Exposed, id));
            else b.wake();
        });
        EXPECT_TRUE(b.wait(c.timeout_ms));
        other.join();
        auto counters = b.counters();
        EXPECT_EQ(counters.waits, 1);
        EXPECT_EQ(counters.blocked, 1);
        // One real wake-up; a spurious one is allowed, a polling loop is not.
        EXPECT_GE(counters.wakeups, 1);
        EXPECT_LE(counters.wakeups, 2);
        EXPECT_EQ(b.pending_events(), c.by_inject ? 1u : 0u);
    }
}

TEST(HeadlessBackendWait, CapEndsAnEndlessWaitAndIsCounted) {
    HeadlessBackend b;
    b.set_wait_cap(1);
    EXPECT_FALSE(b.wait(-1));
    EXPECT_EQ(b.counters().capped, 1);
    b.set_wait_cap(-1);
    b.wake();
    EXPECT_TRUE(b.wait(-1));
    EXPECT_EQ(b.counters().capped, 1);
}

TEST(HeadlessBackendWait, WatchedDescriptorEndsTheWaitOnceReadable) {
    for (bool before_the_wait : {true, false}) {
        SCOPED_TRACE(before_the_wait ? "readable before the wait" : "readable while asleep");
        HeadlessBackend b;
        Pipe p;
        ASSERT_TRUE(b.watch_in_wait(p.read_end));
        if (before_the_wait) p.put();
        std::thread other([&] {
            if (before_the_wait) return;
            until_asleep(b);
            p.put();
        });
        EXPECT_TRUE(b.wait(-1));
        other.join();
        const auto c = b.counters();
        EXPECT_EQ(c.wakes, 0);
        EXPECT_EQ(c.wakeups, 1);
        EXPECT_EQ(b.pending_events(), 0u);
        // It stays readable: every wait ends at once until the descriptor is read or let go.
        EXPECT_TRUE(b.wait(0));
        EXPECT_TRUE(b.watch_in_wait(-1));
        EXPECT_FALSE(b.wait(0));
        EXPECT_FALSE(b.wait(5));
    }
}

TEST(HeadlessBackendWait, IdleWatchedWaitMakesNoWakeupUntilWoken) {
    HeadlessBackend b;
    Pipe idle;
    ASSERT_TRUE(b.watch_in_wait(idle.read_end));
    bool result = false;
    std::thread waiter([&] { result = b.wait(-1); });
    until_asleep(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(b.counters().wakeups, 0) << "an idle wait woke up";
    b.wake();
    waiter.join();
    EXPECT_TRUE(result);
    const auto c = b.counters();
    EXPECT_EQ(c.blocked, 1);
    EXPECT_GE(c.wakeups, 1);
    EXPECT_LE(c.wakeups, 2);
}
