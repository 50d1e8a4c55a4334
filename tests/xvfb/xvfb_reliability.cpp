// The SDL backend against other X clients that are big, slow, careless or hostile: selections
// of megabytes both ways, owners that never answer or answer nonsense, forged drag-and-drop
// messages, a window destroyed from outside, and the bell.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <unistd.h>

#include "display/sdl.h"
#include "x_peer.h"
#include "x_tools.h"

namespace {

using display::Event;
using display::EventType;
using display::Rect;
using Clock = std::chrono::steady_clock;

// A text of about `size` bytes, numbered line by line so that a lost or repeated piece shows.
std::string numbered_text(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) text += std::to_string(line) + " Grüße, 世界\n";
    text.resize(size);
    return text;
}

// Everything written to standard error while it lives.
class CapturedStderr {
public:
    CapturedStderr() {
        // Text still buffered from before the capture must go to the old target, or it would be
        // counted as captured.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        std::FILE* file = std::tmpfile();
        // Closing a tmpfile() stream deletes the file, but the duplicated descriptor keeps its
        // contents reachable, so only a plain descriptor is needed from here on.
        fd_ = dup(fileno(file));
        std::fclose(file);
        dup2(fd_, STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }
    // Ends the capture as well as returning it: whatever is written to standard error afterwards
    // goes to the original target again.
    std::string text() {
        restore();
        std::string out;
        char chunk[512];
        // Standard error was a duplicate of fd_ and shared its file offset, which the writes have
        // left at the end.
        lseek(fd_, 0, SEEK_SET);
        for (ssize_t n; (n = read(fd_, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
        return out;
    }

private:
    // Runs from both text() and the destructor. Setting saved_ to -1 makes the second call do
    // nothing. The flush has to come before dup2, while buffered output still goes to the file.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    int fd_ = -1;
};

// Googletest builds a new fixture for each test, so every test starts with its own backend and no
// surfaces from another.
class SdlAmongOthers : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        backend = display::create_sdl_backend(why);
        ASSERT_TRUE(backend) << why;
    }

    // Returns the surface id and puts the X window id in xid, found through the unique title. It
    // waits for the Exposed event, so that tests act on a window that has been drawn to the
    // screen's event flow. The checks are EXPECTs, so the id comes back even if one fails.
    display::SurfaceId open(const Rect& frame, std::string& xid) {
        display::SurfaceDesc desc;
        desc.frame = frame;
        desc.title = xt::unique_title("among-others");
        const display::SurfaceId id = backend->create_surface(desc);
        EXPECT_NE(id, 0u);
        backend->show(id, true);
        xid = xt::window_with_title(desc.title);
        EXPECT_FALSE(xid.empty()) << "no X window titled " << desc.title;
        EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
            return e.type == EventType::Exposed && e.surface == id;
        }));
        return id;
    }

    // Pumps the backend, which answers other programs meanwhile, until `other` is done.
    template <typename T>
    T pump_until_ready(std::future<T>& other) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (other.wait_for(std::chrono::seconds(0)) != std::future_status::ready && Clock::now() < deadline) {
            backend->wait(20);
            Event e;
            // Events are taken and dropped here, so a test that needs one must not expect it after
            // this call.
            while (backend->poll_event(e)) {
            }
        }
        return other.get();
    }

    // Any name other than "CLIPBOARD" reads the primary selection.
    std::optional<std::string> read(const std::string& selection) {
        return selection == "CLIPBOARD" ? backend->read_clipboard_text() : backend->read_primary_selection_text();
    }

    std::unique_ptr<display::Backend> backend;
};

TEST_F(SdlAmongOthers, TextsOfOtherProgramsArriveWholeWhateverTheirSize) {
    struct Case {
        const char* selection;
        std::size_t size;
        xt::Owner owner;
    };
    const Case cases[] = {
        {"CLIPBOARD", 1 << 20, xt::Owner::Pieces},  {"CLIPBOARD", 16 << 20, xt::Owner::Pieces},
        {"PRIMARY", 1 << 20, xt::Owner::Pieces},    {"CLIPBOARD", 3 << 20, xt::Owner::Whole},
        {"CLIPBOARD", 100, xt::Owner::Whole},       {"PRIMARY", 0, xt::Owner::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection << ", " << c.size << " bytes");
        const std::string text = numbered_text(c.size);
        xt::SelectionOwner owner(c.selection, text, c.owner);
        ASSERT_TRUE(owner.ready());
        const std::optional<std::string> got = read(c.selection);
        // An empty text must still arrive as a value: the case of 0 bytes expects "", while
        // nullopt means a failed read.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), text.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text, as
        // EXPECT_EQ would.
        EXPECT_TRUE(*got == text) << "the bytes differ";
    }
}

TEST_F(SdlAmongOthers, WhileItWaitsForAnOwnerItAnswersThatOwner) {
    backend->set_primary_selection_text("ours");
    xt::SelectionOwner owner("CLIPBOARD", "theirs", xt::Owner::AsksFirst);
    ASSERT_TRUE(owner.ready());
    // Nothing pumps the backend between these calls, so a request from the owner has to be
    // answered inside this one blocking read.
    EXPECT_EQ(backend->read_clipboard_text(), std::optional<std::string>("theirs"));
}

TEST_F(SdlAmongOthers, AnOwnerThatDoesNotDeliverTextIsAFailedReadInTime) {
    const xt::Owner owners[] = {xt::Owner::Silent, xt::Owner::NotText, xt::Owner::StopsHalfway};
    for (const xt::Owner behaviour : owners) {
        SCOPED_TRACE(static_cast<int>(behaviour));
        xt::SelectionOwner owner("CLIPBOARD", numbered_text(1 << 20), behaviour);
        ASSERT_TRUE(owner.ready());
        const auto start = Clock::now();
        // The failure has to be nullopt and not an empty string, which stands for an empty
        // clipboard.
        EXPECT_EQ(backend->read_clipboard_text(), std::nullopt);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "the read waited far beyond its limit";
    }
}

TEST_F(SdlAmongOthers, NoOwnerIsAnEmptyClipboardNotAFailure) {
    // An owner that goes away leaves the selection to nobody.
    { xt::SelectionOwner owner("CLIPBOARD", "gone soon", xt::Owner::Whole); }
    EXPECT_EQ(backend->read_clipboard_text(), std::optional<std::string>(""));
}

TEST_F(SdlAmongOthers, OurTextsReachOtherProgramsWhole) {
    struct Case {
        const char* selection;
        std::size_t size;
    };
    for (const Case c : {Case{"CLIPBOARD", 1 << 20}, Case{"PRIMARY", 1 << 20}, Case{"CLIPBOARD", 5 << 20},
                         Case{"CLIPBOARD", 12}}) {
        SCOPED_TRACE(testing::Message() << c.selection << ", " << c.size << " bytes");
        const std::string text = numbered_text(c.size);
        if (std::string(c.selection) == "CLIPBOARD")
            backend->set_clipboard_text(text);
        else
            backend->set_primary_selection_text(text);
        // The reader needs its own thread because this one must keep pumping the backend to serve
        // it. With a deferred launch the future would never become ready in the pumping loop.
        auto other = std::async(std::launch::async, [&] { return xt::read_selection_whole(c.selection); });
        const std::optional<std::string> got = pump_until_ready(other);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), text.size());
        EXPECT_TRUE(*got == text) << "the bytes differ";
        // And the backend reads its own text back without asking the server.
        EXPECT_EQ(read(c.selection), std::optional<std::string>(text));
    }
}

TEST_F(SdlAmongOthers, ForgedDragAndDropFromAMissingWindowChangesNothing) {
    std::string xid;
    // The frame covers x 40 to 120 and y 40 to 100, so the later click at 60, 60 lands inside it.
    const display::SurfaceId id = open({40, 40, 80, 60}, xid);
    EXPECT_EQ(xt::run("xprop -id " + xid + " XdndAware"), "XdndAware:  not found.")
        << "the window offers itself as a drop target";
    // std::stoul reads base ten here, so xid must be decimal; a "0x" form would turn into 0.
    xt::send_from_missing_window(std::stoul(xid), {"XdndEnter", "XdndPosition", "XdndDrop", "XdndLeave"});
    for (const Event& e : xt::drain(*backend)) EXPECT_NE(e.type, EventType::CloseRequest);
    // The window still answers.
    xt::run("xdotool mousemove 60 60 click 1");
    EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        return e.type == EventType::MouseDown && e.surface == id;
    }));
}

TEST_F(SdlAmongOthers, AWindowDestroyedByAnotherProgramIsClosedQuietly) {
    // Capturing starts before the windows open, so messages from the whole life of both are
    // included.
    CapturedStderr err;
    std::string lost_xid, kept_xid;
    const display::SurfaceId lost = open({40, 140, 80, 60}, lost_xid);
    // The frames lie side by side, x 40 to 120 and 200 to 280, so the click at 240, 170 can only
    // hit the kept one.
    const display::SurfaceId kept = open({200, 140, 80, 60}, kept_xid);
    xt::destroy_window(std::stoul(lost_xid));
    std::vector<Event> seen;
    EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        return e.type == EventType::CloseRequest && e.surface == lost;
    }, &seen));
    // Losing one window must not ask the other to close.
    for (const Event& e : seen) EXPECT_FALSE(e.type == EventType::CloseRequest && e.surface == kept);
    // What the platform does to a window it is closing must not wait for the server.
    backend->present(lost, {Rect{0, 0, 80, 60}});
    backend->set_title(lost, "gone");
    backend->show(lost, false);
    backend->show(lost, true);
    backend->destroy_surface(lost);
    backend->present(kept, {Rect{0, 0, 80, 60}});
    xt::run("xdotool mousemove 240 170 click 1");
    EXPECT_TRUE(xt::pump_until(*backend, [&](const Event& e) {
        return e.type == EventType::MouseDown && e.surface == kept;
    }));
    // The backend is destroyed before the text is read, so that messages from its shutdown count
    // too.
    backend.reset();
    EXPECT_EQ(err.text(), "");
}

TEST_F(SdlAmongOthers, TheBellRings) {
    // The listener has to exist before the first beep, since both must be heard.
    xt::BellListener listener;
    EXPECT_TRUE(backend->beep());
    EXPECT_TRUE(backend->beep());
    EXPECT_TRUE(listener.heard(2));
}

}  // namespace
