#pragma once
// The process's allocator keeping freed memory for reuse, and memory on huge pages for large
// blocks. glibc hands memory back to the kernel as soon as 128 KiB lies free at the heap's top and
// maps every block above 128 KiB afresh (it raises both limits as large blocks are freed, but only
// so far), and each page taken back costs a fault when it is touched again. A program that frees
// and takes large blocks again and again (a driver's buffers of each draw, a page of cached icons)
// then spends more time in faults than in its own work.
#include <cstddef>

namespace drovik::platform {

// Blocks up to `largestFromHeap` bytes come from the heap rather than from a mapping of their
// own, and up to `keptAtTop` free bytes at the heap's top stay mapped. Called once at the start
// of the program, before any thread. True when the allocator took the settings; false where it
// has no such settings (other C libraries, the sanitizers' allocators), which changes nothing.
// glibc takes at most 32 MiB for the first.
bool keepFreedMemory(size_t largestFromHeap, size_t keptAtTop);

// The client's settings (its entry and the benchmarks that measure what it runs set them): a
// multi-draw's buffers of megabytes and a mod's records reuse freed memory.
inline constexpr size_t kClientLargestFromHeap = size_t{32} << 20;
inline constexpr size_t kClientKeptAtTop = size_t{512} << 20;
inline bool keepFreedMemoryAsClient() { return keepFreedMemory(kClientLargestFromHeap, kClientKeptAtTop); }

// Memory for a large block that is written through and lives long (a list's block of records):
// a mapping of its own, of `bytes` rounded up to whole huge pages, aligned to one and advised for
// transparent huge pages, its pages made present at once. On a virtual machine that shadows the
// guest's page tables the first write to each fresh 4 KiB page costs tens of microseconds; a huge
// page pays that once for 512 of them. Where the kernel refuses the advice (or has no huge pages
// free) the mapping holds ordinary pages, still made in one call. Null when nothing can be mapped.
// The memory reads as zeros; `unmapHugePages` with the same size gives it back.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;
void* mapHugePages(size_t bytes);
void unmapHugePages(void* block, size_t bytes);

// Makes the pages of a block that is about to be written through (a vector just reserved for
// hundreds of thousands of records) present now, in as few faults as the kernel allows: the whole
// huge pages inside [data, data + bytes) advised for transparent huge pages, then every whole page
// in it made present in one call. Where the kernel refuses either, the pages fault in on their
// first writes as before.
void prepareForWriting(void* data, size_t bytes);

}  // namespace drovik::platform
