#include "desktop/session.h"

#include <cstdio>

namespace win32::desktop {

std::unique_ptr<Session> Session::join(const std::string& path, std::string* why)
{
    std::unique_ptr<Session> session(new Session);
    session->directory_ = Directory::open(path, why);
    if (!session->directory_)
        return nullptr;
    // Quiet while joining: a table that cannot be used is told in the one line of the refusal.
    session->atoms_ = std::make_unique<SharedAtomTable>(*session->directory_, false);
    session->process_ = session->atoms_->claim_process_number();
    if (session->process_ == 0) {
        if (why)
            *why = session->atoms_->error().empty() ? "quorvel: atom table of " + path + " has no process number left"
                                                    : session->atoms_->error();
        return nullptr;
    }
    return session;
}

std::unique_ptr<Session> Session::join()
{
    std::string why;
    auto session = join(Directory::default_path(), &why);
    if (!session)
        std::fprintf(stderr, "%s; other programs cannot reach this one, and its registered messages are its own\n",
                     why.c_str());
    return session;
}

}  // namespace win32::desktop
