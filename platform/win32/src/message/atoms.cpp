#include <cctype>
#include <string>
#include <unordered_map>

#include "desktop/session.h"
#include "message/atoms.h"
#include "process_state.h"
#include "win32/windows.h"

namespace win32 {
namespace {

class ProcessAtomTable final : public AtomTable {
public:
    UINT find_or_add(std::string_view name) override
    {
        std::string key(name);
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto it = numbers_.find(key);
        if (it != numbers_.end())
            return it->second;
        if (next_ > kLast)
            return 0;
        UINT number = next_++;
        numbers_.emplace(std::move(key), number);
        return number;
    }

private:
    std::unordered_map<std::string, UINT> numbers_;
    UINT next_ = kFirst;
};

// The desktop's table, which every program of the user's session shares. Off the desktop (the
// join has said why), the numbers are this process's own.
class DesktopAtomTable final : public AtomTable {
public:
    UINT find_or_add(std::string_view name) override
    {
        if (desktop::Session* session = desktop_session())
            return session->atoms().find_or_add(name);
        if (!own_)
            own_ = make_process_atom_table();
        return own_->find_or_add(name);
    }

private:
    std::unique_ptr<AtomTable> own_;
};

std::unique_ptr<AtomTable>& installed()
{
    static std::unique_ptr<AtomTable> table;
    return table;
}

}  // namespace

std::unique_ptr<AtomTable> make_process_atom_table()
{
    return std::make_unique<ProcessAtomTable>();
}

AtomTable& message_atoms()
{
    auto& table = installed();
    if (!table)
        table = std::make_unique<DesktopAtomTable>();
    return *table;
}

void set_message_atoms(std::unique_ptr<AtomTable> table)
{
    installed() = std::move(table);
}

}  // namespace win32

UINT RegisterWindowMessageA(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string_view view(name);
    if (view.size() > win32::AtomTable::kMaxName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return win32::message_atoms().find_or_add(view);
}
