#include "fake_windows.h"

#include <array>
#include <cstring>
#include <unistd.h>

namespace qtest {
namespace {

constexpr UINT kSetText = 0x000C, kGetText = 0x000D, kGetTextLength = 0x000E;
constexpr UINT kGetCheck = 0x00F0, kSetCheck = 0x00F1, kClick = 0x00F5;

}  // namespace

FakeWindows::FakeWindows(win32::AtomTable& atoms)
{
    windows[kDialog] = {0, 0, "#32770", "Quorvel"};
    windows[kOther] = {0, 0, "OtherClass", "Other window"};
    const int ids[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007};
    std::uint32_t next = kDialog + 4;
    for (int id : ids) {
        const bool check = id == 1001 || id == 1005;
        const bool edit = id == 1003 || id == 1004 || id == 1006 || id == 1007;
        windows[next] = {kDialog, id, edit ? "Edit" : "Button", check ? "Ticked" : edit ? "" : "Call"};
        next += 4;
    }
    show_button = atoms.find_or_add("UWM_ON_CLICK_SHOW_BUTTON");
    hang = atoms.find_or_add("QTEST_HANG");
    die = atoms.find_or_add("QTEST_DIE");
    sum = atoms.find_or_add("QTEST_SUM");
    last_posted = atoms.find_or_add("QTEST_LAST_POSTED");
    ask_back = atoms.find_or_add("QTEST_ASK_BACK");
}

std::uint32_t FakeWindows::handle_of(std::uint32_t parent, int id) const
{
    for (auto& [handle, w] : windows) {
        if (w.parent == parent && w.id == id)
            return handle;
    }
    return 0;
}

std::vector<win32::desktop::LocalWindows::Window> FakeWindows::top_level_windows()
{
    std::vector<Window> out;
    for (auto& [handle, w] : windows) {
        if (w.parent == 0)
            out.push_back({handle, static_cast<std::uint32_t>(::getpid()), w.class_name, w.text});
    }
    return out;
}

std::uint32_t FakeWindows::child_by_id(std::uint32_t parent, int id)
{
    return handle_of(parent, id);
}

bool FakeWindows::is_window(std::uint32_t handle)
{
    return windows.contains(handle);
}

LRESULT FakeWindows::deliver(std::uint32_t handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (on_deliver)
        on_deliver();
    Fake& w = windows.at(handle);
    if (msg == kGetText) {
        if (wParam == 0)
            return 0;
        const std::size_t n = std::min<std::size_t>(w.text.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), w.text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    if (msg == kSetText) {
        w.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return 1;
    }
    if (msg == kGetTextLength)
        return static_cast<LRESULT>(w.text.size());
    if (msg == kGetCheck)
        return w.check;
    if (msg == kSetCheck) {
        w.check = static_cast<int>(wParam);
        return 0;
    }
    if (msg == kClick) {
        if (w.id == 1001 || w.id == 1005)
            w.check = !w.check;
        if (w.id == 1002) {
            windows.at(handle_of(kDialog, 1006)).text = windows.at(handle_of(kDialog, 1003)).text;
            windows.at(handle_of(kDialog, 1007)).text = windows.at(handle_of(kDialog, 1004)).text;
            windows.at(handle_of(kDialog, 1005)).check = 1;
        }
        return 0;
    }
    if (msg == show_button && handle == kDialog) {
        windows.at(handle_of(kDialog, 1001)).check = 1;
        return 0;
    }
    if (msg == hang) {
        for (;;)
            ::pause();
    }
    if (msg == die)
        ::_exit(9);
    if (msg == sum)
        return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
    if (msg == ask_back && on_ask_back)
        return on_ask_back(wParam);
    if (msg == last_posted)
        return static_cast<LRESULT>(posted_sum);
    return 0;
}

bool FakeWindows::post(std::uint32_t handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!is_window(handle))
        return false;
    queue_.push_back({handle, {msg, wParam, static_cast<std::uint64_t>(lParam)}});
    return true;
}

void FakeWindows::run_posted()
{
    while (!queue_.empty()) {
        auto [handle, m] = queue_.front();
        queue_.pop_front();
        if (m[0] == sum)
            posted_sum = m[1] + m[2];
        else if (is_window(handle))
            deliver(handle, static_cast<UINT>(m[0]), m[1], static_cast<LPARAM>(m[2]));
    }
}

}  // namespace qtest
