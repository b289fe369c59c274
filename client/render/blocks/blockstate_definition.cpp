/*
 * Turns blockstate JSON into lists of model variants and decides which variant keys and multipart
 * conditions a block state satisfies. Reading goes from readVariantList to readVariant, which
 * skips unusable elements rather than failing. Matching asks the registry for the state's property
 * values and compares them as text, so nothing is kept between calls.
 */
#include "client/render/blocks/blockstate_definition.h"

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/render/blocks/model_files.h"

namespace drovik {

using nlohmann::json;

namespace {

// Whether one alternative of a condition text ("side", "!none", "") accepts the value.
bool alternativeMatches(std::string_view alternative, std::string_view value) {
    // A lone "!" leaves an empty remainder below, so it accepts any non-empty value.
    if (alternative.empty()) return value.empty();
    if (alternative[0] == '!') return value != alternative.substr(1);
    return value == alternative;
}

// One accepted alternative is enough. "side|" is split at 4 into "side" and a final empty piece,
// so it also accepts an empty value.
bool textMatches(std::string_view condition, std::string_view value) {
    size_t start = 0;
    while (true) {
        const size_t bar = condition.find('|', start);
        if (alternativeMatches(condition.substr(start, bar == std::string_view::npos ? bar : bar - start), value))
            return true;
        if (bar == std::string_view::npos) return false;
        start = bar + 1;
    }
}

bool conditionMatchesAt(const json& when, const BlockRegistry& registry, Block state, int depth) {
    if (!when.is_object()) return true;
    for (const char* combine : {"OR", "AND"}) {
        const json* list = jsonMember(when, combine);
        if (!list || !list->is_array()) continue;
        // Bounds the recursion, so deeply nested input cannot exhaust the stack.
        if (depth >= kMaxConditionDepth) return false;
        const bool any = combine[0] == 'O';
        // OR stops at the first true element, AND at the first false one. An empty OR therefore
        // fails and an empty AND matches.
        for (const json& element : *list)
            if (conditionMatchesAt(element, registry, state, depth + 1) == any) return any;
        return !any;
    }
    for (const auto& [property, expected] : when.items()) {
        const std::string_view value = registry.propertyValue(state, property);
        // Numbers and booleans are compared by their JSON text, such as true as "true". The
        // replace handler keeps dump from throwing on invalid UTF-8.
        const bool matched = expected.is_string()
                                 ? textMatches(expected.get_ref<const std::string&>(), value)
                                 : textMatches(expected.dump(-1, ' ', false, json::error_handler_t::replace), value);
        if (!matched) return false;
    }
    return true;
}

}  // namespace

std::vector<ModelVariant> readVariantList(const json& value) {
    std::vector<ModelVariant> list;
    if (value.is_array()) {
        for (const json& element : value) {
            // Counts appended variants, so skipped elements do not use up the bound.
            if (list.size() >= kMaxVariantChoices) break;
            readVariant(element, list);
        }
    } else {
        readVariant(value, list);
    }
    return list;
}

void readVariant(const json& value, std::vector<ModelVariant>& list) {
    if (!value.is_object()) return;
    const std::string* model = jsonString(jsonMember(value, "model"));
    if (!model || model->empty()) return;
    ModelVariant variant;
    variant.model = *model;
    variant.x = jsonInt(jsonMember(value, "x")).value_or(0);
    variant.y = jsonInt(jsonMember(value, "y")).value_or(0);
    variant.uvlock = jsonBool(jsonMember(value, "uvlock")).value_or(false);
    variant.weight = std::max(1, jsonInt(jsonMember(value, "weight")).value_or(1));
    list.push_back(std::move(variant));
}

bool variantMatches(const VariantEntry& entry, const BlockRegistry& registry, Block state) {
    const std::string_view key = entry.key;
    size_t start = 0;
    // For "facing=north,half=top" start goes 0, 13, 22 and ends the loop past size 21. An empty
    // key gives one empty piece, which is ignored.
    while (start <= key.size()) {
        size_t comma = key.find(',', start);
        if (comma == std::string_view::npos) comma = key.size();
        const std::string_view piece = key.substr(start, comma - start);
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos &&
            registry.propertyValue(state, piece.substr(0, equals)) != piece.substr(equals + 1))
            return false;
        start = comma + 1;
    }
    return true;
}

bool conditionMatches(const json& when, const BlockRegistry& registry, Block state) {
    return conditionMatchesAt(when, registry, state, 0);
}

}  // namespace drovik
