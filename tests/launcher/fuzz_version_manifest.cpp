// The reading of a version manifest of any bytes: an answer is always an https address, a
// failure always one of the two codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/game_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const launcher::Expected<std::string> r = launcher::parseVersionManifest(text, "26.3");
    if (r.value ? (r.value->compare(0, 8, "https://") != 0 || r.error.failed())
                : (r.error.code != "bad_response" && r.error.code != "no_version"))
        __builtin_trap();
    return 0;
}
