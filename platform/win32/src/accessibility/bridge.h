// The loaded bridge, as the process state keeps it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "atspi/bridge.h"
#include "win32/windows.h"

namespace win32::a11y {

struct Bridge {
    Bridge() = default;
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    ~Bridge();  // stops the watcher and leaves the bus

    void watch(int fd);  // the watcher's loop

    // Null until loaded: a bridge that is wanted waits for the loop's idle step.
    void* library = nullptr;
    const qv_a11y_module* module = nullptr;
    qv_a11y_bridge* bridge = nullptr;
    int stop_pipe[2] = {-1, -1};
    std::thread watcher;
    std::mutex mutex;
    std::condition_variable rearmed;
    bool armed = true;  // the watcher may sleep on the descriptor
    bool stopping = false;

    int idle_steps = 0;  // before the bridge is loaded

    // What the idle step last saw (see serve()).
    std::vector<HWND> seen_top_levels;
    HWND seen_active = nullptr;
    HWND seen_focus = nullptr;
    std::string seen_caption;  // the active window's
};

}  // namespace win32::a11y
