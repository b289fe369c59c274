/*
 * Reduces an item model definition in JSON to a flat list of entries for one display context. The
 * text is parsed, then parseItemModel walks down from the root's "model" node, following one
 * branch of a choice and every part of a composite, and the leaves append to one shared
 * ItemModelList. No stack is consulted: a condition takes its false side and a range its fallback
 * or lowest threshold. An unreadable node adds nothing itself, while its siblings in a composite
 * are still read. `missing` marks a document that could not be used, as opposed to one that draws
 * nothing.
 */
#include "client/render/item_model_definition.h"

#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/render/blocks/block_models.h"
#include "client/render/blocks/model_files.h"

namespace drovik {

namespace {

using json = nlohmann::json;

// A range_dispatch entry with a threshold this high or higher is passed over, even when it is the
// last one left.
constexpr double kNeverChosenThreshold = 1e300;

// A member that is absent gives `fallback`; one of another type than string makes the node
// unreadable (nullopt).
std::optional<std::string> stringMember(const json& node, const char* name, std::string fallback = {}) {
    const json* value = jsonMember(node, name);
    if (!value) return fallback;
    if (!value->is_string()) return std::nullopt;
    // Removing the prefix lets the code below compare against plain names such as "model" or
    // "constant".
    return stripZuriredevPrefix(value->get<std::string>());
}

// A member that is absent gives the fallback; one that is no finite number makes the node
// unreadable.
std::optional<double> numberMember(const json& node, const char* name, double fallback) {
    const json* value = jsonMember(node, name);
    if (!value) return fallback;
    return jsonNumber(value);
}

// The low 24 bits of an integer member; white for anything else (reals and arrays included).
int32_t colourMember(const json& tint, const char* name) {
    const json* value = jsonMember(tint, name);
    // Tested first because the library's is_number_integer is true for unsigned values too, and a
    // large one would not fit the int64_t read below.
    if (value && value->is_number_unsigned()) return static_cast<int32_t>(value->get<uint64_t>() & 0xFFFFFF);
    // Negative numbers, as signed ARGB colours often are, keep their low bits: -65536 is
    // 0xFFFF0000 in 32 bits and gives 0xFF0000.
    if (value && value->is_number_integer())
        return static_cast<int32_t>(static_cast<uint64_t>(value->get<int64_t>()) & 0xFFFFFF);
    return 0xFFFFFF;
}

// A dynamic tint holds its default colour, which ItemIcons::renderEntry replaces when the stack
// has a colour of its own.
struct Tint {
    int32_t colour = 0xFFFFFF;
    bool dynamic = false;
};

// nullopt makes readModelNode drop the whole node, not just this tint. A tint without a type, or
// with an unknown one, is still readable and takes its "default" colour, or white.
std::optional<Tint> readTint(const json& tint, BlockModels* models) {
    if (!tint.is_object()) return std::nullopt;
    const std::optional<std::string> type = stringMember(tint, "type");
    if (!type) return std::nullopt;
    if (*type == "constant") return Tint{colourMember(tint, "value"), false};
    if (*type == "dye" || *type == "potion") return Tint{colourMember(tint, "default"), true};
    if (*type == "grass") {
        const std::optional<double> temperature = numberMember(tint, "temperature", 0.5);
        const std::optional<double> downfall = numberMember(tint, "downfall", 1.0);
        if (!temperature || !downfall) return std::nullopt;
        // Without block models to ask, a fixed colour stands in, and temperature and downfall have
        // no effect beyond having to be numbers.
        if (!models) return Tint{0x91BD59, false};
        return Tint{static_cast<int32_t>(models->grassColour(static_cast<float>(*temperature), static_cast<float>(*downfall))),
                    false};
    }
    // Foliage always uses the same climate, 0.8 and 0.4, and reads nothing from the node.
    if (*type == "foliage") return Tint{models ? static_cast<int32_t>(models->foliageColour(0.8f, 0.4f)) : 0x77AB2F, false};
    return Tint{colourMember(tint, "default"), false};
}

// The entry is built aside and appended at the end, so returning early on a bad tint leaves no
// half-filled entry in the list. Tints that are not an array are ignored and the model is kept.
void readModelNode(const json& node, BlockModels* models, ItemModelList& list) {
    std::optional<std::string> model = stringMember(node, "model");
    if (!model) return;
    ItemModelDef entry;
    entry.model = std::move(*model);
    if (const json* tints = jsonMember(node, "tints"); tints && tints->is_array()) {
        for (const json& element : *tints) {
            const std::optional<Tint> tint = readTint(element, models);
            if (!tint) return;
            // Both lists grow together: index i in one belongs to index i in the other, and
            // renderEntry pairs them that way.
            entry.dynamicTints.push_back(tint->dynamic);
            entry.tints.push_back(tint->colour);
        }
    }
    if (!entry.model.empty()) list.entries.push_back(std::move(entry));
}

// Without a "model" object the entry keeps an empty specialType, and renderEntry then treats the
// base as an ordinary model.
void readSpecialNode(const json& node, ItemModelList& list) {
    std::optional<std::string> base = stringMember(node, "base");
    if (!base) return;
    ItemModelDef entry;
    entry.model = std::move(*base);
    if (const json* special = jsonMember(node, "model"); special && special->is_object()) {
        std::optional<std::string> type = stringMember(*special, "type");
        std::optional<std::string> colour = stringMember(*special, "color");
        std::optional<std::string> kind = stringMember(*special, "kind");
        std::optional<std::string> texture = stringMember(*special, "texture");
        // One member of the wrong type discards the node. Absent members arrive as empty strings
        // and pass.
        if (!type || !colour || !kind || !texture) return;
        entry.specialType = std::move(*type);
        // Presence is asked of the JSON itself, since stringMember returns the same empty string
        // for an absent "color" as for an empty one. A "color" that is there wins over "kind" even
        // when empty.
        entry.specialColor = jsonMember(*special, "color") ? std::move(*colour) : std::move(*kind);
        entry.specialTexture = std::move(*texture);
    }
    if (!entry.model.empty()) list.entries.push_back(std::move(entry));
}

// A "when" of a select case: a string equal to the context, or an array holding one.
bool whenMatches(const json& when, const std::string& context) {
    auto matches = [&](const json& value) {
        return value.is_string() && stripZuriredevPrefix(value.get<std::string>()) == context;
    };
    if (when.is_string()) return matches(when);
    if (when.is_array())
        for (const json& element : when)
            if (matches(element)) return true;
    return false;
}

// The node a select follows, or null.
const json* selectBranch(const json& node, const std::string& property, const std::string& context) {
    const json* cases = jsonMember(node, "cases");
    if (cases && !cases->is_array()) cases = nullptr;
    // Cases are compared for display_context alone, and the first match that also has a model
    // wins. A select on another property goes straight to its fallback.
    if (property == "display_context" && cases)
        for (const json& entry : *cases) {
            const json* when = jsonMember(entry, "when");
            const json* model = jsonMember(entry, "model");
            if (when && model && whenMatches(*when, context)) return model;
        }
    if (const json* fallback = jsonMember(node, "fallback")) return fallback;
    // With no fallback the first case stands in, whatever its "when" says.
    if (cases && !cases->empty()) return jsonMember(cases->front(), "model");
    return nullptr;
}

}  // namespace

// Appends to `list` and reports no errors. The root is depth 0, so levels 0 to kMaxItemModelDepth
// - 1 are read and deeper nodes are ignored, which bounds the recursion for deeply nested files.
void parseItemModel(const json& node, BlockModels* models, ItemModelList& list, int depth, const std::string& context) {
    if (!node.is_object() || depth >= kMaxItemModelDepth) return;
    const std::optional<std::string> type = stringMember(node, "type");
    if (!type) return;
    const int child = depth + 1;
    if (*type == "model") {
        readModelNode(node, models, list);
    } else if (*type == "condition") {
        if (const json* onFalse = jsonMember(node, "on_false")) parseItemModel(*onFalse, models, list, child, context);
    } else if (*type == "select") {
        const std::optional<std::string> property = stringMember(node, "property");
        if (!property) return;
        if (const json* branch = selectBranch(node, *property, context)) parseItemModel(*branch, models, list, child, context);
    } else if (*type == "range_dispatch") {
        // A fallback settles the node at once; its entries are then not even checked.
        if (const json* fallback = jsonMember(node, "fallback")) {
            parseItemModel(*fallback, models, list, child, context);
            return;
        }
        const json* entries = jsonMember(node, "entries");
        if (!entries || !entries->is_array()) return;
        const json* best = nullptr;
        double bestThreshold = 0;
        for (const json& entry : *entries) {
            const json* model = jsonMember(entry, "model");
            if (!model) continue;
            const std::optional<double> threshold = numberMember(entry, "threshold", 0.0);
            // A threshold that is not a number discards the whole node, including a best entry
            // already found.
            if (!threshold) return;
            if (*threshold >= kNeverChosenThreshold) continue;
            // The strict comparison keeps the earlier of two equals: thresholds 0.5, 0.2, 0.2
            // choose the second entry. An absent threshold counts as 0.
            if (!best || *threshold < bestThreshold) {
                best = model;
                bestThreshold = *threshold;
            }
        }
        if (best) parseItemModel(*best, models, list, child, context);
    } else if (*type == "composite") {
        const json* parts = jsonMember(node, "models");
        // Parts are read in file order, which becomes the drawing order: renderItem lays later
        // entries over earlier ones.
        if (parts && parts->is_array())
            for (const json& part : *parts) parseItemModel(part, models, list, child, context);
    } else if (*type == "special") {
        readSpecialNode(node, list);
    } else if (*type == "empty") {
        // Inside a composite this can be set while other parts add entries, so the flag alone does
        // not prove that the list has none.
        list.empty = true;
    }
}

ItemModelList loadItemModelDefinition(const json& root, BlockModels* models, const std::string& context) {
    ItemModelList list;
    const json* model = jsonMember(root, "model");
    if (!model) {
        list.missing = true;
        return list;
    }
    parseItemModel(*model, models, list, 0, context);
    // Also covers trees whose nodes were all unreadable or too deep: they count as empty, which
    // renderItem draws as a blank icon, not as the missing cube.
    if (list.entries.empty()) list.empty = true;
    return list;
}

ItemModelList itemModelDefinitionFromText(const std::string& text, BlockModels* models, const std::string& context) {
    const std::optional<json> document = parseModelJson(text);
    // Text that does not parse is reported just like an absent "model" member.
    // ItemIcons::definition caches that result, so a broken file is not parsed again for the same
    // context.
    if (!document) {
        ItemModelList list;
        list.missing = true;
        return list;
    }
    return loadItemModelDefinition(*document, models, context);
}

}  // namespace drovik
