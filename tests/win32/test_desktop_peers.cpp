// The platform's calls on the windows of another process of the desktop. The other process is
// this test program run again as a small windowed peer (QTEST_WINDOW_PEER), on a desktop
// directory of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "desktop/handle.h"
#include "driver.h"
#include "win32/windows.h"

namespace {

constexpr UINT kEcho = WM_USER + 1;     // returns wParam, plus 1000 when it came from another process
constexpr UINT kBusy = WM_USER + 2;     // sleeps lParam ms, then returns 1
constexpr UINT kDie = WM_USER + 3;      // the process ends in the middle of the send
constexpr UINT kCount = WM_USER + 4;    // counted: 1 when it came posted, 100 when sent
constexpr UINT kCounted = WM_USER + 5;  // returns how many kCount came
constexpr UINT kAskBack = WM_USER + 6;  // sends kEcho to the window in wParam, returns its result
constexpr int kChildId = 42;
const char kPeerClass[] = "QuorvelTestPeer";
const char kPeerCaption[] = "Peer Window";

std::string g_desktop;

// ---- The peer -------------------------------------------------------------------------

int g_counted = 0;

LRESULT CALLBACK peer_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case kEcho:
        return static_cast<LRESULT>(wParam) + ((InSendMessageEx(nullptr) & ISMEX_SEND) ? 1000 : 0);
    case kBusy:
        std::this_thread::sleep_for(std::chrono::milliseconds(lParam));
        return 1;
    case kDie:
        std::fflush(nullptr);
        _exit(0);
    case kCount:
        g_counted += InSendMessage() ? 100 : 1;
        return 0;
    case kCounted:
        return g_counted;
    case kAskBack:
        return SendMessageA(reinterpret_cast<HWND>(wParam), kEcho, 7, 0);
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// "register NAME...": prints each name's number. "window": makes a window with one child, prints
// both handles, and answers in GetMessage until it is killed; "peek" the same in PeekMessage.
// "box": shows a message box.
int run_peer(const std::string& mode, int argc, char** argv)
{
    if (mode == "register") {
        for (int i = 1; i < argc; ++i)
            std::printf("%u\n", RegisterWindowMessageA(argv[i]));
        return 0;
    }
    if (mode == "box") {
        std::printf("up\n");
        std::fflush(stdout);
        return MessageBoxA(nullptr, "Peer text", "Peer Box", MB_OK);
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = peer_proc;
    wc.lpszClassName = kPeerClass;
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, kPeerClass, kPeerCaption, WS_OVERLAPPED, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "STATIC", "inner", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kChildId)), nullptr, nullptr);
    std::printf("%p %p\n", static_cast<void*>(window), static_cast<void*>(child));
    std::fflush(stdout);
    MSG msg;
    if (mode == "peek") {
        // A loop that never waits in GetMessage: what comes from other processes is handled
        // inside PeekMessage.
        for (;;) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

// ---- The test's side ------------------------------------------------------------------

struct Peer {
    pid_t pid = -1;
    HWND window = nullptr;
    HWND child = nullptr;
    std::string out, err;

    // Runs this program again as a peer; `desktop` empty: the test's own.
    explicit Peer(std::vector<std::string> args, const std::string& desktop = "")
    {
        int out_pipe[2], err_pipe[2];
        if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            close(out_pipe[0]);
            close(err_pipe[0]);
            setenv("QTEST_WINDOW_PEER", args[0].c_str(), 1);
            setenv("QUORVEL_DESKTOP", (desktop.empty() ? g_desktop : desktop).c_str(), 1);
            std::vector<char*> argv{const_cast<char*>("peer")};
            for (std::size_t i = 1; i < args.size(); ++i)
                argv.push_back(const_cast<char*>(args[i].c_str()));
            argv.push_back(nullptr);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        close(out_pipe[1]);
        close(err_pipe[1]);
        out_fd = out_pipe[0];
        err_fd = err_pipe[0];
        if (args[0] == "window" || args[0] == "peek" || args[0] == "box") {
            FILE* from = fdopen(dup(out_fd), "r");
            void *w = nullptr, *c = nullptr;
            if (from && args[0] == "box") {
                char up[8] = {};
                window = std::fscanf(from, "%7s", up) == 1 ? HWND_BROADCAST : nullptr;  // started
            } else if (from && std::fscanf(from, "%p %p", &w, &c) == 2) {
                window = static_cast<HWND>(w);
                child = static_cast<HWND>(c);
            }
            if (from)
                std::fclose(from);
        } else {
            finish();
        }
    }
    ~Peer() { kill_it(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void kill_it()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        for (int* fd : {&out_fd, &err_fd}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }
    // Waits for a peer that ends by itself; collects what it wrote.
    int finish()
    {
        for (auto [fd, text] : {std::pair{out_fd, &out}, std::pair{err_fd, &err}}) {
            char chunk[4096];
            ssize_t n;
            while ((n = read(fd, chunk, sizeof chunk)) > 0)
                text->append(chunk, static_cast<std::size_t>(n));
        }
        int status = -1;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }

    int out_fd = -1, err_fd = -1;
};

std::uint32_t process_of(HWND hwnd)
{
    return win32::desktop::process_of(reinterpret_cast<UINT_PTR>(hwnd));
}

class ForeignWindows : public testing::Test {
protected:
    void SetUp() override
    {
        peer = std::make_unique<Peer>(std::vector<std::string>{"window"});
        ASSERT_NE(peer->window, nullptr) << "the peer did not start";
    }

    // A window of this process, which the peer can send back to.
    HWND own_window()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == kEcho)
                return static_cast<LRESULT>(wParam) + (InSendMessage() ? 1000 : 0);
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        };
        wc.lpszClassName = "QuorvelTestOwn";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "QuorvelTestOwn", "Own", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                               nullptr);
    }

    qtest::Driver d;
    std::unique_ptr<Peer> peer;
};

TEST_F(ForeignWindows, HandlesNameTheProcessOnTheDesktop)
{
    HWND own = own_window();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(process_of(own), 0u);
    EXPECT_NE(process_of(peer->window), 0u);
    EXPECT_NE(process_of(own), process_of(peer->window));
    EXPECT_EQ(process_of(peer->child), process_of(peer->window));
}

TEST_F(ForeignWindows, AreFoundAndAskedAbout)
{
    struct Find {
        const char* class_name;
        const char* caption;
    };
    for (const Find& f : {Find{kPeerClass, nullptr}, Find{nullptr, kPeerCaption}, Find{kPeerClass, kPeerCaption},
                          Find{"quorveltestpeer", "PEER WINDOW"}}) {
        SCOPED_TRACE(std::string(f.class_name ? f.class_name : "-") + " / " + (f.caption ? f.caption : "-"));
        EXPECT_EQ(FindWindowA(f.class_name, f.caption), peer->window);
    }
    EXPECT_EQ(FindWindowA(kPeerClass, "another caption"), nullptr);

    EXPECT_TRUE(IsWindow(peer->window));
    EXPECT_TRUE(IsWindow(peer->child));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(peer->window) + 0x1000)));

    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(peer->window, &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(peer->pid));

    EXPECT_EQ(GetDlgItem(peer->window, kChildId), peer->child);
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(peer->window, kChildId + 1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    char text[64] = "junk";
    EXPECT_EQ(GetWindowTextA(peer->window, text, sizeof text), static_cast<int>(std::strlen(kPeerCaption)));
    EXPECT_STREQ(text, kPeerCaption);
    EXPECT_EQ(GetWindowTextLengthA(peer->child), 5);
    // A buffer smaller than the text gets what fits, ended.
    EXPECT_EQ(GetWindowTextA(peer->child, text, 3), 2);
    EXPECT_STREQ(text, "in");

    std::vector<HWND> listed;
    EXPECT_TRUE(EnumWindows(
        [](HWND hwnd, LPARAM into) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(into)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&listed)));
    EXPECT_NE(std::find(listed.begin(), listed.end(), peer->window), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), peer->child), listed.end()) << "children are not top-level";
}

TEST_F(ForeignWindows, SendsCarryIntegersAndTextsAndTheReceiverKnowsWhereTheyCameFrom)
{
    EXPECT_EQ(SendMessageA(peer->window, kEcho, 5, 0), 1005);
    EXPECT_EQ(SendMessageA(peer->child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("changed")), TRUE);
    char text[64] = {};
    EXPECT_EQ(SendMessageA(peer->child, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 7);
    EXPECT_STREQ(text, "changed");
    EXPECT_EQ(SendMessageA(peer->child, WM_GETTEXTLENGTH, 0, 0), 7);
    // The peer's window procedure sends back to this process while this one waits.
    HWND own = own_window();
    EXPECT_EQ(SendMessageA(peer->window, kAskBack, reinterpret_cast<WPARAM>(own), 0), 1007);

    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(peer->window, kEcho, 9, 0, SMTO_ABORTIFHUNG, 5000, &result));
    EXPECT_EQ(result, 1009u);
    EXPECT_TRUE(SendMessageTimeoutA(peer->window, kEcho, 10, 0, SMTO_BLOCK, 5000, &result));
    EXPECT_EQ(result, 1010u);
}

TEST_F(ForeignWindows, PostsCrossButNotWithTexts)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PostMessageA(peer->window, kCount, 0, 0));
    // A send is handled before what waits in the queue, as it is within a process: the posts
    // arrive once the peer's loop takes them.
    LRESULT counted = 0;
    for (int i = 0; i < 200 && (counted = SendMessageA(peer->window, kCounted, 0, 0)) < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(counted, 3) << "each came once, as a post";
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(peer->window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
}

TEST_F(ForeignWindows, ATimeoutEndsOnTime)
{
    DWORD_PTR result = 7;
    const auto start = std::chrono::steady_clock::now();
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeoutA(peer->window, kBusy, 0, 3000, SMTO_NORMAL, 300, &result));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(result, 0u);
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::milliseconds(2500)) << "it waited for the peer instead";
}

TEST_F(ForeignWindows, APeerThatDiesInTheMiddleOfASendFailsItAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    SetLastError(0);
    EXPECT_EQ(SendMessageA(peer->window, kDie, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    peer->finish();
    EXPECT_FALSE(IsWindow(peer->window));
    SetLastError(0);
    EXPECT_EQ(SendMessageA(peer->window, kEcho, 1, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(ForeignWindows, AStaleHandleNamesNothingEvenWhenANewPeerHasTheSameLocalHandles)
{
    const HWND old = peer->window;
    peer->kill_it();
    Peer next({"window"});
    ASSERT_NE(next.window, nullptr);
    EXPECT_EQ(win32::desktop::local_of(reinterpret_cast<UINT_PTR>(next.window)),
              win32::desktop::local_of(reinterpret_cast<UINT_PTR>(old)));
    EXPECT_NE(next.window, old);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(SendMessageA(old, kEcho, 1, 0), 0);
    EXPECT_EQ(SendMessageA(next.window, kEcho, 1, 0), 1001);
}

TEST_F(ForeignWindows, CallsThatOnlyWorkOnOwnWindowsRefuseThem)
{
    SetLastError(0);
    EXPECT_FALSE(ShowWindow(peer->window, SW_SHOW));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    EXPECT_EQ(GetParent(peer->child), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(DestroyWindow(peer->window));
    EXPECT_TRUE(IsWindow(peer->window)) << "nothing reached the peer";
}

TEST(OwnHandles, AreNeverReusedAcrossAReset)
{
    qtest::Driver d;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "QuorvelTestReset";
    std::vector<HWND> seen;
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            d.restart();
        RegisterClassA(&wc);
        HWND hwnd =
            CreateWindowExA(0, "QuorvelTestReset", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), hwnd), seen.end()) << "round " << round;
        EXPECT_NE(process_of(hwnd), 0u);
        seen.push_back(hwnd);
    }
    EXPECT_EQ(process_of(seen[0]), process_of(seen[2])) << "the process keeps its number";
}

// Voluntary context switches of all the threads of a process: each is a sleep that ended.
std::uint64_t switches_of(pid_t pid)
{
    std::uint64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoull(line.substr(24));
        }
    }
    return total;
}

TEST_F(ForeignWindows, AnIdlePeerSleepsUntilASendWakesIt)
{
    ASSERT_EQ(SendMessageA(peer->window, kEcho, 1, 0), 1001);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the answer's last steps
    const std::uint64_t before = switches_of(peer->pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(switches_of(peer->pid), before) << "an idle peer woke: something polls";
    EXPECT_EQ(SendMessageA(peer->window, kEcho, 2, 0), 1002);
    // The thread that answered counts its sleep once it is back in it, after the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(switches_of(peer->pid), before) << "the count sees a wake-up";
}

TEST(ForeignWindowsOfAPeekingLoop, AreAnsweredInsidePeekMessage)
{
    Peer peer({"peek"});
    ASSERT_NE(peer.window, nullptr) << "the peer did not start";
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(peer.window, kEcho, 4, 0, SMTO_NORMAL, 5000, &result)) << GetLastError();
    EXPECT_EQ(result, 1004u);
    EXPECT_EQ(GetDlgItem(peer.window, kChildId), peer.child);
}

// Asleep in its message loop for longer than a thread may go without looking for messages, the
// peer is waiting, not hung: SMTO_ABORTIFHUNG still gets its answer.
TEST_F(ForeignWindows, APeerAsleepInItsLoopIsNotHung)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(peer->window, kEcho, 3, 0, SMTO_ABORTIFHUNG, 5000, &result)) << GetLastError();
    EXPECT_EQ(result, 1003u);
}

// A message whose parameter a dialog procedure reads through as an address of its own (the
// init parameter of WM_INITDIALOG) is refused, not delivered with another process's number.
TEST(ForeignDialogs, AreNotGivenAddressesFromAnotherProcess)
{
    Peer box({"box"});
    ASSERT_NE(box.window, nullptr) << "the peer did not start";
    HWND found = nullptr;
    for (int i = 0; i < 200 && !(found = FindWindowA("#32770", "Peer Box")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(found, nullptr);
    for (UINT msg : {UINT(WM_INITDIALOG), UINT(WM_CREATE), UINT(WM_NCCREATE)}) {
        SCOPED_TRACE(msg);
        SetLastError(0);
        EXPECT_EQ(SendMessageA(found, msg, 0, static_cast<LPARAM>(0xdeadbeef)), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_TRUE(IsWindow(found)) << "the box went away";
    char text[32] = {};
    EXPECT_GT(GetWindowTextA(GetDlgItem(found, -1), text, sizeof text), 0);
    EXPECT_STREQ(text, "Peer text");
}

// ---- Registered numbers ---------------------------------------------------------------

TEST(RegisteredAcrossProcesses, TheSameNamesInAnyCaseGetTheSameNumbers)
{
    const UINT mine[] = {RegisterWindowMessageA("Quorvel.Test.Alpha"), RegisterWindowMessageA("quorvel.test.beta")};
    Peer other({"register", "QUORVEL.TEST.ALPHA", "Quorvel.Test.Beta", "Quorvel.Test.Gamma"});
    std::istringstream numbers(other.out);
    UINT alpha = 0, beta = 0, gamma = 0;
    numbers >> alpha >> beta >> gamma;
    EXPECT_EQ(alpha, mine[0]);
    EXPECT_EQ(beta, mine[1]);
    EXPECT_GE(alpha, 0xC000u);
    EXPECT_NE(alpha, beta);
    // A name first registered over there has its number here too.
    EXPECT_EQ(RegisterWindowMessageA("quorvel.test.GAMMA"), gamma);
    EXPECT_EQ(other.err, "");
}

TEST(RegisteredAcrossProcesses, WithoutAUsableDesktopNumbersArePrivateAndOneLineSaysWhy)
{
    const std::string open = g_desktop + "-open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    Peer alone({"register", "Quorvel.Test.Alone", "quorvel.test.alone"}, open);
    std::filesystem::remove_all(open);
    std::istringstream numbers(alone.out);
    UINT first = 0, second = 0;
    numbers >> first >> second;
    EXPECT_GE(first, 0xC000u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::count(alone.err.begin(), alone.err.end(), '\n'), 1) << alone.err;
    EXPECT_NE(alone.err.find(open), std::string::npos) << alone.err;
    EXPECT_NE(alone.err.find("other programs cannot reach"), std::string::npos) << alone.err;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* mode = std::getenv("QTEST_WINDOW_PEER"))
        return run_peer(mode, argc, argv);
    // A desktop of this test's own, chosen before anything joins one.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qdesk-peers-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    g_desktop = pattern;
    setenv("QUORVEL_DESKTOP", g_desktop.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(g_desktop);
    return result;
}
