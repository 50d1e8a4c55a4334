#include <algorithm>
#include <cstring>
#include <string>

#include "system/backend.h"
#include "system/text_input.h"

BOOL q_SetClipboardText(LPCSTR text)
{
    win32::backend().set_clipboard_text(text ? text : "");
    return TRUE;
}

int q_GetClipboardText(LPSTR buffer, int maxCount)
{
    // One read: each read asks the clipboard's owner again, and the answer may differ.
    std::optional<std::string> text = win32::clipboard_text();
    if (!text)
        SetLastError(ERROR_INVALID_DATA);
    const std::string& got = text ? *text : std::string();
    if (buffer && maxCount > 0) {
        size_t n = std::min(got.size(), static_cast<size_t>(maxCount) - 1);
        std::memcpy(buffer, got.data(), n);
        buffer[n] = '\0';
    }
    return text ? static_cast<int>(got.size()) : -1;
}

namespace win32 {

std::optional<std::string> clipboard_text()
{
    return backend().read_clipboard_text();
}

}  // namespace win32
