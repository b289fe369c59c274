#pragma once
// For benchmark programs only (include it in one file of the program): counts every open(2) of
// the process, through which the loaders open each file they read, and passes the call on.
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cstdarg>

namespace drovik::kit {

inline std::atomic<long> openCount{0};

inline int forwardOpen(bool large, const char* path, int flags, va_list args) {
    using Open = int (*)(const char*, int, ...);
    static const Open plain = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    static const Open wide = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    ++openCount;
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    return (large ? wide : plain)(path, flags, mode);
}

}  // namespace drovik::kit

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = drovik::kit::forwardOpen(false, path, flags, args);
    va_end(args);
    return fd;
}
extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = drovik::kit::forwardOpen(true, path, flags, args);
    va_end(args);
    return fd;
}
