/*
 * Writes four JSON files that describe the kit's blocks, items and other registries, each only if
 * it is wanted. Blocks and items are numbered by their position in the lists, while a block
 * state's id is the block's entry in first plus the state's index within the block, so first has
 * to run parallel to blocks. The state lists of model-states.json carry no ids and rely on order
 * alone. Several options damage one detail of an otherwise regular file, so that readers can be
 * tested against it.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/kit/kit_detail.h"

namespace drovik::kit::detail {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

void writeRegistryFiles(const KitWrite& w) {
    const fs::path& folder = w.folder;
    const KitOptions& options = w.options;
    const std::vector<KitBlock>& blocks = w.blocks;
    const std::vector<uint32_t>& first = w.first;
    const std::vector<std::string>& items = w.items;
    const auto& boxesOf = w.boxesOf;
    auto want = [&](const std::string& file) { return w.want(file); };
    if (want("registries.json")) {
        // The maps sort by name, so the entries are not in id order and a reader has to use
        // protocol_id, not the position. The ids themselves are the positions in blocks and items.
        std::map<std::string, int> blockIds, itemIds;
        for (size_t i = 0; i < blocks.size(); ++i) blockIds["zuriredev:" + blocks[i].name] = static_cast<int>(i);
        for (size_t i = 0; i < items.size(); ++i) itemIds["zuriredev:" + items[i]] = static_cast<int>(i);
        ojson root = ojson::object();
        for (auto [key, ids] : {std::pair{"zuriredev:block", &blockIds}, std::pair{"zuriredev:item", &itemIds}}) {
            ojson entries = ojson::object();
            for (const auto& [name, id] : *ids) entries[name] = {{"protocol_id", id}};
            // Character 10 is the first one after "zuriredev:", so 'b' picks out the block
            // registry, which gets 4, and the item registry gets 5.
            root[key] = {{"default", "zuriredev:air"}, {"entries", entries}, {"protocol_id", key[10] == 'b' ? 4 : 5}};
        }
        // Unlike blocks and items, these lists bring their own ids, and the registries have no
        // default entry.
        for (auto [key, list] : {std::pair{"zuriredev:entity_type", kitEntityTypes()},
                                 std::pair{"zuriredev:menu", kitMenuTypes()},
                                 std::pair{"zuriredev:sound_event", kitSoundEvents()},
                                 std::pair{"zuriredev:data_component_type", kitDataComponentTypes()},
                                 std::pair{"zuriredev:particle_type", kitParticleTypes()}}) {
            ojson entries = ojson::object();
            for (const auto& [name, id] : list) entries["zuriredev:" + name] = {{"protocol_id", id}};
            // The entity registry gets 6 and the other four share 16, so this number does not tell
            // those apart.
            root[key] = {{"entries", entries}, {"protocol_id", key[10] == 'e' ? 6 : 16}};
        }
        writeTextFile(folder / "registries.json", root.dump());
    }

    if (want("model-states.json")) {
        ojson root = ojson::object();
        for (const auto& b : blocks) {
            // Stone is kept as the example of a block without properties, with an empty schema.
            if (b.properties.empty() && b.name != "stone") continue;  // blocks without properties may be absent
            ojson schema = ojson::object();
            for (const auto& p : b.properties) {
                ojson values = ojson::array();
                // These three properties have numbers in the schema, while the states below keep
                // each value as text: the schema lists 7 where a state says "7".
                const bool numeric = p.name == "level" || p.name == "age" || p.name == "power";
                for (const auto& v : p.values) values.push_back(numeric ? ojson(std::atoi(v.c_str())) : ojson(v));
                schema[p.name] = values;
            }
            ojson states = ojson::array();
            const uint32_t n = b.stateCount();
            for (uint32_t j = 0; j < n; ++j) {
                // Turns the state's index into one value index per property, in the order of
                // b.properties.
                const auto idx = valueIndices(b, j);
                ojson st = ojson::object();
                for (size_t i = 0; i < b.properties.size(); ++i)
                    st[b.properties[i].name] = b.properties[i].values[static_cast<size_t>(idx[i])];
                states.push_back(st);
            }
            // Both options touch oak_log alone. The swap exchanges its first two states, so the
            // list keeps its length but no longer matches the ids; the other option removes the
            // last state. With both set, the swap comes first.
            if (b.name == "oak_log" && options.modelStatesWrongOrder) std::swap(states[0], states[1]);
            if (b.name == "oak_log" && options.modelStatesShortList) states.erase(states.end() - 1);
            // A block without properties has exactly one state, written as an empty object.
            if (b.properties.empty()) states = ojson::array({ojson::object()});
            root["zuriredev:" + b.name] = {{"schema", schema}, {"states", states}};
        }
        writeTextFile(folder / "model-states.json", root.dump());
    }

    if (want("facts.json")) {
        ojson defaults = ojson::object();
        // Stores ids counted over all blocks, not indices within the block: a block that starts at
        // 10 and has default index 2 gets 12.
        for (size_t i = 0; i < blocks.size(); ++i)
            defaults["zuriredev:" + blocks[i].name] = first[i] + defaultIndex(blocks[i]);
        writeTextFile(folder / "facts.json", ojson{{"version", "26.3"}, {"default_states", defaults}}.dump());
    }

    if (want("gameplay-facts.json")) {
        std::string out;
        // An estimate of 420 bytes per state that saves repeated copying while the text grows; a
        // longer text still fits, as the string extends itself.
        out.reserve(w.stateCount * 420u);
        out += "{\"version\":\"26.3\",\"states\":[";
        bool firstObject = true;
        // One past the last id that is written, so the option leaves out the state with the
        // highest id.
        const uint32_t dropAfter = options.gameplayFactsDropLastState ? w.stateCount - 1 : w.stateCount;
        // Fixes the names and order of the true-or-false members. kModel is not among them because
        // it is written as render_shape further down.
        static const std::pair<uint16_t, const char*> flagKeys[] = {
            {kSolid, "solid_render"},     {kOcclude, "can_occlude"},   {kLiquid, "liquid"},
            {kReplaceable, "replaceable"}, {kFullCollision, "full_collision"}, {kBlockEntity, "block_entity"},
            {kRandomTicks, "random_ticks"}, {kSkylight, "skylight_down"}, {kRequiresTool, "requires_tool"},
            {kIgnited, "ignited_by_lava"}, {kOffset, "offset"},        {kShapeOcclusion, "shape_occlusion"}};
        for (size_t bi = 0; bi < blocks.size(); ++bi) {
            const KitBlock& b = blocks[bi];
            for (uint32_t j = 0; j < b.stateCount(); ++j) {
                uint32_t id = first[bi] + j;
                if (id >= dropAfter) continue;
                // State 2 is written under id 1, so id 1 occurs twice and id 2 is missing, while
                // the number of objects stays the same. The shape still comes from the real state,
                // as boxesOf takes j.
                if (options.gameplayFactsDuplicateState && id == 2) id = 1;
                const auto boxes = boxesOf(bi, j);
                // The block's flags are only a starting point. Shapes other than "full" and
                // "filler" first lose full collision, then any state whose boxes fill the cube
                // gets it back together with solid and occlude, the four named blocks excepted.
                // The order matters: the other way round, a partial shape's one full state would
                // lose its collision again.
                uint16_t flags = b.flags;
                if (b.shape != "full" && b.shape != "filler") flags &= static_cast<uint16_t>(~kFullCollision);
                if (isFullCube(boxes) && b.name != "glass" && b.name != "oak_leaves" && b.name != "ice" &&
                    b.name != "slime_block")
                    flags |= kFullCollision | kSolid | kOcclude;
                // The comma depends on what has been written, not on the id, so skipped states
                // leave no stray commas.
                if (!firstObject) out += ',';
                firstObject = false;
                out += "{\"id\":";
                out += std::to_string(id);
                out += ",\"block\":";
                appendJsonString(out, "zuriredev:" + b.name);
                out += ",\"emission\":";
                out += std::to_string(b.emission);
                out += ",\"dampening\":";
                out += std::to_string(b.dampening);
                out += ",\"hardness\":";
                appendNumber(out, b.hardness);
                out += ",\"explosion_resistance\":";
                appendNumber(out, b.resistance);
                out += ",\"friction\":";
                appendNumber(out, b.friction);
                out += ",\"speed_factor\":";
                appendNumber(out, b.speedFactor);
                out += ",\"jump_factor\":";
                appendNumber(out, b.jumpFactor);
                for (const auto& [bit, key] : flagKeys) {
                    out += ",\"";
                    out += key;
                    out += (flags & bit) ? "\":true" : "\":false";
                }
                out += ",\"render_shape\":\"";
                out += (flags & kModel) ? "MODEL" : "INVISIBLE";
                out += "\",\"push\":\"";
                out += b.push;
                out += "\",\"item\":";
                // A block without an item of its own names air, so the member is never empty.
                appendJsonString(out, "zuriredev:" + (b.item.empty() ? std::string("air") : b.item));
                out += ",\"sound\":{\"volume\":1.0,\"pitch\":1.0,\"step\":{\"id\":";
                appendJsonString(out, "zuriredev:block." + b.sound + ".step");
                out += "}},\"outline\":[";
                // Six numbers per box; a state without boxes gets an empty list.
                for (size_t k = 0; k < boxes.size(); ++k) {
                    if (k) out += ',';
                    out += '[';
                    for (size_t c = 0; c < 6; ++c) {
                        if (c) out += ',';
                        appendNumber(out, boxes[k][c]);
                    }
                    out += ']';
                }
                out += "],\"outline_edges\":[";
                // Worked out from the same boxes as the outline, so the two lists agree for each
                // state.
                const auto edges = edgesOf(boxes);
                for (size_t k = 0; k < edges.size(); ++k) {
                    if (k) out += ',';
                    out += '[';
                    for (size_t c = 0; c < 6; ++c) {
                        if (c) out += ',';
                        appendNumber(out, edges[k][c]);
                    }
                    out += ']';
                }
                out += "]}";
            }
        }
        out += "]}";
        // The text follows a complete document, so a parser that stops at the last brace accepts
        // the file and one that reads to the end rejects it.
        if (options.gameplayFactsTrailingText) out += " trailing";
        writeTextFile(folder / "gameplay-facts.json", out);
    }
}

}  // namespace drovik::kit::detail
