// The reading of an asset index of any bytes: every object taken lies in the game's namespace
// under a safe name with a 40-character hash, the list is sorted by name, and whatever size an
// object is listed with, its download stops at a ceiling.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/game_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const launcher::Expected<std::vector<launcher::AssetObject>> r = launcher::parseAssetIndex(text);
    if (!r.value) {
        if (r.error.code != "bad_response") __builtin_trap();
        return 0;
    }
    for (size_t i = 0; i < r.value->size(); ++i) {
        const launcher::AssetObject& o = (*r.value)[i];
        if (o.name.compare(0, 10, "zuriredev/") != 0 || !launcher::isSafeRelativePath(o.name) || o.hash.size() != 40)
            __builtin_trap();
        if (i > 0 && (*r.value)[i - 1].name > o.name) __builtin_trap();
        constexpr uint64_t kMost = uint64_t{64} << 20;
        const uint64_t ceiling = launcher::downloadCeiling(o.size, kMost);
        if (ceiling == 0 || ceiling > kMost || (o.size != 0 && ceiling > o.size)) __builtin_trap();
    }
    return 0;
}
