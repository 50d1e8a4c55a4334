// Window handles: each names a slot of the handle table and carries the slot's generation.
//
// The local half of a handle is `generation << 18 | slot << 2`, and the upper half is this
// process's desktop number. A handle names its window only while its slot holds that very
// handle, so a lookup is an index and one comparison, and a stale handle (its slot has moved on
// to a later generation) or a forged one (a slot out of range, generation 0, another process's
// number) finds nothing. When a window goes its slot takes the next generation; a slot whose
// generations are used up is retired for good, so a handle is never issued twice in the
// process's life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "window/wnd.h"

namespace win32 {

class HandleTable {
public:
    static constexpr unsigned kSlotBits = 16;
    static constexpr unsigned kGenerationBits = 14;
    static constexpr std::uint32_t kSlots = 1u << kSlotBits;
    static constexpr std::uint32_t kLastGeneration = (1u << kGenerationBits) - 1;

    Wnd* find(HWND hwnd) const
    {
        const std::size_t slot = (reinterpret_cast<UINT_PTR>(hwnd) >> 2) & (kSlots - 1);
        if (slot >= slots_.size())
            return nullptr;
        const Slot& s = slots_[slot];
        return s.handle == hwnd ? s.wnd.get() : nullptr;
    }

    // Gives w a handle of process `process` and keeps it; null when every handle has been
    // issued (w is then freed).
    Wnd* add(std::unique_ptr<Wnd> w, std::uint32_t process);
    // Hands back the window of a live handle, whose slot moves on to its next generation.
    std::unique_ptr<Wnd> remove(HWND hwnd);
    bool empty() const { return live_ == 0; }

    // A table for a fresh window manager: no windows, and every slot at the generation it
    // would have next, so that the handles issued so far stay unique. The windows still here
    // stay with this table.
    HandleTable successor() const;

private:
    struct Slot {
        HWND handle = nullptr;  // null while free
        std::unique_ptr<Wnd> wnd;
    };
    // Puts a slot that has just lost its window back into use, unless it is spent.
    void release(std::uint32_t slot);

    std::vector<Slot> slots_;
    std::vector<std::uint16_t> generations_;  // the generation each slot issues next
    std::vector<std::uint32_t> free_;         // the last freed is used first
    std::size_t live_ = 0;
};

}  // namespace win32
