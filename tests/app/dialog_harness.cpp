#include "dialog_harness.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef QUORVEL_HEAP_FROM_SANITIZER
// The sanitizer runtime's count of live bytes (not every compiler ships its header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qtest {

std::size_t heap_bytes_in_use()
{
#ifdef QUORVEL_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::size_t QuorvelDialog::heap_growth_of_clicks(int n)
{
    HWND button = item(IDC_BTN_CALL_MSG_PARAMS);
    auto clicks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            set(IDC_EDIT_WPARAM, i % 2 ? "1" : "22");
            set(IDC_EDIT_LPARAM, i % 2 ? "odd" : "a text past the short-string buffer");
            ::SendMessageA(button, BM_CLICK, 0, 0);
            if (i % 100 == 0)
                d.run_until_idle();
        }
        d.run_until_idle();
    };
    clicks(100);
    const std::size_t before = heap_bytes_in_use();
    clicks(n);
    const std::size_t after = heap_bytes_in_use();
    return after > before ? after - before : 0;
}

}  // namespace qtest
