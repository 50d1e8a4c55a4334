#include "private_x.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qtest {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PrivateX::PrivateX() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        why_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const std::string fd = std::to_string(pipe_fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    pid_ = pid;
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    if (number.empty()) {
        int status = 0;
        waitpid(pid_, &status, 0);
        why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed" : "Xvfb did not start";
        pid_ = -1;
        return;
    }
    number_ = std::atoi(number.c_str());
    display_ = ":" + number;
}

void PrivateX::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // A killed server leaves its lock and socket behind; they are ours to clear.
    std::remove(("/tmp/.X" + std::to_string(number_) + "-lock").c_str());
    std::remove(("/tmp/.X11-unix/X" + std::to_string(number_)).c_str());
}

PrivateX::~PrivateX() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

Program::Program(const std::string& path, const Launch& how) {
    char name[] = "/tmp/quorvel-stderr-XXXXXX";
    const int err = mkstemp(name);
    err_path_ = name;
    pid_ = fork();
    if (pid_ != 0) {
        close(err);
        return;
    }
    // Under the sanitizers the program's standard error holds only what it says itself: the
    // table of suppressed leaks (of libraries, not ours) is left out; a leak is still reported.
    if (const char* lsan = std::getenv("LSAN_OPTIONS"))
        setenv("LSAN_OPTIONS", (std::string(lsan) + ":print_suppressions=0").c_str(), 1);
    for (const auto& [variable, value] : how.env) {
        if (value)
            setenv(variable.c_str(), value->c_str(), 1);
        else
            unsetenv(variable.c_str());
    }
    if (how.close_standard) {
        close(err);
        close(0);
        close(1);
        close(2);
    } else {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(err, 2);
    }
    const std::string leaf = path.substr(path.rfind('/') + 1);
    if (how.args.empty())
        execl(path.c_str(), leaf.c_str(), static_cast<char*>(nullptr));
    else
        execl(path.c_str(), leaf.c_str(), how.args.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

Program::~Program() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::remove(err_path_.c_str());
}

int Program::wait_for_exit(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!ended_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

bool Program::running() {
    return wait_for_exit(0) == -1 && !ended_;
}

std::string Program::stderr_text() const {
    std::ifstream in(err_path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double Program::cpu_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace qtest
