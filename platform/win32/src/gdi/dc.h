// Device contexts: checked handles over a window's top-level surface (or a pixel buffer owned by
// the caller), with the state a DC carries and SaveDC/RestoreDC.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gdi/font.h"
#include "gdi/objects.h"
#include "gdi/raster.h"
#include "gdi/region.h"
#include "window/wnd.h"

namespace win32::gdi {

struct DcState {
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    COLORREF text_color = RGB(0, 0, 0);
    COLORREF bk_color = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    POINT viewport{0, 0};
    POINT position{0, 0};
    Region clip;  // surface coordinates; the window's visible part and any clip the caller added
};

struct Dc {
    HWND hwnd = nullptr;          // null for a buffer DC and for the screen DC
    bool screen = false;          // GetDC(NULL): measures at the display's DPI, draws nothing
    display::PixelBuffer buffer;  // buffer DCs only
    int buffer_dpi = 96;
    POINT origin{0, 0};  // client origin in surface coordinates
    DcState state;
    std::vector<DcState> saved;
};

struct DcTable {
    std::unordered_map<std::uintptr_t, std::unique_ptr<Dc>> dcs;
    std::uintptr_t next = 0x7D000000;  // apart from object handles; never reused
};

Dc* dc_from_handle(HDC dc);

// A DC for the client area of w; update (client coordinates) further clips it when given.
HDC create_window_dc(Wnd* w, const Region* update);
// A DC that draws into pixels the caller owns (off-screen painting, tests).
HDC create_buffer_dc(const display::PixelBuffer& buffer, int dpi);
void delete_dc(HDC dc);

int dc_dpi(const Dc& dc);
// Logical to surface coordinates.
POINT to_device(const Dc& dc, int x, int y);
RECT to_device(const Dc& dc, const RECT& r);

// Drawing goes through a Painter: it opens the surface's pixels with the DC's clip, and on
// destruction reports what changed to the window manager.
class Painter {
public:
    explicit Painter(Dc& dc);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    bool ok() const { return canvas_.has_value(); }
    Canvas& canvas() { return *canvas_; }
    Dc& dc() { return dc_; }

private:
    Dc& dc_;
    Wnd* top_ = nullptr;
    std::optional<Canvas> canvas_;
};

SizedFace* dc_font(const Dc& dc);
const Object* dc_brush(const Dc& dc);
const Object* dc_pen(const Dc& dc);

}  // namespace win32::gdi
