#include "sdl_backend.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "display/sdl.h"
#include "display/termination.h"
#include "sdl_connect.h"
#include "sdl_keymap.h"
#include "sdl_resources.h"
#include "sdl_x11.h"
#include "sdl_xim.h"

namespace display {
namespace {

std::string read_executable_name() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "Quorvel";
    std::string_view full(path, static_cast<std::size_t>(n));
    full = full.substr(full.find_last_of('/') + 1);
    return std::string(full.substr(0, full.find('.')));
}

const std::string& executable_name() {
    static const std::string name = read_executable_name();
    return name;
}

// Settings that must be in place before SDL creates its first window.
void prepare_sdl() {
    // Without this SDL tries OpenGL for the window surface first: a second window, a visible
    // flash and tens of megabytes at start-up.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A dialog program must not keep the screen saver away, nor turn off the compositor.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A click that activates a window is also a click in it (the window manager's own
    // click-to-focus must not swallow it); SDL would drop a click that arrives with the focus.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Closing the last window is the window manager's business, reported as a close request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Termination signals are ours (display/termination.h): SDL would take only two of them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The desktop matches windows to the .desktop file by class (X11) or app id (Wayland).
    const std::string& app = executable_name();
    setenv("SDL_VIDEO_X11_WMCLASS", app.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", app.c_str(), 0);
    SDL_SetHint(SDL_HINT_APP_NAME, app.c_str());
}

}  // namespace

std::unique_ptr<Backend> create_sdl_backend(std::string& why_not) {
    catch_termination_signals();
    prepare_sdl();
    // Only a desktop will do: left to itself SDL falls back to its invisible "offscreen" driver
    // when none answers. X11 when DISPLAY names a server, Wayland when only WAYLAND_DISPLAY
    // does; a Wayland attempt that cannot work would only print libwayland's complaint.
    // SDL_VIDEODRIVER outranks this hint.
    const char* x_display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool try_x = x_display && *x_display;
    const bool try_wayland = wayland && *wayland && sdl::wayland_display_failure(wayland).empty();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, try_x && try_wayland ? "x11,wayland" : try_x ? "x11" : "wayland");
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    if (!try_x && !try_wayland && wayland && *wayland && !(forced && *forced)) {
        why_not = sdl::wayland_display_failure(wayland);
        return nullptr;
    }
    if (try_x) sdl::install_x_error_handlers(executable_name().c_str(), x_display);
    if (try_x) sdl::intern_atoms_on_next_connection(true);
    if (try_x) sdl::defer_input_method_on_open(true);
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    sdl::intern_atoms_on_next_connection(false);
    sdl::defer_input_method_on_open(false);
    if (started != 0) {
        const std::string sdl_error = SDL_GetError();
        if (try_x)
            why_not = sdl::x_display_failure(x_display);
        else if (wayland && *wayland)
            why_not = sdl::wayland_display_failure(wayland);
        if (why_not.empty())
            why_not = "SDL could not open the display: " + sdl_error;
        return nullptr;
    }
    return std::make_unique<sdl::SdlBackend>();
}

namespace sdl {

int choose_dpi(int output_scale) {
    if (const char* env = std::getenv("QUORVEL_DPI")) {
        if (const std::optional<int> value = dpi_from_setting(env)) return *value;
        static bool warned = false;
        if (!warned) {
            warned = true;
            std::fprintf(stderr, "%s: QUORVEL_DPI=\"%s\" is ignored: it must be a whole number from 48 to 960\n",
                         executable_name().c_str(), env);
        }
    }
    // The desktop's setting, not the monitor's size: a desktop that says nothing wants 96.
    if (const int desktop = xft_dpi()) return desktop;
    // A Wayland output's scale is what the desktop's scaling setting sets there.
    return 96 * std::max(output_scale, 1);
}

SdlBackend::SdlBackend()
    : wake_event_(SDL_RegisterEvents(1)), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Out of event numbers (another part of the program took them all): any user event wakes.
    if (wake_event_ == static_cast<std::uint32_t>(-1)) wake_event_ = SDL_USEREVENT;
    // SDL starts with text input on; the edit control turns it on while it has the focus.
    SDL_StopTextInput();
    // Nothing of ours takes drops: the windows do not offer themselves as drop targets.
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_DISABLE);
    const char* driver = SDL_GetCurrentVideoDriver();
    x11_ = driver && std::strcmp(driver, "x11") == 0 && xlib().complete();
    if (wake_fd_ < 0) x11_ = false;  // the X11 wait could not be woken
    if (sdl::on_wayland()) {
        // Windows are made high-DPI and sized in the compositor's units, so that the program's
        // pixels are the output's own at any scale.
        scale_ = sdl::wayland_output_scale();
        sdl::scale_pointer_events(scale_);
    }
    dpi_ = choose_dpi(scale_);
    register_termination_wake(this);
}

SdlBackend::~SdlBackend() {
    withdraw_termination_wake(this);
    // From inside an X error handler (someone called exit() there) Xlib may not be called
    // again: what SDL holds is left to the process's end.
    if (in_x_error_handler()) {
        (void)x_.release();
        return;
    }
    polls_x_ = false;
    x_.reset();
    if (wake_fd_ >= 0) close(wake_fd_);
    for (auto& [id, w] : windows_) {
        drop_renderer(*w);
        SDL_DestroyWindow(w->window);
    }
    windows_.clear();
    sdl::scale_pointer_events(1);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Leave SDL running for whoever else still uses a part of it.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

Rect SdlBackend::screen() const {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(0, &r) != 0) return {};
    return {r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_};
}

Rect SdlBackend::work_area() const {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return screen();
    return {r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_};
}

Window* SdlBackend::find(SurfaceId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
}

Window* SdlBackend::find_live(SurfaceId id) {
    Window* w = find(id);
    return w && !w->lost ? w : nullptr;
}

void SdlBackend::attach_x(SDL_Window* window) {
    if (x_ || !x11_) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    x_ = std::make_unique<XLink>(info.info.x11.display, xlib(), [this] { wake(); });
    polls_x_ = true;
}

XLink* SdlBackend::xlink() {
    if (!x_ && x11_) {
        if (!windows_.empty()) {
            attach_x(windows_.begin()->second->window);
        } else if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)) {
            // SDL names its connection only through a window.
            attach_x(probe);
            SDL_DestroyWindow(probe);
        }
    }
    return x_.get();
}

void SdlBackend::report_lost_windows() {
    if (!x_) return;
    x_->process_pending();
    for (unsigned long xid : x_->take_frames_known()) {
        // Known only after the window was shown: moved once now.
        for (auto& [id, w] : windows_)
            if (w->xid == xid && w->visible) centre_frame(*w);
    }
    x_->renew_grab();
    bool told_sdl = false;
    for (const XButtonEvent& release : x_->take_releases_kept_from_sdl(SDL_GetMouseState(nullptr, nullptr))) {
        // A press on a pop-up released outside the program: the window layer hears the release
        // as a click outside below; SDL, which saw the press, is told too, while the pop-up is
        // still there for it (SDL drops events of a window it no longer has), or it would drop
        // the button's next press as a repeat. Then that the pointer is outside: SDL takes a
        // release for one where it last saw the pointer, and would not see it move when it
        // next enters the pop-up.
        const auto same = [&](const auto& w) { return w.second->xid == release.window; };
        if (std::none_of(windows_.begin(), windows_.end(), same)) continue;
        XEvent left{};
        XCrossingEvent& c = left.xcrossing;
        c.type = LeaveNotify;
        c.display = release.display;
        c.window = release.window;
        c.root = release.root;
        c.time = release.time;
        c.x = release.x;
        c.y = release.y;
        c.x_root = release.x_root;
        c.y_root = release.y_root;
        c.mode = NotifyNormal;
        c.detail = NotifyAncestor;
        c.same_screen = True;
        x_->put_back(left);
        XEvent up{};
        up.xbutton = release;
        x_->put_back(up);
        silent_releases_ |= SDL_BUTTON(release.button);
        told_sdl = true;
    }
    if (told_sdl) SDL_PumpEvents();
    for (const XLink::OutsideClick& click : x_->take_outside_clicks()) {
        for (auto& [id, w] : windows_) {
            if (w->xid != click.window) continue;
            push(click.press ? EventType::MouseDown : EventType::MouseUp, id);
            Event& out = pending_.back();
            out.x = click.x;
            out.y = click.y;
            out.button = static_cast<int>(click.button);  // X numbers left, middle, right as the display does
            out.modifiers = modifiers_from(SDL_GetModState());
        }
    }
    for (const XCrossingEvent& grab : x_->take_grabs_lost()) {
        // The buttons SDL saw go down are released where the grab began: their releases go to
        // the grabbing client, and SDL would otherwise take the next press of one of them for
        // a repeat and drop it. Through SDL's own queue, so that its idea of the buttons is
        // right again too.
        // Only those the server says were down when the grab began: a press that SDL took
        // after it (read with the crossing, once the grab had ended) is the user's next click.
        const Uint32 held = SDL_GetMouseState(nullptr, nullptr);
        for (int button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_RIGHT; ++button) {
            if (!(held & SDL_BUTTON(button)) || !(grab.state & (Button1Mask << (button - 1)))) continue;
            XEvent release{};
            XButtonEvent& b = release.xbutton;
            b.type = ButtonRelease;
            b.display = grab.display;
            b.window = grab.window;
            b.root = grab.root;
            b.time = grab.time;
            b.x = grab.x;
            b.y = grab.y;
            b.x_root = grab.x_root;
            b.y_root = grab.y_root;
            b.state = grab.state;
            b.button = static_cast<unsigned>(button);
            b.same_screen = True;
            x_->put_back(release);
            released_by_grab_ |= SDL_BUTTON(button);
        }
    }
    for (unsigned long xid : x_->take_lost()) {
        for (auto& [id, w] : windows_) {
            if (w->xid != xid) continue;
            // Gone for good: the window is to be destroyed, as if its close box were used.
            w->lost = true;
            w->visible = false;
            if (focused_ == id) focused_ = 0;
            std::erase_if(pending_, [id = id](const Event& e) { return e.surface == id; });
            push(EventType::CloseRequest, id);
        }
    }
}

Window* SdlBackend::find_sdl(std::uint32_t sdl_window_id) {
    for (auto& [id, w] : windows_)
        if (w->sdl_id == sdl_window_id) return w.get();
    return nullptr;
}

SurfaceId SdlBackend::create_surface(const SurfaceDesc& desc) {
    // SDL 2.26 cannot show a menu's window on Wayland. As its pop-up it has no size to be placed
    // by and a libdecor frame taken for its parent's xdg surface, and the compositor ends the
    // connection; as a top-level window the second one shown crashes in libdecor's callbacks.
    // The menu is refused there, and the program goes on without it.
    if (desc.popup && sdl::on_wayland()) return 0;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!desc.app_window) flags |= SDL_WINDOW_SKIP_TASKBAR;
    // A menu's window: no frame and no task-bar entry; on X11 SDL makes it override-redirect
    // (placed exactly, above the managed windows, never managed or focused by the desktop).
    if (desc.popup) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
    if (sdl::on_wayland()) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    const Rect& f = desc.frame;
    SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), f.x / scale_, f.y / scale_, units(f.width),
                                          units(f.height), flags);
    if (!window) return 0;
    const bool mapped_by_us = desc.popup && sdl::prepare_popup(window);
    if (!desc.popup) sdl::offer_frame_functions(window, desc);
    attach_x(window);
    unsigned long xid = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (x_ && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        xid = info.info.x11.window;
        x_->add_window(xid);
    }

    auto w = std::make_unique<Window>();
    w->id = next_id_++;
    w->window = window;
    w->sdl_id = SDL_GetWindowID(window);
    w->xid = xid;
    w->mapped_by_us = mapped_by_us;
    w->desc = desc;
    w->frame = f;
    // Asked now, so that the answers are there when the window is first shown.
    if (desc.centred && !desc.popup && x_) {
        sdl::request_frame_extents(window);
        w->frames_question = sdl::ask_whether_window_manager_tells_frames(window);
    }
    if (Window* owner = find(desc.owner); owner && !desc.popup) {
        w->kept_above_by_desktop = SDL_SetWindowModalFor(window, owner->window) == 0;
        if (desc.dialog) sdl::mark_as_dialog(window);
    }
    settle_pixels(*w);
    const SurfaceId id = w->id;
    windows_.emplace(id, std::move(w));
    return id;
}

void SdlBackend::destroy_surface(SurfaceId id) {
    Window* w = find(id);
    if (!w) return;
    if (x_) x_->release_pointer(w->xid);
    if (x_) sdl::forget_question(x_->display(), w->frames_question);
    drop_renderer(*w);
    // A lost window is not shown, so SDL only frees it (the server's complaint is ignored).
    SDL_DestroyWindow(w->window);
    if (x_) x_->remove_window(w->xid);
    windows_.erase(id);
    if (focused_ == id) focused_ = 0;
    std::erase_if(pending_, [id](const Event& e) { return e.surface == id; });
}

void SdlBackend::set_title(SurfaceId id, const std::string& title) {
    if (Window* w = find_live(id)) SDL_SetWindowTitle(w->window, title.c_str());
}

void SdlBackend::set_frame(SurfaceId id, const Rect& frame) {
    Window* w = find(id);
    if (!w) return;
    const Rect old = w->frame;
    if (!w->lost && (frame.x != old.x || frame.y != old.y))
        SDL_SetWindowPosition(w->window, frame.x / scale_, frame.y / scale_);
    if (frame.width != old.width || frame.height != old.height) {
        const int width = std::max(frame.width, 0);
        const int height = std::max(frame.height, 0);
        const PixelBuffer before = pixels(id);
        std::vector<std::uint32_t> kept(static_cast<std::size_t>(width) * height, 0x00FFFFFF);
        const int keep_w = std::min(width, before.width);
        const int keep_h = keep_w > 0 ? std::min(height, before.height) : 0;
        for (int y = 0; y < keep_h; ++y)
            std::copy_n(before.row(y), keep_w, kept.begin() + static_cast<std::ptrdiff_t>(y) * width);
        // The old surface goes with the size; the new one is taken once SDL has it.
        w->surface = nullptr;
        w->pixels = std::move(kept);
        if (!w->lost) SDL_SetWindowSize(w->window, units(width), units(height));
        w->frame = frame;
        settle_pixels(*w);
    }
    w->frame = frame;
    if (x_) x_->set_grab_size(w->xid, frame.width, frame.height);
}

void SdlBackend::show(SurfaceId id, bool visible) {
    Window* w = find_live(id);
    if (!w || w->visible == visible) return;
    w->visible = visible;
    if (w->mapped_by_us) {
        // The grab holds only while the pop-up is on the screen: taken once it is mapped (a
        // grab needs a viewable window), let go before it goes.
        if (!visible && x_) x_->release_pointer(w->xid);
        sdl::map_popup(w->window, visible);
        if (visible && x_) x_->grab_pointer(w->xid, w->frame.width, w->frame.height);
        return;
    }
    if (!visible) {
        SDL_HideWindow(w->window);
        return;
    }
    Window* owner = w->desc.dialog ? find(w->desc.owner) : nullptr;
    if (owner) sdl::set_modal_state(w->window, !owner->enabled, false);
    if (!w->visible_once && !w->desc.centred && !w->desc.popup && owner_centres(*w)) {
        // Placed after it was made (a message box over its owner): centred all the same.
        w->desc.centred = true;
        if (x_) sdl::request_frame_extents(w->window);
    }
    centre_frame(*w);
    w->visible_once = true;
    SDL_ShowWindow(w->window);
    // What the server says next (the mapping, the pointer entering, the focus) SDL answers with
    // requests of its own whose replies it waits for; the window's first frame goes out first.
    // Nothing read is lost meanwhile: it waits in Xlib's queue.
    // A program that polls and never waits is heard again after a few hundred polls or a second,
    // whichever comes first (a dialog's first frame takes a few tens of polls).
    constexpr auto kFirstFrameTime = std::chrono::seconds(1);
    constexpr int kFirstFramePolls = 256;
    defer_reading_ = true;
    reading_deferred_until_ = std::chrono::steady_clock::now() + kFirstFrameTime;
    deferred_polls_left_ = kFirstFramePolls;
    if (w->desc.owner && !w->kept_above_by_desktop) SDL_RaiseWindow(w->window);
    // A window manager keeps a new window from taking the focus unless it is asked for; the
    // box the user has just brought up is to be answered at once.
    if (owner) sdl::ask_to_activate(w->window, owner->xid);
    if (quit_pending_) {
        quit_pending_ = false;
        push(EventType::CloseRequest, id);
        pending_.back().termination = true;
    }
}

bool SdlBackend::owner_centres(const Window& w) {
    const Window* owner = find(w.desc.owner);
    if (!owner) return false;
    const Rect& on = owner->frame;
    const Rect& f = w.frame;
    return on.width > 0 && std::abs(2 * f.x + f.width - 2 * on.x - on.width) <= 1 &&
           std::abs(2 * f.y + f.height - 2 * on.y - on.height) <= 1;
}

void SdlBackend::centre_frame(Window& w) {
    if (!w.desc.centred || w.frame_centred || w.lost || !x_) return;
    int extents[4] = {};  // left, right, top, bottom
    bool known = false;
    bool wait = false;
    if (!w.visible_once) {
        // Read (a round trip) only where a window manager answers the request, or the server
        // has said that one did: without one the window goes up without a wait.
        wait = sdl::window_manager_tells_frames(w.window, std::exchange(w.frames_question, 0u));
        known = (wait || x_->frame_extents_set(w.xid)) && sdl::frame_extents(w.window, extents);
    } else {
        known = sdl::frame_extents(w.window, extents);
    }
    if (!known && wait) {
        // Before the window is first shown the window manager's answer is worth a short wait:
        // the window then appears where it belongs instead of moving there.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (!known && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            known = sdl::frame_extents(w.window, extents);
        }
    }
    if (!known) return;
    w.frame_centred = true;
    // The window manager puts its frame where the window was asked to go (north-west gravity),
    // so the frame's corner goes where a frame centred on the same point has it.
    const int dx = (extents[0] + extents[1]) / 2, dy = (extents[2] + extents[3]) / 2;
    if ((dx != 0 || dy != 0) && !(!w.visible_once && sdl::move_unmapped(w.window, w.frame.x - dx, w.frame.y - dy)))
        SDL_SetWindowPosition(w.window, w.frame.x - dx, w.frame.y - dy);
}

void SdlBackend::set_enabled(SurfaceId id, bool enabled) {
    Window* w = find(id);
    if (!w || w->enabled == enabled) return;
    w->enabled = enabled;
    for (auto& [other_id, other] : windows_)
        if (other->desc.dialog && other->desc.owner == id && !other->lost)
            sdl::set_modal_state(other->window, !enabled, other->visible);
}

void SdlBackend::minimize(SurfaceId id) {
    if (Window* w = find_live(id)) SDL_MinimizeWindow(w->window);
}

void SdlBackend::restore(SurfaceId id) {
    if (Window* w = find_live(id)) SDL_RestoreWindow(w->window);
}

void SdlBackend::raise(SurfaceId id) {
    Window* w = find_live(id);
    if (!w) return;
    if (w->mapped_by_us) {
        // Raised, never activated: the keyboard stays with its owner.
        if (w->visible) sdl::map_popup(w->window, true);
        return;
    }
    SDL_RaiseWindow(w->window);
    // Without a window manager nobody hands the keyboard back to an owner whose message box
    // has closed; with one, this only repeats what the activation asked for.
    if (SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(w->window);
}

int SdlBackend::colour_depth() const {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.format == SDL_PIXELFORMAT_UNKNOWN) return 32;
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    return bits > 0 ? bits : 32;
}

void SdlBackend::set_icon(SurfaceId id, const IconPixels& big, const IconPixels& small) {
    Window* w = find_live(id);
    if (!w) return;
    if (set_window_manager_icons(w->window, big, small)) return;
    // SDL 2.26 cannot take an icon away again; an empty icon leaves the last one.
    const IconPixels& one = big.valid() ? big : small;
    if (!one.valid()) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(one.argb.data()), one.width, one.height, 32, one.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(w->window, icon);
    SDL_FreeSurface(icon);
}

void SdlBackend::forget_surface(Window& w) {
    const int width = std::max(w.frame.width, 0);
    const int height = std::max(w.frame.height, 0);
    std::vector<std::uint32_t> kept(static_cast<std::size_t>(width) * height, 0x00FFFFFF);
    const int keep_w = std::min(width, w.surface->w);
    const int keep_h = std::min(height, w.surface->h);
    for (int y = 0; y < keep_h; ++y)
        std::memcpy(kept.data() + static_cast<std::ptrdiff_t>(y) * width,
                    static_cast<const std::uint8_t*>(w.surface->pixels) + static_cast<std::ptrdiff_t>(y) * w.surface->pitch,
                    static_cast<std::size_t>(keep_w) * 4);
    w.pixels = std::move(kept);
    w.surface = nullptr;
}

void SdlBackend::settle_pixels(Window& w) {
    const int width = std::max(w.frame.width, 0);
    const int height = std::max(w.frame.height, 0);
    if (w.surface) {
        int sdl_w = 0, sdl_h = 0;
        SDL_GetWindowSize(w.window, &sdl_w, &sdl_h);
        if (w.lost || (sdl_w == w.surface->w && sdl_h == w.surface->h)) return;
        // SDL has been told of a new size and makes a new surface when next asked: what was
        // drawn is kept first, while the old one is still there.
        forget_surface(w);
    }
    if (w.lost || width == 0 || height == 0) {
        w.pixels.resize(static_cast<std::size_t>(width) * height, 0x00FFFFFF);
        return;
    }
    if (w.no_surface) {
        w.pixels.resize(static_cast<std::size_t>(width) * height, 0x00FFFFFF);
        return;
    }
    SDL_Surface* s = SDL_GetWindowSurface(w.window);
    if (!s && !x11_) {
        // Asked once: the driver has none to give.
        w.no_surface = true;
        w.pixels.resize(static_cast<std::size_t>(width) * height, 0x00FFFFFF);
        return;
    }
    if (!s || s->format->format != SDL_PIXELFORMAT_XRGB8888 || s->w != width || s->h != height ||
        SDL_MUSTLOCK(s) || s->pitch % 4 != 0) {
        // A surface of another format or size: the program draws into a buffer of its own.
        w.pixels.resize(static_cast<std::size_t>(width) * height, 0x00FFFFFF);
        return;
    }
    if (w.pixels.empty()) {
        // A new surface starts white; SDL's fill is the vectorised one.
        SDL_FillRect(s, nullptr, 0x00FFFFFFu);
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                        w.pixels.data() + static_cast<std::ptrdiff_t>(y) * width, static_cast<std::size_t>(width) * 4);
    }
    std::vector<std::uint32_t>().swap(w.pixels);
    w.surface = s;
}

PixelBuffer SdlBackend::pixels(SurfaceId id) {
    Window* w = find(id);
    if (!w) return {};
    settle_pixels(*w);
    if (w->surface)
        return {static_cast<std::uint32_t*>(w->surface->pixels), w->surface->w, w->surface->h, w->surface->pitch / 4};
    if (w->pixels.empty()) return {};
    return {w->pixels.data(), w->frame.width, w->frame.height, w->frame.width};
}

void SdlBackend::present(SurfaceId id, const std::vector<Rect>& changed) {
    Window* w = find_live(id);
    if (!w) return;
    // Kept until the wait: what one turn of the loop presents (an exposure, the window layer's
    // answer to it, the paint that follows) goes out as one update.
    const Rect whole{0, 0, std::max(w->frame.width, 0), std::max(w->frame.height, 0)};
    std::vector<Rect>& unshown = w->unshown;
    if (unshown.size() == 1 && unshown.front() == whole) return;
    for (const Rect& r : changed) {
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.width, whole.width), y1 = std::min(r.y + r.height, whole.height);
        if (x1 <= x0 || y1 <= y0) continue;
        const Rect clipped{x0, y0, x1 - x0, y1 - y0};
        if (clipped == whole) {
            unshown.assign(1, whole);
            return;
        }
        unshown.push_back(clipped);
    }
    constexpr std::size_t kMaxUnshown = 32;
    if (unshown.size() > kMaxUnshown) {
        int x0 = whole.width, y0 = whole.height, x1 = 0, y1 = 0;
        for (const Rect& r : unshown) {
            x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.width), y1 = std::max(y1, r.y + r.height);
        }
        unshown.assign(1, Rect{x0, y0, x1 - x0, y1 - y0});
    }
}

void SdlBackend::show_presented() {
    for (auto& [id, wp] : windows_) {
        Window& w = *wp;
        if (w.unshown.empty()) {
            // libdecor draws the title bar anew when the window is activated, deactivated,
            // maximized, and its picture shows only with the window's own next commit.
            if (w.no_surface && w.renderer && !w.lost && frame_state(w) != w.rendered_state) render(w, {});
            continue;
        }
        std::vector<Rect> changed;
        changed.swap(w.unshown);
        if (w.lost) continue;
        settle_pixels(w);
        if (w.no_surface) {
            render(w, changed);
            continue;
        }
        SDL_Surface* surface = w.surface ? w.surface : SDL_GetWindowSurface(w.window);
        if (!surface) continue;
        const int width = std::min(w.frame.width, surface->w);
        const int height = std::min(w.frame.height, surface->h);
        std::vector<SDL_Rect> rects;
        rects.reserve(changed.size());
        const bool convert = !w.surface;
        if (convert && w.pixels.empty()) continue;
        if (convert && SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) continue;
        for (const Rect& r : changed) {
            const int x0 = r.x, y0 = r.y;
            const int x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
            if (x1 <= x0 || y1 <= y0) continue;
            if (convert) {
                const std::uint32_t* src = w.pixels.data() + static_cast<std::ptrdiff_t>(y0) * w.frame.width + x0;
                auto* dst = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y0) * surface->pitch +
                            x0 * surface->format->BytesPerPixel;
                SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_XRGB8888, src, w.frame.width * 4,
                                  surface->format->format, dst, surface->pitch);
            }
            rects.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        if (convert && SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (rects.empty()) continue;
        XLink* x = rects.size() == 1 && rects.front().w == w.frame.width && rects.front().h == w.frame.height && w.xid
                       ? xlink()
                       : nullptr;
        // At most the number of SDL's put of the whole window (its first request from here).
        if (x) w.whole_put = x->next_request();
        if (SDL_UpdateWindowSurfaceRects(w.window, rects.data(), static_cast<int>(rects.size())) != 0 && !convert) {
            // SDL gave up the surface for a reason of its own: the pixels move to a new one
            // (the old one is freed only when the new one is asked for), and go out again.
            forget_surface(w);
            settle_pixels(w);
            const SDL_Rect all{0, 0, w.frame.width, w.frame.height};
            if (w.surface) SDL_UpdateWindowSurfaceRects(w.window, &all, 1);
        }
    }
}

void SdlBackend::drop_renderer(Window& w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    w.texture = nullptr;
    w.renderer = nullptr;
}

void SdlBackend::render(Window& w, const std::vector<Rect>& changed) {
    const int width = w.frame.width, height = w.frame.height;
    if (width <= 0 || height <= 0 || w.pixels.size() < static_cast<std::size_t>(width) * height) return;
    if (!w.renderer) {
        // Software EGL (Mesa's llvmpipe) does where no GPU is.
        w.renderer = SDL_CreateRenderer(w.window, -1, 0);
        if (!w.renderer) {
            static bool said = false;
            if (!said) {
                said = true;
                std::fprintf(stderr, "%s: cannot draw the window: %s\n", executable_name().c_str(), SDL_GetError());
            }
            return;
        }
    }
    int tw = 0, th = 0;
    if (w.texture && (SDL_QueryTexture(w.texture, nullptr, nullptr, &tw, &th) != 0 || tw != width || th != height)) {
        SDL_DestroyTexture(w.texture);
        w.texture = nullptr;
    }
    bool whole = false;
    if (!w.texture) {
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!w.texture) return;
        whole = true;
    }
    const std::vector<Rect> all{Rect{0, 0, width, height}};
    for (const Rect& r : whole ? all : changed) {
        const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
        if (x1 <= x0 || y1 <= y0) continue;
        const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
        SDL_UpdateTexture(w.texture, &area, w.pixels.data() + static_cast<std::ptrdiff_t>(y0) * width + x0, width * 4);
    }
    // The back buffer holds nothing after a present: the whole texture goes out each time, in
    // its own size at the corner (a desktop that made the window bigger gets no stretched
    // picture whose pixels would not be where the clicks say).
    const SDL_Rect at{0, 0, width, height};
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &at);
    SDL_RenderPresent(w.renderer);
    w.rendered_state = frame_state(w);
}

Uint32 SdlBackend::frame_state(const Window& w) {
    return SDL_GetWindowFlags(w.window) & (SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MAXIMIZED |
                                           SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN);
}

void SdlBackend::present_whole(Window& w) {
    present(w.id, {Rect{0, 0, w.frame.width, w.frame.height}});
}

bool SdlBackend::reading_deferred() {
    if (defer_reading_ && (--deferred_polls_left_ < 0 || std::chrono::steady_clock::now() >= reading_deferred_until_))
        defer_reading_ = false;
    return defer_reading_;
}

bool SdlBackend::wait(int timeout_ms) {
    watch_termination_signals();
    show_presented();
    defer_reading_ = false;
    if (!pending_.empty() || (x_ && x_->has_pending())) return true;
    if (x_) return wait_on_x(timeout_ms);
    const int got = timeout_ms < 0 ? SDL_WaitEvent(nullptr) : SDL_WaitEventTimeout(nullptr, timeout_ms);
    return got == 1;
}

bool SdlBackend::wait_on_x(int timeout_ms) {
    // What SDL's own wait does first, and then a sleep that can watch more than SDL's
    // connection; a wake-up needs no round trip through SDL's queue or a second connection.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x_->has_pending()) return true;
    Display* dpy = x_->display();
    // Flushes what SDL and we asked of the server; events that Xlib already read are not on
    // the socket any more, and poll() would not see them.
    if (xlib().pending(dpy) > 0) return true;
    pollfd fds[3] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_fd_, POLLIN, 0}, {watched_fd_, POLLIN, 0}};
    const int got = poll(fds, watched_fd_ >= 0 ? 3 : 2, timeout_ms);
    if (got < 0) return errno == EINTR;  // a signal: its request may be waiting
    if (fds[1].revents) {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
        // Cleared after the read: a wake() that finds it still set has been seen by this return.
        wake_fd_set_ = false;
    }
    return got > 0;
}

void SdlBackend::wake() {
    if (polls_x_.load()) {
        // An eventfd's write is safe from any thread and from a signal handler.
        if (wake_fd_set_.exchange(true)) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
        return;
    }
    // One wake-up in the queue is enough; a thread that wakes in a loop must not fill SDL's
    // queue (which then drops input) while this thread is busy.
    if (wake_queued_.exchange(true)) return;
    SDL_Event e{};
    e.type = wake_event_;
    SDL_PushEvent(&e);
}

bool SdlBackend::watch_in_wait(int fd) {
    if (!x11_ || !xlink()) return false;
    watched_fd_ = fd;
    return true;
}

bool SdlBackend::poll_event(Event& out) {
    if (take_termination_request()) ask_to_terminate();
    report_lost_windows();
    // SDL's queue is emptied before SDL reads the connection again: SDL_PollEvent() would pump
    // (a read, and often requests of SDL's own) for every event it hands out.
    SDL_Event e;
    bool pumped = false;
    while (pending_.empty()) {
        if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            translate(e);
        } else if (!pumped) {
            if (reading_deferred()) break;
            SDL_PumpEvents();
            pumped = true;
        } else {
            break;
        }
    }
    // What SDL's pumping brought in for us: requests for our selections, lost windows.
    if (pending_.empty()) report_lost_windows();
    if (pending_.empty()) return false;
    out = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

void SdlBackend::start_text_input(SurfaceId id, const Rect& caret) {
    SDL_Rect r{caret.x / scale_, caret.y / scale_, units(caret.width), units(caret.height)};
    SDL_SetTextInputRect(&r);
    SDL_StartTextInput();
}

void SdlBackend::stop_text_input() { SDL_StopTextInput(); }

std::optional<std::string> SdlBackend::read_clipboard_text() {
    if (XLink* x = xlink()) return x->read_selection(true);
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

void SdlBackend::set_clipboard_text(const std::string& text) {
    if (XLink* x = xlink()) return x->own_selection(true, text);
    SDL_SetClipboardText(text.c_str());
}

std::optional<std::string> SdlBackend::read_primary_selection_text() {
    if (XLink* x = xlink()) return x->read_selection(false);
    char* text = SDL_GetPrimarySelectionText();
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

void SdlBackend::set_primary_selection_text(const std::string& text) {
    if (XLink* x = xlink()) return x->own_selection(false, text);
    SDL_SetPrimarySelectionText(text.c_str());
}

bool SdlBackend::beep() {
    XLink* x = xlink();
    return x && x->bell();
}

bool SdlBackend::screenshot(SurfaceId id, const std::string& png_path) {
    if (!find(id)) {
        errno = EINVAL;
        return false;
    }
    return write_png(png_path, pixels(id));
}

}  // namespace sdl
}  // namespace display
