// Starts a private Xvfb server for one test program and runs commands against it.
#pragma once

#include <string>

namespace qtest {

class XvfbSession {
public:
    // Starts Xvfb with one screen of the given size; check ok() and why() afterwards.
    XvfbSession(int width, int height);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    const std::string& display() const { return display_; }

    // Runs a shell command with DISPLAY set to this server; returns its exit status and output.
    int run(const std::string& command, std::string* output = nullptr) const;

private:
    void start(int number, int width, int height);

    int pid_ = -1;
    std::string display_;
    std::string why_;
};

}  // namespace qtest
