#include "sdl_connect.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace display::sdl {
namespace {

std::string reason(int error)
{
    switch (error) {
    case ENOENT:
        return "no such socket";
    case ECONNREFUSED:
        return "connection refused";
    case EMFILE:
    case ENFILE:
        return "out of file descriptors";
    case EACCES:
        return "permission denied";
    default:
        return std::strerror(error);
    }
}

// 0 when the socket accepts a connection, otherwise errno's reason.
int connect_unix(const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t skip = abstract ? 1 : 0;
    if (path.size() + skip >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path + skip, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip + path.size());
    const int error = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
    close(fd);
    return error;
}

int connect_tcp(const std::string& host, int port, std::string& why)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        why = std::string("host not found (") + gai_strerror(lookup) + ")";
        return -1;
    }
    int error = ECONNREFUSED;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        error = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        close(fd);
        if (error == 0)
            break;
    }
    freeaddrinfo(found);
    return error;
}

}  // namespace

std::string x_display_failure(const std::string& name)
{
    const std::string quoted = "\"" + name + "\"";
    const std::size_t colon = name.rfind(':');
    const std::size_t number_end = colon == std::string::npos ? 0 : name.find('.', colon);
    const std::string number = colon == std::string::npos ? "" : name.substr(colon + 1, number_end - colon - 1);
    if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos)
        return "DISPLAY=" + quoted + " is not an X display name (such as :0 or host:0)";
    std::string host = name.substr(0, colon);
    if (host.rfind("unix/", 0) == 0)
        host = host.substr(5);
    const std::string tried = "cannot connect to the X display " + quoted;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        if (connect_unix(path, true) == 0)
            return "";
        const int error = connect_unix(path, false);
        return error == 0 ? "" : tried + " (" + path + "): " + reason(error);
    }
    if (host.rfind("tcp/", 0) == 0)
        host = host.substr(4);
    const int port = 6000 + std::atoi(number.c_str());
    std::string why;
    const int error = connect_tcp(host, port, why);
    if (error == 0)
        return "";
    return tried + " (" + host + " port " + std::to_string(port) + "): " + (error < 0 ? why : reason(error));
}

std::string wayland_display_failure(const std::string& name)
{
    const std::string tried = "cannot connect to the Wayland display \"" + name + "\"";
    std::string path = name;
    if (name.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || *runtime != '/')
            return tried + ": XDG_RUNTIME_DIR is not set";
        path = std::string(runtime) + "/" + name;
    }
    const int error = connect_unix(path, false);
    return error == 0 ? "" : tried + " (" + path + "): " + reason(error);
}

}  // namespace display::sdl
