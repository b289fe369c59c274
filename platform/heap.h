#pragma once
// The process's allocator keeping freed memory for reuse. glibc hands memory back to the kernel
// as soon as 128 KiB lies free at the heap's top and maps every block above 128 KiB afresh (it
// raises both limits as large blocks are freed, but only so far), and each page taken back costs
// a fault when it is touched again. A program that frees and takes large blocks again and again
// (a driver's buffers of each draw, a page of cached icons) then spends more time in faults than
// in its own work.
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

}  // namespace drovik::platform
