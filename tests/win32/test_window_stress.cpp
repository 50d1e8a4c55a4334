// Random but repeatable sequences of window operations, some from inside window procedures,
// with the window manager's invariants checked after every step. Run under the sanitizers this
// is what shows a dangling window or a stale handle that crashes.
#include <cstdlib>
#include <random>
#include <set>

#include "test_message_trace.h"

using trace::log;

namespace {

class WindowStress : public trace::Fixture {
protected:
    HWND pick(std::mt19937& rng)
    {
        if (handles.empty())
            return nullptr;
        return handles[std::uniform_int_distribution<size_t>(0, handles.size() - 1)(rng)];
    }

    void check_invariants()
    {
        HWND focus = GetFocus();
        if (focus) {
            ASSERT_TRUE(IsWindow(focus));
            EXPECT_EQ(GetAncestor(focus, GA_ROOT), GetActiveWindow());
            for (HWND w = focus; w && w != GetDesktopWindow(); w = GetAncestor(w, GA_PARENT))
                EXPECT_TRUE(IsWindowEnabled(w)) << "the focus sits in a disabled window";
        }
        if (HWND capture = GetCapture()) {
            ASSERT_TRUE(IsWindow(capture));
        }
        if (HWND active = GetActiveWindow()) {
            ASSERT_TRUE(IsWindow(active));
        }
        size_t tops = 0;
        std::set<HWND> seen;
        for (HWND t = GetTopWindow(nullptr); t; t = GetWindow(t, GW_HWNDNEXT)) {
            ASSERT_TRUE(seen.insert(t).second) << "a window twice in the z-order";
            ++tops;
            check_children(t, seen);
        }
        EXPECT_EQ(display->surface_ids().size(), tops);
        size_t live = 0;
        for (HWND h : handles)
            live += IsWindow(h) ? 1 : 0;
        EXPECT_EQ(seen.size(), live);
    }

    void check_children(HWND parent, std::set<HWND>& seen)
    {
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            ASSERT_TRUE(seen.insert(c).second) << "a window twice in the tree";
            EXPECT_EQ(GetAncestor(c, GA_PARENT), parent);
            check_children(c, seen);
        }
    }

    std::vector<HWND> handles;  // every window ever made, live or not
};

TEST_F(WindowStress, InvariantsHoldThroughRandomOperations)
{
    // QUORVEL_STRESS_SEED explores other sequences; the default one is what CI runs.
    const char* seed_text = std::getenv("QUORVEL_STRESS_SEED");
    std::mt19937 rng(seed_text ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10)) : 20261222u);
    HWND destroy_on_send = nullptr;
    log().ignored = {};
    log().on = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        log().messages.clear();  // only the behaviour matters here
        if (msg == WM_PAINT) {
            ValidateRect(hwnd, nullptr);
            return 0;
        }
        bool destroys = msg == WM_USER + 9 || msg == WM_SETFOCUS || msg == WM_LBUTTONDOWN || msg == WM_KEYDOWN ||
                        msg == WM_ACTIVATE || msg == WM_TIMER || msg == WM_SIZE;
        if (msg == WM_USER + 10) {
            // A nested loop, as a modal dialog runs inside a button's handler.
            PostMessageA(hwnd, WM_USER + 9, 0, 0);
            trace::drain();
            return 0;
        }
        if (destroys && destroy_on_send) {
            HWND victim = std::exchange(destroy_on_send, nullptr);
            DestroyWindow(victim);
        }
        return std::nullopt;
    };
    std::uniform_int_distribution<int> op(0, 17);
    for (int step = 0; step < 3000; ++step) {
        HWND a = pick(rng);
        HWND b = pick(rng);
        int x = std::uniform_int_distribution<int>(0, 200)(rng);
        int y = std::uniform_int_distribution<int>(0, 150)(rng);
        switch (op(rng)) {
        case 0: {
            DWORD style = (x % 2 ? WS_VISIBLE : 0) | (y % 3 ? WS_POPUP : WS_OVERLAPPED);
            if (HWND t = top("t", style, x % 4 == 0 && IsWindow(a) ? a : nullptr))
                handles.push_back(t);
            break;
        }
        case 1:
        case 2:
            if (IsWindow(a)) {
                if (HWND c = child(a, step, x, y, 40, 30, x % 5 ? WS_VISIBLE : 0))
                    handles.push_back(c);
            }
            break;
        case 3:
            DestroyWindow(a);
            break;
        case 4:
            SetFocus(a);
            break;
        case 5:
            ShowWindow(a, x % 2 ? SW_SHOW : SW_HIDE);
            break;
        case 6:
            EnableWindow(a, x % 3 != 0);
            break;
        case 7:
            SetParent(a, y % 4 == 0 ? nullptr : b);
            break;
        case 8:
            PostMessageA(a, WM_USER + 9, 0, 0);
            destroy_on_send = b;
            trace::drain();
            break;
        case 9:
            destroy_on_send = b;
            SendMessageA(a, WM_USER + 9, 0, 0);
            break;
        case 10:
            SetCapture(a);
            if (x % 2)
                ReleaseCapture();
            break;
        case 11: {
            auto ids = display->surface_ids();
            if (!ids.empty()) {
                display::Event e;
                e.type = display::EventType::MouseDown;
                e.surface = ids[static_cast<size_t>(x) % ids.size()];
                e.x = x;
                e.y = y;
                e.button = display::ButtonLeft;
                destroy_on_send = b;
                display->inject(e);
                e.type = display::EventType::MouseUp;
                display->inject(e);
                trace::drain();
            }
            break;
        }
        case 12:
            destroy_on_send = b;
            SetWindowPos(a, y % 2 ? b : HWND_BOTTOM, x, y, x / 2, y / 2, (x % 4) ? 0 : SWP_NOZORDER);
            break;
        case 13:
            InvalidateRect(a, nullptr, x % 2);
            trace::drain();
            break;
        case 14:
            destroy_on_send = b;
            SetTimer(a, 1, 10, nullptr);
            SetActiveWindow(a);
            break;
        case 15: {
            display::Event e;
            e.surface = 0;
            e.vk = 'A' + x % 26;
            e.modifiers = y % 3 ? 0u : static_cast<unsigned>(display::ModCtrl);
            e.type = display::EventType::KeyDown;
            display->inject(e);
            e.type = display::EventType::KeyUp;
            display->inject(e);
            destroy_on_send = b;
            trace::drain();
            break;
        }
        case 16:
            destroy_on_send = b;
            ShowWindow(a, x % 2 ? SW_MINIMIZE : SW_RESTORE);
            break;
        case 17:
            destroy_on_send = y % 2 ? a : b;
            SendMessageA(a, WM_USER + 10, 0, 0);
            break;
        }
        destroy_on_send = nullptr;
        check_invariants();
        if (HasFatalFailure() || HasFailure()) {
            ADD_FAILURE() << "at step " << step;
            return;
        }
    }
}

}  // namespace
