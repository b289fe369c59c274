/*
 * Answers whether a block carries a tag by turning JSON tag files into byte tables indexed by
 * block. A query strips the tag's prefix, looks the name up among the finished tables and builds a
 * missing one by walking the tag files with a work list. A file that is absent or malformed adds
 * nothing, so an unknown tag ends as an all-zero table that is kept like the others.
 */
#include "client/data/block_tags.h"

#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/data/json_file.h"

namespace drovik {

namespace fs = std::filesystem;
using json = nlohmann::json;

BlockTags::BlockTags(fs::path base, const BlockRegistry* registry) : base_(std::move(base)), registry_(registry) {}

bool BlockTags::contains(std::string_view tag, int blockIndex) {
    if (!tag.empty() && tag.front() == '#') tag.remove_prefix(1);
    const std::vector<uint8_t>& table = members(stripZuriredevPrefix(tag));
    return blockIndex >= 0 && static_cast<size_t>(blockIndex) < table.size() && table[static_cast<size_t>(blockIndex)];
}

const std::vector<uint8_t>& BlockTags::members(std::string_view name) {
    if (auto it = tables_.find(name); it != tables_.end()) return it->second;
    std::vector<uint8_t> table(registry_ ? registry_->blocks.size() : 0, 0);
    std::set<std::string> visited;
    collect(std::string(name), table, visited);
    // References into an unordered_map survive rehashing, so a table handed out earlier stays
    // valid when other tags are added.
    return tables_.emplace(std::string(name), std::move(table)).first->second;
}

void BlockTags::collect(const std::string& name, std::vector<uint8_t>& table, std::set<std::string>& visited) const {
    // Tags still to read; every tag reachable from the first is read once, whatever the order.
    std::vector<std::string> pending{name};
    while (!pending.empty()) {
        std::string current = std::move(pending.back());
        pending.pop_back();
        // With a naming b and b naming a, the second visit to a stops here, so cycles end.
        if (!visited.insert(current).second || !isSafeDataName(current)) continue;
        const std::optional<json> file = readJsonFile(base_ / (current + ".json"));
        if (!file || !file->is_object()) continue;
        auto values = file->find("values");
        if (values == file->end() || !values->is_array()) continue;
        for (const json& value : *values) {
            const json* text = &value;
            if (value.is_object()) {
                auto id = value.find("id");
                if (id == value.end()) continue;
                text = &*id;
            }
            if (!text->is_string()) continue;
            const std::string_view entry = text->get_ref<const std::string&>();
            if (entry.empty()) continue;
            if (entry.front() == '#') {
                // The work list keeps its own string, since entry points into JSON that is
                // destroyed when this round ends.
                pending.emplace_back(stripZuriredevPrefix(entry.substr(1)));
            } else if (registry_) {
                if (auto index = registry_->findBlock(entry); index && static_cast<size_t>(*index) < table.size())
                    table[static_cast<size_t>(*index)] = 1;
            }
        }
    }
}

}  // namespace drovik
