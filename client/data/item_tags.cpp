/*
 * Turns a folder tree of JSON tag files into a table from tag name to a sorted list of item ids
 * without duplicates. Loading takes two passes: the first gathers the raw entries of the files by
 * name, the second resolves them through the item registry and through one another, so a tag may
 * refer to one whose file is read later. Lookups and insertions strip the same name prefix that
 * references do, so a prefixed and a short name reach the same entry.
 */
#include "client/data/item_tags.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "client/data/block_registry.h"
#include "client/data/data_cache.h"
#include "client/data/item_registry.h"
#include "client/data/json_file.h"

namespace drovik {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::vector<uint16_t>& emptyList() {
    static const std::vector<uint16_t> empty;
    return empty;
}

std::string_view withoutHash(std::string_view name) {
    // The "#" has to go first, since it stands before the prefix: "#zuriredev:logs" becomes
    // "zuriredev:logs" and then "logs". The result is a view into the caller's text and owns
    // nothing.
    if (!name.empty() && name.front() == '#') name.remove_prefix(1);
    return stripZuriredevPrefix(name);
}

void sortUnique(std::vector<uint16_t>& ids) {
    std::sort(ids.begin(), ids.end());
    // std::unique only drops equal neighbours, so it relies on the sort above: {7, 3, 7} becomes
    // {3, 7, 7} and then {3, 7}.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Resolves the raw entries of the tag files into id lists. A tag under resolution that is met
// again (a cycle) contributes nothing to the tag that refers back to it.
struct Resolver {
    const std::map<std::string, std::vector<std::string>, std::less<>>& raw;
    const ItemRegistry& registry;
    // Both the output and the memo: a tag found here is finished and is not resolved again.
    std::map<std::string, std::vector<uint16_t>, std::less<>>& results;
    // The names on the current chain of references, from the outermost tag down to the one being
    // read.
    std::set<std::string, std::less<>> active;

    const std::vector<uint16_t>& resolve(const std::string& name) {
        if (auto it = results.find(name); it != results.end()) return it->second;
        auto rawIt = raw.find(name);
        if (rawIt == raw.end()) return emptyList();
        if (!active.insert(name).second) return emptyList();
        std::vector<uint16_t> ids;
        for (const std::string& entry : rawIt->second) {
            if (!entry.empty() && entry.front() == '#') {
                const std::string ref(stripZuriredevPrefix(std::string_view(entry).substr(1)));
                // The reference may point into the results map, whose nodes stay in place when
                // other tags are inserted.
                const std::vector<uint16_t>& refIds = resolve(ref);
                ids.insert(ids.end(), refIds.begin(), refIds.end());
            } else if (auto id = registry.findItem(entry)) {
                ids.push_back(*id);
            }
        }
        active.erase(name);
        sortUnique(ids);
        auto [it, fresh] = results.emplace(name, std::move(ids));
        return it->second;
    }
};

}  // namespace

ItemTags ItemTags::load(const fs::path& dataFolder, const ItemRegistry& registry, std::string& error) {
    ItemTags table;
    const fs::path dir = dataFolder / "data" / "zuriredev" / "tags" / "item";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = "no item tags in " + datacache::pathText(dir);
        return table;
    }
    // Tag names come from the files found below the folder; a reference between tags is only ever
    // looked up among them, never turned into a path.
    std::map<std::string, std::vector<std::string>, std::less<>> raw;
    fs::recursive_directory_iterator it(dir, ec), end;
    // The error_code forms do not throw: a failed open or step ends the walk, and the tags
    // gathered so far are kept.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // Kept apart from ec, so that an entry whose status cannot be read is skipped without
        // ending the loop.
        std::error_code statusError;
        if (!entry.is_regular_file(statusError) || statusError) continue;
        const fs::path& path = entry.path();
        if (path.extension() != ".json") continue;
        // The path below the folder becomes the name, with forward slashes on every platform:
        // "mineable/pickaxe.json" gives "mineable/pickaxe".
        std::string name = path.lexically_relative(dir).generic_string();
        if (name.size() < 5) continue;
        name.resize(name.size() - 5);
        auto value = readJsonFile(path);
        if (!value || !value->is_object()) continue;
        std::vector<std::string> entries;
        if (auto values = value->find("values"); values != value->end() && values->is_array()) {
            for (const json& v : *values) {
                if (v.is_string()) {
                    entries.push_back(v.get<std::string>());
                } else if (v.is_object()) {
                    if (auto id = v.find("id"); id != v.end() && id->is_string()) entries.push_back(id->get<std::string>());
                }
            }
        }
        raw[std::move(name)] = std::move(entries);
    }
    Resolver resolver{raw, registry, table.tags, {}};
    // Tags already reached through a reference return at once from the results.
    for (const auto& [name, entries] : raw) resolver.resolve(name);
    return table;
}

const std::vector<uint16_t>& ItemTags::items(std::string_view tag) const {
    // The map's transparent comparator lets a string_view be looked up without building a string.
    auto it = tags.find(withoutHash(tag));
    return it == tags.end() ? emptyList() : it->second;
}

bool ItemTags::contains(std::string_view tag) const { return tags.find(withoutHash(tag)) != tags.end(); }

void ItemTags::put(std::string name, std::vector<uint16_t> ids) {
    sortUnique(ids);
    tags.insert_or_assign(std::string(stripZuriredevPrefix(std::string_view(name))), std::move(ids));
}

}  // namespace drovik
