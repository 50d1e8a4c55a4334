// Quoting for the commands that tests hand to the shell (popen, system): a build folder may sit
// under a path with spaces or other characters the shell would split or expand.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/wait.h>

namespace qtest {

// The text as one shell word, in single quotes; a single quote inside becomes '\''.
inline std::string shell_quote(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

struct CommandRun {
    int status = -1;  // the exit status; -1 when the command could not run or was killed
    std::string out;  // what it wrote to its standard output
};

// Runs a shell command and collects its output.
inline CommandRun run_command(const std::string& command)
{
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.out.append(chunk, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace qtest
