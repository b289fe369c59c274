#pragma once
// Which sanitizer a translation unit is built with, the same under GCC (which sets
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__) and clang (which answers __has_feature). Each
// macro is 0 or 1, so it is used as `#if DROVIK_ASAN`.
//   DROVIK_ASAN            AddressSanitizer
//   DROVIK_TSAN            ThreadSanitizer
//   DROVIK_MSAN            MemorySanitizer (clang only)
//   DROVIK_SANITIZER_HEAP  any of them: the sanitizer's runtime owns the heap (malloc settings
//                          do nothing, and <sanitizer/allocator_interface.h> has its hooks)

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DROVIK_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define DROVIK_TSAN 1
#endif
#if __has_feature(memory_sanitizer)
#define DROVIK_MSAN 1
#endif
#endif

#if !defined(DROVIK_ASAN) && defined(__SANITIZE_ADDRESS__)
#define DROVIK_ASAN 1
#endif
#if !defined(DROVIK_TSAN) && defined(__SANITIZE_THREAD__)
#define DROVIK_TSAN 1
#endif

#ifndef DROVIK_ASAN
#define DROVIK_ASAN 0
#endif
#ifndef DROVIK_TSAN
#define DROVIK_TSAN 0
#endif
#ifndef DROVIK_MSAN
#define DROVIK_MSAN 0
#endif

#define DROVIK_SANITIZER_HEAP (DROVIK_ASAN || DROVIK_TSAN || DROVIK_MSAN)
