// Modules as this platform has them: the running executable, and resource-only modules loaded
// from ELF files. Each carries the directory of its resource section.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resource/res_parser.h"
#include "win32/windows.h"

namespace win32::res {

struct Module {
    std::string path;                   // absolute path of the file
    std::vector<std::uint8_t> storage;  // the resource section of a loaded file
    std::vector<Entry> entries;
    bool corrupt = false;               // the section is unusable; every lookup fails
    std::string error;                  // why, when corrupt
    std::atomic<bool> reported{false};  // the reason has been printed
    bool is_executable = false;
    int references = 1;
};

// The running executable, its resource section parsed at the first call.
Module* executable_module();
// Null means the executable; a handle that is not a live module gives null.
Module* module_from_handle(HMODULE module);
HMODULE handle_of(Module* module);

// Loads the resource section of an ELF file. Null with a Win32 error code and a reason when the
// file is missing, not ELF, or its resources are malformed. Loading the same file again adds a
// reference to the module already loaded.
Module* load_module(const std::string& path, DWORD& error, std::string& reason);
// Drops a reference; false for the executable or a handle that is not loaded.
bool release_module(HMODULE module);
// The first loaded module whose path satisfies the predicate; null when none does.
Module* find_loaded_module(const std::function<bool(const std::string&)>& matches);
// Why the last failed load_module on this thread failed.
const std::string& last_load_failure();

// Builds a module from a blob of .res bytes, as the executable's would be built. For tests.
Module* load_module_from_res_bytes(std::vector<std::uint8_t> bytes, const std::string& label);

// An argument of FindResource & co: an integer resource, "#123", or a string.
ResId id_from_arg(LPCSTR arg);

// Looks a resource up. language < 0 asks for the usual order: neutral, then English (United
// States), then any. On failure returns null and sets error to a Win32 code.
const Entry* find_entry(Module* module, const ResId& type, const ResId& name, int language, DWORD& error);
// The entry behind an HRSRC handed out by FindResource; null for anything else.
const Entry* entry_from_handle(HRSRC resource);
inline HRSRC handle_of(const Entry* entry)
{
    return reinterpret_cast<HRSRC>(const_cast<Entry*>(entry));
}

// The executable's absolute path (any length).
std::string executable_path();

}  // namespace win32::res
