// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX) read into plain structures.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "win32/windows.h"

namespace win32::dlg {

// A template field that holds nothing, a 16-bit ordinal or a string.
struct NameOrOrdinal {
    enum class Kind { None, Ordinal, Name } kind = Kind::None;
    WORD ordinal = 0;
    std::string name;  // UTF-8
    bool empty() const { return kind == Kind::None; }
};

struct ItemTemplate {
    std::size_t offset = 0;  // where the item starts in the template
    DWORD help_id = 0;
    DWORD ex_style = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    NameOrOrdinal window_class;
    NameOrOrdinal title;
    std::vector<BYTE> creation_data;
};

struct DialogTemplate {
    bool extended = false;
    DWORD help_id = 0;
    DWORD ex_style = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal window_class;
    std::string caption;
    bool has_font = false;
    WORD point_size = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = DEFAULT_CHARSET;
    std::string face;
    std::vector<ItemTemplate> items;
};

// Templates handed to the Indirect calls carry no size; reads stop at this many bytes.
constexpr std::size_t kIndirectTemplateLimit = 1u << 20;

// Reads the template in the first `size` bytes of `data`. Nothing outside them is read; a
// truncated or inconsistent template gives nullopt, and `why` (when given) then says what is
// malformed and at which offset ("" after a template that was read).
std::optional<DialogTemplate> parse_template(const void* data, std::size_t size, std::string* why = nullptr);

// Why the latest dialog of this thread could not be made from its template: what is malformed
// and where, or which control could not be created. Reading a template sets it ("" when the
// template was read); making the dialog sets it when that fails.
std::string& dialog_failure();

// The class names of the predefined control ordinals 0x0080..0x0085; null for any other.
const char* predefined_class_name(WORD ordinal);

}  // namespace win32::dlg
