// The process's entry point for programs built on the framework.
#include <afxwin.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A program started with standard input, output or error closed would hand those numbers to
// the first files and sockets it opens: the display connection as standard output would then
// receive whatever is printed. They are opened on /dev/null first, before any static object is
// constructed (the lowest constructor priority there is).
__attribute__((constructor(101))) void open_missing_standard_descriptors()
{
    // One poll() tells of all three (a closed one comes back POLLNVAL); should it fail, each
    // is asked on its own.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const bool polled = poll(standard, 3, 0) >= 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (polled ? !(standard[fd].revents & POLLNVAL) : (fcntl(fd, F_GETFD) != -1 || errno != EBADF))
            continue;
        // The lowest free number is taken, which is this one: those below it are open.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened > fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
