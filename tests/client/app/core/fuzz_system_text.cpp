// The texts the system description reads from the machine: an os-release file with the kernel
// release after an empty line, and the same bytes as a processor brand text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/app/core/system_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find("\n\n");
    std::string osRelease = text.substr(0, split);
    std::string kernel = split == std::string::npos ? std::string() : text.substr(split + 2);
    std::string name = drovik::linuxOsName(osRelease, kernel);
    if (name.empty()) __builtin_trap();
    std::string brand = text;
    std::string cleaned = drovik::cleanCpuName(brand);
    if (!cleaned.empty() && (cleaned.front() == ' ' || cleaned.back() == ' ')) __builtin_trap();
    if (cleaned.find("  ") != std::string::npos) __builtin_trap();
    return 0;
}
