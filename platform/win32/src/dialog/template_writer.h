// Builds extended dialog templates (DLGTEMPLATEEX) in memory, for dialogs the platform makes
// itself (message boxes) and for tests.
#pragma once

#include <string>
#include <vector>

#include "win32/windows.h"

namespace win32::dlg {

class TemplateWriter {
public:
    // Starts the template; DS_SETFONT in `style` requires font() before the first item.
    TemplateWriter(DWORD style, DWORD ex_style, short x, short y, short cx, short cy, const std::string& caption,
                   DWORD help_id = 0);
    void font(WORD point_size, const std::string& face, WORD weight = 0, BYTE italic = 0,
              BYTE charset = DEFAULT_CHARSET);
    // `class_ordinal` 0x0080..0x0085, or 0 to use `class_name`.
    void item(WORD class_ordinal, const std::string& class_name, const std::string& title, DWORD id, DWORD style,
              short x, short y, short cx, short cy, DWORD ex_style = 0, DWORD help_id = 0,
              const std::vector<BYTE>& creation_data = {});

    const std::vector<BYTE>& bytes() const { return bytes_; }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void word(WORD w);
    void dword(DWORD d);
    void string(const std::string& utf8);
    void align4();
    void item_head(DWORD id, DWORD style, short x, short y, short cx, short cy, DWORD ex_style, DWORD help_id,
                   WORD class_ordinal, const std::string& class_name);

    std::vector<BYTE> bytes_;
    std::size_t count_offset_ = 0;
    WORD count_ = 0;
};

}  // namespace win32::dlg
