// The receiving side of the desktop: the process's socket, and the requests that other
// processes send through it.
//
// A listener thread accepts connections and lets in only processes of the same user. Frames are
// read and decoded by whichever thread takes a connection's event: the user-interface thread,
// when its wait polls signal_fd(), or else the listener, which queues the request and makes that
// thread look (the `wake` callback). Nothing of the windowing layer runs on the listener: the
// user-interface thread handles every request in dispatch(), inside whatever message wait it is
// in. Each connection has at most one request in flight; its next frame is read only once the
// last one is answered. An idle receiver sleeps in epoll_wait() and wakes nobody.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "desktop/directory.h"
#include "desktop/frame.h"
#include "desktop/local_windows.h"

namespace win32::desktop {

// How long the user-interface thread may go without looking for messages, outside a wait,
// before a SMTO_ABORTIFHUNG sender gives up on it.
constexpr int kHungAfterMs = 5000;

// Whether a message below WM_USER carries an address in a parameter (other than the texts that
// are copied across). Such a message is refused, not delivered: the address would mean
// nothing here, or worse, something.
bool carries_address(UINT msg);

class Receiver {
public:
    struct Stats {
        std::uint64_t listener_wakeups = 0;  // returns from the listener's epoll_wait()
        std::uint64_t wakes = 0;             // calls of the wake callback
        std::uint64_t refused_peers = 0;     // connections of another user
        std::uint64_t dropped_frames = 0;    // malformed, over-long or unknown frames
    };

    // Binds the socket of desktop process `process` and starts listening. `windows` must
    // outlive the receiver. On failure returns null with the reason in `why`.
    static std::unique_ptr<Receiver> start(const Directory& directory, std::uint32_t process, LocalWindows& windows,
                                           std::function<void()> wake, std::string* why);
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    std::uint32_t process() const { return process_; }
    // User-interface thread: handles the requests that wait; returns how many. Re-entrant: a
    // window procedure that waits for something (a send of its own, a modal loop) calls it again.
    int dispatch();
    // Readable while requests wait, queued or still unread on their connections.
    int signal_fd() const { return signal_fd_; }
    // Whether the listener has queued requests since the last dispatch(): a wait that cannot
    // poll signal_fd() looks here first, without a system call (the listener wakes it too).
    bool has_requests() const { return inbox_signalled_.load(std::memory_order_acquire); }
    // User-interface thread: set while it sleeps waiting for messages, which is not hanging.
    // `polls_signal_fd`: the wait includes signal_fd(), so that dispatch() can read requests
    // straight from their connections while the listener stands aside.
    void set_waiting(bool waiting, bool polls_signal_fd = false);
    // Whether the message being delivered now came from another process.
    bool delivering() const { return delivering_ > 0; }
    Stats stats() const;

private:
    struct Connection;
    struct Request;
    Receiver(const Directory& directory, std::uint32_t process, LocalWindows& windows, std::function<void()> wake);
    bool open_socket(std::string* why);
    void listen_loop();
    // Reads the connections whose event is ready, queueing their requests; false when none was.
    bool take_connection_events(bool on_ui_thread);
    void read_from(Connection& connection, bool on_ui_thread);
    void close_connection(Connection& connection);
    void handle(Request& request);
    Reply answer(const Request& request);
    Reply answer_send(std::uint32_t local, const MessageRequest& message);
    Reply answer_broadcast(const MessageRequest& message);
    void finish(Connection& connection);
    bool hung() const;
    void poke_listener();
    void arm(Connection& connection);
    void set_listener_reads(bool reads);

    const Directory& directory_;
    std::uint32_t process_;
    LocalWindows& windows_;
    std::function<void()> wake_;
    int listen_fd_ = -1;
    int inbox_fd_ = -1;        // eventfd: requests wait for the user-interface thread
    int control_fd_ = -1;      // eventfd: the listener has something to look at (stop, frames read ahead)
    int connections_fd_ = -1;  // epoll: every connection, each armed for one event at a time
    int listener_fd_ = -1;     // epoll: what the listener sleeps on
    int signal_fd_ = -1;       // epoll: the inbox and the connections, for the user-interface thread
    bool listener_reads_ = true;  // the connections are in the listener's set
    std::atomic<bool> inbox_signalled_{false};  // inbox_fd_ has been written since last drained
    std::atomic<bool> stopping_{false};
    std::thread listener_;

    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<Request>> inbox_;
    Stats stats_;

    std::atomic<bool> waiting_{false};
    std::atomic<std::int64_t> last_look_ms_{0};
    int delivering_ = 0;
};

}  // namespace win32::desktop
