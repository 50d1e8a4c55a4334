#include "desktop/sender.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "desktop/receiver.h"
#include "desktop/socket_io.h"

namespace win32::desktop {
namespace {

constexpr UINT kGetText = 0x000D, kSetText = 0x000C;

Clock::time_point deadline_after(int timeout_ms)
{
    return timeout_ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeout_ms);
}

Outcome failed(Status status)
{
    Outcome outcome;
    outcome.status = status;
    return outcome;
}

// The process number in a socket's name "peer-<n>"; 0 for any other name.
std::uint32_t process_in_name(const char* name)
{
    if (std::strncmp(name, "peer-", 5) != 0 || !name[5])
        return 0;
    std::uint64_t n = 0;
    for (const char* p = name + 5; *p; ++p) {
        if (*p < '0' || *p > '9' || n > 0xFFFFFFFFu)
            return 0;
        n = n * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    return n > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(n);
}

}  // namespace

const char* describe(Status status)
{
    switch (status) {
    case Status::ok:
        return "done";
    case Status::no_window:
        return "no such window";
    case Status::refused:
        return "the message carries an address and cannot go to another process this way";
    case Status::hung:
        return "the window's thread is not responding";
    case Status::timeout:
        return "no answer before the timeout";
    case Status::peer_gone:
        return "the window's process went away";
    case Status::protocol:
        return "the window's process answered with something malformed";
    case Status::no_desktop:
        return "no usable desktop";
    }
    return "failed";
}

Sender::Sender(const Directory& directory, Receiver* own) : directory_(directory), own_(own) {}

Sender::~Sender()
{
    for (auto& [process, fd] : connections_)
        ::close(fd);
}

std::vector<std::uint32_t> Sender::processes() const
{
    std::vector<std::uint32_t> found;
    int fd = ::openat(directory_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return found;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return found;
    }
    const std::uint32_t mine = own_ ? own_->process() : 0;
    while (dirent* entry = ::readdir(dir)) {
        std::uint32_t process = process_in_name(entry->d_name);
        if (process && process != mine)
            found.push_back(process);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

void Sender::forget(std::uint32_t process)
{
    auto it = connections_.find(process);
    if (it != connections_.end()) {
        ::close(it->second);
        connections_.erase(it);
    }
}

int Sender::connect_to(std::uint32_t process, Status* failure)
{
    *failure = Status::no_window;
    if (process == 0)
        return -1;
    const std::string name = socket_name(process);
    struct stat st {};
    if (::fstatat(directory_.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(st.st_mode) ||
        st.st_uid != ::geteuid())
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = directory_.entry_path(name);
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *failure = Status::peer_gone;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        // A socket is listening before it gets its name, so a refusal at the name means that
        // its process ended without taking it away; its number is never handed out again.
        if (error == ECONNREFUSED)
            ::unlinkat(directory_.fd(), name.c_str(), 0);
        else if (error != ENOENT)
            *failure = Status::peer_gone;
        return -1;
    }
    if (peer_uid(fd) != static_cast<long>(::geteuid())) {
        ::close(fd);
        *failure = Status::protocol;
        return -1;
    }
    return fd;
}

Outcome Sender::request(std::uint32_t process, Kind kind, Handle window, const std::string& payload, UINT flags,
                        int timeout_ms, Reply* reply)
{
    const auto deadline = deadline_after(timeout_ms);
    // A request made while another to the same process waits (from a window procedure that
    // runs inside the wait) goes on a connection of its own: the receiver reads a connection's
    // next frame only after answering the last.
    int fd = -1;
    bool shared = false;
    if (auto it = connections_.find(process); it != connections_.end() && !waiting_on_.contains(process)) {
        // With no request of ours in flight, a connection with something to read has been
        // closed by its peer (a process that ended since): start again from its name.
        pollfd p{it->second, POLLIN, 0};
        if (::poll(&p, 1, 0) != 0)
            forget(process);
    }
    if (auto it = connections_.find(process); it != connections_.end() && !waiting_on_.contains(process)) {
        fd = it->second;
        shared = true;
    } else {
        Status failure = Status::no_window;
        fd = connect_to(process, &failure);
        if (fd < 0)
            return failed(failure);
        if (!connections_.contains(process)) {
            connections_[process] = fd;
            shared = true;
        }
    }
    struct Waiting {
        Sender& sender;
        std::uint32_t process;
        int fd;
        bool shared;
        Waiting(Sender& s, std::uint32_t p, int f, bool sh) : sender(s), process(p), fd(f), shared(sh)
        {
            if (shared)
                sender.waiting_on_.insert(process);
        }
        ~Waiting()
        {
            if (shared)
                sender.waiting_on_.erase(process);
            else
                ::close(fd);
        }
    } waiting(*this, process, fd, shared);
    // A connection of its own is closed when the request ends; the kept one is dropped
    // when it breaks or can no longer be trusted.
    auto drop_connection = [&] {
        if (shared)
            forget(process);
    };
    const std::uint64_t id = next_id_++;
    switch (write_all(fd, frame(kind, id, window, payload), deadline)) {
    case IoResult::ok:
        break;
    case IoResult::timeout:
        drop_connection();
        return failed(Status::timeout);
    case IoResult::closed:
        drop_connection();
        return failed(Status::peer_gone);
    }
    if (kind == Kind::post)
        return {};

    const bool pump = own_ && !(flags & kSmtoBlock);
    std::string in;
    Header header;
    bool have_header = false;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {pump ? own_->signal_fd() : -1, POLLIN, 0}};
        int ready = ::poll(fds, pump ? 2 : 1, poll_timeout(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            // The reply may still come; this connection can no longer tell it from the next one's.
            drop_connection();
            return failed(Status::timeout);
        }
        if (ready < 0) {
            drop_connection();
            return failed(Status::peer_gone);
        }
        if (pump && (fds[1].revents & POLLIN))
            own_->dispatch();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            drop_connection();
            return failed(Status::peer_gone);
        }
        in.append(chunk, static_cast<std::size_t>(n));
        if (!have_header && in.size() >= kHeaderSize) {
            if (!decode_header(in.data(), header) || header.kind != Kind::reply || header.id != id) {
                drop_connection();
                return failed(Status::protocol);
            }
            have_header = true;
        }
        if (have_header && in.size() > kHeaderSize + header.length) {
            drop_connection();
            return failed(Status::protocol);
        }
        if (have_header && in.size() == kHeaderSize + header.length)
            break;
    }
    if (!decode(std::string_view(in).substr(kHeaderSize), *reply)) {
        drop_connection();
        return failed(Status::protocol);
    }
    Outcome outcome;
    outcome.status = reply->status;
    outcome.value = reply->value;
    outcome.text = std::move(reply->text);
    return outcome;
}

std::vector<WindowInfo> Sender::list(int timeout_ms)
{
    std::vector<WindowInfo> windows;
    for (std::uint32_t process : processes()) {
        Reply reply;
        if (request(process, Kind::list, 0, {}, 0, timeout_ms, &reply).ok()) {
            for (auto& w : reply.windows) {
                if (process_of(w.handle) == process)
                    windows.push_back(std::move(w));
            }
        }
    }
    return windows;
}

Outcome Sender::find(const FindRequest& find, int timeout_ms)
{
    Outcome last = failed(Status::no_window);
    for (std::uint32_t process : processes()) {
        Reply reply;
        Outcome outcome = request(process, Kind::find, 0, encode(find), 0, timeout_ms, &reply);
        if (outcome.ok() && process_of(static_cast<Handle>(outcome.value)) == process)
            return outcome;
        if (outcome.status == Status::timeout)
            last = outcome;  // a window may sit behind the peer that did not answer
    }
    return last;
}

Outcome Sender::child(Handle parent, int id, int timeout_ms)
{
    Reply reply;
    Outcome outcome = request(process_of(parent), Kind::child, parent, encode_child(id), 0, timeout_ms, &reply);
    if (outcome.ok() && process_of(static_cast<Handle>(outcome.value)) != process_of(parent))
        return failed(Status::protocol);
    return outcome;
}

Outcome Sender::is_window(Handle window, int timeout_ms)
{
    Reply reply;
    Outcome outcome = request(process_of(window), Kind::is_window, window, {}, 0, timeout_ms, &reply);
    if (outcome.ok() && reply.windows.size() == 1 && reply.windows[0].handle == window)
        outcome.thread = reply.windows[0].thread;
    return outcome;
}

Outcome Sender::send(Handle window, UINT msg, WPARAM wParam, LPARAM lParam, std::optional<std::string_view> text,
                     UINT flags, int timeout_ms)
{
    MessageRequest m;
    m.msg = msg;
    m.flags = flags;
    m.wparam = wParam;
    m.lparam = static_cast<std::uint64_t>(lParam);
    if (msg == kSetText && text) {
        if (text->size() > kMaxText)
            return failed(Status::refused);
        m.text = std::string(*text);
    }
    if (msg == kSetText || msg == kGetText)
        m.lparam = 0;  // the text goes by value; the address stays here
    Reply reply;
    Outcome outcome = request(process_of(window), Kind::send, window, encode(m), flags, timeout_ms, &reply);
    if (outcome.ok() && msg == kGetText) {
        const std::uint64_t room = wParam == 0 ? 0 : std::min<std::uint64_t>(wParam, kMaxText + 1) - 1;
        if (outcome.text.size() > room || outcome.value != static_cast<std::int64_t>(outcome.text.size()))
            return failed(Status::protocol);
    } else if (!outcome.text.empty()) {
        return failed(Status::protocol);
    }
    return outcome;
}

Outcome Sender::post(Handle window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kSetText || msg == kGetText || carries_address(msg))
        return failed(Status::refused);
    MessageRequest m;
    m.msg = msg;
    m.wparam = wParam;
    m.lparam = static_cast<std::uint64_t>(lParam);
    Reply reply;
    return request(process_of(window), Kind::post, window, encode(m), 0, 1000, &reply);
}

int Sender::broadcast_send(UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, int timeout_ms)
{
    if (msg == kSetText || msg == kGetText || carries_address(msg))
        return 0;
    int reached = 0;
    for (std::uint32_t process : processes()) {
        if (send(make_handle(process, kBroadcastLocal), msg, wParam, lParam, std::nullopt, flags, timeout_ms).ok())
            ++reached;
    }
    return reached;
}

int Sender::broadcast_post(UINT msg, WPARAM wParam, LPARAM lParam)
{
    int reached = 0;
    for (std::uint32_t process : processes()) {
        if (post(make_handle(process, kBroadcastLocal), msg, wParam, lParam).ok())
            ++reached;
    }
    return reached;
}

}  // namespace win32::desktop
