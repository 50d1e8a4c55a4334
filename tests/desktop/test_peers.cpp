#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

#include "desktop/atom_file.h"
#include "desktop/receiver.h"
#include "desktop/sender.h"
#include "desktop_fixture.h"
#include "fake_windows.h"
#include "peer_process.h"

using namespace win32::desktop;
using std::chrono::milliseconds;

namespace {

constexpr int kWait = 5000;
constexpr UINT kSetText = 0x000C, kGetText = 0x000D, kGetTextLength = 0x000E, kGetLine = 0x00C4;

class PeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        directory = scratch.open();
        ASSERT_TRUE(directory);
        atoms = std::make_unique<SharedAtomTable>(*directory);
        peer = std::make_unique<qtest::PeerProcess>(scratch.path());
        ASSERT_NE(peer->process(), 0u);
        sender = std::make_unique<Sender>(*directory);
    }
    Handle dialog() const { return make_handle(peer->process(), qtest::kDialog); }
    Handle control(int id)
    {
        Outcome found = sender->child(dialog(), id, kWait);
        EXPECT_TRUE(found.ok()) << id;
        return static_cast<Handle>(found.value);
    }
    UINT atom(const char* name) { return atoms->find_or_add(name); }

    qtest::ScratchDesktop scratch;
    std::unique_ptr<Directory> directory;
    std::unique_ptr<SharedAtomTable> atoms;
    std::unique_ptr<qtest::PeerProcess> peer;
    std::unique_ptr<Sender> sender;
};

template <class F>
long long elapsed_ms(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A raw connection to a peer's socket, for writing what no sender would.
int raw_connect(const Directory& directory, unsigned process)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = directory.entry_path(socket_name(process));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end closes the connection (without a reply) within a few seconds.
bool closed_without_reply(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kWait) != 1)
        return false;
    // Closed with our bytes unread, the connection ends in a reset rather than an end of file.
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

}  // namespace

TEST_F(PeerTest, ListAndFindShowTheTopLevelWindowsOfOtherProcesses)
{
    auto windows = sender->list(kWait);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], (WindowInfo{dialog(), static_cast<std::uint32_t>(peer->pid()),
                                      static_cast<std::uint32_t>(peer->pid()), "#32770", "Quorvel"}));
    EXPECT_EQ(windows[1].caption, "Other window");

    struct Case {
        FindRequest request;
        Status status;
        Handle handle;
    };
    const Case cases[] = {
        {{std::nullopt, "Quorvel"}, Status::ok, dialog()},
        {{std::nullopt, "QUORVEL"}, Status::ok, dialog()},
        {{"#32770", std::nullopt}, Status::ok, dialog()},
        {{"otherclass", std::nullopt}, Status::ok, make_handle(peer->process(), qtest::kOther)},
        {{"#32770", "Other window"}, Status::no_window, 0},
        {{std::nullopt, "Quorve"}, Status::no_window, 0},
    };
    for (const Case& c : cases) {
        Outcome found = sender->find(c.request, kWait);
        EXPECT_EQ(found.status, c.status) << c.request.caption.value_or("") << c.request.class_name.value_or("");
        if (c.status == Status::ok) {
            EXPECT_EQ(static_cast<Handle>(found.value), c.handle);
        }
    }
}

TEST_F(PeerTest, ChildrenAndWindowsAreFoundOnlyWhereTheyAre)
{
    EXPECT_EQ(control(1003), make_handle(peer->process(), qtest::kDialog + 12));
    EXPECT_EQ(sender->child(dialog(), 9999, kWait).status, Status::no_window);
    EXPECT_EQ(sender->child(make_handle(peer->process(), 0x12345), 1003, kWait).status, Status::no_window);
    Outcome alive = sender->is_window(dialog(), kWait);
    EXPECT_TRUE(alive.ok());
    EXPECT_EQ(alive.value, peer->pid());
    EXPECT_TRUE(sender->is_window(control(1007), kWait).ok());
    EXPECT_EQ(sender->is_window(dialog() + 1, kWait).status, Status::no_window);
    EXPECT_EQ(sender->is_window(make_handle(peer->process() + 100, qtest::kDialog), kWait).status, Status::no_window);
}

TEST_F(PeerTest, TextCrossesWithItsLengthCheckedAndIntegersStayIntegers)
{
    const Handle edit = control(1004);
    EXPECT_EQ(sender->send(edit, kSetText, 0, 0, std::string_view("hello"), 0, kWait).value, 1);
    struct Case {
        WPARAM room;
        const char* text;
    };
    for (const Case& c : {Case{100, "hello"}, Case{6, "hello"}, Case{3, "he"}, Case{1, ""}, Case{0, ""}}) {
        Outcome got = sender->send(edit, kGetText, c.room, 0x1234, std::nullopt, 0, kWait);
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.text, c.text) << c.room;
        EXPECT_EQ(got.value, static_cast<std::int64_t>(std::strlen(c.text)));
    }
    EXPECT_EQ(sender->send(edit, kGetTextLength, 0, 0, std::nullopt, 0, kWait).value, 5);
    EXPECT_TRUE(sender->send(edit, kSetText, 0, 0, std::nullopt, 0, kWait).ok()) << "a null text empties it";
    EXPECT_EQ(sender->send(edit, kGetTextLength, 0, 0, std::nullopt, 0, kWait).value, 0);

    const std::string big(100000, 'z');
    ASSERT_TRUE(sender->send(edit, kSetText, 0, 0, big, 0, kWait).ok());
    EXPECT_EQ(sender->send(edit, kGetText, big.size() + 1, 0, std::nullopt, 0, kWait).text, big);

    Outcome sum = sender->send(dialog(), atom("QTEST_SUM"), 0x7FFFFFFF00000000ull, 0xdeadbeef, std::nullopt, 0, kWait);
    EXPECT_EQ(sum.value, static_cast<std::int64_t>(0x7FFFFFFFdeadbeefull));
    EXPECT_EQ(sender->send(edit, kGetLine, 0, 0x1000, std::nullopt, 0, kWait).status, Status::refused);
}

TEST_F(PeerTest, PostArrivesWithoutWaiting)
{
    EXPECT_TRUE(sender->post(dialog(), atom("QTEST_SUM"), 40, 2).ok());
    // A send may overtake the post (sent messages go before the queue), so ask until the
    // peer's loop has taken it.
    std::int64_t seen = 0;
    for (int i = 0; i < 200 && seen != 42; ++i) {
        seen = sender->send(dialog(), atom("QTEST_LAST_POSTED"), 0, 0, std::nullopt, 0, kWait).value;
        if (seen != 42)
            std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(sender->post(dialog(), kGetLine, 0, 0x1000).status, Status::refused);
    EXPECT_EQ(sender->post(dialog(), kSetText, 0, 0x1000).status, Status::refused) << "only a send carries a text";
    EXPECT_TRUE(sender->is_window(dialog(), kWait).ok()) << "the peer lives";
}

// A broadcast is answered for by the process as a whole: it tells no window's result, and it
// carries no text, neither to nor from every window.
TEST_F(PeerTest, ABroadcastCarriesIntegersOnly)
{
    const Handle all = make_handle(peer->process(), kBroadcastLocal);
    Outcome sent = sender->send(all, atom("QTEST_SUM"), 40, 2, std::nullopt, 0, kWait);
    EXPECT_TRUE(sent.ok()) << describe(sent.status);
    EXPECT_EQ(sent.value, 0);
    EXPECT_EQ(sender->send(all, kSetText, 0, 0, std::string_view("x"), 0, kWait).status, Status::refused);
    EXPECT_EQ(sender->send(all, kGetText, 16, 0, std::nullopt, 0, kWait).status, Status::refused);
    EXPECT_EQ(sender->send(all, kGetLine, 0, 0x1000, std::nullopt, 0, kWait).status, Status::refused);
    EXPECT_EQ(sender->broadcast_send(kSetText, 0, 0, 0, kWait), 0) << "refused before it goes";
    EXPECT_EQ(sender->broadcast_send(atom("QTEST_SUM"), 1, 2, 0, kWait), 1);
    EXPECT_EQ(sender->broadcast_post(atom("QTEST_SUM"), 7, 0), 1);
    std::int64_t seen = 0;
    for (int i = 0; i < 200 && seen != 7; ++i) {
        seen = sender->send(dialog(), atom("QTEST_LAST_POSTED"), 0, 0, std::nullopt, 0, kWait).value;
        if (seen != 7)
            std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(seen, 7) << "the post reached the dialog";
}

TEST_F(PeerTest, HandleOfAProcessThatIsGoneReachesNoWindowOfTheNextOne)
{
    const Handle old = dialog();
    ASSERT_TRUE(sender->is_window(old, kWait).ok());
    peer->kill();
    // The next process has its windows at the same local handles, and a new number.
    peer = std::make_unique<qtest::PeerProcess>(scratch.path());
    ASSERT_NE(peer->process(), process_of(old));
    EXPECT_EQ(sender->is_window(old, kWait).status, Status::no_window);
    EXPECT_EQ(sender->send(old, kGetTextLength, 0, 0, std::nullopt, 0, kWait).status, Status::no_window);
    EXPECT_TRUE(sender->is_window(dialog(), kWait).ok());
    EXPECT_EQ(sender->list(kWait).size(), 2u) << "the dead process's windows are not listed";
}

TEST_F(PeerTest, ManySendersAtOnceEachGetTheirOwnResults)
{
    const UINT sum = atom("QTEST_SUM");
    qtest::PeerProcess woken(scratch.path(), true);
    ASSERT_NE(woken.process(), 0u);
    for (unsigned process : {peer->process(), woken.process()}) {
        constexpr int kThreads = 8, kSends = 200;
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                Sender own(*directory);
                const Handle window = make_handle(process, qtest::kDialog);
                for (int i = 0; i < kSends; ++i) {
                    Outcome outcome = own.send(window, sum, static_cast<WPARAM>(t) << 32, i, std::nullopt, 0, kWait);
                    if (!outcome.ok() || outcome.value != (static_cast<std::int64_t>(t) << 32) + i)
                        ++wrong;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0) << (process == woken.process() ? "woken through the callback" : "polling");
    }
}

TEST_F(PeerTest, PeerKilledInTheMiddleOfASendFailsAtOnce)
{
    Outcome outcome;
    const long long ms = elapsed_ms([&] { outcome = sender->send(dialog(), atom("QTEST_DIE"), 0, 0, std::nullopt, 0, Sender::kNoTimeout); });
    EXPECT_EQ(outcome.status, Status::peer_gone);
    EXPECT_LT(ms, 2000);
    peer->reap();
    EXPECT_EQ(sender->is_window(dialog(), kWait).status, Status::no_window) << "and stays gone";
}

TEST_F(PeerTest, PeerThatNeverAnswersTimesOutOnTime)
{
    Outcome outcome;
    const long long ms = elapsed_ms([&] { outcome = sender->send(dialog(), atom("QTEST_HANG"), 0, 0, std::nullopt, 0, 300); });
    EXPECT_EQ(outcome.status, Status::timeout);
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 1500);
}

TEST_F(PeerTest, AbortIfHungGivesUpAtOnceOnAThreadThatStoppedLooking)
{
    ASSERT_EQ(sender->send(dialog(), atom("QTEST_HANG"), 0, 0, std::nullopt, 0, 100).status, Status::timeout);
    EXPECT_EQ(sender->send(dialog(), kGetTextLength, 0, 0, std::nullopt, kSmtoAbortIfHung, 200).status, Status::timeout)
        << "not yet hung";
    std::this_thread::sleep_for(milliseconds(kHungAfterMs + 200));
    Outcome outcome;
    const long long ms = elapsed_ms([&] {
        outcome = sender->send(dialog(), kGetTextLength, 0, 0, std::nullopt, kSmtoAbortIfHung, 3000);
    });
    EXPECT_EQ(outcome.status, Status::hung);
    EXPECT_LT(ms, 1000);
}

TEST_F(PeerTest, MalformedFramesAreDroppedAndTheReceiverLives)
{
    auto header = [](Kind kind, std::uint32_t length) {
        std::string h = frame(kind, 1, 0, "");
        std::memcpy(h.data() + 4, &length, 4);
        return h;
    };
    std::string bad_magic = frame(Kind::list, 1, 0, "");
    bad_magic[0] = 'X';
    std::string unknown_kind = frame(Kind::list, 1, 0, "");
    unknown_kind[3] = 42;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"bad magic", bad_magic},
        {"unknown kind", unknown_kind},
        {"a reply sent to a receiver", frame(Kind::reply, 1, 0, encode(Reply{}))},
        {"over-long", header(Kind::send, kMaxPayload + 1) + std::string(1000, 'x')},
        {"length 4 GiB", header(Kind::send, 0xFFFFFFFFu)},
        {"list with a payload", frame(Kind::list, 1, 0, "x")},
        {"send with a cut payload", frame(Kind::send, 1, dialog(), encode(MessageRequest{}).substr(0, 10))},
        {"text length past the end", frame(Kind::send, 1, dialog(), std::string(encode(MessageRequest{12, 0, 0, 0, "abc"})).replace(25, 4, "\xff\xff\x00\x00", 4))},
        {"junk", std::string(64, '\xff')},
    };
    for (const auto& c : cases) {
        int fd = raw_connect(*directory, peer->process());
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        EXPECT_TRUE(closed_without_reply(fd)) << c.what;
        ::close(fd);
        EXPECT_TRUE(sender->is_window(dialog(), kWait).ok()) << "alive after " << c.what;
    }
    // A frame cut off by the end of the connection is dropped with it.
    int fd = raw_connect(*directory, peer->process());
    ASSERT_EQ(::send(fd, bad_magic.data(), 10, MSG_NOSIGNAL), 10);
    ::close(fd);
    EXPECT_TRUE(sender->is_window(dialog(), kWait).ok());
}

TEST_F(PeerTest, ThousandsOfMangledFramesLeaveTheReceiverAnswering)
{
    // Frames of every kind about windows that do not exist, so that whatever gets through is
    // answered and changes nothing; then bytes flipped, lengths changed, frames cut or extended.
    const Handle nowhere = make_handle(peer->process(), 0xDEAD0);
    const std::string bases[] = {
        frame(Kind::list, 1, 0, ""),
        frame(Kind::find, 2, 0, encode(FindRequest{"#32770", "Quorvel"})),
        frame(Kind::child, 3, nowhere, encode_child(1001)),
        frame(Kind::is_window, 4, nowhere, ""),
        frame(Kind::send, 5, nowhere, encode(MessageRequest{kSetText, 0, 0, 0, "text"})),
        frame(Kind::send, 6, nowhere, encode(MessageRequest{kGetText, 0, 64, 0, std::nullopt})),
        frame(Kind::post, 7, nowhere, encode(MessageRequest{0x0111, 0, 1, 2, std::nullopt})),
    };
    std::mt19937 random(20261222);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = bases[random() % std::size(bases)];
        switch (random() % 4) {
        case 0:
            for (int flips = 1 + random() % 4; flips > 0; --flips)
                bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
            break;
        case 1: {
            const std::uint32_t length = static_cast<std::uint32_t>(random() % (bytes.size() + 8));
            std::memcpy(bytes.data() + 4, &length, 4);
            break;
        }
        case 2:
            bytes.resize(random() % bytes.size());
            break;
        case 3:
            bytes.append(random() % 16, static_cast<char>(random()));
            break;
        }
        int fd = raw_connect(*directory, peer->process());
        ASSERT_GE(fd, 0) << "round " << round;
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, kWait) == 1 && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        ::close(fd);
    }
    EXPECT_TRUE(sender->is_window(dialog(), kWait).ok());
    EXPECT_EQ(sender->send(control(1003), kGetTextLength, 0, 0, std::nullopt, 0, kWait).value, 0);
}

TEST_F(PeerTest, ProcessOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "skipped: switching to another user needs root";
    // Let the other user reach the socket at all, so that the receiver's own check is what
    // refuses it.
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(directory->entry_path(socket_name(peer->process())).c_str(), 0666), 0);
    const std::string request = frame(Kind::list, 1, 0, "");
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        int fd = raw_connect(*directory, peer->process());
        if (fd < 0)
            ::_exit(11);
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ::_exit(closed_without_reply(fd) ? 0 : 12);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ::chmod(scratch.path().c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not switch user, 11: could not connect, 12: was answered";
    EXPECT_TRUE(sender->is_window(dialog(), kWait).ok());
}

TEST_F(PeerTest, SendsThatCrossEachOtherAreHandledWhileWaitingUnlessBlocked)
{
    // This process on the desktop too: its windows answer only while its own send waits.
    qtest::FakeWindows mine(*atoms);
    std::string why;
    auto own = Receiver::start(*directory, atoms->claim_process_number(), mine, {}, &why);
    ASSERT_TRUE(own) << why;
    Sender pumping(*directory, own.get());
    const Handle my_dialog = make_handle(own->process(), qtest::kDialog);
    Outcome outcome = pumping.send(dialog(), atom("QTEST_ASK_BACK"), my_dialog, 0, std::nullopt, kSmtoNormal, 4000);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value, 1007) << "the peer read our caption's length inside our send";
    outcome = pumping.send(dialog(), atom("QTEST_ASK_BACK"), my_dialog, 0, std::nullopt, kSmtoBlock, 500);
    EXPECT_EQ(outcome.status, Status::timeout) << "SMTO_BLOCK handles nothing while it waits";
}

// The receiver in this process, with a thread of the test as its user-interface thread.
TEST(DesktopReceiver, WakesItsThreadAtMostOncePerRequestAndNeverWhenIdle)
{
    qtest::ScratchDesktop scratch;
    auto directory = scratch.open();
    ASSERT_TRUE(directory);
    SharedAtomTable atoms(*directory);
    qtest::FakeWindows windows(atoms);
    // The thread sleeps as in a display backend's wait(), which only the wake callback ends.
    const int display = ::eventfd(0, EFD_CLOEXEC);
    std::atomic<int> wakes{0};
    auto wake = [&] {
        ++wakes;
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(display, &one, sizeof one), 8);
    };
    std::string why;
    auto receiver = Receiver::start(*directory, atoms.claim_process_number(), windows, wake, &why);
    ASSERT_TRUE(receiver) << why;
    std::atomic<bool> done{false};
    std::thread ui([&] {
        while (!done) {
            pollfd p{display, POLLIN, 0};
            receiver->set_waiting(true);
            if (::poll(&p, 1, 50) == 1) {
                std::uint64_t count;
                EXPECT_EQ(::read(display, &count, sizeof count), 8);
            }
            receiver->set_waiting(false);
            receiver->dispatch();
        }
    });
    std::atomic<int> foreign{0}, own{0};
    windows.on_deliver = [&] { ++(receiver->delivering() ? foreign : own); };
    Sender sender(*directory);
    const Handle dialog = make_handle(receiver->process(), qtest::kDialog);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(sender.is_window(dialog, kWait).ok());
    EXPECT_EQ(sender.send(dialog, 0x000E, 0, 0, std::nullopt, 0, kWait).value, 7);
    EXPECT_EQ(foreign.load(), 1) << "a send from elsewhere is delivered as such";
    EXPECT_EQ(own.load(), 0);
    // A request that arrives while the thread is still in dispatch() is read there, unannounced.
    const int woken = wakes.load();
    EXPECT_GE(woken, 1);
    EXPECT_LE(woken, 6) << "six requests";
    std::this_thread::sleep_for(milliseconds(100));  // the listener takes up the last connection again
    const auto before = receiver->stats();
    std::this_thread::sleep_for(milliseconds(300));
    const auto after = receiver->stats();
    EXPECT_EQ(after.listener_wakeups, before.listener_wakeups) << "an idle listener sleeps";
    EXPECT_EQ(wakes.load(), woken);
    done = true;
    ui.join();
    ::close(display);
}
