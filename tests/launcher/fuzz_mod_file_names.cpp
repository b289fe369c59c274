// The mods folder's file names and the icons' picture types on any bytes: a name that is kept is
// a plain ".jar" name of at most 151 bytes (the reserved-name "_" included) without a folder
// part; a picture type is one of the five.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/modvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string name = launcher::safeModFileName(bytes);
    if (!name.empty()) {
        if (name.size() > 151 || !launcher::hasJarExtension(name) || name.find_first_of("/\\:") != std::string::npos ||
            name.back() == ' ' || name.back() == '.')
            __builtin_trap();
        if (launcher::safeModFileName(name) != name && name.front() != '_') __builtin_trap();
    }
    const std::string type = launcher::sniffImageType(bytes);
    if (!type.empty() && type != "image/png" && type != "image/jpeg" && type != "image/gif" && type != "image/webp" &&
        type != "image/svg+xml")
        __builtin_trap();
    return 0;
}
