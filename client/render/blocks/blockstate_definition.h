#pragma once
// A block's blockstate file: which models draw which of its states, as "variants" keyed by
// property values or as "multipart" cases with conditions.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/data/block_registry.h"

namespace drovik {

struct ModelVariant {
    std::string model;  // as written, possibly with a namespace
    int x = 0;          // degrees
    int y = 0;          // degrees
    int weight = 1;     // at least 1
    bool uvlock = false;

    bool operator==(const ModelVariant&) const = default;
};

struct VariantEntry {
    std::string key;                // "facing=north,half=top"; "" matches every state
    std::vector<ModelVariant> list;  // the choices, in file order
};

struct MultipartCase {
    std::shared_ptr<const nlohmann::json> when;  // null when the case has none
    std::vector<ModelVariant> apply;
};

// Never filled when the file is missing, broken or not an object: both lists empty.
struct BlockStateDefinition {
    bool multipart = false;             // the file has a "multipart" array (it then decides alone)
    std::vector<VariantEntry> variants;  // byte-wise ascending key order
    std::vector<MultipartCase> cases;    // array order
};

// What one blockstate file gives at most: the entries of "variants", the cases of "multipart" and
// the models of one weighted list. Every state's record holds a part per case it matches, each with
// its list, and the mesher walks them for each block: a file of a few megabytes would otherwise
// give every state tens of thousands of parts. What lies past a bound is skipped.
inline constexpr size_t kMaxVariantEntries = 65536;
inline constexpr size_t kMaxMultipartCases = 1024;
inline constexpr size_t kMaxVariantChoices = 256;

// An array gives one readVariant per element (its first kMaxVariantChoices); any other value one
// readVariant of itself.
std::vector<ModelVariant> readVariantList(const nlohmann::json& value);
// Appends the variant an object describes; nothing for other values, a "model" that is not a
// non-empty string, or members of the wrong type (which count as absent).
void readVariant(const nlohmann::json& value, std::vector<ModelVariant>& list);

// Every "name=value" piece of the key equals the state's value of that property (empty when the
// block lacks it); pieces without '=' are ignored.
bool variantMatches(const VariantEntry& entry, const BlockRegistry& registry, Block state);

// "OR" nested deeper than this counts as not matching (likewise "AND").
inline constexpr int kMaxConditionDepth = 64;

// A multipart "when": a non-object matches; "OR" or "AND" arrays decide alone; else every member
// names a property and "a|b|!c" alternatives of its value.
bool conditionMatches(const nlohmann::json& when, const BlockRegistry& registry, Block state);

}  // namespace drovik
