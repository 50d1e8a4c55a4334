// Sending, posting, the queue's order, paint, timers, registered messages, hooks and input.
#include <array>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "message/foreign.h"
#include "test_message_trace.h"

using trace::Any;
using trace::log;
using Msg = trace::Msg;

namespace {

// Tests a Win32-style message system by calling its API and comparing what the window procedures
// received with an expected sequence. Input starts as display events that are injected and later
// turned into window messages. trace::drain() runs what is pending and log() keeps what arrived,
// so a test usually builds its windows, drains, clears the log, acts, drains again and compares.
// The log's handler and its ignore list are shared state: a test that replaces the handler needs
// one that still validates windows on WM_PAINT.
class Messages : public trace::Fixture {
protected:
    void SetUp() override
    {
        trace::Fixture::SetUp();
        // Painting validates, whatever GDI does with it, so that an invalid window does not
        // get WM_PAINT for ever.
        paint_validates();
    }
    // Installs one handler in the log, replacing the one before. The callback is asked first and
    // its answer wins; when it has none, WM_PAINT is validated here, and std::nullopt leaves any
    // other message unanswered by the handler. A test can therefore watch or answer messages
    // without having to deal with painting itself.
    void paint_validates(std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> more = nullptr)
    {
        log().on = [more](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            // The default argument makes an empty std::function, and calling one throws, so it is
            // tested before use.
            if (more) {
                if (auto r = more(hwnd, msg, wParam, lParam))
                    return r;
            }
            if (msg == WM_PAINT) {
                ValidateRect(hwnd, nullptr);
                return 0;
            }
            return std::nullopt;
        };
    }
    // A visible top-level window with two visible children, everything painted.
    void make_tree(DWORD top_style = 0)
    {
        p = top("p", WS_OVERLAPPED | WS_VISIBLE | top_style);
        // a covers rows 0 to 19 of the client area and b rows 30 to 49, with ten free rows between
        // them. Later tests rely on this: a point at y = 2 hits a, y = 35 hits b, and a rectangle
        // starting at y = 25 misses a.
        a = child(p, 1, 0, 0, 50, 20);
        b = child(p, 2, 0, 30, 50, 20);
        // Creation, activation and the first paint must be out of the way before the log is
        // cleared, or they would turn up at the start of the sequence a test expects.
        trace::drain();
        clear();
    }
    // Takes the first surface in the list, and at() throws when there is none, so a visible
    // top-level window must exist before input is injected.
    display::SurfaceId surface() { return display->surface_ids().at(0); }
    void inject(display::Event e)
    {
        // Overwrites whatever surface the event carried. A test with several top-level windows has
        // to set the surface itself and call display->inject() directly.
        e.surface = surface();
        display->inject(e);
    }

    // Like the other builders below, fills in only the fields its kind of event needs. The surface
    // is left for inject() or the test to set.
    static display::Event key(display::EventType type, int vk, unsigned modifiers = 0, unsigned scancode = 0)
    {
        display::Event e;
        e.type = type;
        e.vk = vk;
        e.modifiers = modifiers;
        e.scancode = scancode;
        return e;
    }
    static display::Event text(const char* utf8)
    {
        display::Event e;
        e.type = display::EventType::Text;
        e.text = utf8;
        return e;
    }
    static display::Event mouse(display::EventType type, int x, int y, int button = 0)
    {
        display::Event e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.button = button;
        return e;
    }
    static display::Event plain(display::EventType type)
    {
        display::Event e;
        e.type = type;
        return e;
    }

    HWND p = nullptr, a = nullptr, b = nullptr;
};

TEST_F(Messages, ASendInsideAHandlerReturnsAfterTheInnerHandler)
{
    HWND w = top();
    paint_validates([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_USER) {
            LRESULT inner = SendMessageA(hwnd, WM_USER + 1, 0, 0);
            // This record is a marker pushed by hand, not a message. Its place after WM_USER + 1
            // shows that the outer handler went on only once the inner one had finished, and its
            // wParam carries the inner result, 42.
            log().messages.push_back({hwnd, WM_APP, false, static_cast<WPARAM>(inner), 0});
            return 7;
        }
        if (msg == WM_USER + 1)
            return 42;
        return std::nullopt;
    });
    clear();
    EXPECT_EQ(SendMessageA(w, WM_USER, 1, 2), 7);
    trace::expect_sequence({
        {w, WM_USER, false, 1, 2},
        {w, WM_USER + 1, false, 0, 0},
        {w, WM_APP, false, 42, 0},
    });
}

TEST_F(Messages, SentMessagesOvertakePostedOnes)
{
    HWND w = top();
    paint_validates([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_USER + 1)
            SendMessageA(hwnd, WM_USER + 3, 0, 0);
        return std::nullopt;
    });
    clear();
    PostMessageA(w, WM_USER + 1, 10, 11);
    PostMessageA(w, WM_USER + 2, 20, 21);
    // The two posted messages are already waiting, yet this one is logged first because a send
    // calls the procedure directly. The same holds during the drain: WM_USER + 3, sent from the
    // handler of WM_USER + 1, comes before the older WM_USER + 2.
    SendMessageA(w, WM_USER + 4, 0, 0);
    trace::drain();
    trace::expect_sequence({
        {w, WM_USER + 4, false, 0, 0},
        {w, WM_USER + 1, true, 10, 11},
        {w, WM_USER + 3, false, 0, 0},
        {w, WM_USER + 2, true, 20, 21},
    });
}

TEST_F(Messages, PostedMessagesOvertakeQueuedInput)
{
    make_tree();
    SetFocus(a);
    trace::drain();
    clear();
    inject(key(display::EventType::KeyDown, 'K'));
    // Pumping first puts the key in the queue ahead of the post. The posted message is then the
    // younger of the two, so getting it first shows priority and not order of arrival.
    win32::pump_display_events();
    PostMessageA(a, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('K'));
}

TEST_F(Messages, InputGoesWhereItsTurnFindsTheFocusTheCaptureAndTheEnabledWindows)
{
    // Each batch comes from the display at once; what a handler does with the first event
    // decides where the later ones go.
    make_tree();  // p's client area is at (10, 20); a at (0, 0) and b at (0, 30) in it
    using display::EventType;
    SetFocus(a);
    paint_validates([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == a && msg == WM_KEYDOWN && wParam == VK_TAB)
            SetFocus(b);
        if (hwnd == a && msg == WM_KEYDOWN && wParam == VK_ESCAPE)
            EnableWindow(p, FALSE);
        if (hwnd == a && msg == WM_LBUTTONDOWN)
            SetCapture(a);
        return std::nullopt;
    });
    // Lists the windows that got a message, in order of arrival. A zero second argument accepts
    // every wParam; otherwise only messages with that wParam count.
    auto received = [&](UINT message, WPARAM only = 0) {
        std::vector<HWND> to;
        for (const Msg& m : log().messages)
            if (m.message == message && (only == 0 || m.wParam == only))
                to.push_back(m.hwnd);
        return to;
    };

    clear();
    // The handler moves the focus to b while X and its text are still waiting. The expected result
    // {a, b} holds only if the target of a key is chosen when its turn comes, not when it is
    // injected.
    inject(key(EventType::KeyDown, VK_TAB));
    inject(key(EventType::KeyDown, 'X'));
    inject(text("x"));
    trace::drain();
    EXPECT_EQ(received(WM_KEYDOWN), (std::vector<HWND>{a, b})) << "typed ahead of the Tab";
    EXPECT_EQ(received(WM_CHAR, 'x'), (std::vector<HWND>{b}));

    clear();
    // The press at (2, 2) lands in a, whose handler takes the capture. The release at (5, 36) is
    // over b but must still reach a, although it was injected before the capture existed.
    inject(mouse(EventType::MouseDown, 2, 2, display::ButtonLeft));
    inject(mouse(EventType::MouseMove, 5, 35));
    inject(mouse(EventType::MouseUp, 5, 36, display::ButtonLeft));
    trace::drain();
    EXPECT_EQ(received(WM_LBUTTONUP), (std::vector<HWND>{a})) << "the release of a fast drag";
    ReleaseCapture();

    SetFocus(a);
    clear();
    // The Escape handler disables p, the parent of both children. The click at (5, 35) would
    // otherwise reach b, so an empty list shows that the enabled state is also looked up late.
    inject(key(EventType::KeyDown, VK_ESCAPE));
    inject(mouse(EventType::MouseDown, 5, 35, display::ButtonLeft));
    inject(mouse(EventType::MouseUp, 5, 35, display::ButtonLeft));
    trace::drain();
    EXPECT_TRUE(received(WM_LBUTTONDOWN).empty()) << "a click behind the key that disabled the window";
    // Input to the tree has to work again, or the presses injected below would be dropped as well.
    EnableWindow(p, TRUE);

    // A loop filtered on one window still gets its input from behind another window's.
    clear();
    // The older press is over a and the younger over b. The loop filtered on b must skip the first
    // without losing it, and the unfiltered PeekMessageA afterwards finds it still queued for a.
    inject(mouse(EventType::MouseDown, 2, 2, display::ButtonLeft));
    inject(mouse(EventType::MouseDown, 5, 35, display::ButtonLeft));
    SetTimer(b, 1, 200, nullptr);  // what the loop would get otherwise
    MSG m;
    ASSERT_GT(GetMessageA(&m, b, 0, 0), 0);
    KillTimer(b, 1);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONDOWN));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONDOWN));
}

TEST_F(Messages, PaintComesWhenTheQueueIsEmptyParentsBeforeChildren)
{
    make_tree();
    InvalidateRect(p, nullptr, TRUE);  // no WS_CLIPCHILDREN: the children are invalid too
    // The posts go to b and then a, the reverse of the paint order. Posted messages keep the order
    // of posting, while paint follows the window tree: p, then a, then b.
    PostMessageA(b, WM_USER, 0, 0);
    PostMessageA(a, WM_USER + 1, 0, 0);
    trace::drain();
    trace::expect_sequence({
        {b, WM_USER, true, 0, 0},
        {a, WM_USER + 1, true, 0, 0},
        {p, WM_PAINT, true, 0, 0},
        {a, WM_PAINT, true, 0, 0},
        {b, WM_PAINT, true, 0, 0},
    });
}

TEST_F(Messages, InvalidatingAParentReachesOnlyTheChildrenItDoesNotClip)
{
    // The rectangles are in p's client coordinates. The third spans rows 10 to 34, so it overlaps
    // the end of a and the start of b and makes both invalid. The last covers everything, but
    // WS_CLIPCHILDREN keeps it from both children.
    struct Case {
        DWORD style;
        RECT rect;
        bool a_invalid;
        bool b_invalid;
    } cases[] = {
        {0, {0, 0, 300, 200}, true, true},
        {0, {0, 25, 300, 200}, false, true},  // misses a (0..20), overlaps b (30..50)
        {0, {40, 10, 45, 35}, true, true},
        {WS_CLIPCHILDREN, {0, 0, 300, 200}, false, false},
    };
    for (const Case& c : cases) {
        make_tree(c.style);
        InvalidateRect(p, &c.rect, TRUE);
        RECT r{};
        EXPECT_TRUE(GetUpdateRect(p, &r, FALSE));
        // The bounds of the parent's own update region equal the rectangle passed in, whether or
        // not its children are clipped.
        EXPECT_TRUE(EqualRect(&r, &c.rect));
        EXPECT_EQ(GetUpdateRect(a, nullptr, FALSE) != 0, c.a_invalid) << c.rect.top;
        EXPECT_EQ(GetUpdateRect(b, nullptr, FALSE) != 0, c.b_invalid) << c.rect.top;
        // Each case builds a new tree with its own style, so the old one goes first; its children
        // go with it.
        DestroyWindow(p);
    }
}

TEST_F(Messages, GetUpdateRectErasesWhenAskedAndAnErasePending)
{
    make_tree();
    // With nothing on the ignore list, WM_ERASEBKGND is sure to be recorded and can be counted.
    log().ignored.clear();
    // An erase needs both halves: the invalidation must have asked for one and GetUpdateRect must
    // be told to carry it out. With only one of the two set, the count stays at 0.
    struct Case {
        BOOL invalidate_erase;
        BOOL ask_erase;
        int erases;
    } cases[] = {{TRUE, TRUE, 1}, {TRUE, FALSE, 0}, {FALSE, TRUE, 0}};
    for (const Case& c : cases) {
        clear();
        InvalidateRect(a, nullptr, c.invalidate_erase);
        RECT r{};
        EXPECT_TRUE(GetUpdateRect(a, &r, c.ask_erase));
        int erases = 0;
        for (const Msg& m : log().messages)
            erases += m.message == WM_ERASEBKGND && m.hwnd == a && m.wParam != 0;
        EXPECT_EQ(erases, c.erases) << c.invalidate_erase << c.ask_erase;
        // Empties the update region, so that an erase still pending from the {TRUE, FALSE} case
        // cannot be counted in the next one.
        ValidateRect(a, nullptr);
    }
}

TEST_F(Messages, UpdateWindowPaintsNowAndValidateRectCancels)
{
    make_tree();
    InvalidateRect(a, nullptr, FALSE);
    // Only a is invalid, but the call names its parent, so this also shows that updating reaches
    // down to children. The message is logged as sent, not posted, and needs no drain.
    UpdateWindow(p);
    trace::expect_sequence({{a, WM_PAINT, false, 0, 0}});
    clear();
    InvalidateRect(b, nullptr, FALSE);
    RECT part{0, 0, 10, 10};
    // Takes a 10 by 10 corner out of a 50 by 20 window. What remains still touches all four edges,
    // so its bounding rectangle is the whole client area.
    ValidateRect(b, &part);
    RECT left{};
    EXPECT_TRUE(GetUpdateRect(b, &left, FALSE));
    EXPECT_TRUE(EqualRect(&left, std::array{RECT{0, 0, 50, 20}}.data()));  // L-shaped rest, bounded
    // With neither rectangle nor region given, the whole window is validated. The drain below then
    // finds no paint left to deliver, although b had been invalidated.
    RedrawWindow(b, nullptr, nullptr, RDW_VALIDATE);
    EXPECT_FALSE(GetUpdateRect(b, nullptr, FALSE));
    trace::drain();
    trace::expect_sequence({});
}

TEST_F(Messages, PaintComesBeforeDueTimers)
{
    HWND w = top("w", WS_OVERLAPPED | WS_VISIBLE);
    trace::drain();
    ASSERT_EQ(SetTimer(w, 5, 10, nullptr), 5u);
    // Waits longer than the timer's 10 ms, so the timer is already due at the first PeekMessageA
    // and paint has to win against it.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    InvalidateRect(w, nullptr, FALSE);
    clear();
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    // The dispatch runs the handler that validates the window. Without it the window would stay
    // invalid and the next PeekMessageA would return WM_PAINT again instead of the timer.
    DispatchMessageA(&m);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 5u);
    KillTimer(w, 5);
}

TEST_F(Messages, TimersFireByIdAfterPostedMessages)
{
    HWND w = top();
    EXPECT_EQ(SetTimer(w, 7, 10, nullptr), 7u);
    EXPECT_EQ(SetTimer(w, 8, 10, nullptr), 8u);
    EXPECT_EQ(SetTimer(w, 8, 10, nullptr), 8u);  // replaces, not adds
    PostMessageA(w, WM_USER, 0, 0);
    std::vector<UINT> order;
    // A timer may fire more than once before the other has its turn, so the loop counts distinct
    // ids and not messages.
    std::set<WPARAM> fired;
    MSG m;
    while (fired.size() < 2 && GetMessageA(&m, nullptr, 0, 0) > 0) {
        order.push_back(m.message);
        if (m.message == WM_TIMER)
            fired.insert(m.wParam);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(order.front(), static_cast<UINT>(WM_USER));
    EXPECT_EQ(fired, (std::set<WPARAM>{7, 8}));
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_TRUE(KillTimer(w, 8));
    // Timer 8 was set twice but can be killed only once, which confirms that the second SetTimer
    // replaced the first.
    EXPECT_FALSE(KillTimer(w, 8));
}

std::vector<UINT_PTR> g_timer_calls;
void CALLBACK record_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    g_timer_calls.push_back(id);
}
// Handed over only inside a posted WM_TIMER, never to SetTimer, so any call to it is a failure.
void CALLBACK never_called(HWND, UINT, UINT_PTR id, DWORD)
{
    ADD_FAILURE() << "called for " << id;
}

TEST_F(Messages, TimersWithoutAWindowGetFreshIdsAndCallTheirProcedure)
{
    // The list is global and keeps its contents between tests, so it is emptied before the ids are
    // compared.
    g_timer_calls.clear();
    UINT_PTR first = SetTimer(nullptr, 0, 10, record_timer);
    UINT_PTR second = SetTimer(nullptr, 0, 10, record_timer);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(SetTimer(nullptr, first, 10, record_timer), first);  // names its own: replaced
    MSG m;
    // The loop ends when both ids have been seen, however often each fired. These messages have no
    // window, so DispatchMessageA has to reach the procedure through the timer.
    while (std::set<UINT_PTR>(g_timer_calls.begin(), g_timer_calls.end()).size() < 2 &&
           GetMessageA(&m, nullptr, 0, 0) > 0)
        DispatchMessageA(&m);
    EXPECT_EQ(std::set<UINT_PTR>(g_timer_calls.begin(), g_timer_calls.end()), (std::set<UINT_PTR>{first, second}));
    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_TRUE(KillTimer(nullptr, second));

    // A WM_TIMER that names a procedure no timer has does not call it.
    HWND w = top();
    PostMessageA(w, WM_TIMER, 1, reinterpret_cast<LPARAM>(&never_called));
    trace::drain();
}

TEST_F(Messages, QuitComesAfterWhatWasPostedBeforeIt)
{
    HWND w = top();
    PostMessageA(w, WM_USER, 0, 0);
    PostQuitMessage(5);
    MSG m;
    EXPECT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    // WM_QUIT is the message for which GetMessageA returns 0. The structure is still filled in,
    // and wParam carries the exit code given to PostQuitMessage.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 5u);
}

TEST_F(Messages, FiltersPickByWindowAndRange)
{
    HWND x = top();
    HWND y = top();
    HWND y_child = child(y, 1);
    PostMessageA(x, WM_USER, 0, 0);
    PostMessageA(y_child, WM_USER + 1, 0, 0);
    PostMessageA(nullptr, WM_USER + 2, 0, 0);
    MSG m;
    // Nothing was posted to y itself, so the only match is its child's message. PM_NOREMOVE leaves
    // it queued, and the unfiltered calls further down find it again.
    ASSERT_TRUE(PeekMessageA(&m, y, 0, 0, PM_NOREMOVE));  // a window's filter takes its children too
    EXPECT_EQ(m.hwnd, y_child);
    // The range picks the youngest of the three messages and leaves the two older ones in their
    // places.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    // A window handle of -1 asks only for messages posted without a window. The single one was
    // removed just above, so nothing matches although two messages are still queued.
    ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE) == FALSE);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, x);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, y_child);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_APP, PM_REMOVE));
}

TEST_F(Messages, DestroyingAWindowDropsWhatWasQueuedForIt)
{
    HWND w = top();
    HWND other = top();
    PostMessageA(w, WM_USER, 0, 0);
    // This message shows that only the destroyed window's entries are dropped and its neighbour's
    // stay.
    PostMessageA(other, WM_USER, 0, 0);
    SetTimer(w, 3, 10, nullptr);
    DestroyWindow(w);
    // Destroying a window sends messages of its own; they are cleared so that only what the drain
    // delivers is compared.
    clear();
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_FALSE(KillTimer(w, 3));  // went with its window
    trace::drain();
    trace::expect_sequence({{other, WM_USER, true, 0, 0}});
}

TEST_F(Messages, RegisteredMessageNumbers)
{
    // These two names sit on either side of the length limit: 255 characters are accepted and 256
    // are refused with 0.
    const std::string longest(255, 'n');
    const std::string too_long(256, 'n');
    UINT first = RegisterWindowMessageA("UWM_ON_CLICK_SHOW_BUTTON");
    UINT second = RegisterWindowMessageA("UWM_CALL_MSG_WITH_PARAMETERS");
    struct Case {
        const char* name;
        bool registered;
        UINT same_as;  // 0: a number of its own
    } cases[] = {
        {"UWM_ON_CLICK_SHOW_BUTTON", true, first},
        {"uwm_on_click_show_button", true, first},
        {"UWM_CALL_MSG_WITH_PARAMETERS", true, second},
        {"UWM_Something_Else", true, 0},
        {longest.c_str(), true, 0},
        {too_long.c_str(), false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    EXPECT_NE(first, second);
    // Starts with the two known numbers and takes in each new one. insert() reports false for a
    // number already present, so a name that wrongly shares one is caught.
    std::set<UINT> others{first, second};
    for (const Case& c : cases) {
        UINT n = RegisterWindowMessageA(c.name);
        std::string label = c.name ? std::string(c.name).substr(0, 30) : "(null)";
        if (!c.registered) {
            EXPECT_EQ(n, 0u) << label;
            continue;
        }
        EXPECT_GE(n, 0xC000u) << label;
        EXPECT_LE(n, 0xFFFFu) << label;
        // Zero can mean "a number of its own" because registered numbers lie between 0xC000 and
        // 0xFFFF.
        if (c.same_as)
            EXPECT_EQ(n, c.same_as) << label;
        else
            EXPECT_TRUE(others.insert(n).second) << label << " shares a number";
    }
}

// Records how long the message loop wanted to sleep and returns at once instead of sleeping. The
// WM_QUIT posted in each wait ends the loop, so a test can check both the number of waits and
// their limits.
class CountingBackend : public display::HeadlessBackend {
public:
    bool wait(int timeout_ms) override
    {
        timeouts.push_back(timeout_ms);
        PostQuitMessage(0);  // so that the loop under test ends
        return false;
    }
    std::vector<int> timeouts;
};

TEST_F(Messages, AnIdleLoopSleepsInTheBackendUntilTheNextTimer)
{
    auto owned = std::make_unique<CountingBackend>();
    // Ownership moves to win32 in the next call. The raw pointer is kept to read the timeouts and
    // is valid only as long as that backend stays installed.
    CountingBackend* counting = owned.get();
    win32::set_backend(std::move(owned));
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(counting->timeouts, (std::vector<int>{-1}));  // no timer: no limit

    counting->timeouts.clear();
    EXPECT_TRUE(WaitMessage());  // returns once the wait has brought something
    EXPECT_EQ(counting->timeouts, (std::vector<int>{-1}));
    // WaitMessage leaves the WM_QUIT from its wait in the queue. It is taken out here, or the next
    // GetMessageA would return at once without asking the backend to wait.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);

    counting->timeouts.clear();
    UINT_PTR id = SetTimer(nullptr, 0, 50, nullptr);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
    ASSERT_EQ(counting->timeouts.size(), 1u);
    // Some of the 50 ms may have passed between setting the timer and the wait, so a range is
    // checked and not an exact value.
    EXPECT_GE(counting->timeouts[0], 0);
    EXPECT_LE(counting->timeouts[0], 50);
    KillTimer(nullptr, id);

    // A loop filtered on one window, or on a range without WM_TIMER, sleeps through timers it
    // would not take instead of waking at once for ever.
    HWND mine = top("mine");
    HWND other = top("other");
    struct Filtered {
        HWND hwnd;
        UINT min, max;
        UINT elapse;   // of the other window's timer
        bool limited;  // the loop would take that timer: it sleeps no longer than until then
    } loops[] = {
        {mine, 0, 0, 0, false},
        {nullptr, WM_KEYFIRST, WM_KEYLAST, 0, false},
        {other, 0, 0, 50, true},
    };
    for (const Filtered& f : loops) {
        counting->timeouts.clear();
        // The timer always belongs to the other window. In the first two cases its interval is 0,
        // so a loop that wrongly took it into account would ask for a short wait instead of -1.
        SetTimer(other, 1, f.elapse, nullptr);
        MSG filtered;
        // Takes and drops messages until the WM_QUIT from the backend's wait. A single recorded
        // timeout afterwards means the loop slept once and did not keep waking.
        while (GetMessageA(&filtered, f.hwnd, f.min, f.max) > 0) {
        }
        ASSERT_EQ(counting->timeouts.size(), 1u) << "filter " << f.hwnd << " " << f.min;
        if (f.limited) {
            EXPECT_GE(counting->timeouts[0], 0);
            EXPECT_LE(counting->timeouts[0], 50);
        } else {
            EXPECT_EQ(counting->timeouts[0], -1) << "filter " << f.hwnd << " " << f.min;
        }
        KillTimer(other, 1);
    }

    // The idle hook comes first; when it has done something, the loop looks again.
    counting->timeouts.clear();
    int hook_calls = 0;
    // Returning true says that work was done. The loop must then look at the queue again, where it
    // finds the message posted here, so the backend is never asked to wait.
    win32::set_idle_hook([&] {
        ++hook_calls;
        PostMessageA(nullptr, WM_USER, 0, 0);
        return true;
    });
    EXPECT_GT(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(hook_calls, 1);
    EXPECT_TRUE(counting->timeouts.empty());
}

std::string g_hook_trace;
HHOOK g_first_hook = nullptr;
HHOOK g_second_hook = nullptr;

LRESULT CALLBACK first_hook(int code, WPARAM wParam, LPARAM lParam)
{
    g_hook_trace += "first ";
    // Answers without calling the next hook, so the chain ends here. For WH_MSGFILTER lParam
    // points to the MSG, and a nonzero result, given here for WM_KEYDOWN, says that the message
    // was handled.
    return reinterpret_cast<MSG*>(lParam)->message == WM_KEYDOWN;
}

LRESULT CALLBACK second_hook(int code, WPARAM wParam, LPARAM lParam)
{
    g_hook_trace += "second ";
    // Passes the call on to the hook installed before this one and returns that hook's answer as
    // its own.
    return CallNextHookEx(g_second_hook, code, wParam, lParam);
}

TEST_F(Messages, MessageFilterHooksChainLatestFirst)
{
    g_first_hook = SetWindowsHookExA(WH_MSGFILTER, first_hook, nullptr, 0);
    g_second_hook = SetWindowsHookExA(WH_MSGFILTER, second_hook, nullptr, 0);
    ASSERT_TRUE(g_first_hook && g_second_hook);
    MSG key{nullptr, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    MSG other{nullptr, WM_USER, 0, 0, 0, {0, 0}};
    g_hook_trace.clear();
    EXPECT_TRUE(CallMsgFilterA(&key, MSGF_DIALOGBOX));
    EXPECT_FALSE(CallMsgFilterA(&other, MSGF_DIALOGBOX));
    // Two filtered messages give two rounds. Each starts with the hook installed last, which calls
    // the earlier one.
    EXPECT_EQ(g_hook_trace, "second first second first ");

    EXPECT_TRUE(UnhookWindowsHookEx(g_first_hook));
    EXPECT_FALSE(UnhookWindowsHookEx(g_first_hook));
    g_hook_trace.clear();
    // With the first hook gone, CallNextHookEx finds no other hook and the same key that was
    // handled before is now refused.
    EXPECT_FALSE(CallMsgFilterA(&key, MSGF_DIALOGBOX));
    EXPECT_EQ(g_hook_trace, "second ");
    EXPECT_TRUE(UnhookWindowsHookEx(g_second_hook));
    // WH_CBT is refused with a null handle even though the procedure is a usable one.
    EXPECT_EQ(SetWindowsHookExA(WH_CBT, first_hook, nullptr, 0), nullptr);
}

TEST_F(Messages, ResetForgetsHooksTimersQueueCursorAndGdiObjects)
{
    g_first_hook = SetWindowsHookExA(WH_MSGFILTER, first_hook, nullptr, 0);
    ASSERT_NE(g_first_hook, nullptr);
    UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
    ASSERT_NE(timer, 0u);
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0));
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(arrow);
    LOGFONTA lf{};
    lf.lfHeight = -12;
    HFONT font = CreateFontIndirectA(&lf);
    // Confirms that the font can be queried before the reset, so that the 0 expected afterwards
    // can only come from the reset.
    ASSERT_NE(GetObjectA(font, sizeof lf, &lf), 0);

    win32::reset_for_tests();

    MSG key{nullptr, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    g_hook_trace.clear();
    // first_hook would have answered TRUE for this key, so FALSE together with an empty trace
    // means that it was not called.
    EXPECT_FALSE(CallMsgFilterA(&key, MSGF_DIALOGBOX));
    EXPECT_EQ(g_hook_trace, "");
    EXPECT_FALSE(UnhookWindowsHookEx(g_first_hook));
    EXPECT_FALSE(KillTimer(nullptr, timer));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // SetCursor returns the cursor that was set before, so null shows that the arrow has been
    // forgotten.
    EXPECT_EQ(SetCursor(nullptr), nullptr);
    EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), 0);
}

TEST_F(Messages, ResetFromInsideAWindowProcedureLetsThatProcedureReturn)
{
    HWND w = top();
    log().on = [](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_USER)
            return std::nullopt;
        // The reset destroys the very window whose procedure is still running. Returning 1 or 2
        // then tells the sender whether the handle was still valid; 2 is expected, which also
        // proves that the result makes its way back.
        win32::reset_for_tests();
        return IsWindow(hwnd) ? 1 : 2;
    };
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 2);
    EXPECT_FALSE(IsWindow(w));
    MSG msg;
    EXPECT_TRUE(PostMessageA(nullptr, WM_USER, 7, 0));
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.wParam == 7) << "the queue works on after it";
}

TEST_F(Messages, KeysAndTextGoToTheFocusAsMessages)
{
    make_tree();
    SetFocus(a);
    clear();
    using display::EventType;
    // In lParam the low word is the repeat count, 1, and the scan code 0x1C sits in bits 16 to 23,
    // giving 0x001C0001. The release also sets bits 30 and 31, which makes it 0xC01C0001.
    inject(key(EventType::KeyDown, VK_RETURN, 0, 0x1C));
    inject(text("h\xC3\xA9"));  // "hé"
    inject(key(EventType::KeyUp, VK_RETURN, 0, 0x1C));
    trace::drain();
    trace::expect_sequence({
        {a, WM_KEYDOWN, true, VK_RETURN, 0x001C0001},
        {a, WM_CHAR, true, 0x0D, 0x001C0001},  // from TranslateMessage
        {a, WM_CHAR, true, 'h', Any},
        {a, WM_CHAR, true, 0xE9, Any},  // one code point, not two bytes
        {a, WM_KEYUP, true, VK_RETURN, static_cast<LPARAM>(0xC01C0001u)},
    });
}

TEST_F(Messages, TextThatIsNotUtf8MakesNoCharacters)
{
    make_tree();
    SetFocus(a);
    // In most cases a valid z follows the bad bytes, to show that decoding picks up again after
    // them. The overlong forms would otherwise yield 0x2F, a slash, and the surrogate 0xD800.
    // Valid four-byte text arrives as one WM_CHAR with the full code point, not as two halves.
    struct Case {
        const char* what;
        const char* utf8;
        std::vector<WPARAM> chars;
    } cases[] = {
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"overlong slash", "\xC0\xAFz", {'z'}},
        {"overlong three bytes", "\xE0\x80\xAFz", {'z'}},
        {"surrogate", "\xED\xA0\x80z", {'z'}},
        {"past U+10FFFF", "\xF4\x90\x80\x80z", {'z'}},
        {"lead past F4", "\xF5\x80\x80\x80z", {'z'}},
        {"stray continuation", "\x80z", {'z'}},
        {"cut short", "z\xE2\x82", {'z'}},
    };
    for (const Case& c : cases) {
        clear();
        inject(text(c.utf8));
        trace::drain();
        std::vector<WPARAM> chars;
        for (const Msg& m : log().messages) {
            if (m.message == WM_CHAR && m.hwnd == a)
                chars.push_back(m.wParam);
        }
        EXPECT_EQ(chars, c.chars) << c.what;
    }
}

TEST_F(Messages, TranslateMessageMakesOnlyControlCharacters)
{
    make_tree();
    SetFocus(a);
    using display::EventType;
    // Ctrl with a letter gives the letter's low five bits: C is 0x43, so the character is 0x03.
    // Alt+X arrives as a system key and gives a lower-case x because Shift is not held. Function
    // keys give no character, and F10 is a system key even without Alt.
    struct Case {
        int vk;
        unsigned modifiers;
        UINT key_message;
        std::vector<std::pair<UINT, WPARAM>> chars;
    } cases[] = {
        {VK_ESCAPE, 0, WM_KEYDOWN, {{WM_CHAR, 0x1B}}},
        {VK_BACK, 0, WM_KEYDOWN, {{WM_CHAR, 0x08}}},
        {VK_TAB, display::ModShift, WM_KEYDOWN, {{WM_CHAR, 0x09}}},
        {'C', display::ModCtrl, WM_KEYDOWN, {{WM_CHAR, 0x03}}},
        {'C', 0, WM_KEYDOWN, {}},  // printable text comes from text events
        {VK_F1, 0, WM_KEYDOWN, {}},
        {'X', display::ModAlt, WM_SYSKEYDOWN, {{WM_SYSCHAR, 'x'}}},
        {VK_F10, 0, WM_SYSKEYDOWN, {}},
    };
    for (const Case& c : cases) {
        clear();
        inject(key(EventType::KeyDown, c.vk, c.modifiers));
        // The release is sent as well, so the comparison below would also catch a character
        // wrongly made from a key going up.
        inject(key(EventType::KeyUp, c.vk, c.modifiers));
        trace::drain();
        ASSERT_FALSE(log().messages.empty());
        EXPECT_EQ(log().messages.front().message, c.key_message) << c.vk;
        std::vector<std::pair<UINT, WPARAM>> chars;
        for (const Msg& m : log().messages) {
            if (m.message == WM_CHAR || m.message == WM_SYSCHAR)
                chars.emplace_back(m.message, m.wParam);
        }
        EXPECT_EQ(chars, c.chars) << c.vk;
    }
}

TEST_F(Messages, GetKeyStateAnswersForTheMessageBeingProcessed)
{
    make_tree();
    SetFocus(a);
    std::vector<std::pair<UINT, bool>> shift_seen;
    paint_validates([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // A negative result means the key is down. It is read inside the handler because the
        // answer belongs to the message being handled, not to the latest event.
        if (msg == WM_KEYDOWN || msg == WM_KEYUP)
            shift_seen.emplace_back(msg, GetKeyState(VK_SHIFT) < 0);
        return std::nullopt;
    });
    using display::EventType;
    // Both events are queued before either message is processed.
    inject(key(EventType::KeyDown, VK_F1, display::ModShift));
    inject(key(EventType::KeyUp, VK_F1, 0));
    trace::drain();
    EXPECT_EQ(shift_seen, (std::vector<std::pair<UINT, bool>>{{WM_KEYDOWN, true}, {WM_KEYUP, false}}));
    EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
}

TEST_F(Messages, MouseInputGoesToTheWindowUnderItOrTheCapture)
{
    make_tree();  // p's client area is at (10, 20); a at (0, 0) and b at (0, 30) in it
    using display::EventType;
    inject(mouse(EventType::MouseMove, 1, 1));
    inject(mouse(EventType::MouseMove, 5, 35));
    inject(mouse(EventType::MouseDown, 5, 35, display::ButtonLeft));
    inject(mouse(EventType::MouseUp, 5, 36, display::ButtonLeft));
    trace::drain();
    // Coordinates are relative to the receiving window: (5, 35) in p is (5, 5) in b, whose origin
    // is at (0, 30). The two moves go to different windows and both arrive.
    trace::expect_sequence({
        {a, WM_MOUSEMOVE, true, 0, MAKELPARAM(1, 1)},
        {b, WM_MOUSEMOVE, true, 0, MAKELPARAM(5, 5)},
        {b, WM_LBUTTONDOWN, true, MK_LBUTTON, MAKELPARAM(5, 5)},
        {b, WM_LBUTTONUP, true, 0, MAKELPARAM(5, 6)},
    });

    // With the capture set, a gets the moves although both points lie below its 20 rows. Its
    // origin is that of p's client area, so the coordinates stay as they are.
    SetCapture(a);
    clear();
    inject(mouse(EventType::MouseMove, 7, 40));
    inject(mouse(EventType::MouseMove, 8, 42));  // coalesced with the one before
    trace::drain();
    trace::expect_sequence({{a, WM_MOUSEMOVE, true, 0, MAKELPARAM(8, 42)}});
    ReleaseCapture();

    // A disabled top-level window (the owner of a modal dialog) gets no input.
    EnableWindow(p, FALSE);
    clear();
    inject(mouse(EventType::MouseDown, 5, 35, display::ButtonLeft));
    inject(plain(EventType::CloseRequest));
    trace::drain();
    trace::expect_sequence({});
}

TEST_F(Messages, TheCloseBoxBecomesSysCommandThenCloseThenDestroy)
{
    make_tree();
    paint_validates();
    inject(plain(display::EventType::CloseRequest));
    trace::drain();
    ASSERT_GE(log().messages.size(), 3u);
    // The request arrives as a posted WM_SYSCOMMAND, and handling that sends WM_CLOSE. The test's
    // handler answers neither, so the window goes through the default path, and its surface goes
    // with it.
    EXPECT_EQ(log().messages[0], (Msg{p, WM_SYSCOMMAND, true, SC_CLOSE, 0}));
    EXPECT_EQ(log().messages[1], (Msg{p, WM_CLOSE, false, 0, 0}));
    EXPECT_FALSE(IsWindow(p));
    EXPECT_TRUE(display->surface_ids().empty());
}

TEST_F(Messages, ADesktopMinimiseIsReportedAsIconicWithWmSize)
{
    make_tree();
    // Clears the ignore list so that WM_SIZE is sure to be logged; the loop below searches for it
    // among whatever else arrives.
    log().ignored.clear();
    inject(plain(display::EventType::Minimized));
    trace::drain();
    EXPECT_TRUE(IsIconic(p));
    bool sized = false;
    for (const Msg& m : log().messages)
        sized = sized || (m.hwnd == p && m.message == WM_SIZE && m.wParam == SIZE_MINIMIZED);
    EXPECT_TRUE(sized);
    inject(plain(display::EventType::Restored));
    trace::drain();
    EXPECT_FALSE(IsIconic(p));
}

TEST_F(Messages, AClickOnAnInactiveWindowActivatesItBeforeTheClick)
{
    HWND first = top("first", WS_OVERLAPPED | WS_VISIBLE);
    HWND second = top("second", WS_OVERLAPPED | WS_VISIBLE);
    trace::drain();
    // The window created last is the active one, so a click on the first has to change the
    // activation.
    ASSERT_EQ(GetActiveWindow(), second);
    // Replaces the whole ignore list: these three are left out of the log, while the activation
    // and focus messages compared below are recorded.
    log().ignored = {WM_NCACTIVATE, WM_NCHITTEST, WM_SETCURSOR};
    clear();
    display::Event down = mouse(display::EventType::MouseDown, 3, 4, display::ButtonLeft);
    // Picks the first window's surface by hand. The steps before the click are sent messages and
    // only the click itself is posted, so the window is active and has the focus when it gets the
    // press.
    down.surface = display->surface_ids().at(0);
    display->inject(down);
    trace::drain();
    trace::expect_sequence({
        {first, WM_MOUSEACTIVATE, false, reinterpret_cast<WPARAM>(first), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
        {second, WM_ACTIVATE, false, WA_INACTIVE, reinterpret_cast<LPARAM>(first)},
        {first, WM_ACTIVATE, false, WA_CLICKACTIVE, reinterpret_cast<LPARAM>(second)},
        {second, WM_KILLFOCUS, false, reinterpret_cast<WPARAM>(first), 0},
        {first, WM_SETFOCUS, false, reinterpret_cast<WPARAM>(second), 0},
        {first, WM_LBUTTONDOWN, true, MK_LBUTTON, MAKELPARAM(3, 4)},
    });
}

TEST_F(Messages, DoubleClicksOnlyForClassesThatAskForThem)
{
    WNDCLASSA wc{};
    // Uses the same procedure as the other class, so both log alike and only the style can make
    // the results differ.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = trace::proc;
    wc.lpszClassName = "TraceDbl";
    ASSERT_NE(RegisterClassA(&wc), 0);
    struct Case {
        const char* cls;
        std::vector<UINT> messages;
    } cases[] = {
        {"Trace", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"TraceDbl", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
    };
    for (const Case& c : cases) {
        HWND w = CreateWindowExA(0, c.cls, "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                 nullptr);
        trace::drain();
        clear();
        // The window just created has the last surface in the list.
        display::SurfaceId id = display->surface_ids().back();
        // All four events are injected at once and at the same point, so the second press follows
        // closely enough to count as a double click where the class allows it.
        for (int i = 0; i < 2; ++i) {
            for (auto type : {display::EventType::MouseDown, display::EventType::MouseUp}) {
                display::Event e = mouse(type, 5, 5, display::ButtonLeft);
                e.surface = id;
                display->inject(e);
            }
        }
        trace::drain();
        std::vector<UINT> got;
        for (const Msg& m : log().messages)
            got.push_back(m.message);
        EXPECT_EQ(got, c.messages) << c.cls;
        DestroyWindow(w);
    }
}

TEST_F(Messages, OnlyAMessageFromAnotherProcessCountsAsSentFromElsewhere)
{
    HWND w = top();
    std::vector<std::pair<UINT, BOOL>> seen;
    paint_validates([&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg >= WM_USER && msg <= WM_USER + 2) {
            seen.emplace_back(msg, InSendMessage());
            if (msg == WM_USER)
                SendMessageA(hwnd, WM_USER + 1, 0, 0);
            if (msg == WM_USER)
                seen.emplace_back(WM_USER, InSendMessage());  // again after the nested send
        }
        return std::nullopt;
    });
    SendMessageA(w, WM_USER + 2, 0, 0);
    // Delivers the message as if from another process. InSendMessage is true in its handler, false
    // in the send nested inside it and true again afterwards, so the inner send has to restore the
    // outer state when it returns.
    EXPECT_EQ(win32::deliver_from_other_process(w, WM_USER, 0, 0), 0);
    PostMessageA(w, WM_USER + 2, 0, 0);
    trace::drain();
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, BOOL>>{
                        {WM_USER + 2, FALSE},
                        {WM_USER, TRUE},
                        {WM_USER + 1, FALSE},
                        {WM_USER, TRUE},
                        {WM_USER + 2, FALSE},
                    }));
    // Outside any handler nothing of the delivery may be left over.
    EXPECT_FALSE(InSendMessage());
}

}  // namespace
