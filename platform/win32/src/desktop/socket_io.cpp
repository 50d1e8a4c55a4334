#include "desktop/socket_io.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace win32::desktop {

int poll_timeout(Clock::time_point deadline)
{
    if (deadline == Clock::time_point::max())
        return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

IoResult write_all(int fd, std::string_view data, Clock::time_point deadline)
{
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, poll_timeout(deadline));
            if (ready == 0)
                return IoResult::timeout;
            if (ready < 0 && errno != EINTR)
                return IoResult::closed;
            continue;
        }
        return IoResult::closed;
    }
    return IoResult::ok;
}

long peer_uid(int fd)
{
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return -1;
    return static_cast<long>(cred.uid);
}

}  // namespace win32::desktop
