// The sending side of the desktop: reaching the windows of other processes.
//
// One connection per peer process, opened on first use and kept. Every request waits for its
// reply until its timeout; a peer that dies or closes the connection ends the wait at once. While
// a send waits, requests that come to this process's own receiver are handled, so that two
// processes sending to each other do not lock up (SMTO_BLOCK turns that off, as it does for
// SendMessageTimeout). A Sender belongs to one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/directory.h"
#include "desktop/frame.h"
#include "win32/types.h"

namespace win32::desktop {

class Receiver;

// SendMessageTimeout's flags, with the platform's values.
constexpr UINT kSmtoNormal = 0x0000;
constexpr UINT kSmtoBlock = 0x0001;
constexpr UINT kSmtoAbortIfHung = 0x0002;

struct Outcome {
    Status status = Status::ok;
    std::int64_t value = 0;  // the result of the send, or the handle found
    std::string text;        // what WM_GETTEXT copied
    std::uint32_t thread = 0;  // is-window: the thread that the window belongs to, when told
    bool ok() const { return status == Status::ok; }
};

// A line of text for an outcome that failed ("the window's process is gone", ...).
const char* describe(Status status);

class Sender {
public:
    static constexpr int kNoTimeout = -1;

    explicit Sender(const Directory& directory, Receiver* own = nullptr);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // The desktop numbers of the processes that listen now, lowest first (but for this
    // process's own, whose windows the caller knows without asking).
    std::vector<std::uint32_t> processes() const;
    // Every top-level window of every process of the desktop; a peer that does not answer in
    // time is left out.
    std::vector<WindowInfo> list(int timeout_ms);
    // The first top-level window of the desktop with this class and/or caption (both compared
    // without regard to ASCII case); `value` is its handle.
    Outcome find(const FindRequest& request, int timeout_ms);
    Outcome child(Handle parent, int id, int timeout_ms);
    // `value` is the window's process ID.
    Outcome is_window(Handle window, int timeout_ms);
    // WM_SETTEXT takes its text from `text` (none: a null lParam); WM_GETTEXT brings back at most
    // wParam - 1 bytes in Outcome::text. Every other message carries wParam and lParam as they are.
    Outcome send(Handle window, UINT msg, WPARAM wParam, LPARAM lParam, std::optional<std::string_view> text,
                 UINT flags, int timeout_ms);
    // Refused for a message that only a send can carry across (a text, an address).
    Outcome post(Handle window, UINT msg, WPARAM wParam, LPARAM lParam);
    // To the top-level windows of every other process, one request per process, each waiting at
    // most timeout_ms; a peer that is gone or does not answer in time is passed over. Plain
    // integers only (no text, no address). Returns how many processes answered or took the post.
    int broadcast_send(UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, int timeout_ms);
    int broadcast_post(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    int connect_to(std::uint32_t process, Status* failure);
    void forget(std::uint32_t process);
    Outcome request(std::uint32_t process, Kind kind, Handle window, const std::string& payload, UINT flags,
                    int timeout_ms, Reply* reply);

    const Directory& directory_;
    Receiver* own_;
    std::unordered_map<std::uint32_t, int> connections_;
    std::unordered_set<std::uint32_t> waiting_on_;  // processes with a request of ours in flight
    std::uint64_t next_id_ = 1;
};

}  // namespace win32::desktop
