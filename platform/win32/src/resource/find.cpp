// FindResource and the functions that follow it, and LoadString.
#include <algorithm>
#include <cstring>
#include <string>

#include "resource/module.h"
#include "resource/strings.h"
#include "text/utf.h"
#include "win32/windows.h"

using win32::res::Entry;

HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language)
{
    auto* m = win32::res::module_from_handle(module);
    DWORD error = 0;
    // Language 0 (neutral, neutral) asks for the usual choice, as FindResource makes it.
    const int lang = language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL) ? -1 : language;
    const Entry* e =
        win32::res::find_entry(m, win32::res::id_from_arg(type), win32::res::id_from_arg(name), lang, error);
    if (!e) {
        SetLastError(error);
        return nullptr;
    }
    return win32::res::handle_of(e);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    return FindResourceExA(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const Entry* e = win32::res::entry_from_handle(resource);
    if (!e) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return const_cast<std::uint8_t*>(e->data);
}

LPVOID LockResource(HGLOBAL data)
{
    return data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const Entry* e = win32::res::entry_from_handle(resource);
    if (!e) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return e->size;
}

// Resources stay where they are for the module's lifetime; there is nothing to free.
BOOL FreeResource(HGLOBAL data)
{
    return FALSE;
}

namespace win32::res {

bool load_string(HINSTANCE instance, UINT id, std::string& out)
{
    Module* m = module_from_handle(instance);
    DWORD error = 0;
    const Entry* block =
        find_entry(m, ResId::ordinal(RT_STRING_ID), ResId::ordinal(static_cast<std::uint16_t>(id / 16 + 1)), -1, error);
    if (!block) {
        SetLastError(error);
        return false;
    }
    const std::uint8_t* p = block->data;
    std::size_t left = block->size;
    for (UINT index = 0; index < 16; ++index) {
        if (left < 2)
            break;
        const std::size_t units = static_cast<std::size_t>(p[0] | (p[1] << 8));
        p += 2;
        left -= 2;
        if (units * 2 > left)
            break;
        if (index == id % 16) {
            if (units == 0)
                break;
            out = utf16le_to_utf8(p, units);
            // Scripts compiled with /N carry a terminating NUL in the string itself.
            if (!out.empty() && out.back() == '\0')
                out.pop_back();
            return true;
        }
        p += units * 2;
        left -= units * 2;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
}

}  // namespace win32::res

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int maxCount)
{
    if (!buffer || maxCount <= 0)
        return 0;
    std::string text;
    if (!win32::res::load_string(instance, id, text)) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    // Cut only between characters, never inside a UTF-8 sequence.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
