// The receiver's own records of a connection and of a request, shared by its two halves:
// receiver.cpp (connections and threads) and requests.cpp (what each request is answered with).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "desktop/receiver.h"

namespace win32::desktop {

// A connection belongs to one thread at a time: the one whose epoll_wait took its one armed
// event (or, for frames already read, the listener when finish() hands it back). That thread
// reads it, and either queues a request (then it is busy until answered) or arms it again.
struct Receiver::Connection : std::enable_shared_from_this<Connection> {
    int fd = -1;
    std::string buffer;  // bytes read and not yet taken as a frame
    std::atomic<bool> busy{false};
    std::atomic<bool> wants_listener{false};  // answered, with more already read behind it
    std::atomic<unsigned> handoffs{0};        // times armed for another thread to take it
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

}  // namespace win32::desktop
