// The process's command line, its end, and the calling thread.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "win32/windows.h"

namespace {

// Quotes one argument so that the usual command-line splitting gives it back unchanged:
// backslashes count only before a quote.
void append_quoted(std::string& line, const std::string& arg)
{
    const bool plain = !arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos;
    if (plain) {
        line += arg;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            line.append(backslashes * 2 + 1, '\\');
        } else {
            line.append(backslashes, '\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

std::string build_command_line()
{
    std::string raw;
    if (std::FILE* in = std::fopen("/proc/self/cmdline", "rb")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            raw.append(chunk, got);
        std::fclose(in);
    }
    std::string line;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        if (!line.empty())
            line += ' ';
        append_quoted(line, raw.substr(start, end - start));
        start = end + 1;
    }
    return line;
}

}  // namespace

LPSTR GetCommandLineA()
{
    static std::string line = build_command_line();
    return line.data();
}

void ExitProcess(UINT exitCode)
{
    std::fflush(nullptr);
    std::exit(static_cast<int>(exitCode));
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

void Sleep(DWORD ms)
{
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
