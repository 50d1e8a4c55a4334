// SDL's events in the display's terms.
#include "sdl_backend.h"
#include "sdl_keymap.h"

namespace display::sdl {
namespace {

constexpr int kVkF4 = 0x73;

unsigned held_buttons(Uint32 sdl_state) {
    // SDL's masks for left, middle and right are the display's bits already.
    return sdl_state & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK);
}

}  // namespace

void SdlBackend::push(EventType type, SurfaceId surface) {
    Event e;
    e.type = type;
    e.surface = surface;
    pending_.push_back(std::move(e));
}

SurfaceId SdlBackend::active_surface() const {
    if (focused_) return focused_;
    // The newest shown window, which is the one on top unless the user restacked them.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (it->second->visible) return it->first;
    return 0;
}

void SdlBackend::ask_to_terminate() {
    // Every shown window is asked, the newest (a modal dialog on top of its disabled owner)
    // first. With none to ask, the next one shown is: the request is not lost.
    bool asked = false;
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (!it->second->visible) continue;
        push(EventType::CloseRequest, it->first);
        pending_.back().termination = true;
        asked = true;
    }
    if (!asked) quit_pending_ = true;
}

void SdlBackend::translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:  // SDL's own word that the program is to end
        ask_to_terminate();
        return;
    case SDL_WINDOWEVENT:
        translate_window_event(e.window);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translate_key(e.key);
        return;
    case SDL_TEXTINPUT: {
        const Window* w = find_sdl(e.text.windowID);
        const SurfaceId s = w ? w->id : active_surface();
        // SDL sends the text right after the key that typed it.
        if (!s || !e.text.text[0] || !types_text(last_key_mods_)) return;
        push(EventType::Text, s);
        pending_.back().text = e.text.text;
        return;
    }
    case SDL_MOUSEMOTION: {
        const Window* w = find_sdl(e.motion.windowID);
        if (!w) return;
        push(EventType::MouseMove, w->id);
        Event& out = pending_.back();
        out.x = e.motion.x;
        out.y = e.motion.y;
        out.buttons = held_buttons(e.motion.state);
        out.modifiers = modifiers_from(SDL_GetModState());
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const Window* w = find_sdl(e.button.windowID);
        if (e.type == SDL_MOUSEBUTTONUP && (silent_releases_ & SDL_BUTTON(e.button.button))) {
            silent_releases_ &= ~SDL_BUTTON(e.button.button);
            return;
        }
        if (!w || e.button.button < SDL_BUTTON_LEFT || e.button.button > SDL_BUTTON_RIGHT) return;
        push(e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp, w->id);
        Event& out = pending_.back();
        out.x = e.button.x;
        out.y = e.button.y;
        out.button = e.button.button;  // SDL numbers left, middle, right as the display does
        out.modifiers = modifiers_from(SDL_GetModState());
        if (e.type == SDL_MOUSEBUTTONDOWN) released_by_grab_ &= ~SDL_BUTTON(e.button.button);
        if (e.type == SDL_MOUSEBUTTONUP && (released_by_grab_ & SDL_BUTTON(e.button.button))) {
            // Ended by another client's grab, not by the user here: outside the window, so
            // that nothing takes the release for a click.
            released_by_grab_ &= ~SDL_BUTTON(e.button.button);
            out.x = out.y = -1;
        }
        return;
    }
    default:
        if (e.type == wake_event_) wake_queued_ = false;
        return;  // everything else is of no use to the window manager
    }
}

void SdlBackend::translate_window_event(const SDL_WindowEvent& e) {
    Window* w = find_sdl(e.windowID);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        push(EventType::CloseRequest, w->id);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        if (!w->minimized) {
            w->minimized = true;
            push(EventType::Minimized, w->id);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (w->minimized) {
            w->minimized = false;
            push(EventType::Restored, w->id);
        }
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // The exposure of a window being mapped is read after its first frame went out:
        // that frame painted over it, and the window need not go out again.
        if (XLink* x = xlink(); x && w->whole_put && w->xid && x->exposures_before(w->xid, w->whole_put)) break;
        [[fallthrough]];
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // What the desktop lost is in our buffer: show it again before anyone repaints.
        present_whole(*w);
        push(EventType::Exposed, w->id);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = w->id;
        push(EventType::FocusGained, w->id);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (focused_ == w->id) focused_ = 0;
        push(EventType::FocusLost, w->id);
        break;
    default:
        break;
    }
}

void SdlBackend::translate_key(const SDL_KeyboardEvent& e) {
    const Window* w = find_sdl(e.windowID);
    const SurfaceId s = w ? w->id : active_surface();
    last_key_mods_ = e.keysym.mod;
    if (!s) return;
    const int vk = virtual_key(e.keysym.scancode, e.keysym.sym, (e.keysym.mod & KMOD_NUM) != 0);
    if (!vk) return;
    const unsigned mods = modifiers_from(e.keysym.mod);
    const bool down = e.type == SDL_KEYDOWN;
    // Without a window manager (or with one that leaves it to the program) Alt+F4 reaches us
    // as a key; it means what the desktop's close shortcut means.
    if (down && vk == kVkF4 && (mods & ModAlt)) {
        if (!e.repeat) push(EventType::CloseRequest, s);
        return;
    }
    push(down ? EventType::KeyDown : EventType::KeyUp, s);
    Event& out = pending_.back();
    out.vk = vk;
    out.scancode = pc_scancode(e.keysym.scancode);
    out.repeat = e.repeat != 0;
    out.modifiers = mods;
}

}  // namespace display::sdl
