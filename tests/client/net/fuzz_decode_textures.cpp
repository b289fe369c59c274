// A "textures" property value from any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/net/skins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto info = drovik::net::decodeTextures(std::string(reinterpret_cast<const char*>(data), size));
    // A decoded value must name a skin, a cape may be missing, and both are limited to 128
    // characters. The trap makes the fuzzer report a breach as a crash.
    if (info && (info->skin.empty() || info->skin.size() > 128 || info->cape.size() > 128)) __builtin_trap();
    return 0;
}
