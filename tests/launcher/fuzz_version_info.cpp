// The reading of a version description of any bytes: an accepted one always names https
// addresses that a request can be made of and a 40-character client SHA-1, and whatever size it names, the archive's download
// stops at a ceiling.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/game_files.h"
#include "launcher/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const launcher::Expected<launcher::VersionInfo> r = launcher::parseVersionInfo(text);
    if (r.value) {
        if (r.value->clientSha1.size() != 40 || !launcher::isSafeHttpsUrl(r.value->clientUrl) ||
            !launcher::isSafeHttpsUrl(r.value->assetIndexUrl))
            __builtin_trap();
        constexpr uint64_t kMost = uint64_t{512} << 20;
        const uint64_t ceiling = launcher::downloadCeiling(r.value->clientSize, kMost);
        if (ceiling == 0 || ceiling > kMost || (r.value->clientSize != 0 && ceiling > r.value->clientSize)) __builtin_trap();
    } else if (r.error.code != "bad_response") {
        __builtin_trap();
    }
    return 0;
}
