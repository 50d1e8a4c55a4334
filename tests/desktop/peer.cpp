// A process of the desktop with made-up windows, for tests to reach from outside: it prints
// "ready N" (its desktop process number) once it listens, and ends when its stdin closes.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include "desktop/atom_file.h"
#include "desktop/receiver.h"
#include "desktop/sender.h"
#include "fake_windows.h"

using namespace win32::desktop;

int main()
{
    auto directory = Directory::open_default();
    if (!directory)
        return 4;
    SharedAtomTable atoms(*directory);
    qtest::FakeWindows windows(atoms);
    const std::uint32_t process = atoms.claim_process_number();
    // QTEST_PEER_WAKE=1: the loop sleeps as in a display backend's wait(), which only the
    // receiver's wake callback ends; else it polls the receiver's signal_fd() itself.
    const char* mode = std::getenv("QTEST_PEER_WAKE");
    const bool through_wake = mode && *mode == '1';
    const int display = ::eventfd(0, EFD_CLOEXEC);
    std::function<void()> wake;
    if (through_wake)
        wake = [display] { const std::uint64_t one = 1; [[maybe_unused]] ssize_t n = ::write(display, &one, sizeof one); };
    std::string why;
    auto receiver = Receiver::start(*directory, process, windows, wake, &why);
    if (!receiver) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 4;
    }
    // Asked to, it sends back to the asker while the asker waits for it.
    Sender sender(*directory, receiver.get());
    windows.on_ask_back = [&](std::uint64_t window) -> LRESULT {
        Outcome outcome = sender.send(window, 0x000E, 0, 0, std::nullopt, kSmtoNormal, 2000);
        return outcome.ok() ? outcome.value + 1000 : -static_cast<LRESULT>(outcome.status);
    };
    std::printf("ready %u\n", process);
    std::fflush(stdout);
    for (;;) {
        pollfd fds[2] = {{through_wake ? display : receiver->signal_fd(), POLLIN, 0}, {0, POLLIN, 0}};
        receiver->set_waiting(true, !through_wake);
        ::poll(fds, 2, -1);
        receiver->set_waiting(false);
        if (through_wake && (fds[0].revents & POLLIN)) {
            std::uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(display, &count, sizeof count);
        }
        if (fds[1].revents) {
            char c;
            if (::read(0, &c, 1) <= 0)
                break;
        }
        receiver->dispatch();
        windows.run_posted();
    }
    return 0;
}
