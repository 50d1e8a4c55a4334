#include "desktop/directory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::desktop {
namespace {

std::string refusal(const std::string& path, const std::string& reason)
{
    return "quorvel: desktop directory " + path + " refused: " + reason;
}

std::string mode_text(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

Directory::~Directory()
{
    ::close(fd_);
}

std::string Directory::default_path()
{
    if (const char* chosen = std::getenv("QUORVEL_DESKTOP"); chosen && *chosen)
        return chosen;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::string(runtime) + "/quorvel";
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
    return base + "/quorvel-" + std::to_string(::geteuid());
}

std::unique_ptr<Directory> Directory::open(const std::string& path, std::string* why)
{
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    if (path.empty()) {
        reason = refusal("\"\"", "the name is empty");
        return nullptr;
    }
    // O_NOFOLLOW refuses a link in the last component; the checks below run on what was
    // opened, so nothing can be swapped in between. The directory is made only when it is
    // missing, which it is only the first time: every later start saves the call.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    bool created = false;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdir(path.c_str(), 0700) == 0)
            created = true;
        else if (errno != EEXIST) {
            reason = refusal(path, std::string("cannot create it: ") + std::strerror(errno));
            return nullptr;
        }
        fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            reason = refusal(path, "it is a symbolic link");
        else if (error == ENOTDIR)
            reason = refusal(path, "it is not a directory");
        else
            reason = refusal(path, std::string("cannot open it: ") + std::strerror(error));
        return nullptr;
    }
    if (created)
        ::fchmod(fd, 0700);  // mkdir's mode went through the umask
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = refusal(path, std::string("cannot read its status: ") + std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    if (st.st_uid != ::geteuid()) {
        reason = refusal(path, "it belongs to user " + std::to_string(st.st_uid) + ", not to user " +
                                   std::to_string(::geteuid()));
        ::close(fd);
        return nullptr;
    }
    if (st.st_mode & 077) {
        reason = refusal(path, "it is open to group or others (mode " + mode_text(st.st_mode) + ")");
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<Directory>(new Directory(fd, path));
}

std::unique_ptr<Directory> Directory::open_default()
{
    std::string why;
    auto directory = open(default_path(), &why);
    if (!directory)
        std::fprintf(stderr, "%s\n", why.c_str());
    return directory;
}

}  // namespace win32::desktop
