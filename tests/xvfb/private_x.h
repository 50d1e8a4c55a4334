// An Xvfb server of the test's own, which the test may kill at any moment, and the program
// started against it with the environment and descriptors a case asks for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace qtest {

class PrivateX {
public:
    PrivateX();  // check ok()
    ~PrivateX();
    PrivateX(const PrivateX&) = delete;
    PrivateX& operator=(const PrivateX&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    const std::string& display() const { return display_; }
    // Kills the server outright (SIGKILL), as a crash would.
    void kill_now();

private:
    pid_t pid_ = -1;
    int number_ = -1;
    std::string display_;
    std::string why_;
};

struct Launch {
    // Variables to set; an empty optional removes the variable.
    std::map<std::string, std::optional<std::string>> env;
    std::string args;             // one argument, or none when empty
    bool close_standard = false;  // start with descriptors 0, 1 and 2 closed
};

// How to start the program against that display alone: no headless display, DPI setting or
// Wayland inherited from the test's own environment.
inline Launch on_display(const std::string& display, Launch how = {})
{
    how.env.emplace("DISPLAY", display);
    how.env.emplace("QUORVEL_DISPLAY", std::nullopt);
    how.env.emplace("QUORVEL_DPI", std::nullopt);
    how.env.emplace("WAYLAND_DISPLAY", std::nullopt);
    return how;
}

// A program of the build running in the background; what it writes to standard error is kept.
class Program {
public:
    Program(const std::string& path, const Launch& how);
    ~Program();  // kills it if it still runs
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once it ended within `seconds` (-1: still running or killed by a signal).
    int wait_for_exit(double seconds);
    bool running();
    std::string stderr_text() const;
    // Seconds of processor time it has used so far.
    double cpu_seconds() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
    std::string err_path_;
};

}  // namespace qtest
