// The receiving side of the desktop: the process's socket, and the requests that other
// processes send through it.
//
// A listener thread accepts connections, lets in only processes of the same user, reads and
// decodes frames, and queues each request. Nothing of the windowing layer runs on it: it makes
// the user-interface thread look (the `wake` callback, and signal_fd() for waits that poll) and
// that thread handles the queue in dispatch(), inside whatever message wait it is in. Each
// connection has at most one request in flight; the listener reads its next frame only once
// the last one is answered. An idle receiver sleeps in epoll_wait() and wakes nobody.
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
    // Readable while requests wait.
    int signal_fd() const { return signal_fd_; }
    // User-interface thread: set while it sleeps waiting for messages, which is not hanging.
    void set_waiting(bool waiting);
    // Whether the message being delivered now came from another process.
    bool delivering() const { return delivering_ > 0; }
    Stats stats() const;

private:
    struct Connection;
    struct Request;
    Receiver(const Directory& directory, std::uint32_t process, LocalWindows& windows, std::function<void()> wake);
    bool open_socket(std::string* why);
    void listen_loop();
    void read_from(const std::shared_ptr<Connection>& connection);
    void close_connection(const std::shared_ptr<Connection>& connection);
    void handle(Request& request);
    Reply answer(const Request& request);
    Reply answer_send(std::uint32_t local, const MessageRequest& message);
    void finish(Connection& connection);
    bool hung() const;
    void poke_listener();
    void arm(Connection& connection);

    const Directory& directory_;
    std::uint32_t process_;
    LocalWindows& windows_;
    std::function<void()> wake_;
    int listen_fd_ = -1;
    int signal_fd_ = -1;   // eventfd: requests wait for the user-interface thread
    int control_fd_ = -1;  // eventfd: the listener has something to look at (stop, a finished request)
    int epoll_fd_ = -1;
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
