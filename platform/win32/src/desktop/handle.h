// Window handles that name one window on the whole desktop.
//
// The high half carries the process's desktop-wide number, which the atom table hands out once
// and never again in the desktop's life; the low half is the process's own handle, opaque here.
// A handle of a process that is gone names nothing, even when its PID has been reused, because
// no later process gets its number.
#pragma once

#include <cstdint>
#include <string>

namespace win32::desktop {

using Handle = std::uint64_t;

constexpr Handle make_handle(std::uint32_t process, std::uint32_t local)
{
    return (static_cast<Handle>(process) << 32) | local;
}
constexpr std::uint32_t process_of(Handle handle) { return static_cast<std::uint32_t>(handle >> 32); }
constexpr std::uint32_t local_of(Handle handle) { return static_cast<std::uint32_t>(handle); }

// A request about this local half is about every top-level window of its process (a broadcast,
// HWND_BROADCAST's value); no window ever has it.
constexpr std::uint32_t kBroadcastLocal = 0xFFFF;

// The name of the process's socket in the desktop directory.
inline std::string socket_name(std::uint32_t process) { return "peer-" + std::to_string(process); }

}  // namespace win32::desktop
