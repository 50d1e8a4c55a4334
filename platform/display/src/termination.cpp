#include "display/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "display/display.h"

namespace display {
namespace {

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The write end is written by the signal handler; the thread of the watch reads the other end
// and wakes the backend, which a handler may not do itself (waking takes locks).
int g_pipe_write = -1;
// The read end, until the thread that reads it has been started.
std::atomic<int> g_unwatched{-1};

// Never destroyed: the watch may run while the process's statics are being torn down.
std::mutex& wake_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
// Registered backends, the latest last; under wake_mutex().
std::vector<Backend*>& wakes() {
    static auto* v = new std::vector<Backend*>;
    return *v;
}

void wake_registered() {
    std::lock_guard lock(wake_mutex());
    if (!wakes().empty()) wakes().back()->wake();
}

void on_signal(int) {
    const int saved = errno;
    g_requested.store(true);
    const char byte = 1;
    // A full pipe already holds a wake-up that has not been taken.
    [[maybe_unused]] const ssize_t n = write(g_pipe_write, &byte, 1);
    errno = saved;
}

void watch(int read_end) {
    char bytes[64];
    for (;;) {
        const ssize_t n = read(read_end, bytes, sizeof bytes);
        if (n > 0) {
            wake_registered();
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

bool started_ignored(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void catch_termination_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        g_pipe_write = fds[1];
        g_unwatched = fds[0];

        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
            if (signal_number != SIGTERM && started_ignored(signal_number)) continue;
            sigaction(signal_number, &action, nullptr);
        }
    });
}

void watch_termination_signals() {
    int read_end = g_unwatched.load(std::memory_order_relaxed);
    if (read_end < 0 || !g_unwatched.compare_exchange_strong(read_end, -1)) return;
    // The watch takes no signals itself, so that they go to the thread that may be waiting in
    // a system call for exactly that.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        std::thread(watch, read_end).detach();
    } catch (const std::system_error&) {
        // Out of threads: a signal is still recorded, and seen when the display next wakes.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void request_termination() {
    g_requested.store(true);
    wake_registered();
}

bool take_termination_request() {
    return g_requested.exchange(false);
}

bool termination_pending() {
    return g_requested.load();
}

void register_termination_wake(Backend* backend) {
    std::lock_guard lock(wake_mutex());
    wakes().push_back(backend);
}

void withdraw_termination_wake(Backend* backend) {
    std::lock_guard lock(wake_mutex());
    std::erase(wakes(), backend);
}

}  // namespace display
