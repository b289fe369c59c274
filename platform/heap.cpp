#include "platform/heap.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DROVIK_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DROVIK_SANITIZER_HEAP 1
#endif

namespace drovik::platform {

bool keepFreedMemory(size_t largestFromHeap, size_t keptAtTop) {
#if defined(__GLIBC__) && !defined(DROVIK_SANITIZER_HEAP)
    if (largestFromHeap > size_t(INT_MAX) || keptAtTop > size_t(INT_MAX)) return false;
    // Setting either one turns off glibc's own raising of both.
    const bool mapped = ::mallopt(M_MMAP_THRESHOLD, int(largestFromHeap)) == 1;
    const bool trimmed = ::mallopt(M_TRIM_THRESHOLD, int(keptAtTop)) == 1;
    return mapped && trimmed;
#else
    (void)largestFromHeap;
    (void)keptAtTop;
    return false;
#endif
}

}  // namespace drovik::platform
