#pragma once
// The working object of one Font::loadData: reads a font definition and the definitions it
// references into a FontData. Only Font::loadData (and tests of its steps) use it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/ui/font.h"

namespace drovik {

class FontLoader {
public:
    FontLoader(const ResourceManager& resources, FontData& data, FontLoadLimits limits = {});

    // Reads "zuriredev:font/<name>.json" and runs its providers in order; a reference loads the
    // named definition in place at depth + 1, and a depth above 8 fails the load.
    void loadDefinition(std::string_view name, int depth);
    // One provider object each.
    void loadBitmap(const nlohmann::json& provider);
    void loadUnihex(const nlohmann::json& provider);
    void loadSpace(const nlohmann::json& provider);
    // False when the provider's "filter" holds the boolean true on its first level (the filter
    // itself, a member's value or an array element).
    static bool isEnabled(const nlohmann::json& provider);

private:
    void warnSkipped(const std::string& type, const std::string& why);

    const ResourceManager& resources_;
    FontData& data_;
    FontLoadLimits limits_;
    std::string definition_;  // the location text of the definition being read
    uint64_t sheetBytes_ = 0;
    int definitions_ = 0;
    // Archives read so far by location, so a file named by many providers is held once.
    std::unordered_map<std::string, std::shared_ptr<const std::vector<uint8_t>>> archives_;
};

}  // namespace drovik
