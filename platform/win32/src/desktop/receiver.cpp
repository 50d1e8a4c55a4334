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

#include "desktop/socket_io.h"

namespace win32::desktop {
namespace {

constexpr UINT kGetText = 0x000D, kSetText = 0x000C, kGetTextLength = 0x000E, kUser = 0x0400;
constexpr std::uint32_t kAbortIfHung = 0x0002;  // SMTO_ABORTIFHUNG
constexpr std::size_t kListCaption = 1024;      // a listed caption is cut to this many bytes
constexpr auto kReplyWrite = std::chrono::seconds(1);

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool same_ascii_case(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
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

bool carries_address(UINT msg)
{
    switch (msg) {
    case 0x0001:  // WM_CREATE
    case 0x0024:  // WM_GETMINMAXINFO
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case 0x0039:  // WM_COMPAREITEM
    case 0x0046:  // WM_WINDOWPOSCHANGING
    case 0x0047:  // WM_WINDOWPOSCHANGED
    case 0x004A:  // WM_COPYDATA
    case 0x004E:  // WM_NOTIFY
    case 0x0053:  // WM_HELP
    case 0x007C:  // WM_STYLECHANGING
    case 0x007D:  // WM_STYLECHANGED
    case 0x0081:  // WM_NCCREATE
    case 0x0083:  // WM_NCCALCSIZE
    case 0x0087:  // WM_GETDLGCODE (lParam: the MSG being asked about)
    case 0x00B0:  // EM_GETSEL (both parameters may point at DWORDs)
    case 0x00B2:  // EM_GETRECT
    case 0x00B3:  // EM_SETRECT
    case 0x00B4:  // EM_SETRECTNP
    case 0x00C2:  // EM_REPLACESEL
    case 0x00C4:  // EM_GETLINE
    case 0x00CB:  // EM_SETTABSTOPS
    case 0x0214:  // WM_SIZING
    case 0x0216:  // WM_MOVING
        return true;
    default:
        return false;
    }
}

// A connection belongs to one thread at a time: the one whose epoll_wait took its one armed
// event (or, for frames already read, the listener when finish() hands it back). That thread
// reads it, and either queues a request (then it is busy until answered) or arms it again.
struct Receiver::Connection : std::enable_shared_from_this<Connection> {
    int fd = -1;
    std::string buffer;  // bytes read and not yet taken as a frame
    std::atomic<bool> busy{false};
    std::atomic<bool> wants_listener{false};  // answered, with more already read behind it
    bool ended = false;  // the other end will send no more
    std::atomic<bool> closed{false};
};

struct Receiver::Request {
    std::shared_ptr<Connection> connection;
    Header header;
    FindRequest find;
    MessageRequest message;
    std::int32_t child_id = 0;
};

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
    epoll_event e{};
    e.events = EPOLLIN | EPOLLONESHOT;
    e.data.ptr = &connection;
    ::epoll_ctl(connections_fd_, EPOLL_CTL_MOD, connection.fd, &e);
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
        if (!on_ui_thread)
            signal(inbox_fd_);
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
    drain(inbox_fd_);
    int handled = 0;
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
            // Frames that no thread has read yet are read here, and queued behind.
            if (take_connection_events(true))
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

Reply Receiver::answer(const Request& request)
{
    Reply reply;
    const Handle window = request.header.window;
    const std::uint32_t local = local_of(window);
    const bool mine = process_of(window) == process_ && local != 0;
    switch (request.header.kind) {
    case Kind::list: {
        std::size_t budget = kMaxPayload - 64;
        for (auto& w : windows_.top_level_windows()) {
            WindowInfo info{make_handle(process_, w.handle), static_cast<std::uint32_t>(::getpid()), w.thread,
                            w.class_name.substr(0, 255), w.caption.substr(0, kListCaption)};
            const std::size_t size = 28 + info.class_name.size() + info.caption.size();
            if (size > budget || reply.windows.size() >= 4096)
                break;
            budget -= size;
            reply.windows.push_back(std::move(info));
        }
        return reply;
    }
    case Kind::find:
        for (auto& w : windows_.top_level_windows()) {
            if (request.find.class_name && !same_ascii_case(*request.find.class_name, w.class_name))
                continue;
            if (request.find.caption && !same_ascii_case(*request.find.caption, w.caption))
                continue;
            reply.value = static_cast<std::int64_t>(make_handle(process_, w.handle));
            return reply;
        }
        reply.status = Status::no_window;
        return reply;
    case Kind::child:
        if (mine && windows_.is_window(local)) {
            if (std::uint32_t child = windows_.child_by_id(local, request.child_id)) {
                reply.value = static_cast<std::int64_t>(make_handle(process_, child));
                return reply;
            }
        }
        reply.status = Status::no_window;
        return reply;
    case Kind::is_window:
        if (!mine || !windows_.is_window(local))
            reply.status = Status::no_window;
        return reply;
    case Kind::send:
        if (!mine)
            reply.status = Status::no_window;
        else
            reply = answer_send(local, request.message);
        return reply;
    case Kind::post: {
        const MessageRequest& m = request.message;
        if (mine && (m.msg >= kUser || (!carries_address(m.msg) && m.msg != kGetText && m.msg != kSetText)))
            windows_.post(local, m.msg, static_cast<WPARAM>(m.wparam), static_cast<LPARAM>(m.lparam));
        return reply;
    }
    case Kind::reply:
        break;
    }
    return reply;
}

Reply Receiver::answer_send(std::uint32_t local, const MessageRequest& m)
{
    Reply reply;
    if (!windows_.is_window(local)) {
        reply.status = Status::no_window;
        return reply;
    }
    struct Delivering {
        int& depth;
        explicit Delivering(int& d) : depth(d) { ++depth; }
        ~Delivering() { --depth; }
    } scope(delivering_);
    if (m.msg == kGetText) {
        // The window writes into a buffer of ours, as large as the sender asked for (bounded);
        // what comes back is what the window wrote, never more than that buffer.
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(m.wparam, kMaxText + 1));
        std::string buffer(std::max<std::size_t>(size, 1), '\0');
        const LRESULT result = windows_.deliver(local, m.msg, size, reinterpret_cast<LPARAM>(buffer.data()));
        std::size_t length = size == 0 ? 0 : static_cast<std::size_t>(std::clamp<LRESULT>(result, 0, static_cast<LRESULT>(size - 1)));
        length = std::min(length, ::strnlen(buffer.data(), size));
        reply.text.assign(buffer.data(), length);
        reply.value = static_cast<std::int64_t>(length);
        return reply;
    }
    if (m.msg == kSetText) {
        std::string text = m.text.value_or("");
        reply.value = windows_.deliver(local, m.msg, 0, m.text ? reinterpret_cast<LPARAM>(text.c_str()) : 0);
        return reply;
    }
    if (m.msg == kGetTextLength) {
        reply.value = windows_.deliver(local, m.msg, 0, 0);
        return reply;
    }
    if (m.msg < kUser && carries_address(m.msg)) {
        reply.status = Status::refused;
        return reply;
    }
    reply.value = windows_.deliver(local, m.msg, static_cast<WPARAM>(m.wparam), static_cast<LPARAM>(m.lparam));
    return reply;
}

}  // namespace win32::desktop
