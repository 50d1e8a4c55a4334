// Small blocking helpers over Unix stream sockets, with deadlines, used by both ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace win32::desktop {

using Clock = std::chrono::steady_clock;

enum class IoResult { ok, timeout, closed };

// Writes everything, waiting at most until `deadline` for room; never raises SIGPIPE.
IoResult write_all(int fd, std::string_view data, Clock::time_point deadline);
// The uid of the process at the other end of a connected socket; -1 when unknown.
long peer_uid(int fd);
// Milliseconds from now until the deadline, for poll(); -1 for Clock::time_point::max().
int poll_timeout(Clock::time_point deadline);

}  // namespace win32::desktop
