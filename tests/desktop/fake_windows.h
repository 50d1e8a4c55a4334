// Made-up windows behind the receiver, in the shape of the program's dialog: a top-level
// "Quorvel" of class "#32770" with check boxes 1001 and 1005, button 1002 and edits 1003, 1004,
// 1006, 1007, beside a second top-level window. Clicking 1002 copies 1003 and 1004 into 1006
// and 1007, as the dialog does; the registered message "UWM_ON_CLICK_SHOW_BUTTON" ticks 1001.
// A few test messages, registered by name, make the peer misbehave on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "desktop/local_windows.h"
#include "message/atoms.h"

namespace qtest {

constexpr std::uint32_t kDialog = 0x20000;
constexpr std::uint32_t kOther = 0x20100;

class FakeWindows final : public win32::desktop::LocalWindows {
public:
    // Registers the names it answers to in `atoms`.
    explicit FakeWindows(win32::AtomTable& atoms);

    std::vector<Window> top_level_windows() override;
    std::uint32_t child_by_id(std::uint32_t parent, int id) override;
    bool is_window(std::uint32_t handle) override;
    LRESULT deliver(std::uint32_t handle, UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool post(std::uint32_t handle, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Delivers what was posted, as a message loop would.
    void run_posted();

    struct Fake {
        std::uint32_t parent = 0;
        int id = 0;
        std::string class_name;
        std::string text;
        int check = 0;
    };
    std::map<std::uint32_t, Fake> windows;
    UINT show_button = 0;  // "UWM_ON_CLICK_SHOW_BUTTON"
    UINT hang = 0;         // "QTEST_HANG": never returns
    UINT die = 0;          // "QTEST_DIE": the process ends in the middle of the send
    UINT sum = 0;          // "QTEST_SUM": returns wParam + lParam
    UINT last_posted = 0;  // "QTEST_LAST_POSTED": returns the wParam of the last posted QTEST_SUM
    UINT ask_back = 0;     // "QTEST_ASK_BACK": returns on_ask_back(wParam), a send back to that window
    std::uint64_t posted_sum = 0;
    std::function<LRESULT(std::uint64_t window)> on_ask_back;
    std::function<void()> on_deliver;  // called first in every deliver()

private:
    std::uint32_t handle_of(std::uint32_t parent, int id) const;
    std::deque<std::pair<std::uint32_t, std::array<std::uint64_t, 3>>> queue_;
};

}  // namespace qtest
