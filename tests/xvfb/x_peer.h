// Another X client in the test process, on a connection of its own: a selection owner that
// behaves well or badly, a requestor that takes a selection in pieces, forged messages, and a
// listener for the bell. Each blocking call runs on its own thread while the test pumps the
// backend on the main one.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace xt {

enum class Owner {
    Whole,        // the text in one property
    Pieces,       // the text in pieces (INCR), as owners do with big texts
    Silent,       // takes the selection and never answers
    NotText,      // answers with 32-bit numbers of type ATOM
    StopsHalfway, // starts the pieces and stops sending them
    AsksFirst,    // reads the requestor's primary selection before it answers, whole
};

// Owns a selection ("CLIPBOARD", "PRIMARY") and serves requests for it until destroyed.
class SelectionOwner {
public:
    SelectionOwner(const std::string& selection, std::string text, Owner behaviour, std::size_t piece = 64 << 10);
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;
    // True once the selection is ours on the server.
    bool ready() const { return ready_; }

private:
    void serve(const std::string& selection);

    std::string text_;
    Owner behaviour_;
    std::size_t piece_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The UTF-8 text of a selection as a careful requestor reads it, in pieces when the owner
// sends them so; nullopt when nobody owns it or the owner does not finish within 20 seconds.
std::optional<std::string> read_selection_whole(const std::string& selection);

// Sends ClientMessages of the given types to a window, each with data.l[0] naming a source
// window that does not exist, as a forged drag and drop would.
void send_from_missing_window(unsigned long window, const std::vector<std::string>& message_types);

// Tells a window, as the server does when another client grabs the pointer from it, that the
// pointer left it for that grab (LeaveNotify in grab mode, with the left button held unless
// told otherwise, the pointer at x, y of the window).
void send_grab_taken(unsigned long window, int x, int y, bool left_held = true);

// Whether another client can grab the pointer now (it lets go at once): false while a client
// holds a grab of its own.
bool pointer_grab_free();

// Destroys another client's window, as any client may.
void destroy_window(unsigned long window);

// Puts a window of another client over the given area of the screen and takes it away again,
// so that what was under it is exposed.
void cover_and_uncover(int x, int y, int width, int height);

// Counts the bells the X server rings (XKB bell notifications) from construction on.
class BellListener {
public:
    BellListener();
    ~BellListener();
    // Waits a few seconds at most for `count` bells in all.
    bool heard(int count);

private:
    void* dpy_ = nullptr;
    int event_base_ = 0;
    int bells_ = 0;
};

}  // namespace xt
