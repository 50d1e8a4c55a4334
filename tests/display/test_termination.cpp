// A request to end the program reaches the display's events: a close request marked as
// termination for every shown surface, newest first, or for the next one shown; a signal wakes
// a wait that has no limit.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "display/headless.h"
#include "display/termination.h"

namespace {

using display::Event;
using display::EventType;
using display::HeadlessBackend;
using display::SurfaceId;

std::vector<SurfaceId> terminations(HeadlessBackend& b)
{
    std::vector<SurfaceId> told;
    Event e;
    while (b.poll_event(e)) {
        EXPECT_EQ(e.type, EventType::CloseRequest);
        EXPECT_TRUE(e.termination);
        told.push_back(e.surface);
    }
    return told;
}

SurfaceId shown(HeadlessBackend& b, bool visible = true)
{
    const SurfaceId id = b.create_surface({{0, 0, 10, 10}, "s"});
    b.show(id, visible);
    return id;
}

}  // namespace

TEST(Termination, TellsEveryShownSurfaceNewestFirst)
{
    HeadlessBackend b;
    const SurfaceId older = shown(b);
    shown(b, false);
    const SurfaceId newer = shown(b);
    display::request_termination();
    EXPECT_EQ(terminations(b), (std::vector<SurfaceId>{newer, older}));
    EXPECT_TRUE(terminations(b).empty()) << "one request is told once";
}

TEST(Termination, WithNothingShownTellsTheNextSurfaceShown)
{
    HeadlessBackend b;
    const SurfaceId hidden = shown(b, false);
    display::request_termination();
    EXPECT_TRUE(terminations(b).empty());
    const SurfaceId later = shown(b);
    EXPECT_EQ(terminations(b), (std::vector<SurfaceId>{later}));
    b.show(hidden, true);
    EXPECT_TRUE(terminations(b).empty());
}

TEST(Termination, ASignalWakesAWaitWithoutLimit)
{
    display::catch_termination_signals();
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        struct sigaction now {};
        sigaction(signal_number, nullptr, &now);
        if (now.sa_handler == SIG_IGN)
            continue;  // ignored by whoever started the tests, and so left ignored
        HeadlessBackend b;
        b.set_wait_cap(5000);  // a failure ends the wait instead of hanging
        const SurfaceId id = shown(b);
        std::raise(signal_number);
        EXPECT_TRUE(b.wait(-1));
        EXPECT_EQ(terminations(b), (std::vector<SurfaceId>{id}));
    }
}
