#include "sdl_xlink.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

#include <SDL_hints.h>
#include <X11/Xatom.h>

#include "display/termination.h"

namespace display::sdl {

enum XLink::AtomIndex : int {
    kClipboard,
    kUtf8String,
    kText,
    kTargets,
    kIncr,
    kProperty,
    kXdndEnter,
    kXdndPosition,
    kXdndDrop,
    kXdndLeave,
    kFrameExtents,
    kAtomCount
};

namespace {

constexpr const char* kAtomNames[] = {
    "CLIPBOARD", "UTF8_STRING", "TEXT",          "TARGETS",  "INCR",
    "QUORVEL_SELECTION", "XdndEnter", "XdndPosition", "XdndDrop", "XdndLeave", "_NET_FRAME_EXTENTS",
};

// Pieces of an incremental transfer we serve, and the size from which a text goes in pieces.
constexpr std::size_t kChunkBytes = 256u << 10;
// A requestor that stops taking pieces for this long has gone away.
constexpr auto kTransferIdle = std::chrono::seconds(10);

XLink* g_link = nullptr;
int g_in_handler = 0;
bool g_foreign_error_logged = false;
char g_program[64] = "Quorvel";
char g_lost_line[320] = "";
WireToEvent g_previous[LASTEvent] = {};
constexpr int kHooked[] = {ClientMessage, DestroyNotify, SelectionRequest, SelectionClear,
                           PropertyNotify, LeaveNotify, ButtonPress, ButtonRelease,
                           MapNotify, FocusIn, FocusOut, EnterNotify, Expose};

// Every window the backend made in this process: errors about them come late too, on SDL's
// second connection, as it closes when the program ends (after the static destructors ran, so
// the list is never destroyed).
std::vector<unsigned long>& windows_ever()
{
    static auto* ids = new std::vector<unsigned long>;
    return *ids;
}

int on_x_error(Display*, XErrorEvent* e)
{
    ++g_in_handler;
    auto& ever = windows_ever();
    bool ours = std::find(ever.begin(), ever.end(), e->resourceid) != ever.end();
    if (g_link && g_link->note_error(*e))
        ours = true;
    if (!ours && !g_foreign_error_logged) {
        g_foreign_error_logged = true;
        std::fprintf(stderr,
                     "%s: ignoring X errors about other programs' windows (the first: error %d "
                     "in request %d.%d for resource 0x%lx)\n",
                     g_program, e->error_code, e->request_code, e->minor_code, e->resourceid);
    }
    --g_in_handler;
    return 0;
}

// Xlib exits the process when this returns; it does not. Nothing here may speak to X again,
// nor run the exit handlers, which would tear SDL down against the dead connection.
int on_x_io_error(Display*)
{
    ++g_in_handler;
    const ssize_t ignored = write(STDERR_FILENO, g_lost_line, std::strlen(g_lost_line));
    (void)ignored;
    _exit(1);
}

template <int Type>
Bool hook(Display* dpy, XEvent* re, void* wire)
{
    if (!g_previous[Type](dpy, re, wire))
        return False;
    return !g_link || g_link->display() != dpy || g_link->filter(*re) ? True : False;
}

template <std::size_t... I>
void install_hooks(Display* dpy, const Xlib& x, std::index_sequence<I...>)
{
    ((g_previous[kHooked[I]] = x.set_wire_to_event(dpy, kHooked[I], &hook<kHooked[I]>)), ...);
}

// Characters beyond Latin-1 become '?', which is all a STRING requestor can take.
std::string utf8_to_latin1(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + length > in.size())
            length = 1;
        if (length == 2 && c <= 0xC3)
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3F));
        else
            out += length == 1 && c < 0x80 ? static_cast<char>(c) : '?';
        i += length;
    }
    return out;
}

struct XFreeLater {
    const Xlib& x;
    unsigned char* data;
    ~XFreeLater()
    {
        if (data)
            x.free(data);
    }
};

}  // namespace

std::string latin1_to_utf8(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (unsigned char c : in) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void install_x_error_handlers(const char* program, const char* display_name)
{
    // Before SDL opens its connections, so that SDL's own handler, which it installs then and
    // puts back when it closes them, hands every error on to ours.
    static void* lib = dlopen("libX11.so.6", RTLD_LAZY);
    if (!lib)
        return;
    using SetError = decltype(&XSetErrorHandler);
    using SetIOError = decltype(&XSetIOErrorHandler);
    auto set_error_handler = reinterpret_cast<SetError>(dlsym(lib, "XSetErrorHandler"));
    auto set_io_error_handler = reinterpret_cast<SetIOError>(dlsym(lib, "XSetIOErrorHandler"));
    if (!set_error_handler || !set_io_error_handler)
        return;
    std::snprintf(g_program, sizeof g_program, "%s", program);
    std::snprintf(g_lost_line, sizeof g_lost_line, "%s: the connection to the X display %s was lost\n",
                  program, display_name && *display_name ? display_name : "(default)");
    set_error_handler(&on_x_error);
    set_io_error_handler(&on_x_io_error);
    // A write to the dead connection must fail with EPIPE, which Xlib reports, rather than
    // kill the process without a word.
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
}

bool in_x_error_handler()
{
    return g_in_handler > 0;
}

struct XLink::Transfer {
    ::Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::shared_ptr<const std::string> data;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point last;
};

XLink::XLink(Display* dpy, const Xlib& x, std::function<void()> wake)
    : dpy_(dpy), x_(x), wake_(std::move(wake)), atoms_(kAtomCount)
{
    static_assert(std::size(kAtomNames) == kAtomCount);
    x_.intern_atoms(dpy_, const_cast<char**>(kAtomNames), kAtomCount, False, atoms_.data());
    window_ = x_.create_simple_window(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, 0, 0);
    x_.select_input(dpy_, window_, PropertyChangeMask);
    install_hooks(dpy_, x_, std::make_index_sequence<std::size(kHooked)>());
    g_link = this;
}

XLink::~XLink()
{
    release_pointer(grabbed_);
    g_link = nullptr;
    for (int type : kHooked)
        x_.set_wire_to_event(dpy_, type, g_previous[type]);
    x_.destroy_window(dpy_, window_);
    x_.flush(dpy_);
}

bool XLink::ours(::Window w) const
{
    return w && std::find(windows_.begin(), windows_.end(), w) != windows_.end();
}

void XLink::add_window(::Window w)
{
    if (!w || ours(w))
        return;
    windows_.push_back(w);
    if (std::find(windows_ever().begin(), windows_ever().end(), w) == windows_ever().end())
        windows_ever().push_back(w);
}

void XLink::remove_window(::Window w)
{
    std::erase(windows_, w);
    std::erase(frames_set_, w);
    std::erase_if(exposures_, [w](const Exposure& e) { return e.window == w; });
    std::erase(lost_, w);
    std::erase(reported_, w);
}

void XLink::mark_lost(::Window w)
{
    if (std::find(lost_.begin(), lost_.end(), w) != lost_.end())
        return;
    lost_.push_back(w);
    wake_();
}

bool XLink::lost(::Window w) const
{
    return std::find(lost_.begin(), lost_.end(), w) != lost_.end();
}

std::vector<::Window> XLink::take_lost()
{
    std::vector<::Window> fresh;
    for (::Window w : lost_) {
        if (std::find(reported_.begin(), reported_.end(), w) == reported_.end()) {
            fresh.push_back(w);
            reported_.push_back(w);
        }
    }
    return fresh;
}

bool XLink::note_error(const XErrorEvent& e)
{
    if (!ours(e.resourceid))
        return e.resourceid == window_;
    if (e.error_code == BadWindow || e.error_code == BadDrawable)
        mark_lost(e.resourceid);
    return true;
}

bool XLink::filter(const XEvent& e)
{
    switch (e.type) {
    case ClientMessage: {
        const Atom type = e.xclient.message_type;
        return type != atom(kXdndEnter) && type != atom(kXdndPosition) && type != atom(kXdndDrop) &&
               type != atom(kXdndLeave);
    }
    case MapNotify:
    case FocusIn:
    case FocusOut:
        // SDL lets go of any pointer grab of its connection when it handles these (it keeps
        // the grab of its own windows up to date), ours too: taken again once it has.
        if (grabbed_ && ours(e.xany.window))
            regrab_ = true;
        return true;
    case ButtonPress:
    case ButtonRelease: {
        // Only the grab brings a pop-up presses outside it; SDL would take one for a press in
        // the window and lose track of where the pointer is.
        const XButtonEvent& b = e.xbutton;
        if (b.button < Button1 || b.button > Button3)
            return true;
        const bool outside = grabbed_ && b.window == grabbed_ &&
                             (b.x < 0 || b.y < 0 || b.x >= grab_width_ || b.y >= grab_height_);
        if (!outside) {
            // SDL hears this one: a release kept from it earlier is no longer its latest word
            // on the button.
            unreleased_[b.button - Button1].reset();
            return true;
        }
        outside_clicks_.push_back({b.window, b.x, b.y, b.button, e.type == ButtonPress});
        // The press that SDL saw on the pop-up ends out here: SDL is to hear of it.
        if (e.type == ButtonRelease)
            unreleased_[b.button - Button1] = b;
        wake_();
        return false;
    }
    case EnterNotify:
        if (!grabbed_ || !ours(e.xcrossing.window))
            return true;
        // SDL lets go of every grab when the pointer enters one of its windows; the crossing
        // that our own grab causes is hidden from it, a real one means taking the grab again.
        if (e.xcrossing.mode != NotifyNormal)
            return false;
        regrab_ = true;
        return true;
    case LeaveNotify:
        if (grabbed_ && e.xcrossing.mode != NotifyNormal && ours(e.xcrossing.window))
            return false;
        // Another client (the window manager, for a gesture of its own) took the pointer; the
        // crossings that our own pop-up's grab causes, and SDL's capture taken again as the
        // pop-up lets go, are not that.
        if (e.xcrossing.mode == NotifyGrab && !grabbed_ && !changing_grab_ && ours(e.xcrossing.window)) {
            grabs_lost_.push_back(e.xcrossing);
            wake_();
        }
        return true;
    case Expose:
        if (ours(e.xexpose.window)) {
            auto it = std::find_if(exposures_.begin(), exposures_.end(),
                                   [&](const Exposure& x) { return x.window == e.xexpose.window; });
            if (it == exposures_.end())
                exposures_.push_back({e.xexpose.window, e.xexpose.serial});
            else
                it->serial = std::max(it->serial, e.xexpose.serial);
        }
        return true;
    case DestroyNotify:
        if (ours(e.xdestroywindow.window))
            mark_lost(e.xdestroywindow.window);
        return true;
    case SelectionRequest:
        if (e.xselectionrequest.owner != window_)
            return true;
        pending_.push_back(e);
        wake_();
        return false;
    case SelectionClear:
        if (e.xselectionclear.window != window_)
            return true;
        pending_.push_back(e);
        return false;
    case PropertyNotify: {
        if (e.xproperty.atom == atom(kFrameExtents) && e.xproperty.state == PropertyNewValue &&
            ours(e.xproperty.window)) {
            frames_known_.push_back(e.xproperty.window);
            if (std::find(frames_set_.begin(), frames_set_.end(), e.xproperty.window) == frames_set_.end())
                frames_set_.push_back(e.xproperty.window);
            wake_();
            return true;
        }
        const bool serving = std::any_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
            return t.requestor == e.xproperty.window;
        });
        if (!serving)
            return true;
        if (e.xproperty.state == PropertyDelete) {
            pending_.push_back(e);
            wake_();
        }
        return false;
    }
    default:
        return true;
    }
}

bool XLink::has_pending() const
{
    return !pending_.empty() || !grabs_lost_.empty() || !frames_known_.empty() || !outside_clicks_.empty() ||
           lost_.size() > reported_.size();
}

bool XLink::grab_pointer(::Window popup, int width, int height)
{
    if (!x_.grab_pointer || !x_.ungrab_pointer || !x_.events_queued || !popup)
        return false;
    if (grabbed_ && grabbed_ != popup)
        release_pointer(grabbed_);
    // Noted before the request: the crossing events it causes are read while Xlib waits for
    // the answer. Taken again once SDL has handled the pop-up's MapNotify, which makes it let
    // go of every grab of its connection.
    grabbed_ = popup;
    regrab_ = true;
    set_grab_size(popup, width, height);
    // SDL captures the pointer for the window with the keyboard focus while a button is down,
    // which a pop-up never has: its grab would replace the pop-up's, send the release of a
    // click on the pop-up to the owner, and leave SDL placing the pointer in the owner at the
    // pop-up's coordinates. The pop-up's grab holds the pointer for the program meanwhile.
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, "0", SDL_HINT_OVERRIDE);
    return take_grab();
}

bool XLink::take_grab()
{
    const unsigned mask = ButtonPressMask | ButtonReleaseMask;
    return x_.grab_pointer(dpy_, grabbed_, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) ==
           GrabSuccess;
}

void XLink::set_grab_size(::Window popup, int width, int height)
{
    if (popup != grabbed_)
        return;
    grab_width_ = width;
    grab_height_ = height;
}

void XLink::release_pointer(::Window popup)
{
    if (!grabbed_ || popup != grabbed_)
        return;
    grabbed_ = 0;
    // SDL takes its capture at once when a button is held (it waits for the server to answer).
    changing_grab_ = true;
    x_.ungrab_pointer(dpy_, CurrentTime);
    SDL_ResetHint(SDL_HINT_MOUSE_AUTO_CAPTURE);
    x_.flush(dpy_);
    changing_grab_ = false;
}

void XLink::renew_grab()
{
    // Only once SDL has handled every event read so far: one still queued could make it let
    // go again.
    if (!regrab_ || !grabbed_ || x_.events_queued(dpy_, QueuedAlready) > 0)
        return;
    regrab_ = false;
    take_grab();
}

std::vector<XLink::OutsideClick> XLink::take_outside_clicks()
{
    return std::exchange(outside_clicks_, {});
}

std::vector<::Window> XLink::take_frames_known()
{
    return std::exchange(frames_known_, {});
}

bool XLink::frame_extents_set(::Window w) const
{
    return std::find(frames_set_.begin(), frames_set_.end(), w) != frames_set_.end();
}

unsigned long XLink::next_request() const
{
    return NextRequest(dpy_);
}

bool XLink::exposures_before(::Window w, unsigned long request) const
{
    // An event carries the number of the last request the server had carried out when it
    // happened.
    for (const Exposure& x : exposures_) {
        if (x.window == w)
            return x.serial < request;
    }
    return true;
}

std::vector<XButtonEvent> XLink::take_releases_kept_from_sdl(unsigned held)
{
    std::vector<XButtonEvent> taken;
    for (std::optional<XButtonEvent>& release : unreleased_) {
        if (release && (held & (1u << (release->button - Button1)))) {
            taken.push_back(*release);
            release.reset();
        }
    }
    return taken;
}

std::vector<XCrossingEvent> XLink::take_grabs_lost()
{
    return std::exchange(grabs_lost_, {});
}

void XLink::put_back(XEvent& e)
{
    x_.put_back_event(dpy_, &e);
}

void XLink::process_pending()
{
    while (!pending_.empty()) {
        const XEvent e = pending_.front();
        pending_.pop_front();
        if (e.type == SelectionRequest) {
            answer(e.xselectionrequest);
        } else if (e.type == SelectionClear) {
            const int i = e.xselectionclear.selection == atom(kClipboard) ? 0 : 1;
            owned_[i].reset();
        } else if (e.type == PropertyNotify) {
            continue_transfer(e.xproperty);
        }
    }
    drop_stale_transfers();
}

bool XLink::wait_for(XEvent& out, const std::function<bool(const XEvent&)>& match, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto predicate = [](Display*, XEvent* e, XPointer arg) -> Bool {
        return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(arg))(*e) ? True : False;
    };
    for (;;) {
        // Takes what already arrived, reads what is there, and flushes our requests.
        if (x_.check_if_event(dpy_, &out, predicate, reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&match))))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The program is to end: it does not wait for another program any longer.
        if (left.count() <= 0 || termination_pending())
            return false;
        // The owner we wait for may itself wait for our answer first (it reads our selection).
        if (!pending_.empty())
            process_pending();
        pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

std::optional<std::string> XLink::read_selection(bool clipboard)
{
    const Atom selection = clipboard ? atom(kClipboard) : XA_PRIMARY;
    const ::Window owner = x_.get_selection_owner(dpy_, selection);
    if (owner == None)
        return std::string();
    if (owner == window_) {
        const auto& text = owned_[clipboard ? 0 : 1];
        return text ? *text : std::string();
    }
    // Answers to an earlier read that came too late must not pass for this one's.
    XEvent stale;
    const std::function<bool(const XEvent&)> earlier = [this](const XEvent& e) {
        return (e.type == SelectionNotify && e.xselection.requestor == window_) ||
               (e.type == PropertyNotify && e.xproperty.window == window_);
    };
    while (wait_for(stale, earlier, 0)) {
    }
    for (const Atom target : {atom(kUtf8String), Atom(XA_STRING)}) {
        x_.delete_property(dpy_, window_, atom(kProperty));
        x_.convert_selection(dpy_, selection, target, atom(kProperty), window_, CurrentTime);
        XEvent answer;
        if (!wait_for(answer, [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window_ &&
                       e.xselection.selection == selection;
            }, kSelectionTimeoutMs))
            return std::nullopt;
        if (answer.xselection.property != None)
            return read_reply();
        // Refused: the owner may still have the text in the older form.
    }
    return std::nullopt;
}

std::optional<std::string> XLink::read_reply()
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x_.get_window_property(dpy_, window_, atom(kProperty), 0, kMaxSelectionBytes / 4 + 1, True,
                               AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    XFreeLater release{x_, data};
    if (type == atom(kIncr))
        return read_incremental();
    if (format != 8 || (type != atom(kUtf8String) && type != XA_STRING) || after > 0 ||
        count > kMaxSelectionBytes)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(data), count);
    return type == XA_STRING ? latin1_to_utf8(text) : text;
}

std::optional<std::string> XLink::read_incremental()
{
    // Deleting the INCR property (read_reply did) asks for the first piece; deleting each
    // piece asks for the next; an empty piece ends the text.
    std::string text;
    Atom text_type = None;
    for (;;) {
        XEvent e;
        if (!wait_for(e, [this](const XEvent& p) {
                return p.type == PropertyNotify && p.xproperty.window == window_ &&
                       p.xproperty.atom == atom(kProperty) && p.xproperty.state == PropertyNewValue;
            }, kSelectionTimeoutMs))
            return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (x_.get_window_property(dpy_, window_, atom(kProperty), 0, kMaxSelectionBytes / 4 + 1, True,
                                   AnyPropertyType, &type, &format, &count, &after, &data) != Success)
            return std::nullopt;
        XFreeLater release{x_, data};
        if (type == None)
            continue;  // the notice of a piece already taken
        if (format != 8 || (type != atom(kUtf8String) && type != XA_STRING) ||
            (text_type != None && type != text_type))
            return std::nullopt;
        text_type = type;
        if (count == 0)
            break;
        if (after > 0 || count > kMaxSelectionBytes - text.size())
            return std::nullopt;
        text.append(reinterpret_cast<const char*>(data), count);
    }
    return text_type == XA_STRING ? latin1_to_utf8(text) : text;
}

void XLink::own_selection(bool clipboard, const std::string& text)
{
    const Atom selection = clipboard ? atom(kClipboard) : XA_PRIMARY;
    owned_[clipboard ? 0 : 1] = std::make_shared<const std::string>(text);
    x_.set_selection_owner(dpy_, selection, window_, CurrentTime);
    x_.flush(dpy_);
}

void XLink::notify(const XSelectionRequestEvent& request, Atom property)
{
    XEvent e{};
    e.xselection.type = SelectionNotify;
    e.xselection.display = dpy_;
    e.xselection.requestor = request.requestor;
    e.xselection.selection = request.selection;
    e.xselection.target = request.target;
    e.xselection.property = property;
    e.xselection.time = request.time;
    x_.send_event(dpy_, request.requestor, False, NoEventMask, &e);
    x_.flush(dpy_);
}

void XLink::answer(const XSelectionRequestEvent& request)
{
    // Requestors from before the property was required name none: the target stands for it.
    const Atom property = request.property == None ? request.target : request.property;
    const int i = request.selection == atom(kClipboard) ? 0 : request.selection == XA_PRIMARY ? 1 : -1;
    if (i < 0 || !owned_[i])
        return notify(request, None);
    if (request.target == atom(kTargets)) {
        const Atom targets[] = {atom(kTargets), atom(kUtf8String), atom(kText), XA_STRING};
        x_.change_property(dpy_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(targets), std::size(targets));
        return notify(request, property);
    }
    if (request.target == atom(kUtf8String) || request.target == atom(kText))
        return put_data(request, property, atom(kUtf8String), owned_[i]);
    if (request.target == XA_STRING)
        return put_data(request, property, XA_STRING,
                        std::make_shared<const std::string>(utf8_to_latin1(*owned_[i])));
    notify(request, None);
}

void XLink::put_data(const XSelectionRequestEvent& request, Atom property, Atom type,
                     std::shared_ptr<const std::string> data)
{
    if (data->size() <= kChunkBytes) {
        x_.change_property(dpy_, request.requestor, property, type, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
        return notify(request, property);
    }
    // In pieces: each one when the requestor has deleted the one before. Its property changes
    // must reach us before it can delete the first.
    std::erase_if(transfers_, [&](const Transfer& t) {
        return t.requestor == request.requestor && t.property == property;
    });
    x_.select_input(dpy_, request.requestor, PropertyChangeMask);
    const long size = static_cast<long>(data->size());
    x_.change_property(dpy_, request.requestor, property, atom(kIncr), 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(&size), 1);
    transfers_.push_back({request.requestor, property, type, std::move(data), 0, std::chrono::steady_clock::now()});
    notify(request, property);
}

void XLink::continue_transfer(const XPropertyEvent& e)
{
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == e.window && t.property == e.atom;
    });
    if (it == transfers_.end())
        return;
    const std::size_t n = std::min(kChunkBytes, it->data->size() - it->offset);
    x_.change_property(dpy_, it->requestor, it->property, it->type, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(it->data->data() + it->offset),
                       static_cast<int>(n));
    it->offset += n;
    it->last = std::chrono::steady_clock::now();
    if (n == 0) {  // the empty piece that ends it has gone out
        const ::Window requestor = it->requestor;
        transfers_.erase(it);
        if (std::none_of(transfers_.begin(), transfers_.end(),
                         [&](const Transfer& t) { return t.requestor == requestor; }))
            x_.select_input(dpy_, requestor, NoEventMask);
    }
    x_.flush(dpy_);
}

void XLink::drop_stale_transfers()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (now - it->last < kTransferIdle) {
            ++it;
            continue;
        }
        const ::Window requestor = it->requestor;
        it = transfers_.erase(it);
        if (std::none_of(transfers_.begin(), transfers_.end(),
                         [&](const Transfer& t) { return t.requestor == requestor; }))
            x_.select_input(dpy_, requestor, NoEventMask);
    }
}

bool XLink::bell()
{
    x_.bell(dpy_, 0);
    x_.flush(dpy_);
    return true;
}

}  // namespace display::sdl
