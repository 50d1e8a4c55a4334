#include "xvfb_session.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qtest {

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

XvfbSession::XvfbSession(int width, int height)
{
    // Another test may take the same display number at the same moment: then Xvfb exits at
    // once and the next free number is tried.
    int number = 90 + (getpid() % 50);
    for (int attempt = 0; attempt < 8 && pid_ <= 0; ++attempt, ++number) {
        while (number < 400 && (exists("/tmp/.X" + std::to_string(number) + "-lock") ||
                                exists("/tmp/.X11-unix/X" + std::to_string(number))))
            ++number;
        if (number >= 400) {
            why_ = "no free display number";
            return;
        }
        start(number, width, height);
    }
}

void XvfbSession::start(int number, int width, int height)
{
    display_ = ":" + std::to_string(number);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";

    pid_t pid = fork();
    if (pid < 0) {
        why_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed"
                                                                    : "Xvfb exited at start-up";
            return;
        }
        if (exists(socket) && run("xdpyinfo >/dev/null 2>&1") == 0) {
            why_.clear();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "Xvfb did not answer within 10 seconds";
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

XvfbSession::~XvfbSession()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

int XvfbSession::run(const std::string& command, std::string* output) const
{
    const std::string full = "export DISPLAY=" + display_ + "; " + command;
    FILE* p = popen(full.c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        if (output)
            output->append(buf.data(), n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qtest
