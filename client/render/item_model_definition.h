#pragma once
// Item model definitions: the items/<path>.json files that say which models draw an item, with
// which tints. A definition is not kept as a tree: it is flattened once for one display context
// ("gui", "firstperson_righthand", ...) into a plain list of model references. Conditions and
// numeric ranges are not evaluated against a stack; they resolve to fixed branches (a condition
// always takes "on_false", a range the fallback or its lowest threshold, a select on anything but
// the display context its fallback).
//
// Pure functions of their input, any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace drovik {

class BlockModels;

// One model reference of a definition.
struct ItemModelDef {
    std::string model;              // model name, or a special node's "base"; no "zuriredev:"
    std::vector<int32_t> tints;     // 0xRRGGBB per tint index
    std::vector<bool> dynamicTints; // parallel to tints: "dye" and "potion" take the stack's colour
    std::string specialType;        // a special node's model "type"; empty for a plain model
    std::string specialColor;       // its "color", else its "kind"
    std::string specialTexture;     // its "texture"

    bool operator==(const ItemModelDef&) const = default;
};

// A definition flattened for one display context. Entries are drawn first to last, bottom to top.
struct ItemModelList {
    std::vector<ItemModelDef> entries;
    bool empty = false;    // an "empty" node was reached, or nothing was appended
    bool missing = false;  // no file, unreadable JSON, or no "model" member at the root

    bool operator==(const ItemModelList&) const = default;
};

// Nodes at this depth and deeper are not read (the root "model" node is at depth 0; a "model"
// node does not raise the depth, every other node raises it by one for its children).
inline constexpr int kMaxItemModelDepth = 13;

// The root's "model" node flattened; a root that is no object or has no "model" gives a missing
// list. `models` gives the grass and foliage tints; null uses their fixed colours.
ItemModelList loadItemModelDefinition(const nlohmann::json& root, BlockModels* models, const std::string& context);

// Appends what one node gives to the list. A node that is no object, lies at kMaxItemModelDepth
// or deeper, or has a member of the wrong type ("type", "model", "base", "texture", "property",
// "color", "kind" that are no strings, a tint that is no object, a "threshold", "temperature" or
// "downfall" that is no number) appends nothing.
void parseItemModel(const nlohmann::json& node, BlockModels* models, ItemModelList& list, int depth,
                    const std::string& context);

// The text of a definition file parsed (comments allowed) and flattened; unreadable text gives a
// missing list.
ItemModelList itemModelDefinitionFromText(const std::string& text, BlockModels* models, const std::string& context);

}  // namespace drovik
