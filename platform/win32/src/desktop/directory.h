// The desktop directory: where the processes of one user's session meet. It holds the atom
// table and one socket per process. It must be the user's own, closed to everyone else and no
// symbolic link; everything inside it is opened relative to its descriptor, never by following
// a link.
#pragma once

#include <memory>
#include <string>

namespace win32::desktop {

class Directory {
public:
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // The directory this process uses: QUORVEL_DESKTOP when set, else a folder under
    // XDG_RUNTIME_DIR, else a per-user folder under the temporary directory.
    static std::string default_path();

    // Opens (creating with mode 0700 when missing) and checks the directory. On refusal,
    // returns null and puts one line naming the directory and the reason into `why`.
    static std::unique_ptr<Directory> open(const std::string& path, std::string* why);
    // The same for default_path(), with the refusal written to stderr.
    static std::unique_ptr<Directory> open_default();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The path of an entry, for the calls (bind, connect) that have no directory-relative form.
    std::string entry_path(const std::string& name) const { return path_ + "/" + name; }

private:
    Directory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

}  // namespace win32::desktop
