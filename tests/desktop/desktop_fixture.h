// A desktop directory of the test's own, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "desktop/directory.h"

namespace qtest {

class ScratchDesktop {
public:
    ScratchDesktop()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qdesk-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchDesktop()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDesktop(const ScratchDesktop&) = delete;
    ScratchDesktop& operator=(const ScratchDesktop&) = delete;

    const std::string& path() const { return path_; }
    std::unique_ptr<win32::desktop::Directory> open() const
    {
        return win32::desktop::Directory::open(path_, nullptr);
    }

private:
    std::string path_;
};

}  // namespace qtest
