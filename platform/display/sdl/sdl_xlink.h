// The backend's own business on SDL's X11 connection: what the X server reports as an error,
// the loss of the connection, messages of other programs, the selections and the bell.
//
// X errors are never fatal here. An error about one of the backend's own windows (BadWindow or
// BadDrawable for it) means that another program destroyed it; the window is then marked lost,
// and the backend reports it as a close request. An error about anything else (another
// program's window that went away while we spoke to it) is logged once and ignored. A lost
// connection ends the process at once with one line and status 1: nothing may talk to the dead
// connection again, and the exit handlers would.
//
// Drag and drop is declined: the windows are not drop targets, and drag-and-drop messages that
// arrive anyway are dropped before SDL sees them (SDL would ask the claimed source window for
// its data, which need not exist).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdl_xlib.h"

namespace display::sdl {

// Bounds what a selection read takes from its owner; a bigger one is not read.
constexpr std::size_t kMaxSelectionBytes = 64u << 20;
// How long an owner may take to answer, and between two pieces of an incremental transfer.
constexpr int kSelectionTimeoutMs = 2000;

// Latin-1 text (what STRING selections and Xlib's key lookups give) as UTF-8.
std::string latin1_to_utf8(const std::string& in);

// Installs the error and I/O-error handlers (process-wide, as Xlib's are; call it before SDL
// opens the display) and stops SIGPIPE from ending the process when the connection breaks. The
// lost-connection line names the display.
void install_x_error_handlers(const char* program, const char* display_name);
// True while an X error handler of the backend runs: nothing may tear SDL down then.
bool in_x_error_handler();

class XLink {
public:
    // dpy is SDL's connection; wake makes the backend's wait() return (events of ours arrived).
    XLink(Display* dpy, const Xlib& x, std::function<void()> wake);
    ~XLink();
    XLink(const XLink&) = delete;
    XLink& operator=(const XLink&) = delete;

    Display* display() const { return dpy_; }

    // The backend's top-level windows; a lost one is reported once by take_lost().
    void add_window(::Window w);
    void remove_window(::Window w);
    bool lost(::Window w) const;
    std::vector<::Window> take_lost();

    // The pointer grabs that another client took from one of our windows (LeaveNotify in grab
    // mode), once each: what the window saw of the buttons held then is to end there.
    std::vector<XCrossingEvent> take_grabs_lost();
    // Our windows whose _NET_FRAME_EXTENTS the window manager has set since the last call.
    std::vector<::Window> take_frames_known();
    // Whether the server has said, in what was read from it so far, that the window manager
    // set the window's _NET_FRAME_EXTENTS.
    bool frame_extents_set(::Window w) const;
    // The number the next request on the connection will have.
    unsigned long next_request() const;
    // Whether every exposure of the window read from the server so far happened before the
    // request numbered `request` (a put of the whole window) was carried out, which painted
    // over what they name.
    bool exposures_before(::Window w, unsigned long request) const;
    // A press or release of a button that the pointer grab of a pop-up brought in from outside
    // the program; x, y are in the pop-up's pixels (outside it).
    struct OutsideClick {
        ::Window window;
        int x, y;
        unsigned button;  // 1 left, 2 middle, 3 right
        bool press;
    };
    // Grabs the pointer for a shown pop-up (width x height pixels), with owner events: the
    // program's own windows go on hearing the pointer as before, and presses anywhere else come
    // in as clicks outside the pop-up. False when another client holds a grab.
    bool grab_pointer(::Window popup, int width, int height);
    void set_grab_size(::Window popup, int width, int height);
    // Lets go of the grab if `popup` holds it; call before the pop-up is hidden or destroyed.
    void release_pointer(::Window popup);
    // Takes the grab again where SDL has let go of it since (call after SDL's events were
    // handled).
    void renew_grab();
    std::vector<OutsideClick> take_outside_clicks();
    // The releases outside a pop-up kept from SDL, of the buttons in `held` (bit 0 left, 1
    // middle, 2 right: what SDL holds down now); one is kept only while it is the latest event
    // of its button, so SDL's press of it came before. SDL is to take them without a word.
    std::vector<XButtonEvent> take_releases_kept_from_sdl(unsigned held);

    // Queues an event for SDL to take next, as if it had come from the server.
    void put_back(XEvent& e);

    // Serves other programs' requests for our selections that arrived meanwhile.
    void process_pending();
    bool has_pending() const;

    // "selection" is CLIPBOARD or PRIMARY. nullopt: there is an owner, but no text came.
    std::optional<std::string> read_selection(bool clipboard);
    void own_selection(bool clipboard, const std::string& text);

    bool bell();

    // Called from the wire-to-event hooks, inside Xlib: takes what is ours, marks our windows
    // destroyed, drops drag-and-drop messages. True leaves the event to SDL.
    bool filter(const XEvent& e);
    // Called from the error handler: whether the error is about one of our windows (then it
    // was destroyed if the error says it is not there).
    bool note_error(const XErrorEvent& e);

private:
    struct Transfer;
    enum AtomIndex : int;

    Atom atom(AtomIndex i) const { return atoms_[static_cast<int>(i)]; }
    // Takes the first event that `match` accepts, waiting for it until timeout_ms passes.
    bool wait_for(XEvent& out, const std::function<bool(const XEvent&)>& match, int timeout_ms);
    std::optional<std::string> read_reply();
    std::optional<std::string> read_incremental();
    bool ours(::Window w) const;
    bool take_grab();
    void mark_lost(::Window w);
    void answer(const XSelectionRequestEvent& request);
    void put_data(const XSelectionRequestEvent& request, Atom property, Atom type,
                  std::shared_ptr<const std::string> data);
    void continue_transfer(const XPropertyEvent& e);
    void drop_stale_transfers();
    void notify(const XSelectionRequestEvent& request, Atom property);

    Display* dpy_;
    const Xlib& x_;
    std::function<void()> wake_;
    ::Window window_ = 0;  // requests our reads and owns our selections
    std::vector<Atom> atoms_;
    std::vector<::Window> windows_;
    std::vector<::Window> lost_;
    std::vector<::Window> reported_;
    std::deque<XEvent> pending_;
    std::vector<XCrossingEvent> grabs_lost_;
    std::vector<::Window> frames_known_;
    std::vector<::Window> frames_set_;  // ever, while they are ours
    struct Exposure {
        ::Window window;
        unsigned long serial;  // of the latest exposure read
    };
    std::vector<Exposure> exposures_;
    ::Window grabbed_ = 0;  // the pop-up that holds the pointer grab
    int grab_width_ = 0, grab_height_ = 0;
    bool regrab_ = false;
    bool changing_grab_ = false;  // crossings read meanwhile come of our own requests
    std::vector<OutsideClick> outside_clicks_;
    std::optional<XButtonEvent> unreleased_[3];  // left, middle, right
    std::shared_ptr<const std::string> owned_[2];  // CLIPBOARD, PRIMARY: what we offer
    std::vector<Transfer> transfers_;
};

}  // namespace display::sdl
