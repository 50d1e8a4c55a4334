// Registered message numbers by name. The table sits behind this interface so that one shared
// by every program of the desktop can take its place.
#pragma once

#include <memory>
#include <string_view>

#include "win32/types.h"

namespace win32 {

class AtomTable {
public:
    static constexpr UINT kFirst = 0xC000;
    static constexpr UINT kLast = 0xFFFF;
    static constexpr size_t kMaxName = 255;

    virtual ~AtomTable() = default;
    // The number of the name, made on first use; names compare case-insensitively. 0 when
    // the table is full.
    virtual UINT find_or_add(std::string_view name) = 0;
};

// A table for this process alone.
std::unique_ptr<AtomTable> make_process_atom_table();

AtomTable& message_atoms();
void set_message_atoms(std::unique_ptr<AtomTable> table);

}  // namespace win32
