// The global allocation functions: running out of memory raises CMemoryException, as every
// `new` in framework programs expects. The nothrow forms still return null.
//
// Under AddressSanitizer these definitions take precedence over the sanitizer's own operator
// new; allocation still goes through malloc, which the sanitizer tracks, and every form of
// operator delete is replaced alongside so that allocation and release always pair.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "afx/afxexcept.h"
#include "afx/afxtesting.h"

namespace {

int g_failures_pending = 0;
int g_spared_before_failure = -1;  // -1: no single failure armed

bool take_injected_failure()
{
    if (g_spared_before_failure >= 0 && g_spared_before_failure-- == 0)
        return true;
    if (g_failures_pending <= 0)
        return false;
    --g_failures_pending;
    return true;
}

void* allocate(std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1;
    if (take_injected_failure())
        return nullptr;
    for (;;) {
        void* p = nullptr;
        if (alignment <= alignof(std::max_align_t)) {
            p = std::malloc(size);
        } else {
            if (size > SIZE_MAX - alignment)
                return nullptr;  // rounding up would wrap to a small block
            std::size_t rounded = (size + alignment - 1) / alignment * alignment;
            p = std::aligned_alloc(alignment, rounded);
        }
        if (p)
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            return nullptr;
        handler();
    }
}

void* allocate_or_throw(std::size_t size, std::size_t alignment)
{
    void* p = allocate(size, alignment);
    if (!p)
        AfxThrowMemoryException();
    return p;
}

void* allocate_nothrow(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return allocate(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void afx::testing::fail_next_allocations(int n)
{
    g_failures_pending = n > 0 ? n : 0;
    g_spared_before_failure = -1;
}

void afx::testing::fail_allocation_after(int spared)
{
    g_spared_before_failure = spared >= 0 ? spared : -1;
}

void* operator new(std::size_t size)
{
    return allocate_or_throw(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocate_or_throw(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocate_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocate_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate_nothrow(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate_nothrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate_nothrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate_nothrow(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
