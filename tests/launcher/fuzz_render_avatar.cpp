// Skin files of any bytes: the avatar is a data address or "", never a crash or a large
// allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launcher/avatar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    launcher::renderAvatar(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    return 0;
}
