#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "desktop/receiver_parts.h"

namespace win32::desktop {
namespace {

constexpr UINT kGetText = 0x000D, kSetText = 0x000C, kGetTextLength = 0x000E, kUser = 0x0400;

bool same_ascii_case(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool carries_address(UINT msg)
{
    switch (msg) {
    case 0x0001:  // WM_CREATE
    case 0x0024:  // WM_GETMINMAXINFO
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case 0x0039:  // WM_COMPAREITEM
    case 0x0046:  // WM_WINDOWPOSCHANGING
    case 0x0047:  // WM_WINDOWPOSCHANGED
    case 0x004A:  // WM_COPYDATA
    case 0x004E:  // WM_NOTIFY
    case 0x0053:  // WM_HELP
    case 0x007C:  // WM_STYLECHANGING
    case 0x007D:  // WM_STYLECHANGED
    case 0x0081:  // WM_NCCREATE
    case 0x0083:  // WM_NCCALCSIZE
    case 0x0087:  // WM_GETDLGCODE (lParam: the MSG being asked about)
    case 0x0110:  // WM_INITDIALOG (lParam: the creator's parameter, which dialog procedures read through)
    case 0x00B0:  // EM_GETSEL (both parameters may point at DWORDs)
    case 0x00B2:  // EM_GETRECT
    case 0x00B3:  // EM_SETRECT
    case 0x00B4:  // EM_SETRECTNP
    case 0x00C2:  // EM_REPLACESEL
    case 0x00C4:  // EM_GETLINE
    case 0x00CB:  // EM_SETTABSTOPS
    case 0x0214:  // WM_SIZING
    case 0x0216:  // WM_MOVING
        return true;
    default:
        return false;
    }
}

Reply Receiver::answer(const Request& request)
{
    Reply reply;
    const Handle window = request.header.window;
    const std::uint32_t local = local_of(window);
    const bool mine = process_of(window) == process_ && local != 0;
    switch (request.header.kind) {
    case Kind::list: {
        std::size_t budget = kMaxPayload - 64;
        for (auto& w : windows_.top_level_windows()) {
            WindowInfo info{make_handle(process_, w.handle), static_cast<std::uint32_t>(::getpid()), w.thread,
                            w.class_name.substr(0, 255), w.caption.substr(0, kListedCaption)};
            const std::size_t size = 28 + info.class_name.size() + info.caption.size();
            if (size > budget || reply.windows.size() >= 4096)
                break;
            budget -= size;
            reply.windows.push_back(std::move(info));
        }
        return reply;
    }
    case Kind::find:
        for (auto& w : windows_.top_level_windows()) {
            if (request.find.class_name && !same_ascii_case(*request.find.class_name, w.class_name))
                continue;
            if (request.find.caption && !same_ascii_case(*request.find.caption, w.caption))
                continue;
            reply.value = static_cast<std::int64_t>(make_handle(process_, w.handle));
            return reply;
        }
        reply.status = Status::no_window;
        return reply;
    case Kind::child:
        if (mine && windows_.is_window(local)) {
            if (std::uint32_t child = windows_.child_by_id(local, request.child_id)) {
                reply.value = static_cast<std::int64_t>(make_handle(process_, child));
                return reply;
            }
        }
        reply.status = Status::no_window;
        return reply;
    case Kind::is_window:
        if (!mine || !windows_.is_window(local))
            reply.status = Status::no_window;
        else {
            reply.value = ::getpid();  // for GetWindowThreadProcessId
            // Every window of the process is answered for on the thread that owns it, this one.
            reply.windows.push_back({window, static_cast<std::uint32_t>(::getpid()),
                                     static_cast<std::uint32_t>(::gettid()), "", ""});
        }
        return reply;
    case Kind::send:
        if (!mine)
            reply.status = Status::no_window;
        else if (local == kBroadcastLocal)
            reply = answer_broadcast(request.message);
        else
            reply = answer_send(local, request.message);
        return reply;
    case Kind::post: {
        const MessageRequest& m = request.message;
        if (!mine || !(m.msg >= kUser || (!carries_address(m.msg) && m.msg != kGetText && m.msg != kSetText)))
            return reply;
        if (local != kBroadcastLocal) {
            windows_.post(local, m.msg, static_cast<WPARAM>(m.wparam), static_cast<LPARAM>(m.lparam));
            return reply;
        }
        for (const auto& w : windows_.top_level_windows())
            windows_.post(w.handle, m.msg, static_cast<WPARAM>(m.wparam), static_cast<LPARAM>(m.lparam));
        return reply;
    }
    case Kind::reply:
        break;
    }
    return reply;
}

// A broadcast carries plain integers only: a text would be asked of, or given to, every window.
Reply Receiver::answer_broadcast(const MessageRequest& m)
{
    Reply reply;
    if (m.msg == kGetText || m.msg == kSetText || (m.msg < kUser && carries_address(m.msg))) {
        reply.status = Status::refused;
        return reply;
    }
    // The windows as they stood when the broadcast came: a window made or destroyed by one of the
    // sends is not looked for again.
    for (const auto& w : windows_.top_level_windows())
        answer_send(w.handle, m);
    return reply;
}

Reply Receiver::answer_send(std::uint32_t local, const MessageRequest& m)
{
    Reply reply;
    if (!windows_.is_window(local)) {
        reply.status = Status::no_window;
        return reply;
    }
    struct Delivering {
        int& depth;
        explicit Delivering(int& d) : depth(d) { ++depth; }
        ~Delivering() { --depth; }
    } scope(delivering_);
    if (m.msg == kGetText) {
        // The window writes into a buffer of ours, as large as the sender asked for (bounded);
        // what comes back is what the window wrote, never more than that buffer.
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(m.wparam, kMaxText + 1));
        std::string buffer(std::max<std::size_t>(size, 1), '\0');
        const LRESULT result = windows_.deliver(local, m.msg, size, reinterpret_cast<LPARAM>(buffer.data()));
        std::size_t length = size == 0 ? 0 : static_cast<std::size_t>(std::clamp<LRESULT>(result, 0, static_cast<LRESULT>(size - 1)));
        length = std::min(length, ::strnlen(buffer.data(), size));
        reply.text.assign(buffer.data(), length);
        reply.value = static_cast<std::int64_t>(length);
        return reply;
    }
    if (m.msg == kSetText) {
        std::string text = m.text.value_or("");
        reply.value = windows_.deliver(local, m.msg, 0, m.text ? reinterpret_cast<LPARAM>(text.c_str()) : 0);
        return reply;
    }
    if (m.msg == kGetTextLength) {
        reply.value = windows_.deliver(local, m.msg, 0, 0);
        return reply;
    }
    if (m.msg < kUser && carries_address(m.msg)) {
        reply.status = Status::refused;
        return reply;
    }
    reply.value = windows_.deliver(local, m.msg, static_cast<WPARAM>(m.wparam), static_cast<LPARAM>(m.lparam));
    return reply;
}

}  // namespace win32::desktop
