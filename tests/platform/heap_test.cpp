// The allocator's settings for freed memory: a large block freed and taken again is reused
// instead of being mapped and faulted in anew, for the sizes the client asks for; and mappings on
// huge pages.
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace drovik::platform {
namespace {

#if defined(__GLIBC__)
// In a child process, with glibc's starting limits set again (and then the given ones when
// `largest` is not 0): the minor faults taken while a block of `size` bytes is filled after one of
// the same size was filled and freed, in sixteens of a page. -1 when the child failed, -2 when the
// allocator refused the settings.
long refillFaults(size_t size, size_t largest, size_t kept) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
        ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
        if (largest != 0 && !keepFreedMemory(largest, kept)) ::_exit(254);
        char* first = static_cast<char*>(std::malloc(size));
        std::memset(first, 1, size);
        asm volatile("" : : "r"(first) : "memory");
        std::free(first);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        char* second = static_cast<char*>(std::malloc(size));
        std::memset(second, 2, size);
        asm volatile("" : : "r"(second) : "memory");
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        std::free(second);
        ::_exit(static_cast<int>(std::min<long>(after.ru_minflt - before.ru_minflt, 16 * 250) / 16));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    if (WEXITSTATUS(status) == 254) return -2;
    return WEXITSTATUS(status) * 16L;
}
#endif

TEST(Heap, AFreedLargeBlockIsReusedWithoutFaults) {
#if defined(__GLIBC__)
    // The client's settings, over a block of 24 MiB (6,144 pages): far above glibc's own limits.
    constexpr size_t kBlock = size_t{24} << 20;
    static_assert(kBlock <= kClientLargestFromHeap);
    const long kept = refillFaults(kBlock, kClientLargestFromHeap, kClientKeptAtTop);
    if (kept == -2) GTEST_SKIP() << "this allocator (a sanitizer's) takes no such settings";
    EXPECT_TRUE(kept >= 0 && kept < 64) << kept;
    const long plain = refillFaults(kBlock, 0, 0);
    EXPECT_GE(plain, 2048) << "the starting limits should fault the block in again";
    // The launcher's settings: a page of icons' 3 MiB block (768 pages) is reused, and a block
    // above the heap's largest is still mapped afresh.
    const long icons = refillFaults(size_t{3} << 20, size_t{4} << 20, size_t{32} << 20);
    EXPECT_TRUE(icons >= 0 && icons < 64) << icons;
    EXPECT_GE(refillFaults(size_t{3} << 20, 0, 0), 512);
    EXPECT_GE(refillFaults(kBlock, size_t{4} << 20, size_t{32} << 20), 2048);
#else
    EXPECT_FALSE(keepFreedMemoryAsClient());
#endif
}

TEST(Heap, LimitsBeyondWhatTheAllocatorTakesAreRefused) {
    EXPECT_FALSE(keepFreedMemory(size_t{1} << 40, size_t{32} << 20));
}

// The field of /proc/self/smaps (such as "THPeligible") for the mapping holding `address`, or -1.
long mappingField(void const* address, std::string const& field) {
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
        } else if (inside && line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// How many of the small pages of [block, block + bytes) are present, or -1 when some of the range
// is not mapped.
long presentPages(void* block, size_t bytes) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present((bytes + page - 1) / page);
    if (::mincore(block, bytes, present.data()) != 0) return -1;
    return long(std::count_if(present.begin(), present.end(), [](unsigned char p) { return (p & 1) != 0; }));
}

TEST(Heap, HugePageMappingsAreAlignedWholePresentAndAdvised) {
    std::string thp;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), thp);
    const bool advisable = thp.find("[always]") != std::string::npos || thp.find("[madvise]") != std::string::npos;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    struct Case {
        size_t bytes;
        size_t mapped;  // whole huge pages
    };
    for (Case c : {Case{1, kHugePageBytes}, Case{kHugePageBytes - 160, kHugePageBytes},
                   Case{kHugePageBytes, kHugePageBytes}, Case{kHugePageBytes + 1, 2 * kHugePageBytes},
                   Case{5 * kHugePageBytes - 4096, 5 * kHugePageBytes}}) {
        auto* block = static_cast<unsigned char*>(mapHugePages(c.bytes));
        ASSERT_NE(block, nullptr) << c.bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePageBytes, 0u) << c.bytes;
        // Made present at once (the first writes then fault nothing), zeros, and writable to the
        // last byte of its whole huge pages.
        EXPECT_EQ(presentPages(block, c.mapped), long(c.mapped / page)) << c.bytes;
        EXPECT_EQ(block[0] | block[c.bytes - 1] | block[c.mapped - 1], 0) << c.bytes;
        std::memset(block, 7, c.mapped);
        if (advisable) EXPECT_EQ(mappingField(block, "THPeligible"), 1) << c.bytes << " " << thp;
        unmapHugePages(block, c.bytes);
        // Given back whole.
        EXPECT_EQ(presentPages(block, c.mapped), -1) << c.bytes;
    }
    EXPECT_EQ(mapHugePages(0), nullptr);
    EXPECT_EQ(mapHugePages(SIZE_MAX - 4096), nullptr);
}

// A block already taken, from a page past a huge page's start to a page before a third's end:
// its content kept, every page inside it made present, and its whole huge page advised; the
// pages outside it untouched.
TEST(Heap, PrepareForWritingMakesABlockPresentAndKeepsIt) {
    std::string thp;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), thp);
    const bool advisable = thp.find("[always]") != std::string::npos || thp.find("[madvise]") != std::string::npos;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    auto* area = static_cast<unsigned char*>(mapHugePages(3 * kHugePageBytes));
    ASSERT_NE(area, nullptr);
    ::madvise(area, 3 * kHugePageBytes, MADV_DONTNEED);  // present no more
    ::madvise(area, 3 * kHugePageBytes, MADV_NOHUGEPAGE);
    unsigned char* block = area + kHugePageBytes - 2 * page;
    const size_t bytes = 2 * kHugePageBytes + page;
    block[0] = 5;
    block[bytes - 1] = 6;
    prepareForWriting(block, bytes);
    EXPECT_EQ(block[0], 5);
    EXPECT_EQ(block[bytes - 1], 6);
    EXPECT_EQ(block[page], 0);
    EXPECT_EQ(presentPages(block, bytes), long(bytes / page));
    EXPECT_EQ(presentPages(area, page), 0);
    if (advisable) EXPECT_EQ(mappingField(area + kHugePageBytes, "THPeligible"), 1) << thp;
    prepareForWriting(nullptr, 100);
    prepareForWriting(block, 0);
    unmapHugePages(area, 3 * kHugePageBytes);
}

}  // namespace
}  // namespace drovik::platform
