// Any text as mod metadata: the TOML subset and the three JSON readers never fail and never read
// outside the text. The first byte picks the reader so that one corpus serves all of them.
#include "common/archive/mod_info.h"
#include "common/archive/mods_toml.h"
#include "common/archive/optimization_mods.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size == 0) return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    std::optional<drovik::ModInfo> info;
    switch (data[0] % 4) {
    case 0:
        drovik::parseTomlTables(text);
        info = drovik::readModsToml(text, "1.0", "Forge");
        break;
    case 1: info = drovik::readFabricModJson(text); break;
    case 2: info = drovik::readQuiltModJson(text); break;
    default: info = drovik::readMcmodInfo(text); break;
    }
    if (info) {
        std::vector<std::string> ids;
        for (auto const& dependency : info->dependencies) ids.push_back(dependency.substr(0, dependency.find(' ')));
        drovik::checkOptimizationMod(info->id, info->name, {}, ids);
    }
    return 0;
}
