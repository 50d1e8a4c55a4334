#include <algorithm>

#include "window/geometry.h"
#include "window/update.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

constexpr size_t kMaxUpdateRects = 8;

bool empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

bool contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

void add_rect(std::vector<RECT>& region, const RECT& r)
{
    if (empty(r))
        return;
    for (const RECT& existing : region) {
        if (contains(existing, r))
            return;
    }
    region.erase(std::remove_if(region.begin(), region.end(), [&](const RECT& e) { return contains(r, e); }),
                 region.end());
    region.push_back(r);
    if (region.size() > kMaxUpdateRects) {
        RECT box = region.front();
        for (const RECT& e : region)
            UnionRect(&box, &box, &e);
        region.assign(1, box);
    }
}

void subtract_rect(std::vector<RECT>& region, const RECT& cut)
{
    std::vector<RECT> out;
    for (const RECT& r : region) {
        RECT overlap;
        if (!IntersectRect(&overlap, &r, &cut)) {
            out.push_back(r);
            continue;
        }
        RECT pieces[4] = {
            {r.left, r.top, r.right, overlap.top},
            {r.left, overlap.bottom, r.right, r.bottom},
            {r.left, overlap.top, overlap.left, overlap.bottom},
            {overlap.right, overlap.top, r.right, overlap.bottom},
        };
        for (const RECT& p : pieces) {
            if (!empty(p))
                out.push_back(p);
        }
    }
    region = std::move(out);
}

void invalidate_children(Wnd* w, const RECT& area, bool erase, bool all_children)
{
    for (Wnd* c : w->children) {
        if (!(c->style & WS_VISIBLE))
            continue;
        RECT overlap;
        if (!IntersectRect(&overlap, &area, &c->rect))
            continue;
        OffsetRect(&overlap, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
        invalidate(c, &overlap, erase, all_children);
    }
}

}  // namespace

void invalidate(Wnd* w, const RECT* rect, bool erase, bool all_children)
{
    RECT client = client_rect_of(w);
    RECT area = client;
    if (rect && !IntersectRect(&area, rect, &client))
        return;
    add_rect(w->update, area);
    if (erase)
        w->erase_pending = true;
    if (all_children || !(w->style & WS_CLIPCHILDREN))
        invalidate_children(w, area, erase, all_children);
}

void validate(Wnd* w, const RECT* rect, bool children)
{
    if (!rect) {
        w->update.clear();
        w->internal_paint = false;
    } else {
        subtract_rect(w->update, *rect);
    }
    if (w->update.empty())
        w->erase_pending = false;
    if (!children)
        return;
    for (Wnd* c : w->children) {
        if (!rect) {
            validate(c, nullptr, true);
            continue;
        }
        RECT overlap;
        if (IntersectRect(&overlap, rect, &c->rect)) {
            OffsetRect(&overlap, -c->rect.left, -c->rect.top);
            validate(c, &overlap, true);
        }
    }
}

void invalidate_parent_area(Wnd* child)
{
    if (child->parent)
        invalidate(child->parent, &child->rect, true, false);
}

void clip_update_to_client(Wnd* w)
{
    RECT client = client_rect_of(w);
    std::vector<RECT> clipped;
    for (RECT r : w->update) {
        if (IntersectRect(&r, &r, &client))
            clipped.push_back(r);
    }
    w->update = std::move(clipped);
    if (w->update.empty())
        w->erase_pending = false;
}

bool needs_paint(const Wnd* w)
{
    return !w->update.empty() || w->internal_paint;
}

std::vector<Wnd*> update_targets(HWND hwnd, bool& ok)
{
    ok = true;
    std::vector<Wnd*> list;
    if (!hwnd || hwnd == desktop_handle()) {
        list = wm().top_levels;
        return list;
    }
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        ok = false;
    else
        list.push_back(w);
    return list;
}

}  // namespace win32

using namespace win32;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    bool ok;
    for (Wnd* w : update_targets(hwnd, ok))
        invalidate(w, hwnd ? rect : nullptr, erase != FALSE, !hwnd);
    return ok;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    bool ok;
    for (Wnd* w : update_targets(hwnd, ok))
        validate(w, hwnd ? rect : nullptr, !hwnd);
    return ok;
}
