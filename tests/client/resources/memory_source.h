#pragma once
// A resource source held in memory, for fuzz targets and tests that feed resources without files:
// a map from a location's text form ("ns:path") to its bytes.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/resources/resource_source.h"

namespace drovik::testing {

class MemorySource : public ResourceSource {
public:
    std::map<std::string, std::string> files;
    bool contains(const ResourceLocation& location) const override { return files.count(location.toString()) != 0; }
    std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const override {
        auto it = files.find(location.toString());
        if (it == files.end()) return std::nullopt;
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
    }
};

}  // namespace drovik::testing
