#pragma once
// Whether a shared library of the system can be loaded.

namespace drovik::platform {

// True when the library named `soname` (for example "libwebkit2gtk-4.1.so.0") loads with dlopen;
// it is unloaded again at once.
bool libraryLoads(const char* soname);

}  // namespace drovik::platform
