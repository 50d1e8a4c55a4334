// What this test process has mapped: for tests that a library is loaded only when needed.
#pragma once

#include <fstream>
#include <string>

namespace qtest {

// Whether a mapping of this process names a file whose path contains part.
inline bool mapped_in_this_process(const std::string& part)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace qtest
