// Loading the bridge and serving it on the windows' thread. A thread of the bridge's own sleeps
// on the bus's descriptor and only wakes the display's wait; the loop's idle step then answers
// on the windows' thread, and the watcher sleeps again once that is done. It exists only while
// the bridge is loaded.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "accessibility/accessibility.h"
#include "accessibility/bridge.h"
#include "accessibility/model.h"
#include "message/queue.h"
#include "system/backend.h"
#include "win32/platform.h"

namespace win32::a11y {

Bridge::~Bridge()
{
    if (watcher.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        rearmed.notify_one();
        const char byte = 0;
        (void)!write(stop_pipe[1], &byte, 1);
        watcher.join();
    }
    for (int fd : stop_pipe)
        if (fd >= 0)
            close(fd);
    if (bridge)
        module->stop(bridge);
    // The library stays mapped: libdbus keeps process-wide state that must not go away.
}

void Bridge::watch(int fd)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            rearmed.wait(lock, [&] { return armed || stopping; });
            if (stopping)
                return;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;  // interrupted
        if (fds[1].revents)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            armed = false;
        }
        wake_display();
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return;  // the bus has gone; the loop answers what is left
    }
}

namespace {

// Whether this process wants the bridge is decided once, from its environment.
std::atomic<bool> g_decided_off{false};

bool session_bus_present()
{
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a)
        return true;
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
        struct stat st;
        const std::string path = std::string(dir) + "/bus";
        return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    return false;
}

std::string directory_of_executable()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string s(path, static_cast<std::size_t>(n));
    const std::size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

// Beside the installed program; a program of the build tree takes the build's module.
void* open_module(std::string& why)
{
    const std::string dir = directory_of_executable();
    std::string tried[2];
    if (!dir.empty())
        tried[0] = dir + "/" QUORVEL_ATSPI_INSTALLED;
    const std::string tree = QUORVEL_BUILD_TREE;
    if (dir.compare(0, tree.size(), tree) == 0 && (dir.size() == tree.size() || dir[tree.size()] == '/'))
        tried[1] = QUORVEL_ATSPI_BUILT;
    for (const std::string& path : tried) {
        if (path.empty() || access(path.c_str(), R_OK) != 0)
            continue;
        if (void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return lib;
        why = dlerror();
        return nullptr;
    }
    why = "the bridge module is not installed";
    return nullptr;
}

void raise(int kind, HWND hwnd, int state = 0, int detail1 = 0, int detail2 = 0, const char* text = nullptr)
{
    Bridge* b = process_state().accessibility.get();
    if (!b || !b->bridge || !hwnd)
        return;
    qv_a11y_event e{kind, node_of(hwnd), state, detail1, detail2, text};
    b->module->event(b->bridge, &e);
}

int state_number(State s)
{
    switch (s) {
    case State::checked: return 4;
    case State::indeterminate: return 32;
    case State::enabled: return 8;
    case State::focused: return 12;
    case State::is_default: return 39;
    case State::editable: return 7;
    case State::showing: return 25;
    case State::visible: return 30;
    }
    return 0;
}

}  // namespace

Want wanted(const char* setting, bool session_bus, bool headless)
{
    if (setting && std::strcmp(setting, "1") == 0)
        return Want::forced;
    if ((setting && std::strcmp(setting, "0") == 0) || !session_bus || headless)
        return Want::off;
    return Want::on;
}

namespace {

Want decide()
{
    if (g_decided_off.load())
        return Want::off;
    const Want want = wanted(std::getenv("QUORVEL_ACCESSIBILITY"), session_bus_present(),
                             std::strcmp(backend().name(), "headless") == 0);
    if (want == Want::off)
        g_decided_off = true;
    return want;
}

}  // namespace

namespace {

bool idle_step();

}  // namespace

void start_if_wanted()
{
    ProcessState& state = process_state();
    if (state.accessibility || decide() == Want::off)
        return;
    // Wanted: the bridge waits, unloaded, for the loop. Asking the desktop and joining its bus
    // take round trips that the first frame must not wait for: the first idle step lets the
    // frame be presented and comes straight back, the second starts the bridge. The program's
    // own idle step (or a test's) keeps running before this one.
    state.accessibility = std::make_unique<Bridge>();
    IdleHook previous = state.queue->idle_hook;
    set_idle_hook([previous] {
        const bool before = previous ? previous() : false;
        return idle_step() || before;
    });
}

void start()
{
    ProcessState& state = process_state();
    if (listening())
        return;
    const Want want = decide();
    if (want == Want::off) {
        state.accessibility.reset();
        return;
    }
    const bool forced = want == Want::forced;
    if (!state.accessibility)
        state.accessibility = std::make_unique<Bridge>();
    Bridge* b = state.accessibility.get();
    std::string why;
    b->library = open_module(why);
    auto entry = b->library ? reinterpret_cast<qv_a11y_entry>(dlsym(b->library, QV_A11Y_ENTRY)) : nullptr;
    b->module = entry ? entry() : nullptr;
    if (b->library && (!b->module || b->module->abi != QV_A11Y_ABI))
        why = "the bridge module does not match this program";
    if (b->module && b->module->abi == QV_A11Y_ABI) {
        char reason[256] = "";
        b->bridge = b->module->start(&host(), forced ? 1 : 0, reason, sizeof reason);
        why = reason;
    }
    const int fd = b->bridge ? b->module->fd(b->bridge) : -1;
    if (fd < 0 || pipe2(b->stop_pipe, O_CLOEXEC) != 0) {
        // Not on, or not reachable: say so only where it was asked for.
        if (forced)
            std::fprintf(stderr, "Accessibility was asked for but is not available: %s\n", why.c_str());
        g_decided_off = true;
        state.accessibility.reset();  // and with it the connection, if there was one
        return;
    }
    b->watcher = std::thread([b, fd] { b->watch(fd); });
    pthread_setname_np(b->watcher.native_handle(), "a11y-watch");
}

bool listening()
{
    const Bridge* b = process_state().accessibility.get();
    return b && b->bridge;
}

namespace {

// What can be seen from outside without any window's help is followed here, once each time the
// loop has done its work: the top-level windows that came and went, the active window and its
// caption, and the focus. Each is a comparison or two per idle step, and only while the bridge
// is loaded. The controls tell of their checks and their text themselves.
void follow_changes(Bridge& b)
{
    std::vector<HWND> tops = top_level_windows();
    if (tops != b.seen_top_levels) {
        for (std::size_t i = 0; i < b.seen_top_levels.size(); ++i) {
            HWND w = b.seen_top_levels[i];
            if (std::find(tops.begin(), tops.end(), w) == tops.end())
                raise(QV_EVENT_WINDOW_DESTROYED, w, 0, static_cast<int>(i));
        }
        for (std::size_t i = 0; i < tops.size(); ++i) {
            HWND w = tops[i];
            if (std::find(b.seen_top_levels.begin(), b.seen_top_levels.end(), w) == b.seen_top_levels.end())
                raise(QV_EVENT_WINDOW_CREATED, w, 0, static_cast<int>(i));
        }
        b.seen_top_levels = std::move(tops);
    }
    HWND active = GetActiveWindow();
    std::string caption = active ? text_of_window(active) : std::string();
    if (active != b.seen_active) {
        if (b.seen_active && IsWindow(b.seen_active))
            window_activated(b.seen_active, false);
        if (active)
            window_activated(active, true);
        b.seen_active = active;
    } else if (active && caption != b.seen_caption) {
        name_changed(active);
    }
    b.seen_caption = std::move(caption);
    HWND focus = GetFocus();
    const bool moved = focus != b.seen_focus;
    if (moved) {
        if (b.seen_focus && IsWindow(b.seen_focus))
            state_changed(b.seen_focus, State::focused, false);
        if (focus)
            focus_changed(focus);
        b.seen_focus = focus;
    }
}

bool idle_step()
{
    Bridge* b = process_state().accessibility.get();
    if (!b)
        return false;
    if (!b->bridge) {
        if (b->idle_steps++ == 0) {
            wake_display();
            return false;
        }
        start();  // may drop b
        return listening();
    }
    return serve();
}

}  // namespace

bool serve()
{
    if (!listening())
        return false;
    Bridge* b = process_state().accessibility.get();
    const int handled = b->module->process(b->bridge);
    follow_changes(*b);
    if (handled < 0)
        return false;  // inside an answer: the watcher sleeps until that answer is done
    {
        std::lock_guard<std::mutex> lock(b->mutex);
        b->armed = true;
    }
    b->rearmed.notify_one();
    return handled > 0;
}

void focus_changed(HWND hwnd)
{
    raise(QV_EVENT_FOCUS, hwnd);
}

void state_changed(HWND hwnd, State state, bool on)
{
    raise(QV_EVENT_STATE, hwnd, state_number(state), on ? 1 : 0);
}

namespace {

// The text an event carries: a password's only as marks, as its Text reads.
std::string readable(HWND hwnd, std::string_view text)
{
    if (!is_password_field(hwnd))
        return std::string(text);
    return std::string(static_cast<std::size_t>(char_count(text)), '*');
}

}  // namespace

void text_inserted(HWND hwnd, std::size_t byte_offset, std::string_view text)
{
    if (!listening())
        return;
    const std::string shown = readable(hwnd, text);
    raise(QV_EVENT_TEXT_INSERTED, hwnd, 0, char_offset(hwnd, byte_offset), char_count(text), shown.c_str());
}

void text_removed(HWND hwnd, std::size_t byte_offset, std::string_view text)
{
    if (!listening())
        return;
    const std::string shown = readable(hwnd, text);
    raise(QV_EVENT_TEXT_REMOVED, hwnd, 0, char_offset(hwnd, byte_offset), char_count(text), shown.c_str());
}

void caret_moved(HWND hwnd, std::size_t byte_offset)
{
    if (listening())
        raise(QV_EVENT_CARET, hwnd, 0, char_offset(hwnd, byte_offset));
}

void selection_changed(HWND hwnd)
{
    raise(QV_EVENT_SELECTION, hwnd);
}

void window_created(HWND hwnd)
{
    if (listening())
        raise(QV_EVENT_WINDOW_CREATED, hwnd, 0, top_level_index(hwnd));
}

void window_destroyed(HWND hwnd)
{
    if (listening())
        raise(QV_EVENT_WINDOW_DESTROYED, hwnd, 0, top_level_index(hwnd));
}

void window_activated(HWND hwnd, bool active)
{
    raise(active ? QV_EVENT_WINDOW_ACTIVATED : QV_EVENT_WINDOW_DEACTIVATED, hwnd);
}

void name_changed(HWND hwnd)
{
    raise(QV_EVENT_NAME, hwnd);
}

}  // namespace win32::a11y
