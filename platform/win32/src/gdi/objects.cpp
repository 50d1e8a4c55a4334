#include "gdi/objects.h"

#include <cstring>
#include <memory>

#include "process_state.h"
#include "win32/platform.h"

namespace win32::gdi {
namespace {

using Table = ObjectTable;

Table& table()
{
    return *process_state().gdi_objects;
}

HGDIOBJ add(std::unique_ptr<Object> object)
{
    Table& t = table();
    std::uintptr_t key = t.next;
    t.next += 4;
    t.objects[key] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(key);
}

std::unique_ptr<Object> make_brush(COLORREF color, bool hollow)
{
    auto o = std::make_unique<Object>();
    o->kind = ObjectKind::Brush;
    o->color = color & 0x00FFFFFF;
    o->hollow = hollow;
    return o;
}

std::unique_ptr<Object> make_pen(int style, int width, COLORREF color)
{
    auto o = std::make_unique<Object>();
    o->kind = ObjectKind::Pen;
    o->pen_style = style;
    o->pen_width = width < 1 ? 1 : width;
    o->color = color & 0x00FFFFFF;
    o->hollow = style == PS_NULL;
    return o;
}

std::unique_ptr<Object> make_font(const char* face, int points, LONG height, LONG weight, BYTE pitch)
{
    auto o = std::make_unique<Object>();
    o->kind = ObjectKind::Font;
    o->font_points = points;
    o->font.lfHeight = height;
    o->font.lfWeight = weight;
    o->font.lfCharSet = DEFAULT_CHARSET;
    o->font.lfPitchAndFamily = pitch;
    std::strncpy(o->font.lfFaceName, face, LF_FACESIZE - 1);
    return o;
}

std::unique_ptr<Object> make_stock(int index)
{
    switch (index) {
    case WHITE_BRUSH:
        return make_brush(RGB(255, 255, 255), false);
    case LTGRAY_BRUSH:
        return make_brush(RGB(192, 192, 192), false);
    case GRAY_BRUSH:
        return make_brush(RGB(128, 128, 128), false);
    case DKGRAY_BRUSH:
        return make_brush(RGB(64, 64, 64), false);
    case BLACK_BRUSH:
        return make_brush(RGB(0, 0, 0), false);
    case NULL_BRUSH:
        return make_brush(0, true);
    case WHITE_PEN:
        return make_pen(PS_SOLID, 1, RGB(255, 255, 255));
    case BLACK_PEN:
        return make_pen(PS_SOLID, 1, RGB(0, 0, 0));
    case NULL_PEN:
        return make_pen(PS_NULL, 1, 0);
    case 10:  // OEM_FIXED_FONT
    case 11:  // ANSI_FIXED_FONT
    case 16:  // SYSTEM_FIXED_FONT
        return make_font("Courier New", 10, 0, FW_NORMAL, 1 /* FIXED_PITCH */);
    case ANSI_VAR_FONT:
    case 13:  // SYSTEM_FONT
    case 14:  // DEVICE_DEFAULT_FONT
    case DEFAULT_GUI_FONT:
        return make_font("MS Shell Dlg", 8, 0, FW_NORMAL, 0);
    default:
        return nullptr;
    }
}

}  // namespace

Object* object_from_handle(HGDIOBJ handle)
{
    auto& objects = table().objects;
    auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second.get();
}

Object* object_of_kind(HGDIOBJ handle, ObjectKind kind)
{
    Object* o = object_from_handle(handle);
    return o && o->kind == kind ? o : nullptr;
}

LOGFONTA resolved_font(const Object& font, int dpi)
{
    LOGFONTA lf = font.font;
    if (font.font_points > 0)
        lf.lfHeight = -((font.font_points * dpi + 36) / 72);
    return lf;
}

HBRUSH stock_brush(int index)
{
    return static_cast<HBRUSH>(GetStockObject(index));
}
HPEN stock_pen(int index)
{
    return static_cast<HPEN>(GetStockObject(index));
}
HFONT stock_gui_font()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace win32::gdi

using namespace win32::gdi;

HGDIOBJ GetStockObject(int index)
{
    auto& stock = table().stock;
    auto it = stock.find(index);
    if (it != stock.end())
        return it->second;
    auto o = make_stock(index);
    if (!o)
        return nullptr;
    o->stock = true;
    HGDIOBJ h = add(std::move(o));
    stock[index] = h;
    return h;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return static_cast<HBRUSH>(add(make_brush(color, false)));
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL)
        return nullptr;
    return static_cast<HPEN>(add(make_pen(style, width, color)));
}

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (!font)
        return nullptr;
    auto o = std::make_unique<Object>();
    o->kind = ObjectKind::Font;
    o->font = *font;
    o->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(add(std::move(o)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
    Object* o = object_from_handle(object);
    if (!o || o->kind != ObjectKind::Font)
        return 0;
    if (!buffer)
        return sizeof(LOGFONTA);
    if (size <= 0)
        return 0;
    display::Backend* b = win32::backend_if_any();
    LOGFONTA lf = resolved_font(*o, b ? b->dpi() : 96);
    int n = size < static_cast<int>(sizeof lf) ? size : static_cast<int>(sizeof lf);
    std::memcpy(buffer, &lf, n);
    return n;
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto& objects = table().objects;
    auto it = objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == objects.end())
        return FALSE;
    if (it->second->stock)
        return TRUE;  // harmless, and nothing happens
    if (it->second->selections > 0)
        return FALSE;  // still selected into a DC: refused rather than left dangling
    objects.erase(it);
    return TRUE;
}
