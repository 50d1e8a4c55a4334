#include "x_tools.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace xt {

std::string run(const std::string& command, int* exit_code) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (exit_code) *exit_code = 127;
        return out;
    }
    std::array<char, 512> chunk;
    std::size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    const int status = pclose(pipe);
    if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string window_with_title(const std::string& title) {
    // --sync waits for the window to be mapped; timeout keeps a missing one from hanging.
    std::string ids = run("timeout 10 xdotool search --sync --onlyvisible --name '^" + title + "$'");
    return ids.substr(0, ids.find('\n'));
}

display::Image grab(const display::Rect& area) {
    const std::string path = "xvfb_grab_" + std::to_string(getpid()) + ".png";
    run("import -window root -crop " + std::to_string(area.width) + "x" +
        std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
        std::to_string(area.y) + " +repage " + path);
    display::Image image;
    std::string error;
    display::read_png(path, image, error);
    std::remove(path.c_str());
    return image;
}

bool send_delete_window(const std::string& window_id) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = std::strtoul(window_id.c_str(), nullptr, 10);
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev) != 0;
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return sent;
}

std::string read_selection(const std::string& selection) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return "";
    const Atom which = XInternAtom(dpy, selection.c_str(), False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom into = XInternAtom(dpy, "QUORVEL_XT_SELECTION", False);
    const ::Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    std::string text;
    if (XGetSelectionOwner(dpy, which) != None) {
        XConvertSelection(dpy, which, utf8, into, requestor, CurrentTime);
        XFlush(dpy);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        XEvent ev{};
        bool answered = false;
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            if (!XCheckTypedWindowEvent(dpy, requestor, SelectionNotify, &ev)) {
                usleep(10000);
                continue;
            }
            answered = true;
            if (ev.xselection.property == None) break;
            Atom type = None;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, requestor, into, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                   &count, &left, &data) == Success &&
                data) {
                if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
                XFree(data);
            }
        }
    }
    XDestroyWindow(dpy, requestor);
    XCloseDisplay(dpy);
    return text;
}

std::string unique_title(const std::string& stem) {
    static int counter = 0;
    return stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

bool pump_until(display::Backend& backend, const std::function<bool(const display::Event&)>& done,
                std::vector<display::Event>* seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    display::Event e;
    while (std::chrono::steady_clock::now() < deadline) {
        backend.wait(100);
        while (backend.poll_event(e)) {
            if (seen) seen->push_back(e);
            if (done(e)) return true;
        }
    }
    return false;
}

std::vector<display::Event> drain(display::Backend& backend) {
    std::vector<display::Event> events;
    display::Event e;
    for (int round = 0; round < 3; ++round) {
        backend.wait(50);
        while (backend.poll_event(e)) events.push_back(e);
    }
    return events;
}

}  // namespace xt
