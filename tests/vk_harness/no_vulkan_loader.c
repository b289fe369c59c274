/* Preloaded into a program (LD_PRELOAD), this makes the Vulkan loader impossible to open: dlopen
   of "libvulkan.so.1" or "libvulkan.so", by that name or a path ending in it, answers NULL, as on
   a machine without the loader; every other name goes to the real dlopen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen(const char* file, int mode) {
    static void* (*real)(const char*, int) = 0;
    if (real == 0) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (file != 0) {
        const char* slash = strrchr(file, '/');
        const char* base = slash != 0 ? slash + 1 : file;
        if (strcmp(base, "libvulkan.so.1") == 0 || strcmp(base, "libvulkan.so") == 0) return 0;
    }
    return real(file, mode);
}
