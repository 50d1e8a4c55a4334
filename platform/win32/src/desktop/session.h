// This process's place on the desktop: the directory, its atom table and the process's own
// desktop-wide number, which its window handles carry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/atom_file.h"
#include "desktop/directory.h"
#include "desktop/handle.h"

namespace win32::desktop {

class Session {
public:
    // Joins the desktop of Directory::default_path(). When none can be used, returns null and
    // says on stderr, in one line, which directory, why, and that other programs cannot reach
    // this one; the caller then keeps registered numbers to itself.
    static std::unique_ptr<Session> join();
    static std::unique_ptr<Session> join(const std::string& path, std::string* why);

    Directory& directory() { return *directory_; }
    SharedAtomTable& atoms() { return *atoms_; }
    std::uint32_t process() const { return process_; }
    Handle handle(std::uint32_t local) const { return make_handle(process_, local); }

private:
    Session() = default;
    std::unique_ptr<Directory> directory_;
    std::unique_ptr<SharedAtomTable> atoms_;
    std::uint32_t process_ = 0;
};

}  // namespace win32::desktop
