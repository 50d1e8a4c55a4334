#include "window/desktop_link.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "desktop/receiver.h"
#include "desktop/session.h"
#include "system/backend.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

using desktop::Handle;

// What the receiver asks of this process's windows. Every call comes on the thread that
// answers the desktop, from Receiver::dispatch() inside one of its message waits.
class PlatformWindows final : public desktop::LocalWindows {
public:
    explicit PlatformWindows(std::uint32_t process) : process_(process) {}

    std::vector<Window> top_level_windows() override
    {
        std::vector<Window> found;
        for (const Wnd* w : wm().top_levels)
            found.push_back({desktop::local_of(to_desktop(w->handle)), w->thread, w->cls ? w->cls->name : "", w->text});
        return found;
    }
    std::uint32_t child_by_id(std::uint32_t parent, int id) override
    {
        return desktop::local_of(to_desktop(GetDlgItem(full(parent), id)));
    }
    bool is_window(std::uint32_t handle) override { return wnd_from_handle(full(handle)) != nullptr; }
    LRESULT deliver(std::uint32_t handle, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        Wnd* w = wnd_from_handle(full(handle));
        if (!w)
            return 0;
        LRESULT result = send(w, msg, wParam, lParam, true);
        collect_graveyard();
        return result;
    }
    bool post(std::uint32_t handle, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        HWND hwnd = full(handle);
        return wnd_from_handle(hwnd) && PostMessageA(hwnd, msg, wParam, lParam);
    }

private:
    HWND full(std::uint32_t local) const { return from_desktop(desktop::make_handle(process_, local)); }
    std::uint32_t process_;
};

struct Answering {
    std::unique_ptr<PlatformWindows> windows;
    std::unique_ptr<desktop::Receiver> receiver;
};

// Set once, by the thread that made the first top-level window; a forked child forgets it
// (the listener thread stayed with the parent) and starts its own when it needs one.
std::atomic<Answering*> g_answering{nullptr};
bool g_answer_tried = false;
std::atomic<unsigned> g_generation{0};  // counts forks, so that a child's senders start afresh
thread_local bool t_answers = false;
thread_local bool t_watching = false;         // the display's wait watches signal_fd()
thread_local bool t_read_after_wait = false;  // the last wait did

struct ThreadSender {
    unsigned generation = 0;
    desktop::Receiver* own = nullptr;
    std::unique_ptr<desktop::Sender> sender;
    // Senders replaced while a call of theirs may still be on the stack.
    std::vector<std::unique_ptr<desktop::Sender>> retired;
};
thread_local ThreadSender t_sender;

void forget_in_child()
{
    g_answering.store(nullptr);  // left allocated: its thread and socket are the parent's
    g_answer_tried = false;
    t_answers = false;
    ++g_generation;
}

void stop_answering()
{
    // At exit, while the display still stands: the listener goes, and the socket with it.
    Answering* a = g_answering.exchange(nullptr);
    if (a) {
        a->receiver.reset();
        delete a;
    }
}

desktop::Receiver* own_receiver()
{
    Answering* a = g_answering.load(std::memory_order_acquire);
    return (a && t_answers) ? a->receiver.get() : nullptr;
}

}  // namespace

bool is_foreign(HWND hwnd)
{
    const std::uint32_t process = desktop::process_of(to_desktop(hwnd));
    if (process == 0 || wnd_from_handle(hwnd))
        return false;
    return process != desktop_process();
}

desktop::Sender* desktop_sender()
{
    desktop::Session* session = desktop_session();
    if (!session)
        return nullptr;
    ThreadSender& t = t_sender;
    desktop::Receiver* own = own_receiver();
    const unsigned generation = g_generation.load();
    if (!t.sender || t.generation != generation || t.own != own) {
        if (t.sender)
            t.retired.push_back(std::move(t.sender));
        t.sender = std::make_unique<desktop::Sender>(session->directory(), own);
        t.generation = generation;
        t.own = own;
    }
    return t.sender.get();
}

void set_error_for(desktop::Status status)
{
    switch (status) {
    case desktop::Status::ok:
        return;
    case desktop::Status::timeout:
    case desktop::Status::hung:
        SetLastError(ERROR_TIMEOUT);
        return;
    case desktop::Status::refused:
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    case desktop::Status::protocol:
        SetLastError(ERROR_INVALID_DATA);
        return;
    default:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return;
    }
}

void answer_desktop_requests()
{
    if (g_answering.load(std::memory_order_acquire) || g_answer_tried)
        return;
    g_answer_tried = true;
    desktop::Session* session = desktop_session();
    if (!session)
        return;  // the join has said why
    static const bool kForkHandled = (pthread_atfork(nullptr, nullptr, forget_in_child), true);
    (void)kForkHandled;
    // The display exists before the listener that wakes it, and so outlives it at exit.
    backend();
    auto a = std::make_unique<Answering>();
    a->windows = std::make_unique<PlatformWindows>(session->process());
    std::string why;
    a->receiver = desktop::Receiver::start(
        session->directory(), session->process(), *a->windows, [] { wake_display(); }, &why);
    if (!a->receiver) {
        std::fprintf(stderr, "%s; other programs cannot reach this one's windows\n", why.c_str());
        return;
    }
    t_answers = true;
    g_answering.store(a.release(), std::memory_order_release);
    std::atexit(stop_answering);
}

void dispatch_desktop_requests()
{
    if (desktop::Receiver* r = own_receiver()) {
        r->set_waiting(false);  // looking for messages now: not hung
        // After a wait that watched signal_fd(), requests may wait unread on their connections,
        // which only dispatch() looks at.
        if (r->has_requests() || std::exchange(t_read_after_wait, false))
            r->dispatch();
    }
}

DesktopWait::DesktopWait() : set_(false)
{
    if (desktop::Receiver* r = own_receiver()) {
        // A display that watches signal_fd() itself lets this thread read each request from its
        // connection, without the listener handing it over and waking the display.
        t_watching = backend().watch_in_wait(r->signal_fd());
        r->set_waiting(true, t_watching);
        set_ = true;
    }
}

DesktopWait::~DesktopWait()
{
    if (!set_)
        return;
    if (t_watching) {
        backend().watch_in_wait(-1);
        t_watching = false;
        t_read_after_wait = true;
    }
    if (desktop::Receiver* r = own_receiver())
        r->set_waiting(false);
}

}  // namespace win32
