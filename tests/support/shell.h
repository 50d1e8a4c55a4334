// Quoting for the commands that tests hand to the shell (popen, system): a build folder may sit
// under a path with spaces or other characters the shell would split or expand.
#pragma once

#include <string>
#include <string_view>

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

} // namespace qtest
