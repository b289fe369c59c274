#pragma once
// Item tags: named, sorted sets of item ids read from the data folder's item tag files, with the
// references between tags resolved. Recipes use them for ingredients written with a leading "#".
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

class ItemRegistry;

class ItemTags {
public:
    // Every ".json" file below data/zuriredev/tags/item; an empty table and a sentence in `error`
    // when that folder is missing. Files that do not read are skipped.
    static ItemTags load(const std::filesystem::path& dataFolder, const ItemRegistry& registry, std::string& error);

    // One leading "#", then one leading "zuriredev:", are removed from the name. A tag that is not
    // in the table gives one shared empty list.
    const std::vector<uint16_t>& items(std::string_view tag) const;
    bool contains(std::string_view tag) const;
    // Sorts and dedups the ids and stores them under the name (one "zuriredev:" removed).
    void put(std::string name, std::vector<uint16_t> ids);

    std::map<std::string, std::vector<uint16_t>, std::less<>> tags;
};

}  // namespace drovik
