// GDI objects: brushes, pens and fonts behind checked handles.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "win32/windows.h"

namespace win32::gdi {

class SizedFace;

enum class ObjectKind { Brush, Pen, Font };

struct Object {
    ObjectKind kind = ObjectKind::Brush;
    bool stock = false;  // stock objects and system-colour brushes are never deleted
    int selections = 0;  // DCs (and their saved states) that have it selected
    COLORREF color = 0;
    bool hollow = false;  // NULL_BRUSH, PS_NULL
    int pen_style = PS_SOLID;
    int pen_width = 1;
    LOGFONTA font{};
    int font_points = 0;  // the stock GUI font: its height follows the DPI it is used at
    // The face last realised for the font, at realized_dpi: a font does not change once made,
    // and realised faces live as long as the process.
    SizedFace* realized = nullptr;
    int realized_dpi = 0;
};

struct ObjectTable {
    std::unordered_map<std::uintptr_t, std::unique_ptr<Object>> objects;
    std::uintptr_t next = 0x4000;  // never reused, so a stale handle stays invalid
    std::unordered_map<int, HGDIOBJ> stock;
    std::unordered_map<int, HBRUSH> system_colour_brushes;  // GetSysColorBrush's, by index
};

Object* object_from_handle(HGDIOBJ handle);
Object* object_of_kind(HGDIOBJ handle, ObjectKind kind);

// The font as it applies at a DPI: the stock GUI font gets its pixel height there.
LOGFONTA resolved_font(const Object& font, int dpi);

HBRUSH stock_brush(int index);
HPEN stock_pen(int index);
HFONT stock_gui_font();

}  // namespace win32::gdi
