#include <algorithm>
#include <cstring>
#include <string>

#include "system/backend.h"

BOOL q_SetClipboardText(LPCSTR text)
{
    win32::backend().set_clipboard_text(text ? text : "");
    return TRUE;
}

int q_GetClipboardText(LPSTR buffer, int maxCount)
{
    std::string text = win32::backend().clipboard_text();
    if (buffer && maxCount > 0) {
        size_t n = std::min(text.size(), static_cast<size_t>(maxCount) - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}
