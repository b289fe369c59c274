/*
 * Writes three data files about the kit's blocks, each only when it is wanted: behaviours as JSON,
 * and collision shapes and movement properties as NBT. All of them walk the same block list in
 * order. For collision that order carries meaning: states are numbered by their position in the
 * walk, and each number leads to an entry in a list of shared shapes. Several options bend the
 * output on purpose, for example into broken JSON or a table one state short.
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

void writeBehaviourFiles(const KitWrite& w) {
    const fs::path& folder = w.folder;
    const KitOptions& options = w.options;
    const std::vector<KitBlock>& blocks = w.blocks;
    const auto& boxesOf = w.boxesOf;
    auto want = [&](const std::string& file) { return w.want(file); };
    if (want("block-behaviours.json")) {
        ojson root = ojson::object();
        // Only air is listed as a state; the blocks list below is the part that covers each kit
        // block.
        root["states"] = ojson::array({{{"id", 0}, {"block", "zuriredev:air"}}});
        ojson list = ojson::array();
        for (const auto& b : blocks) {
            ojson e = ojson::object();
            e["name"] = "zuriredev:" + b.name;
            e["class"] = b.classes;
            e["interfaces"] = b.interfaces;
            ojson fields = ojson::object();
            // An empty value leaves the key out, but "fields" itself is still written, as an empty
            // object if need be.
            if (!b.concrete.empty()) fields["concrete"] = b.concrete;
            if (b.name == "fire") {
                ojson ignite = ojson::object(), burn = ojson::object();
                for (const char* n : {"oak_planks", "oak_log", "oak_leaves", "oak_slab", "oak_stairs", "tnt",
                                      "short_grass", "tall_grass", "dandelion", "poppy", "dead_bush"}) {
                    const std::string name(n);
                    // Ignite and burn odds by name: oak_log 5 and 5, tnt 15 and 100, oak_leaves 30
                    // and 60, and 5 and 20 for the rest of the list.
                    ignite["zuriredev:" + name] = name == "oak_log" ? 5 : name == "tnt" ? 15 : name == "oak_leaves" ? 30 : 5;
                    burn["zuriredev:" + name] = name == "oak_log" ? 5 : name == "tnt" ? 100 : name == "oak_leaves" ? 60 : 20;
                }
                fields["igniteOdds"] = ignite;
                fields["burnOdds"] = burn;
            }
            e["fields"] = fields;
            list.push_back(e);
        }
        root["blocks"] = list;
        root["fluids"] = ojson::array({{{"name", "zuriredev:water"}}});
        root["items"] = ojson::array({{{"name", "zuriredev:stick"}}});
        std::string text = options.behavioursPretty ? root.dump(2) : root.dump();
        // Replaces the finished text, so it wins over behavioursPretty. The object and the array
        // are opened and never closed.
        if (options.behavioursNotJson) text = "{\"blocks\": [ this is not json";
        writeTextFile(folder / "block-behaviours.json", text);
    }

    // Collision data.
    if (want("cached-collision.nbt")) {
        // Maps each distinct shape to its position in shapes.listItems. The two must grow
        // together, since the positions are what cached_shapes stores.
        std::map<GridShape, int> index;
        NbtTag shapes(std::vector<NbtTag>{});
        NbtTag cached;
        cached.type = NbtType::IntArray;
        for (size_t bi = 0; bi < blocks.size(); ++bi)
            for (uint32_t j = 0; j < blocks[bi].stateCount(); ++j) {
                const auto boxes = boxesOf(bi, j);
                // With this option an empty shape is stored as -1 and never enters the shape list;
                // otherwise it gets an entry like any other shape.
                if (boxes.empty() && options.collisionNoEmptyShape) {
                    cached.arrayValues.push_back(-1);
                    continue;
                }
                const GridShape g = gridOf(boxes);
                // The size is read before the insertion, so a new shape gets the next free
                // position. The first shape gets 0, a different one gets 1, and a repeat of the
                // first finds 0 again without adding to the list.
                auto [it, fresh] = index.emplace(g, static_cast<int>(index.size()));
                if (fresh) shapes.listItems.push_back(shapeTag(g));
                cached.arrayValues.push_back(it->second);
            }
        // Fills the list up to the wanted length with thin boxes that no state refers to: k = 0
        // gives 1/131072 for the fifth number, k = 1 gives 2/131072. k advances on each try, so a
        // box whose grid is already known is passed over instead of looping forever.
        for (uint32_t k = 0; shapes.listItems.size() < options.collisionPadShapesTo; ++k) {
            const GridShape g = gridOf({{0, 0, 0, 1, (k + 1) / 131072.0, 0.5}});
            if (index.emplace(g, static_cast<int>(index.size())).second) shapes.listItems.push_back(shapeTag(g));
        }
        // Drops the last state, leaving the array one shorter than the number of states. It needs
        // at least one state to remove.
        if (options.collisionStateCountOffByOne) cached.arrayValues.pop_back();
        NbtTag root = NbtTag::compound();
        root.put("shapes", std::move(shapes));
        root.put("cached_shapes", std::move(cached));
        auto bytes = serializeNbt(root, "");
        writeBytes(folder / "cached-collision.nbt", options.gzipNbt ? gzipBytes(bytes) : bytes);
    }
    if (want("movement-properties.nbt")) {
        NbtTag list = NbtTag::compound();
        for (const auto& b : blocks) {
            NbtTag e = NbtTag::compound();
            NbtTag bounce, fall;
            bounce.type = fall.type = NbtType::Float;
            bounce.realValue = b.bounce;
            fall.realValue = b.fallReduction;
            e.put("bounceRestitution", std::move(bounce));
            e.put("fallDistanceReduction", std::move(fall));
            list.put("zuriredev:" + b.name, std::move(e));
        }
        NbtTag unknown = NbtTag::compound();
        // An entry for a name outside the block list that also differs in form: its bounce is an
        // Int where the others are Float, and the fall reduction is absent.
        unknown.put("bounceRestitution", NbtTag(NbtType::Int, 1));
        list.put("zuriredev:not_a_block", std::move(unknown));
        NbtTag root = NbtTag::compound();
        root.put("blocks", std::move(list));
        auto bytes = serializeNbt(root, "");
        writeBytes(folder / "movement-properties.nbt", options.gzipNbt ? gzipBytes(bytes) : bytes);
    }

}

}  // namespace drovik::kit::detail
