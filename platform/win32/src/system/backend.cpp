// The installed display backend and what the message loop presents on it.
#include <algorithm>

#include "display/headless.h"
#include "process_state.h"
#include "system/backend.h"

namespace win32 {
namespace {

constexpr size_t kMaxDrawnRects = 16;

std::map<display::SurfaceId, std::vector<display::Rect>>& drawn()
{
    return process_state().drawn->rects;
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

std::unique_ptr<display::Backend>& installed_backend()
{
    // Never destroyed: a backend's teardown (SDL's) must not run from an exit handler, where it
    // may meet a connection in any state. The program's start-up removes it before it returns;
    // what a process leaves installed at exit is only released with the process.
    static auto* b = new std::unique_ptr<display::Backend>;
    return *b;
}

display::Backend* backend_if_any()
{
    return installed_backend().get();
}

display::Backend& backend()
{
    auto& b = installed_backend();
    if (!b)
        b = std::make_unique<display::HeadlessBackend>();
    return *b;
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

void forget_all_drawn()
{
    drawn().clear();
}

}  // namespace win32
