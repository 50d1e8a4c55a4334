// The test peer as a child process on a given desktop directory.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qtest {

class PeerProcess {
public:
    // `through_wake`: the peer's loop sleeps as a display backend's would, woken by the
    // receiver's callback, instead of polling the receiver's signal_fd().
    explicit PeerProcess(const std::string& desktop, bool through_wake = false)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::setenv("QUORVEL_DESKTOP", desktop.c_str(), 1);
            ::setenv("QTEST_PEER_WAKE", through_wake ? "1" : "0", 1);
            ::execl(QUORVEL_TEST_PEER, QUORVEL_TEST_PEER, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        FILE* from = ::fdopen(out[0], "r");
        unsigned number = 0;
        if (from && std::fscanf(from, "ready %u", &number) == 1)
            process_ = number;
        if (from)
            std::fclose(from);
    }
    ~PeerProcess()
    {
        kill();
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The peer's desktop process number; 0 when it did not start.
    unsigned process() const { return process_; }
    pid_t pid() const { return pid_; }
    // Ends the peer with SIGKILL and returns its wait status.
    int kill()
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, SIGKILL);
        return reap();
    }
    // Waits for the peer to end by itself.
    int reap()
    {
        int status = -1;
        if (pid_ > 0)
            ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (stdin_ >= 0)
            ::close(stdin_);
        stdin_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    unsigned process_ = 0;
};

}  // namespace qtest
