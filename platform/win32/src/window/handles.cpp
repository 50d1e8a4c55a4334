#include "window/handles.h"

namespace win32 {

Wnd* HandleTable::add(std::unique_ptr<Wnd> w, std::uint32_t process)
{
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else if (slots_.size() < kSlots) {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
        generations_.push_back(1);
    } else {
        return nullptr;
    }
    const UINT_PTR local = static_cast<UINT_PTR>(generations_[slot]) << (kSlotBits + 2) | UINT_PTR{slot} << 2;
    Slot& s = slots_[slot];
    s.handle = reinterpret_cast<HWND>(static_cast<UINT_PTR>(process) << 32 | local);
    s.wnd = std::move(w);
    s.wnd->handle = s.handle;
    ++live_;
    return s.wnd.get();
}

std::unique_ptr<Wnd> HandleTable::remove(HWND hwnd)
{
    if (!find(hwnd))
        return nullptr;
    const auto slot = static_cast<std::uint32_t>((reinterpret_cast<UINT_PTR>(hwnd) >> 2) & (kSlots - 1));
    Slot& s = slots_[slot];
    std::unique_ptr<Wnd> w = std::move(s.wnd);
    s.handle = nullptr;
    --live_;
    release(slot);
    return w;
}

void HandleTable::release(std::uint32_t slot)
{
    if (generations_[slot] == kLastGeneration)
        return;  // spent: it never issues a handle again
    ++generations_[slot];
    free_.push_back(slot);
}

HandleTable HandleTable::successor() const
{
    HandleTable next;
    next.slots_.resize(slots_.size());
    next.generations_ = generations_;
    next.free_ = free_;
    for (std::uint32_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot].handle)
            next.release(slot);
    }
    return next;
}

}  // namespace win32
