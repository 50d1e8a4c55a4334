#include "desktop/receiver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "desktop/receiver_parts.h"
#include "desktop/socket_io.h"

namespace win32::desktop {
namespace {

constexpr std::uint32_t kAbortIfHung = 0x0002;  // SMTO_ABORTIFHUNG
constexpr auto kReplyWrite = std::chrono::seconds(1);

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void signal(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void drain(int fd)
{
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
}

}  // namespace

Receiver::Receiver(const Directory& directory, std::uint32_t process, LocalWindows& windows, std::function<void()> wake)
    : directory_(directory), process_(process), windows_(windows), wake_(std::move(wake))
{
    last_look_ms_ = now_ms();
}

std::unique_ptr<Receiver> Receiver::start(const Directory& directory, std::uint32_t process, LocalWindows& windows,
                                          std::function<void()> wake, std::string* why)
{
    std::unique_ptr<Receiver> receiver(new Receiver(directory, process, windows, std::move(wake)));
    if (process == 0 || !receiver->open_socket(why))
        return nullptr;
    receiver->listener_ = std::thread([r = receiver.get()] { r->listen_loop(); });
    return receiver;
}

bool Receiver::open_socket(std::string* why)
{
    auto failed = [&](const std::string& what) {
        if (why)
            *why = "quorvel: cannot listen in desktop directory " + directory_.path() + ": " + what;
        return false;
    };
    inbox_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    control_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inbox_fd_ < 0 || control_fd_ < 0)
        return failed(std::string("eventfd: ") + std::strerror(errno));
    connections_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    listener_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    signal_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (connections_fd_ < 0 || listener_fd_ < 0 || signal_fd_ < 0)
        return failed(std::string("epoll: ") + std::strerror(errno));
    const std::string name = socket_name(process_);
    const std::string temporary = name + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = directory_.entry_path(temporary);
    if (path.size() >= sizeof address.sun_path)
        return failed("its path is too long for a socket");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0)
        return failed(std::string("socket: ") + std::strerror(errno));
    ::unlinkat(directory_.fd(), temporary.c_str(), 0);
    // Bound and listening under a passing name first, so that a connection refused at the
    // final name always means a process that is gone.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return failed(std::string("bind: ") + std::strerror(errno));
    // The listener sleeps on its control, the listening socket and the connections; the
    // user-interface thread's signal_fd() on the queue and the connections.
    auto add = [](int set, int fd, void* tag) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = tag;
        return ::epoll_ctl(set, EPOLL_CTL_ADD, fd, &e) == 0;
    };
    if (!add(listener_fd_, control_fd_, &control_fd_) || !add(listener_fd_, listen_fd_, &listen_fd_) ||
        !add(listener_fd_, connections_fd_, &connections_fd_) || !add(signal_fd_, inbox_fd_, &inbox_fd_) ||
        !add(signal_fd_, connections_fd_, &connections_fd_)) {
        const int error = errno;
        ::unlinkat(directory_.fd(), temporary.c_str(), 0);
        return failed(std::string("epoll: ") + std::strerror(error));
    }
    if (::listen(listen_fd_, 64) != 0 ||
        ::renameat(directory_.fd(), temporary.c_str(), directory_.fd(), name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(directory_.fd(), temporary.c_str(), 0);
        return failed(std::strerror(error));
    }
    return true;
}

Receiver::~Receiver()
{
    if (listener_.joinable()) {
        stopping_ = true;
        poke_listener();
        listener_.join();
        ::unlinkat(directory_.fd(), socket_name(process_).c_str(), 0);
    }
    inbox_.clear();
    for (int fd : {listen_fd_, inbox_fd_, control_fd_, connections_fd_, listener_fd_, signal_fd_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void Receiver::poke_listener()
{
    signal(control_fd_);
}

Receiver::Stats Receiver::stats() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return stats_;
}

void Receiver::set_waiting(bool waiting, bool polls_signal_fd)
{
    last_look_ms_ = now_ms();
    waiting_ = waiting;
    // A wait that polls signal_fd() reads requests itself, in the dispatch() that follows; the
    // listener stands aside meanwhile, sparing each request a hand-over from thread to thread.
    if (waiting)
        set_listener_reads(!polls_signal_fd);
}

void Receiver::set_listener_reads(bool reads)
{
    if (reads == listener_reads_)
        return;
    listener_reads_ = reads;
    if (reads) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &connections_fd_;
        ::epoll_ctl(listener_fd_, EPOLL_CTL_ADD, connections_fd_, &e);
    } else {
        ::epoll_ctl(listener_fd_, EPOLL_CTL_DEL, connections_fd_, nullptr);
    }
}

bool Receiver::hung() const
{
    return !waiting_ && now_ms() - last_look_ms_ > kHungAfterMs;
}

void Receiver::listen_loop()
{
    // Owns every connection; a connection closed by the user-interface thread is let go on the
    // listener's next wake.
    std::vector<std::shared_ptr<Connection>> connections;
    const uid_t me = ::geteuid();
    epoll_event events[16];
    while (!stopping_) {
        int ready = ::epoll_wait(listener_fd_, events, 16, -1);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++stats_.listener_wakeups;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < ready && !stopping_; ++i) {
            void* tag = events[i].data.ptr;
            if (tag == &control_fd_) {
                drain(control_fd_);
                for (auto& c : connections) {
                    if (c->wants_listener.exchange(false))
                        read_from(*c, false);
                }
            } else if (tag == &listen_fd_) {
                int fd;
                while ((fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
                    // Only the same user gets in; anyone else is closed before a byte is read.
                    if (peer_uid(fd) != static_cast<long>(me)) {
                        ::close(fd);
                        std::lock_guard<std::mutex> guard(mutex_);
                        ++stats_.refused_peers;
                        continue;
                    }
                    auto c = std::make_shared<Connection>();
                    c->fd = fd;
                    epoll_event e{};
                    e.events = EPOLLIN | EPOLLONESHOT;
                    e.data.ptr = c.get();
                    if (::epoll_ctl(connections_fd_, EPOLL_CTL_ADD, fd, &e) != 0) {
                        ::close(fd);
                        continue;
                    }
                    connections.push_back(std::move(c));
                }
            } else if (tag == &connections_fd_) {
                take_connection_events(false);
            }
        }
        std::erase_if(connections, [](const std::shared_ptr<Connection>& c) { return c->closed.load(); });
    }
    for (auto& c : connections) {
        if (!c->closed)
            close_connection(*c);
    }
}

bool Receiver::take_connection_events(bool on_ui_thread)
{
    epoll_event events[16];
    const int ready = ::epoll_wait(connections_fd_, events, 16, 0);
    for (int i = 0; i < ready; ++i)
        read_from(*static_cast<Connection*>(events[i].data.ptr), on_ui_thread);
    return ready > 0;
}

void Receiver::arm(Connection& connection)
{
    // The connection's next event hands it to another thread; the kernel orders that, and the
    // counter says so to the memory model too (read_from() loads it first). Nothing of the
    // connection is touched after it.
    const int fd = connection.fd;
    epoll_event e{};
    e.events = EPOLLIN | EPOLLONESHOT;
    e.data.ptr = &connection;
    connection.handoffs.fetch_add(1, std::memory_order_release);
    ::epoll_ctl(connections_fd_, EPOLL_CTL_MOD, fd, &e);
}

void Receiver::close_connection(Connection& connection)
{
    ::epoll_ctl(connections_fd_, EPOLL_CTL_DEL, connection.fd, nullptr);
    ::close(connection.fd);
    connection.fd = -1;
    connection.closed = true;  // last: from here on the listener may let it go
}

void Receiver::read_from(Connection& connection, bool on_ui_thread)
{
    Connection* c = &connection;
    // The connection came here through the kernel (an epoll event after finish() armed it, or
    // the listener's control). Reading `busy` pairs with finish()'s store, so that what the
    // answering thread did to the connection is seen here; and a busy connection is not read.
    c->handoffs.load(std::memory_order_acquire);
    if (c->busy.load(std::memory_order_acquire))
        return;
    char chunk[65536];
    for (;;) {
        if (c->buffer.size() >= kHeaderSize + kMaxPayload)
            break;
        const std::size_t room = std::min(sizeof chunk, kHeaderSize + kMaxPayload - c->buffer.size());
        ssize_t n = ::recv(c->fd, chunk, room, MSG_DONTWAIT);
        if (n > 0) {
            c->buffer.append(chunk, static_cast<std::size_t>(n));
            // Less than asked for: the socket is empty for now, and the connection's next
            // event says when it is not; no need to ask again only to hear EAGAIN.
            if (static_cast<std::size_t>(n) < room)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The other end is gone or broke. Whole frames it sent before are still handled (a
        // post is often the last thing a sender does); a frame it left unfinished is dropped.
        c->ended = true;
        break;
    }
    auto drop = [&] {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++stats_.dropped_frames;
        }
        close_connection(*c);
    };
    while (c->buffer.size() >= kHeaderSize) {
        auto request = std::make_unique<Request>();
        if (!decode_header(c->buffer.data(), request->header) || request->header.kind == Kind::reply)
            return drop();
        const std::size_t total = kHeaderSize + request->header.length;
        if (c->buffer.size() < total)
            break;
        const std::string_view payload(c->buffer.data() + kHeaderSize, request->header.length);
        bool good = false;
        switch (request->header.kind) {
        case Kind::list:
        case Kind::is_window:
            good = payload.empty();
            break;
        case Kind::find:
            good = decode(payload, request->find);
            break;
        case Kind::child:
            good = decode_child(payload, request->child_id);
            break;
        case Kind::send:
        case Kind::post:
            good = decode(payload, request->message);
            break;
        case Kind::reply:
            break;
        }
        if (!good)
            return drop();
        c->buffer.erase(0, total);
        if (request->header.kind == Kind::send && (request->message.flags & kAbortIfHung) && hung()) {
            Reply reply;
            reply.status = Status::hung;
            if (write_all(c->fd, frame(Kind::reply, request->header.id, 0, encode(reply)), Clock::now() + kReplyWrite) !=
                IoResult::ok)
                return close_connection(*c);
            continue;
        }
        request->connection = c->shared_from_this();
        c->busy = true;
        const bool wake = wake_ && !on_ui_thread;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            inbox_.push_back(std::move(request));
            if (wake)
                ++stats_.wakes;
        }
        // From the push on, the connection is the request's: once answered, finish() may hand it
        // to another thread at any moment, so this one touches it no more.
        if (!on_ui_thread) {
            // Written before the mark, so that a readable inbox_fd_ is always drained soon.
            signal(inbox_fd_);
            inbox_signalled_ = true;
        }
        if (wake)
            wake_();
        return;
    }
    if (c->ended)
        close_connection(*c);
    else
        arm(*c);
}

int Receiver::dispatch()
{
    last_look_ms_ = now_ms();
    if (inbox_signalled_.exchange(false))
        drain(inbox_fd_);
    int handled = 0;
    bool taken = false;
    for (;;) {
        std::unique_ptr<Request> request;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!inbox_.empty()) {
                request = std::move(inbox_.front());
                inbox_.pop_front();
            }
        }
        if (!request) {
            // Frames that no thread has read yet are read here, and queued behind; once per
            // call, since a frame that comes later makes signal_fd() readable again.
            if (!taken && (taken = true, take_connection_events(true)))
                continue;
            break;
        }
        // While the thread is busy with a request, the listener reads the next ones: it
        // answers a SMTO_ABORTIFHUNG sender, and wakes the thread's next wait of any kind.
        set_listener_reads(true);
        handle(*request);
        ++handled;
        last_look_ms_ = now_ms();
    }
    set_listener_reads(true);
    return handled;
}

void Receiver::handle(Request& request)
{
    Connection& c = *request.connection;
    Reply reply = answer(request);
    if (request.header.kind != Kind::post) {
        if (write_all(c.fd, frame(Kind::reply, request.header.id, 0, encode(reply)), Clock::now() + kReplyWrite) !=
            IoResult::ok)
            ::shutdown(c.fd, SHUT_RDWR);  // the listener sees the end and closes it
    }
    finish(c);
}

void Receiver::finish(Connection& connection)
{
    // Bytes already read behind the request need the listener; otherwise arming the connection
    // is enough, and the listener sleeps on until the peer writes again.
    const bool more = !connection.buffer.empty() || connection.ended;
    connection.busy = false;
    if (more) {
        connection.wants_listener = true;
        poke_listener();
    } else {
        arm(connection);
    }
}

}  // namespace win32::desktop
