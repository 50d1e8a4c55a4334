// Runs a bare SDL2 window and a program alternately under a private Xvfb and compares how soon
// each paints its first frame and how much memory it has used by then.
//
//   firstpaint [-n RUNS] [-v] PROBE BARE PROGRAM [ARGS...]
//
// PROBE is the preloaded frame probe (libfirstpaint_probe.so), which reports every window-surface
// update of a shown window and the moment the program first waits for events after one. The
// first frame is the last update before that wait: the start-up painting is complete then. Each
// run is timed from just before the spawn; its peak resident size is wait4's ru_maxrss, taken
// after the program is killed at the first frame, and the shared objects it has mapped by then
// (the probe among them, in both) are counted from /proc, and the probe counts the X round
// trips (requests whose reply the program waited for) made before the first frame.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kProbeFd = 200;
constexpr int kTimeoutMs = 20000;

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Sample {
    double first_present_ms = 0;
    double first_frame_ms = 0;
    double peak_rss_mb = 0;
    int presents = 0;
    int libraries = 0;
    int round_trips = 0;  // X requests whose reply the program waited for, up to the first frame
};

struct Run {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Sample> samples;
};

bool verbose = false;

// Reads the probe's lines until the program goes idle after painting; false on a timeout or an
// early end.
bool read_probe(int fd, long long start, Sample& s)
{
    std::string pending;
    long long last_present = 0;
    long long deadline = start + static_cast<long long>(kTimeoutMs) * 1000000LL;
    for (;;) {
        int left = static_cast<int>((deadline - now_ns()) / 1000000LL);
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int got = poll(&p, 1, left);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            const char* fields = line.c_str() + line.find(' ') + 1;
            char* after = nullptr;
            long long t = std::strtoll(fields, &after, 10);
            if (line.rfind("present ", 0) == 0) {
                if (!last_present)
                    s.first_present_ms = static_cast<double>(t - start) / 1e6;
                last_present = t;
                ++s.presents;
            } else if (line.rfind("idle ", 0) == 0 && last_present) {
                s.first_frame_ms = static_cast<double>(last_present - start) / 1e6;
                s.round_trips = static_cast<int>(std::strtol(after, nullptr, 10));
                return true;
            }
        }
    }
}

// Shared objects mapped by a live process, the program's own file not counted.
int mapped_libraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> seen;
    std::string line;
    while (std::getline(maps, line)) {
        std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            seen.insert(line.substr(slash));
    }
    return static_cast<int>(seen.size());
}

bool run_once(Run& run, const std::vector<std::string>& env)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kProbeFd);
    if (!verbose) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : run.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    long long start = now_ns();
    int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        std::fprintf(stderr, "firstpaint: cannot start %s: %s\n", argv[0], std::strerror(err));
        close(fds[0]);
        return false;
    }
    Sample s;
    bool painted = read_probe(fds[0], start, s);
    close(fds[0]);
    if (painted)
        s.libraries = mapped_libraries(pid);
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!painted) {
        std::fprintf(stderr, "firstpaint: %s showed no frame\n", run.name.c_str());
        return false;
    }
    s.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (verbose)
        std::fprintf(stderr,
                     "%-10s first present %7.2f ms, first frame %7.2f ms (%d presents), peak %6.2f MB, %d libraries, "
                     "%d X round trips\n",
                     run.name.c_str(), s.first_present_ms, s.first_frame_ms, s.presents, s.peak_rss_mb, s.libraries,
                     s.round_trips);
    run.samples.push_back(s);
    return true;
}

// Starts Xvfb on a free display; returns its pid and sets display, or 0.
pid_t start_xvfb(std::string& display)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr};
    pid_t pid = 0;
    int err = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        std::fprintf(stderr, "firstpaint: cannot start Xvfb: %s\n", std::strerror(err));
        close(fds[0]);
        return 0;
    }
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "firstpaint: Xvfb did not start\n");
        return 0;
    }
    display = ":" + number;
    return pid;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

template <class F>
std::vector<double> column(const Run& r, F f)
{
    std::vector<double> out;
    for (const Sample& s : r.samples)
        out.push_back(f(s));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (!std::strcmp(argv[i], "-n") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "-v"))
            verbose = true;
        else
            break;
    }
    if (argc - i < 3) {
        std::fprintf(stderr, "usage: firstpaint [-n RUNS] [-v] PROBE BARE PROGRAM [ARGS...]\n");
        return 2;
    }
    std::string probe = argv[i];
    char resolved[4096];
    if (realpath(probe.c_str(), resolved))
        probe = resolved;
    Run bare{"bare", {argv[i + 1]}, {}};
    Run program{"program", {}, {}};
    for (int a = i + 2; a < argc; ++a)
        program.argv.push_back(argv[a]);

    std::string display;
    pid_t xvfb = start_xvfb(display);
    if (!xvfb)
        return 1;
    std::vector<std::string> env;
    std::string preload = "LD_PRELOAD=" + probe;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("FIRSTPAINT_FD=", 0) == 0 ||
            v.rfind("SDL_VIDEODRIVER=", 0) == 0)
            continue;
        if (v.rfind("LD_PRELOAD=", 0) == 0) {
            preload += " " + v.substr(11);
            continue;
        }
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("FIRSTPAINT_FD=" + std::to_string(kProbeFd));
    env.push_back(preload);

    bool ok = run_once(bare, env) && run_once(program, env);  // warm the page cache; not counted
    bare.samples.clear();
    program.samples.clear();
    for (int r = 0; ok && r < runs; ++r) {
        // Alternate, and alternate which goes first, so that drift in the machine hits both alike.
        Run& a = (r % 2) ? program : bare;
        Run& b = (r % 2) ? bare : program;
        ok = run_once(a, env) && run_once(b, env);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    if (!ok)
        return 1;

    auto first_frame = [](const Sample& s) { return s.first_frame_ms; };
    auto first_present = [](const Sample& s) { return s.first_present_ms; };
    auto rss = [](const Sample& s) { return s.peak_rss_mb; };
    std::printf("%d alternating runs each under Xvfb %s\n", runs, display.c_str());
    std::printf("%-8s %22s %22s %22s %9s %10s %12s\n", "", "first frame ms", "first present ms", "peak RSS MB", "presents",
                "libraries", "round trips");
    std::printf("%-8s %11s %10s %11s %10s %11s %10s\n", "", "median", "min", "median", "min", "median", "min");
    for (const Run* r : {&bare, &program}) {
        std::printf("%-8s %11.2f %10.2f %11.2f %10.2f %11.2f %10.2f %9.0f %10.0f %12.0f\n", r->name.c_str(),
                    median(column(*r, first_frame)), minimum(column(*r, first_frame)),
                    median(column(*r, first_present)), minimum(column(*r, first_present)), median(column(*r, rss)),
                    minimum(column(*r, rss)), median(column(*r, [](const Sample& s) { return double(s.presents); })),
                    median(column(*r, [](const Sample& s) { return double(s.libraries); })),
                    median(column(*r, [](const Sample& s) { return double(s.round_trips); })));
    }
    std::printf("first frame, program / bare: %.2fx (medians), %.2fx (minima)\n",
                median(column(program, first_frame)) / median(column(bare, first_frame)),
                minimum(column(program, first_frame)) / minimum(column(bare, first_frame)));
    std::printf("peak RSS, program / bare:    %.2fx (medians), %.2fx (minima)\n",
                median(column(program, rss)) / median(column(bare, rss)),
                minimum(column(program, rss)) / minimum(column(bare, rss)));
    return 0;
}
