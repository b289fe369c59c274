#include "platform/heap.h"

#include <climits>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/sanitizers.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace drovik::platform {

bool keepFreedMemory(size_t largestFromHeap, size_t keptAtTop) {
#if defined(__GLIBC__) && !DROVIK_SANITIZER_HEAP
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

namespace {

size_t wholeHugePages(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }

}  // namespace

void* mapHugePages(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
    const size_t size = wholeHugePages(bytes);
    // One huge page more than asked, then the ends cut off, leaves a mapping on a huge page's
    // boundary (the kernel places a mapping only on a small page's).
    void* raw = ::mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    if (const size_t tail = start + size + kHugePageBytes - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Refused by a kernel without transparent huge pages (EINVAL): ordinary pages then.
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    // Older kernels refuse it: the pages then fault in on their first writes.
    ::madvise(block, size, MADV_POPULATE_WRITE);
#endif
    return block;
}

void unmapHugePages(void* block, size_t bytes) {
    if (block) ::munmap(block, wholeHugePages(bytes));
}

void prepareForWriting(void* data, size_t bytes) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    if (!data || bytes > UINTPTR_MAX - start) return;
#ifdef MADV_HUGEPAGE
    const uintptr_t hugeFrom = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    const uintptr_t hugeTo = (start + bytes) & ~uintptr_t(kHugePageBytes - 1);
    if (hugeTo > hugeFrom) ::madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (start + page - 1) & ~(page - 1);
    const uintptr_t to = (start + bytes) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

}  // namespace drovik::platform
