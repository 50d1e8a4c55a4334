#include "x_peer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace xt {
namespace {

using Clock = std::chrono::steady_clock;

Atom atom(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

// Waits for an event that `match` accepts, polling, until the deadline.
template <typename Match>
bool next_event(Display* dpy, XEvent& e, Clock::time_point deadline, Match match) {
    while (Clock::now() < deadline) {
        while (XPending(dpy)) {
            XNextEvent(dpy, &e);
            if (match(e)) return true;
        }
        usleep(2000);
    }
    return false;
}

}  // namespace

SelectionOwner::SelectionOwner(const std::string& selection, std::string text, Owner behaviour,
                               std::size_t piece)
    : text_(std::move(text)), behaviour_(behaviour), piece_(piece) {
    thread_ = std::thread([this, selection] { serve(selection); });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!ready_ && Clock::now() < deadline) usleep(1000);
}

SelectionOwner::~SelectionOwner() {
    stop_ = true;
    thread_.join();
}

void SelectionOwner::serve(const std::string& name) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    const Atom selection = atom(dpy, name.c_str());
    const Atom utf8 = atom(dpy, "UTF8_STRING"), incr = atom(dpy, "INCR");
    const ::Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, selection, window, CurrentTime);
    ready_ = XGetSelectionOwner(dpy, selection) == window;

    struct Sending {
        ::Window requestor = 0;
        Atom property = 0;
        std::size_t offset = 0;
        bool active = false;
    } sending;
    while (!stop_) {
        if (!XPending(dpy)) {
            usleep(1000);
            continue;
        }
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == SelectionRequest && behaviour_ != Owner::Silent) {
            const XSelectionRequestEvent r = e.xselectionrequest;
            if (behaviour_ == Owner::AsksFirst) {
                // As a clipboard manager might: the requestor must answer while it waits.
                const Atom into = atom(dpy, "QUORVEL_XT_ASKED");
                XConvertSelection(dpy, XA_PRIMARY, utf8, into, window, CurrentTime);
                XFlush(dpy);
                XEvent answer;
                next_event(dpy, answer, Clock::now() + std::chrono::seconds(5),
                           [&](const XEvent& x) { return x.type == SelectionNotify && x.xselection.requestor == window; });
            }
            XEvent reply{};
            reply.xselection = {SelectionNotify, 0, True, dpy, r.requestor, r.selection, r.target, r.property, r.time};
            if (r.target != utf8) {
                reply.xselection.property = None;
            } else if (behaviour_ == Owner::Whole || behaviour_ == Owner::AsksFirst) {
                XChangeProperty(dpy, r.requestor, r.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
            } else if (behaviour_ == Owner::NotText) {
                const long numbers[] = {1, 2, 3};
                XChangeProperty(dpy, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(numbers), 3);
            } else {
                XSelectInput(dpy, r.requestor, PropertyChangeMask);
                const long size = static_cast<long>(text_.size());
                XChangeProperty(dpy, r.requestor, r.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                sending = {r.requestor, r.property, 0, true};
            }
            XSendEvent(dpy, r.requestor, False, NoEventMask, &reply);
            XFlush(dpy);
        } else if (e.type == PropertyNotify && sending.active && e.xproperty.window == sending.requestor &&
                   e.xproperty.atom == sending.property && e.xproperty.state == PropertyDelete) {
            if (behaviour_ == Owner::StopsHalfway && sending.offset > 0) continue;
            const std::size_t n = std::min(piece_, text_.size() - sending.offset);
            XChangeProperty(dpy, sending.requestor, sending.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data() + sending.offset), static_cast<int>(n));
            sending.offset += n;
            if (n == 0) sending.active = false;
            XFlush(dpy);
        }
    }
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
}

std::optional<std::string> read_selection_whole(const std::string& name) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return std::nullopt;
    const Atom selection = atom(dpy, name.c_str());
    const Atom utf8 = atom(dpy, "UTF8_STRING"), incr = atom(dpy, "INCR");
    const Atom into = atom(dpy, "QUORVEL_XT_WHOLE");
    const ::Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, requestor, PropertyChangeMask);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::optional<std::string> text;
    // Takes the property (deleting it, which asks an incremental owner for the next piece).
    auto take = [&](Atom& type, std::string& data) {
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* bytes = nullptr;
        type = None;
        data.clear();
        if (XGetWindowProperty(dpy, requestor, into, 0, 64 << 20, True, AnyPropertyType, &type, &format,
                               &count, &left, &bytes) != Success)
            return;
        if (bytes && format == 8) data.assign(reinterpret_cast<const char*>(bytes), count);
        if (bytes) XFree(bytes);
    };
    if (XGetSelectionOwner(dpy, selection) != None) {
        XConvertSelection(dpy, selection, utf8, into, requestor, CurrentTime);
        XFlush(dpy);
        XEvent e;
        if (next_event(dpy, e, deadline, [&](const XEvent& x) { return x.type == SelectionNotify; }) &&
            e.xselection.property != None) {
            Atom type;
            std::string data;
            take(type, data);
            if (type == utf8) {
                text = data;
            } else if (type == incr) {
                std::string whole;
                for (;;) {
                    if (!next_event(dpy, e, deadline, [&](const XEvent& x) {
                            return x.type == PropertyNotify && x.xproperty.atom == into &&
                                   x.xproperty.state == PropertyNewValue;
                        }))
                        break;
                    take(type, data);
                    if (type == None) continue;
                    if (data.empty()) {
                        text = whole;
                        break;
                    }
                    whole += data;
                }
            }
        }
    }
    XDestroyWindow(dpy, requestor);
    XCloseDisplay(dpy);
    return text;
}

void send_from_missing_window(unsigned long window, const std::vector<std::string>& message_types) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    // An id of this client's range that it never created: no such window exists.
    const unsigned long missing = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0) + 77;
    for (const std::string& type : message_types) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = atom(dpy, type.c_str());
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(missing);
        e.xclient.data.l[1] = (5L << 24) | 1;  // protocol version 5; the types are listed on the source
        e.xclient.data.l[2] = static_cast<long>(atom(dpy, "text/plain"));
        XSendEvent(dpy, window, False, NoEventMask, &e);
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

void send_grab_taken(unsigned long window, int x, int y, bool left_held) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    XEvent e{};
    XCrossingEvent& c = e.xcrossing;
    c.type = LeaveNotify;
    c.window = window;
    c.root = DefaultRootWindow(dpy);
    c.mode = NotifyGrab;
    c.detail = NotifyAncestor;
    c.same_screen = True;
    c.state = left_held ? Button1Mask : 0;
    c.x = x;
    c.y = y;
    XSendEvent(dpy, window, False, LeaveWindowMask, &e);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

bool pointer_grab_free() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const int status = XGrabPointer(dpy, DefaultRootWindow(dpy), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(dpy, CurrentTime);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return status == GrabSuccess;
}

void destroy_window(unsigned long window) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

void cover_and_uncover(int x, int y, int width, int height) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
    const Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy, cover);
    XSync(dpy, False);
    XDestroyWindow(dpy, cover);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

BellListener::BellListener() {
    int major = XkbMajorVersion, minor = XkbMinorVersion, error = 0, reason = 0;
    Display* dpy = XkbOpenDisplay(nullptr, &event_base_, &error, &major, &minor, &reason);
    if (!dpy) return;
    XkbSelectEvents(dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(dpy, False);
    dpy_ = dpy;
}

BellListener::~BellListener() {
    if (dpy_) XCloseDisplay(static_cast<Display*>(dpy_));
}

bool BellListener::heard(int count) {
    auto* dpy = static_cast<Display*>(dpy_);
    if (!dpy) return false;
    XEvent e;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (bells_ < count && next_event(dpy, e, deadline, [&](const XEvent& x) {
               return x.type == event_base_ &&
                      reinterpret_cast<const XkbAnyEvent&>(x).xkb_type == XkbBellNotify;
           }))
        ++bells_;
    return bells_ >= count;
}

}  // namespace xt
