// urlDecode of any bytes, and the round trip of urlEncode through it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = launcher::urlDecode(text);
    if (decoded.size() > text.size()) __builtin_trap();
    if (launcher::urlDecode(launcher::urlEncode(text)) != text) __builtin_trap();
    return 0;
}
