/*
 * Tries the load for real with dlopen, symbols bound lazily and kept local, then drops the handle.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace drovik::platform {

bool libraryLoads(const char* soname) {
    if (!soname || !*soname) return false;
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace drovik::platform
