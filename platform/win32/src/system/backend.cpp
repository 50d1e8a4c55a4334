// The installed display backend and what the message loop presents on it.
#include <cstdlib>
#include <map>
#include <string>

#include "display/headless.h"
#include "system/backend.h"
#include "message/queue.h"
#include "message/timers.h"
#include "window/lifecycle.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

std::unique_ptr<display::Backend>& installed()
{
    static std::unique_ptr<display::Backend> b;
    return b;
}

constexpr size_t kMaxDrawnRects = 16;

std::map<display::SurfaceId, std::vector<display::Rect>>& drawn()
{
    static std::map<display::SurfaceId, std::vector<display::Rect>> rects;
    return rects;
}

display::Rect bounding(const display::Rect& a, const display::Rect& b)
{
    int left = std::min(a.x, b.x);
    int top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width);
    int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace

void set_backend(std::unique_ptr<display::Backend> b)
{
    // Surfaces belong to the backend that made them.
    if (!wm().windows.empty())
        destroy_all_windows();
    drawn().clear();
    installed() = std::move(b);
}

display::Backend* backend_if_any()
{
    return installed().get();
}

display::Backend& backend()
{
    auto& b = installed();
    if (!b)
        b = std::make_unique<display::HeadlessBackend>();
    return *b;
}

bool install_default_backend(std::string& why_not)
{
    auto b = display::create_backend(why_not);
    if (!b)
        return false;
    set_backend(std::move(b));
    return true;
}

bool screenshot_window(HWND top_level, const std::string& png_path)
{
    Wnd* w = checked_wnd(top_level);
    if (!w)
        return false;
    w = top_level_of(w);
    return w->surface && backend().screenshot(w->surface, png_path);
}

void note_surface_drawn(display::SurfaceId surface, const RECT& r)
{
    if (!surface || r.right <= r.left || r.bottom <= r.top)
        return;
    auto& rects = drawn()[surface];
    display::Rect d{r.left, r.top, r.right - r.left, r.bottom - r.top};
    for (const display::Rect& e : rects) {
        if (d.x >= e.x && d.y >= e.y && d.x + d.width <= e.x + e.width && d.y + d.height <= e.y + e.height)
            return;
    }
    rects.push_back(d);
    if (rects.size() > kMaxDrawnRects) {
        display::Rect box = rects.front();
        for (const display::Rect& e : rects)
            box = bounding(box, e);
        rects.assign(1, box);
    }
}

void present_drawn_surfaces()
{
    auto pending = std::move(drawn());
    drawn().clear();
    display::Backend* b = backend_if_any();
    if (!b)
        return;
    for (auto& [surface, rects] : pending) {
        if (!rects.empty())
            b->present(surface, rects);
    }
}

void forget_drawn(display::SurfaceId surface)
{
    if (surface)
        drawn().erase(surface);
}

void reset_for_tests()
{
    destroy_all_windows();
    clear_queue();
    reset_input();
    clear_timers();
    unregister_application_classes();
    drawn().clear();
    auto& manager = wm();
    manager.focus = manager.active = manager.capture = nullptr;
    collect_graveyard();
}

}  // namespace win32
