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

}  // namespace qtest
