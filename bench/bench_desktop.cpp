// The desktop's cross-process send: a round trip from the sender to the peer's user-interface
// thread and back, beside a bare Unix-socket ping-pong of the same frame sizes between two
// processes; prints the ratio (goal: at most 2). Measured twice: with the peer's wait polling the
// receiver's signal_fd() (the request read by the thread that answers it), and with the peer
// asleep in a display of its own that the listener's wake callback wakes (one more hand-over).
// And an idle receiver over 10 s: how often its listener wakes (goal: never).
// The same round trip through the platform itself: SendMessage from this process to a window of
// a peer that runs the windowing layer's own message loop, with its ratio to the bare ping-pong,
// and that peer's threads over 10 s of idleness (goal: no wake-up).
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/eventfd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "desktop/atom_file.h"
#include "desktop/receiver.h"
#include "desktop/sender.h"
#include "win32/windows.h"

using namespace win32::desktop;

namespace {

constexpr std::uint32_t kWindow = 0x20000;

class OneWindow final : public LocalWindows {
public:
    std::vector<Window> top_level_windows() override { return {{kWindow, 0, "Bench", "Bench"}}; }
    std::uint32_t child_by_id(std::uint32_t, int) override { return 0; }
    bool is_window(std::uint32_t handle) override { return handle == kWindow; }
    LRESULT deliver(std::uint32_t, UINT, WPARAM wParam, LPARAM) override { return static_cast<LRESULT>(wParam + 1); }
    bool post(std::uint32_t, UINT, WPARAM, LPARAM) override { return true; }
};

std::string g_desktop;
std::unique_ptr<Directory> g_directory;
pid_t g_receiver_pid = -1, g_woken_pid = -1;
std::uint32_t g_receiver_process = 0, g_woken_process = 0;
pid_t g_echo_pid = -1;
int g_echo_fd = -1;
pid_t g_platform_pid = -1;
HWND g_platform_window = nullptr;
constexpr UINT kPlusOne = WM_USER + 1;

const std::size_t kRequestSize = frame(Kind::send, 1, 0, encode(MessageRequest{0xC000, 0, 1, 0, std::nullopt})).size();
const std::size_t kReplySize = frame(Kind::reply, 1, 0, encode(Reply{})).size();

bool read_exact(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n, size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A peer process like a real one: a receiver, and a thread that waits and dispatches. Its wait
// either polls the receiver's signal_fd() itself (as a loop that can poll does), or sleeps on a
// display of its own that the receiver's wake callback wakes (as a loop in a backend's wait()).
pid_t start_receiver_process(bool through_wake, std::uint32_t* number)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        std::exit(1);
    pid_t pid = ::fork();
    if (pid == 0) {
        auto directory = Directory::open(g_desktop, nullptr);
        SharedAtomTable atoms(*directory);
        OneWindow windows;
        std::uint32_t process = atoms.claim_process_number();
        const int display = ::eventfd(0, EFD_CLOEXEC);
        std::function<void()> wake;
        if (through_wake)
            wake = [display] { const std::uint64_t one = 1; [[maybe_unused]] ssize_t n = ::write(display, &one, sizeof one); };
        auto receiver = Receiver::start(*directory, process, windows, wake, nullptr);
        if (!receiver)
            ::_exit(1);
        [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &process, sizeof process);
        for (;;) {
            pollfd p{through_wake ? display : receiver->signal_fd(), POLLIN, 0};
            receiver->set_waiting(true, !through_wake);
            ::poll(&p, 1, -1);
            receiver->set_waiting(false);
            if (through_wake) {
                std::uint64_t count;
                n = ::read(display, &count, sizeof count);
            }
            receiver->dispatch();
        }
    }
    ::close(pipe_fds[1]);
    if (!read_exact(pipe_fds[0], reinterpret_cast<char*>(number), sizeof *number))
        std::exit(1);
    ::close(pipe_fds[0]);
    return pid;
}

// A peer that runs the platform: one window, and the windowing layer's own message loop, on the
// headless display (which the desktop's listener wakes).
void start_platform_process()
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        std::exit(1);
    g_platform_pid = ::fork();
    if (g_platform_pid == 0) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return msg == kPlusOne ? static_cast<LRESULT>(wParam + 1) : DefWindowProcA(hwnd, msg, wParam, lParam);
        };
        wc.lpszClassName = "BenchPeer";
        RegisterClassA(&wc);
        HWND window = CreateWindowExA(0, "BenchPeer", "Bench", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
        [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &window, sizeof window);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    if (!read_exact(pipe_fds[0], reinterpret_cast<char*>(&g_platform_window), sizeof g_platform_window) ||
        !g_platform_window)
        std::exit(1);
    ::close(pipe_fds[0]);
}

// The bare comparison: a process that answers each request-sized frame with a reply-sized one.
void start_echo_process()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::exit(1);
    g_echo_pid = ::fork();
    if (g_echo_pid == 0) {
        ::close(fds[0]);
        std::string request(kRequestSize, '\0'), reply(kReplySize, 'r');
        while (read_exact(fds[1], request.data(), request.size())) {
            if (::send(fds[1], reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
                break;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    g_echo_fd = fds[0];
}

void cross_process_send(benchmark::State& state, std::uint32_t process)
{
    Sender sender(*g_directory);
    const Handle window = make_handle(process, kWindow);
    WPARAM w = 0;
    for (auto _ : state) {
        Outcome outcome = sender.send(window, 0xC000, w, 0, std::nullopt, kSmtoNormal, 5000);
        if (!outcome.ok() || outcome.value != static_cast<std::int64_t>(w + 1)) {
            state.SkipWithError("the send failed");
            break;
        }
        ++w;
    }
}

void BM_CrossProcessSend(benchmark::State& state)
{
    cross_process_send(state, g_receiver_process);
}
BENCHMARK(BM_CrossProcessSend)->UseRealTime();

// The same with the listener handing each request over to the waiting thread.
void BM_CrossProcessSendThroughWake(benchmark::State& state)
{
    cross_process_send(state, g_woken_process);
}
BENCHMARK(BM_CrossProcessSendThroughWake)->UseRealTime();

void BM_BareSocketPingPong(benchmark::State& state)
{
    std::string request(kRequestSize, 'q'), reply(kReplySize, '\0');
    for (auto _ : state) {
        if (::send(g_echo_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
            !read_exact(g_echo_fd, reply.data(), reply.size())) {
            state.SkipWithError("the ping-pong failed");
            break;
        }
    }
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();

void BM_PlatformSendMessage(benchmark::State& state)
{
    WPARAM w = 0;
    for (auto _ : state) {
        if (SendMessageA(g_platform_window, kPlusOne, w, 0) != static_cast<LRESULT>(w + 1)) {
            state.SkipWithError("the send failed");
            break;
        }
        ++w;
    }
}
BENCHMARK(BM_PlatformSendMessage)->UseRealTime();

// Voluntary context switches of every thread of a process but the calling one.
std::uint64_t other_threads_switches(const std::string& process = "self")
{
    std::uint64_t total = 0;
    const std::string self = std::to_string(::gettid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + process + "/task")) {
        if (entry.path().filename() == self)
            continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoull(line.substr(24));
        }
    }
    return total;
}

void BM_IdleReceiverWakeups(benchmark::State& state)
{
    SharedAtomTable atoms(*g_directory);
    OneWindow windows;
    std::atomic<int> wakes{0};
    auto receiver = Receiver::start(*g_directory, atoms.claim_process_number(), windows, [&] { ++wakes; }, nullptr);
    if (!receiver) {
        state.SkipWithError("no receiver");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the listener settle in its poll
    for (auto _ : state) {
        const auto before = receiver->stats();
        const std::uint64_t switches = other_threads_switches();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["listener_wakeups"] = static_cast<double>(receiver->stats().listener_wakeups - before.listener_wakeups);
        state.counters["thread_switches"] = static_cast<double>(other_threads_switches() - switches);
        state.counters["ui_wakes"] = wakes.load();
    }
}
BENCHMARK(BM_IdleReceiverWakeups)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The platform peer left alone: its user-interface thread asleep in GetMessage, its listener
// in epoll_wait. Every switch counted is a wake-up.
void BM_PlatformIdleWakeups(benchmark::State& state)
{
    const std::string peer = std::to_string(g_platform_pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (auto _ : state) {
        const std::uint64_t switches = other_threads_switches(peer);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["peer_thread_switches"] = static_cast<double>(other_threads_switches(peer) - switches);
    }
}
BENCHMARK(BM_PlatformIdleWakeups)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            per_iteration_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double bare = per_iteration_["BM_BareSocketPingPong/real_time"];
        const double send = per_iteration_["BM_CrossProcessSend/real_time"];
        const double woken = per_iteration_["BM_CrossProcessSendThroughWake/real_time"];
        const double platform = per_iteration_["BM_PlatformSendMessage/real_time"];
        if (send > 0 && bare > 0)
            std::printf("cross-process send / bare socket ping-pong: %.2f (goal: at most 2)\n", send / bare);
        if (woken > 0 && bare > 0)
            std::printf("cross-process send through the wake callback / bare socket ping-pong: %.2f\n", woken / bare);
        if (platform > 0 && bare > 0)
            std::printf("SendMessage to another process's window / bare socket ping-pong: %.2f (goal: at most 2)\n",
                        platform / bare);
    }

private:
    std::map<std::string, double> per_iteration_;
};

}  // namespace

int main(int argc, char** argv)
{
    // The peers are forked before this process has any thread.
    char pattern[] = "/tmp/qbench-desktop-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    g_desktop = pattern;
    // The platform of this process and of its platform peer joins this desktop.
    ::setenv("QUORVEL_DESKTOP", g_desktop.c_str(), 1);
    start_platform_process();
    g_receiver_pid = start_receiver_process(false, &g_receiver_process);
    g_woken_pid = start_receiver_process(true, &g_woken_process);
    start_echo_process();
    g_directory = Directory::open(g_desktop, nullptr);
    if (!g_directory)
        return 1;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (pid_t pid : {g_receiver_pid, g_woken_pid, g_platform_pid}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(g_echo_fd);
    ::waitpid(g_echo_pid, nullptr, 0);
    g_directory.reset();
    std::filesystem::remove_all(g_desktop);
    return 0;
}
