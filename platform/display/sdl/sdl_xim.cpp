#include "sdl_xim.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdl_xlink.h"

namespace display::sdl {
namespace {

// libX11's function of that name: the next one after ours for the functions defined here, the
// only one for the rest (the program does not link libX11 itself).
template <class F>
F libx11(const char* name, bool ours) {
    return reinterpret_cast<F>(dlsym(ours ? RTLD_NEXT : RTLD_DEFAULT, name));
}
#define REAL(type, name) \
    static const auto real_##name = libx11<type>(#name, true)
#define X11(type, name) \
    static const auto x_##name = libx11<type>(#name, false)

using CreateIc = XIC (*)(XIM, ...);
using GetIcValues = char* (*)(XIC, ...);

// An argument of XCreateIC or XGetICValues: a name of Xlib's and a value of one word.
struct Arg {
    std::string name;
    void* value;
    std::string text;  // the value's own copy, for the names whose value is a string
};

struct LazyIm {
    Display* dpy;
    struct _XrmHashBucketRec* db;
    std::optional<std::string> res_name, res_class;
    std::string locale, modifiers;  // in effect when it was asked for
    bool opened = false;
    XIM real = nullptr;
};

struct LazyIc {
    LazyIm* im;
    std::vector<Arg> args;
    ::Window window = 0;  // the focus window, else the client window
    bool focused = false;
    XIC real = nullptr;
};

constexpr std::size_t kMaxArgs = 6;
constexpr long kFilterEventsAssumed = KeyPressMask | KeyReleaseMask;

// Recursive: libX11 may come back here while it opens the input method.
std::recursive_mutex g_mutex;
bool g_defer = false;
std::atomic<int> g_pending{0};
std::vector<std::unique_ptr<LazyIm>> g_ims;
std::vector<std::unique_ptr<LazyIc>> g_ics;

LazyIm* lazy(XIM im) {
    for (auto& l : g_ims)
        if (reinterpret_cast<XIM>(l.get()) == im) return l.get();
    return nullptr;
}

LazyIc* lazy(XIC ic) {
    for (auto& l : g_ics)
        if (reinterpret_cast<XIC>(l.get()) == ic) return l.get();
    return nullptr;
}

// Reads name/value pairs up to the null name; nullopt when there are more than can be passed on.
std::optional<std::vector<Arg>> read_args(va_list ap) {
    std::vector<Arg> args;
    for (;;) {
        const char* name = va_arg(ap, const char*);
        if (!name) return args;
        void* value = va_arg(ap, void*);
        if (args.size() == kMaxArgs) return std::nullopt;
        args.push_back({name, value, {}});
    }
}

template <class F, class H>
auto call_with(F f, H handle, const std::vector<Arg>& a) {
    auto n = [&](std::size_t i) { return a[i].name.c_str(); };
    auto v = [&](std::size_t i) { return a[i].text.empty() ? a[i].value : const_cast<char*>(a[i].text.c_str()); };
    constexpr char* end = nullptr;
    switch (a.size()) {
    case 0: return f(handle, end);
    case 1: return f(handle, n(0), v(0), end);
    case 2: return f(handle, n(0), v(0), n(1), v(1), end);
    case 3: return f(handle, n(0), v(0), n(1), v(1), n(2), v(2), end);
    case 4: return f(handle, n(0), v(0), n(1), v(1), n(2), v(2), n(3), v(3), end);
    case 5: return f(handle, n(0), v(0), n(1), v(1), n(2), v(2), n(3), v(3), n(4), v(4), end);
    default: return f(handle, n(0), v(0), n(1), v(1), n(2), v(2), n(3), v(3), n(4), v(4), n(5), v(5), end);
    }
}

// The arguments an input context can be made with later: windows, the style, resource names.
bool can_wait(const std::vector<Arg>& args) {
    return std::all_of(args.begin(), args.end(), [](const Arg& a) {
        return a.name == XNClientWindow || a.name == XNFocusWindow || a.name == XNInputStyle ||
               a.name == XNResourceName || a.name == XNResourceClass;
    });
}

void make_ic(LazyIc& ic) {
    REAL(CreateIc, XCreateIC);
    REAL(GetIcValues, XGetICValues);
    REAL(void (*)(XIC), XSetICFocus);
    X11(Status (*)(Display*, ::Window, XWindowAttributes*), XGetWindowAttributes);
    X11(int (*)(Display*, ::Window, long), XSelectInput);
    if (!ic.im || !ic.im->real || !real_XCreateIC) return;
    ic.real = call_with(real_XCreateIC, ic.im->real, ic.args);
    if (!ic.real) return;
    if (ic.focused && real_XSetICFocus) real_XSetICFocus(ic.real);
    // SDL selected the events it was told the context filters; the few input methods that
    // want more get them now.
    long wanted = 0;
    if (real_XGetICValues) real_XGetICValues(ic.real, XNFilterEvents, &wanted, static_cast<char*>(nullptr));
    XWindowAttributes attributes{};
    if ((wanted & ~kFilterEventsAssumed) && ic.window && x_XGetWindowAttributes && x_XSelectInput &&
        x_XGetWindowAttributes(ic.im->dpy, ic.window, &attributes))
        x_XSelectInput(ic.im->dpy, ic.window, attributes.your_event_mask | wanted);
}

void open_now(LazyIm& im) {
    REAL(XIM (*)(Display*, struct _XrmHashBucketRec*, char*, char*), XOpenIM);
    X11(char* (*)(const char*), XSetLocaleModifiers);
    if (im.opened) return;
    im.opened = true;
    --g_pending;
    if (!real_XOpenIM || !x_XSetLocaleModifiers) return;
    // As it was asked for: under the locale and the locale modifiers in effect then (which SDL
    // set for it and has put back since).
    const char* locale_now = std::setlocale(LC_ALL, nullptr);
    const std::string locale_before = locale_now ? locale_now : "C";
    const char* modifiers_now = x_XSetLocaleModifiers(nullptr);
    const std::optional<std::string> modifiers_before =
        modifiers_now ? std::optional<std::string>(modifiers_now) : std::nullopt;
    std::setlocale(LC_ALL, im.locale.c_str());
    x_XSetLocaleModifiers(im.modifiers.c_str());
    im.real = real_XOpenIM(im.dpy, im.db, im.res_name ? im.res_name->data() : nullptr,
                           im.res_class ? im.res_class->data() : nullptr);
    std::setlocale(LC_ALL, locale_before.c_str());
    if (modifiers_before) x_XSetLocaleModifiers(modifiers_before->c_str());
    for (auto& ic : g_ics)
        if (ic->im == &im) make_ic(*ic);
}

}  // namespace

void defer_input_method_on_open(bool on) {
    std::lock_guard lock(g_mutex);
    g_defer = on;
}

bool input_method_open_pending() {
    return g_pending.load() > 0;
}

}  // namespace display::sdl

using namespace display::sdl;

extern "C" {

XIM XOpenIM(Display* dpy, struct _XrmHashBucketRec* db, char* res_name, char* res_class) {
    REAL(XIM (*)(Display*, struct _XrmHashBucketRec*, char*, char*), XOpenIM);
    X11(char* (*)(const char*), XSetLocaleModifiers);
    {
        std::lock_guard lock(g_mutex);
        if (g_defer && dpy && x_XSetLocaleModifiers) {
            auto im = std::make_unique<LazyIm>();
            im->dpy = dpy;
            im->db = db;
            if (res_name) im->res_name = res_name;
            if (res_class) im->res_class = res_class;
            const char* locale = std::setlocale(LC_ALL, nullptr);
            im->locale = locale ? locale : "C";
            const char* modifiers = x_XSetLocaleModifiers(nullptr);
            im->modifiers = modifiers ? modifiers : "";
            g_ims.push_back(std::move(im));
            ++g_pending;
            return reinterpret_cast<XIM>(g_ims.back().get());
        }
    }
    return real_XOpenIM ? real_XOpenIM(dpy, db, res_name, res_class) : nullptr;
}

Status XCloseIM(XIM im) {
    REAL(Status (*)(XIM), XCloseIM);
    std::unique_lock lock(g_mutex);
    LazyIm* l = lazy(im);
    if (!l) {
        lock.unlock();
        return real_XCloseIM ? real_XCloseIM(im) : 0;
    }
    if (!l->opened) --g_pending;
    const XIM real = l->real;
    for (auto& ic : g_ics)
        if (ic->im == l) ic->im = nullptr;
    std::erase_if(g_ims, [&](const auto& x) { return x.get() == l; });
    lock.unlock();
    return real && real_XCloseIM ? real_XCloseIM(real) : True;
}

XIC XCreateIC(XIM im, ...) {
    REAL(CreateIc, XCreateIC);
    va_list ap;
    va_start(ap, im);
    std::optional<std::vector<Arg>> args = read_args(ap);
    va_end(ap);
    if (!args || !real_XCreateIC) return nullptr;
    std::unique_lock lock(g_mutex);
    LazyIm* l = lazy(im);
    if (!l) {
        lock.unlock();
        return call_with(real_XCreateIC, im, *args);
    }
    // Anything else could point at what the caller frees once this returns: made now.
    if (!l->opened && !can_wait(*args)) open_now(*l);
    if (l->opened && l->real) {
        const XIM real = l->real;
        lock.unlock();
        return call_with(real_XCreateIC, real, *args);
    }
    // Made when the input method opens; or, where Xlib's own could not be opened at all, a
    // stand-in that looks keys up without one, as SDL does when it has no input method.
    auto ic = std::make_unique<LazyIc>();
    ic->im = l;
    for (Arg& a : *args) {
        if ((a.name == XNResourceName || a.name == XNResourceClass) && a.value)
            a.text = static_cast<const char*>(a.value);
        if (a.name == XNFocusWindow || (a.name == XNClientWindow && !ic->window))
            ic->window = reinterpret_cast<::Window>(a.value);
    }
    ic->args = std::move(*args);
    g_ics.push_back(std::move(ic));
    return reinterpret_cast<XIC>(g_ics.back().get());
}

void XDestroyIC(XIC ic) {
    REAL(void (*)(XIC), XDestroyIC);
    std::unique_lock lock(g_mutex);
    LazyIc* l = lazy(ic);
    if (!l) {
        lock.unlock();
        if (real_XDestroyIC) real_XDestroyIC(ic);
        return;
    }
    const XIC real = l->real;
    std::erase_if(g_ics, [&](const auto& x) { return x.get() == l; });
    lock.unlock();
    if (real && real_XDestroyIC) real_XDestroyIC(real);
}

char* XGetICValues(XIC ic, ...) {
    REAL(GetIcValues, XGetICValues);
    va_list ap;
    va_start(ap, ic);
    std::optional<std::vector<Arg>> args = read_args(ap);
    va_end(ap);
    if (!args) return const_cast<char*>(XNFilterEvents);
    std::unique_lock lock(g_mutex);
    LazyIc* l = lazy(ic);
    XIC real = ic;
    if (l) {
        const bool only_filter_events = std::all_of(args->begin(), args->end(),
                                                    [](const Arg& a) { return a.name == XNFilterEvents; });
        if (l->im && !l->im->opened && only_filter_events) {
            for (const Arg& a : *args)
                if (a.value) *static_cast<long*>(a.value) = kFilterEventsAssumed;
            return nullptr;
        }
        if (l->im && !l->im->opened) open_now(*l->im);
        real = l->real;
        if (!real) return args->empty() ? nullptr : const_cast<char*>(args->front().name.c_str());
    }
    lock.unlock();
    return real_XGetICValues ? call_with(real_XGetICValues, real, *args) : nullptr;
}

void XSetICFocus(XIC ic) {
    REAL(void (*)(XIC), XSetICFocus);
    std::unique_lock lock(g_mutex);
    if (LazyIc* l = lazy(ic)) {
        l->focused = true;
        ic = l->real;
    }
    lock.unlock();
    if (ic && real_XSetICFocus) real_XSetICFocus(ic);
}

void XUnsetICFocus(XIC ic) {
    REAL(void (*)(XIC), XUnsetICFocus);
    std::unique_lock lock(g_mutex);
    if (LazyIc* l = lazy(ic)) {
        l->focused = false;
        ic = l->real;
    }
    lock.unlock();
    if (ic && real_XUnsetICFocus) real_XUnsetICFocus(ic);
}

char* Xutf8ResetIC(XIC ic) {
    REAL(char* (*)(XIC), Xutf8ResetIC);
    std::unique_lock lock(g_mutex);
    if (LazyIc* l = lazy(ic)) ic = l->real;
    lock.unlock();
    return ic && real_Xutf8ResetIC ? real_Xutf8ResetIC(ic) : nullptr;
}

Bool XFilterEvent(XEvent* event, ::Window window) {
    REAL(Bool (*)(XEvent*, ::Window), XFilterEvent);
    if (g_pending.load() > 0 && event) {
        // The first event SDL hands over: the input method must be there before any key.
        std::lock_guard lock(g_mutex);
        for (auto& im : g_ims)
            if (!im->opened && im->dpy == event->xany.display) open_now(*im);
    }
    return real_XFilterEvent ? real_XFilterEvent(event, window) : False;
}

int Xutf8LookupString(XIC ic, XKeyPressedEvent* event, char* buffer, int bytes, KeySym* keysym, Status* status) {
    REAL(int (*)(XIC, XKeyPressedEvent*, char*, int, KeySym*, Status*), Xutf8LookupString);
    X11(int (*)(XKeyEvent*, char*, int, KeySym*, XComposeStatus*), XLookupString);
    std::unique_lock lock(g_mutex);
    LazyIc* l = lazy(ic);
    if (l) {
        if (l->im && !l->im->opened) open_now(*l->im);
        ic = l->real;
    }
    lock.unlock();
    if (ic) return real_Xutf8LookupString ? real_Xutf8LookupString(ic, event, buffer, bytes, keysym, status) : 0;
    // A stand-in without an input method behind it.
    char latin1[64];
    KeySym sym = NoSymbol;
    const int length = x_XLookupString ? x_XLookupString(event, latin1, sizeof latin1, &sym, nullptr) : 0;
    const std::string text = latin1_to_utf8(std::string(latin1, static_cast<std::size_t>(std::max(length, 0))));
    if (keysym) *keysym = sym;
    if (static_cast<int>(text.size()) > bytes) {
        if (status) *status = XBufferOverflow;
        return static_cast<int>(text.size());
    }
    if (buffer && !text.empty()) std::memcpy(buffer, text.data(), text.size());
    if (status) *status = !text.empty() && sym != NoSymbol ? XLookupBoth : !text.empty() ? XLookupChars
                          : sym != NoSymbol                 ? XLookupKeySym
                                                            : XLookupNone;
    return static_cast<int>(text.size());
}

}  // extern "C"
