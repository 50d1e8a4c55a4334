#include "gdi/dc.h"

#include <algorithm>
#include <memory>

#include "process_state.h"
#include "system/backend.h"

namespace win32::gdi {
namespace {

DcTable& dcs()
{
    return *process_state().dcs;
}

void retain(HGDIOBJ h, int delta)
{
    if (Object* o = object_from_handle(h))
        o->selections += delta;
}

void retain_state(const DcState& s, int delta)
{
    retain(s.brush, delta);
    retain(s.pen, delta);
    retain(s.font, delta);
}

HDC add(std::unique_ptr<Dc> dc)
{
    dc->state.brush = stock_brush(WHITE_BRUSH);
    dc->state.pen = stock_pen(BLACK_PEN);
    dc->state.font = stock_gui_font();
    retain_state(dc->state, +1);
    DcTable& t = dcs();
    std::uintptr_t key = t.next;
    t.next += 8;
    t.dcs[key] = std::move(dc);
    return reinterpret_cast<HDC>(key);
}

bool shown(const Wnd* w)
{
    return (w->style & WS_VISIBLE) != 0;
}

// The part of w's client area that its DC may touch, in surface coordinates. A window that is
// hidden, or inside a hidden one, has none.
Region window_clip(Wnd* w)
{
    for (const Wnd* a = w; a; a = a->parent)
        if (!shown(a))
            return Region();
    Region clip(visible_client_in_surface(w));
    POINT origin = client_origin_in_surface(w);
    if (w->style & WS_CLIPCHILDREN) {
        for (Wnd* c : w->children)
            if (shown(c))
                clip.subtract(RECT{c->rect.left + origin.x, c->rect.top + origin.y, c->rect.right + origin.x,
                                   c->rect.bottom + origin.y});
    }
    if ((w->style & WS_CLIPSIBLINGS) && w->parent) {
        POINT po = client_origin_in_surface(w->parent);
        for (Wnd* s : w->parent->children) {
            if (s == w)
                break;  // only the siblings above
            if (shown(s))
                clip.subtract(
                    RECT{s->rect.left + po.x, s->rect.top + po.y, s->rect.right + po.x, s->rect.bottom + po.y});
        }
    }
    return clip;
}

}  // namespace

Dc* dc_from_handle(HDC dc)
{
    auto& t = dcs().dcs;
    auto it = t.find(reinterpret_cast<std::uintptr_t>(dc));
    return it == t.end() ? nullptr : it->second.get();
}

HDC create_window_dc(Wnd* w, const Region* update)
{
    if (!w)
        return nullptr;
    Wnd* top = top_level_of(w);
    if (!top || top->surface == 0 || !backend_if_any())
        return nullptr;
    auto dc = std::make_unique<Dc>();
    dc->hwnd = w->handle;
    dc->origin = client_origin_in_surface(w);
    Region clip = window_clip(w);
    if (update) {
        Region u = *update;
        u.offset(dc->origin.x, dc->origin.y);
        clip.intersect(u);
    }
    dc->state.clip = clip;
    return add(std::move(dc));
}

HDC create_buffer_dc(const display::PixelBuffer& buffer, int dpi)
{
    auto dc = std::make_unique<Dc>();
    dc->buffer = buffer;
    dc->buffer_dpi = dpi > 0 ? dpi : 96;
    dc->state.clip = Region(RECT{0, 0, buffer.width, buffer.height});
    return add(std::move(dc));
}

void delete_dc(HDC handle)
{
    auto& t = dcs().dcs;
    auto it = t.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.end())
        return;
    retain_state(it->second->state, -1);
    for (const DcState& s : it->second->saved)
        retain_state(s, -1);
    t.erase(it);
}

int dc_dpi(const Dc& dc)
{
    if (!dc.hwnd && !dc.screen)
        return dc.buffer_dpi;
    display::Backend* b = backend_if_any();
    return b ? b->dpi() : 96;
}

// Device coordinates stay far inside the int range, so arithmetic on them cannot overflow.
static LONG clamp_coordinate(long long v)
{
    constexpr long long kLimit = 1LL << 28;
    return static_cast<LONG>(std::clamp(v, -kLimit, kLimit));
}

POINT to_device(const Dc& dc, int x, int y)
{
    return POINT{clamp_coordinate(static_cast<long long>(x) + dc.origin.x + dc.state.viewport.x),
                 clamp_coordinate(static_cast<long long>(y) + dc.origin.y + dc.state.viewport.y)};
}

RECT to_device(const Dc& dc, const RECT& r)
{
    POINT a = to_device(dc, r.left, r.top);
    POINT b = to_device(dc, r.right, r.bottom);
    return RECT{a.x, a.y, b.x, b.y};
}

Painter::Painter(Dc& dc) : dc_(dc)
{
    if (!dc.hwnd) {
        if (dc.buffer.pixels)
            canvas_.emplace(dc.buffer, dc.state.clip);
        return;
    }
    Wnd* w = wnd_from_handle(dc.hwnd);
    if (!w)
        return;
    top_ = top_level_of(w);
    display::Backend* b = backend_if_any();
    if (!top_ || top_->surface == 0 || !b)
        return;
    canvas_.emplace(b->pixels(top_->surface), dc.state.clip);
}

Painter::~Painter()
{
    if (canvas_ && top_) {
        RECT damage = canvas_->damage();
        if (!rect_empty(damage))
            note_surface_drawn(top_level_of(top_)->surface, damage);
    }
}

SizedFace* dc_font(const Dc& dc)
{
    Object* font = object_of_kind(dc.state.font, ObjectKind::Font);
    if (!font)
        font = object_of_kind(stock_gui_font(), ObjectKind::Font);
    const int dpi = dc_dpi(dc);
    if (!font->realized || font->realized_dpi != dpi) {
        font->realized = realize_font(resolved_font(*font, dpi), dpi);
        font->realized_dpi = dpi;
    }
    return font->realized;
}

const Object* dc_brush(const Dc& dc)
{
    return object_of_kind(dc.state.brush, ObjectKind::Brush);
}

const Object* dc_pen(const Dc& dc)
{
    return object_of_kind(dc.state.pen, ObjectKind::Pen);
}

}  // namespace win32::gdi

using namespace win32;
using namespace win32::gdi;

HDC GetDC(HWND hwnd)
{
    if (!hwnd) {
        auto dc = std::make_unique<Dc>();
        dc->screen = true;
        return add(std::move(dc));
    }
    return create_window_dc(wnd_from_handle(hwnd), nullptr);
}

int ReleaseDC(HWND hwnd, HDC handle)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || (!dc->hwnd && !dc->screen))
        return 0;
    delete_dc(handle);
    return 1;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (!w || !ps)
        return nullptr;
    *ps = PAINTSTRUCT{};
    HideCaret(hwnd);
    Region update = Region::from_rects(w->update);
    update.intersect(RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top});
    w->update.clear();
    w->internal_paint = false;
    bool erase = w->erase_pending;
    w->erase_pending = false;

    HDC dc = create_window_dc(w, &update);
    ps->hdc = dc;
    ps->rcPaint = update.bounds();
    if (!dc) {
        ShowCaret(hwnd);
        return nullptr;
    }
    if (erase)
        ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (!ps)
        return FALSE;
    // Without a paint DC, BeginPaint has already shown the caret again (a caller may skip
    // EndPaint then), so only a real paint cycle shows it here.
    Dc* dc = dc_from_handle(ps->hdc);
    if (dc && dc->hwnd == hwnd) {
        delete_dc(ps->hdc);
        ShowCaret(hwnd);
    }
    return TRUE;
}

HWND WindowFromDC(HDC handle)
{
    Dc* dc = dc_from_handle(handle);
    return dc ? dc->hwnd : nullptr;
}

int GetDeviceCaps(HDC handle, int index)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return 0;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dc_dpi(*dc);
    case HORZRES:
    case VERTRES: {
        if (!dc->hwnd && !dc->screen)
            return index == HORZRES ? dc->buffer.width : dc->buffer.height;
        display::Backend* b = backend_if_any();
        if (!b)
            return 0;
        display::Rect s = b->screen();
        return index == HORZRES ? s.width : s.height;
    }
    case BITSPIXEL: {
        // Memory DCs hold 32-bit pixels; the screen has the display's depth.
        if (!dc->hwnd && !dc->screen)
            return 32;
        display::Backend* b = backend_if_any();
        return b ? b->colour_depth() : 0;
    }
    case PLANES:
        return 1;
    default:
        return 0;
    }
}

int SaveDC(HDC handle)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->state);
    retain_state(dc->state, +1);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int level)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return FALSE;
    int count = static_cast<int>(dc->saved.size());
    int target = level < 0 ? count + level + 1 : level;
    if (target < 1 || target > count)
        return FALSE;
    retain_state(dc->state, -1);
    dc->state = dc->saved[target - 1];
    // States saved after the one restored are dropped with it.
    for (int i = target; i < count; ++i)
        retain_state(dc->saved[i], -1);
    dc->saved.resize(target - 1);
    return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
    Dc* dc = dc_from_handle(handle);
    Object* o = object_from_handle(object);
    if (!dc || !o)
        return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
    case ObjectKind::Brush:
        slot = reinterpret_cast<HGDIOBJ*>(&dc->state.brush);
        break;
    case ObjectKind::Pen:
        slot = reinterpret_cast<HGDIOBJ*>(&dc->state.pen);
        break;
    case ObjectKind::Font:
        slot = reinterpret_cast<HGDIOBJ*>(&dc->state.font);
        break;
    }
    HGDIOBJ previous = *slot;
    retain(object, +1);
    retain(previous, -1);
    *slot = object;
    return previous;
}

COLORREF SetTextColor(HDC handle, COLORREF color)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->state.text_color;
    dc->state.text_color = color & 0x00FFFFFF;
    return old;
}

COLORREF GetTextColor(HDC handle)
{
    Dc* dc = dc_from_handle(handle);
    return dc ? dc->state.text_color : CLR_INVALID;
}

COLORREF SetBkColor(HDC handle, COLORREF color)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->state.bk_color;
    dc->state.bk_color = color & 0x00FFFFFF;
    return old;
}

COLORREF GetBkColor(HDC handle)
{
    Dc* dc = dc_from_handle(handle);
    return dc ? dc->state.bk_color : CLR_INVALID;
}

int SetBkMode(HDC handle, int mode)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    int old = dc->state.bk_mode;
    dc->state.bk_mode = mode;
    return old;
}

int GetBkMode(HDC handle)
{
    Dc* dc = dc_from_handle(handle);
    return dc ? dc->state.bk_mode : 0;
}

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return ERROR;
    dc->state.clip.intersect(to_device(*dc, RECT{left, top, right, bottom}));
    return dc->state.clip.kind();
}

int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return ERROR;
    dc->state.clip.subtract(to_device(*dc, RECT{left, top, right, bottom}));
    return dc->state.clip.kind();
}

int GetClipBox(HDC handle, LPRECT rect)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !rect)
        return ERROR;
    RECT b = dc->state.clip.bounds();
    if (dc->state.clip.empty()) {
        *rect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    POINT o = to_device(*dc, 0, 0);
    *rect = RECT{b.left - o.x, b.top - o.y, b.right - o.x, b.bottom - o.y};
    return dc->state.clip.kind();
}

BOOL SetViewportOrgEx(HDC handle, int x, int y, LPPOINT previous)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.viewport;
    dc->state.viewport = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC handle, LPPOINT origin)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->state.viewport;
    return TRUE;
}
