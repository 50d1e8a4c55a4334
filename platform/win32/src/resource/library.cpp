// Module handles, module file names and resource-only libraries.
#include <unistd.h>

#include <cstring>
#include <string>

#include "resource/module.h"
#include "win32/windows.h"

namespace {

std::string base_name(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only ASCII letters are folded, so any other byte, such as those of a UTF-8 name, has to match
// exactly.
bool same_name(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// For a file in the root folder this gives an empty string, and the "/" that LoadLibraryExA adds
// still makes a correct path.
std::string directory_of(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// No reference is added here, so a handle to a loaded module lasts only as long as the references
// taken by loading it.
HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    auto* exe = win32::res::executable_module();
    if (!moduleName)
        return win32::res::handle_of(exe);
    const std::string wanted = base_name(moduleName);
    // The executable is compared first and so wins over a loaded module with the same file name.
    if (same_name(wanted, base_name(exe->path)))
        return win32::res::handle_of(exe);
    // A loaded module answers to its file name, as a library would.
    if (auto* m =
            win32::res::find_loaded_module([&](const std::string& path) { return same_name(wanted, base_name(path)); }))
        return win32::res::handle_of(m);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    auto* m = win32::res::module_from_handle(module);
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::string& path = m->path;
    // Strictly less, to leave room for the terminating NUL. A path of 10 characters fits a buffer
    // of 11 and returns 10; with a buffer of 10 it is cut to 9 characters plus the NUL and returns
    // 10 with the error set.
    if (path.size() < size) {
        std::memcpy(buffer, path.data(), path.size());
        buffer[path.size()] = '\0';
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

HMODULE LoadLibraryExA(LPCSTR fileName, void* reserved, DWORD flags)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string path = fileName;
    // A bare file name is looked for beside the executable first, then in the current folder.
    if (path.find('/') == std::string::npos) {
        const std::string beside = directory_of(win32::res::executable_module()->path) + "/" + path;
        // When nothing exists beside the executable, the bare name stays as it is and is resolved
        // against the current folder.
        if (::access(beside.c_str(), F_OK) == 0)
            path = beside;
    }
    DWORD error = 0;
    std::string reason;
    auto* m = win32::res::load_module(path, error, reason);
    if (!m) {
        // The reason is dropped here, but load_module also keeps it for last_load_failure.
        SetLastError(error);
        return nullptr;
    }
    return win32::res::handle_of(m);
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    return LoadLibraryExA(fileName, nullptr, 0);
}

BOOL FreeLibrary(HMODULE module)
{
    // module_from_handle maps null to the executable, so null has to be excluded first. It then
    // goes to release_module, which refuses it, while the executable's own handle succeeds with
    // nothing released.
    if (module && win32::res::module_from_handle(module) == win32::res::executable_module())
        return TRUE;
    if (!win32::res::release_module(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
