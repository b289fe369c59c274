/*
 * Writes named integer providers and the block and item tag trees, each group only if it is
 * wanted. Providers refer to one another by name, and a tag entry that begins with "#" stands for
 * the contents of another tag in the same tree. A file's path below its tree is the name it is
 * referred to by, so tools/pickaxes.json is "#zuriredev:tools/pickaxes". Names occur with and
 * without the namespace, so a reader has to bring them to one form before looking them up.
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

void writeTagFiles(const KitWrite& w) {
    const fs::path& folder = w.folder;
    auto want = [&](const std::string& file) { return w.want(file); };
    // Context integer providers: named integers the item components refer to.
    if (want("context_int_provider")) {
        const fs::path providers = folder / "data" / "zuriredev" / "context_int_provider";
        // Both providers below build on this value, so changing it moves their results too: with
        // 210 they would give 315 * 14 = 4410 and 1210.
        writeTextFile(providers / "base_smelt_time.json", ojson{{"type", "zuriredev:constant"}, {"value", 200}}.dump());
        // 200 * 3 / 2 * (200 - 196) = 1200, the base named with and without the namespace.
        writeTextFile(providers / "blaze_rod_burn_time.json",
                      ojson{{"type", "zuriredev:mul"},
                            {"left", {{"type", "zuriredev:div"},
                                      {"left", {{"type", "zuriredev:mul"}, {"left", "zuriredev:base_smelt_time"}, {"right", 3}}},
                                      {"right", 2}}},
                            {"right", {{"type", "zuriredev:add"}, {"left", "base_smelt_time"}, {"right", -196}}}}
                          .dump());
        // The condition is never evaluated: the value is "on_false", 200 + 1000.
        writeTextFile(providers / "fuel" / "boat.json",
                      ojson{{"type", "zuriredev:conditional"},
                            {"condition", {{"type", "zuriredev:unknown"}}},
                            {"on_true", 7},
                            {"on_false", {{"type", "zuriredev:add"}, {"left", "zuriredev:base_smelt_time"}, {"right", 1000}}}}
                          .dump());
    }

    // Tag trees.
    if (want("tags")) {
        // Blocks and items have separate trees, so names such as logs and cycle_a exist in both
        // with different contents.
        const fs::path blockTags = folder / "data" / "zuriredev" / "tags" / "block";
        const fs::path itemTags = folder / "data" / "zuriredev" / "tags" / "item";
        // A braced list of strings arrives as a JSON array, even with a single string in it. A
        // list made up solely of name and value pairs would become an object instead.
        auto tag = [](const fs::path& file, const ojson& values) {
            writeTextFile(file, ojson{{"replace", false}, {"values", values}}.dump());
        };
        tag(blockTags / "dirt.json", {"zuriredev:dirt", "zuriredev:grass_block", "zuriredev:podzol"});
        tag(blockTags / "sand.json", {"zuriredev:sand"});
        // Comes to five blocks: three through the dirt tag and two named directly.
        tag(blockTags / "supports_vegetation.json", {"#zuriredev:dirt", "zuriredev:farmland", "zuriredev:tall_stalk"});
        tag(blockTags / "supports_crops.json", {"zuriredev:farmland"});
        tag(blockTags / "supports_dry_vegetation.json",
            {"#zuriredev:sand", "#zuriredev:dirt", {{"id", "zuriredev:not_a_block"}, {"required", false}}});
        tag(blockTags / "logs.json", {"zuriredev:oak_log"});
        tag(blockTags / "leaves.json", {"zuriredev:oak_leaves"});
        tag(blockTags / "mineable" / "pickaxe.json",
            {"zuriredev:stone", "zuriredev:cobblestone", "zuriredev:obsidian", "zuriredev:furnace"});
        // Nested and cyclic block tags.
        tag(blockTags / "birch_logs.json", {"zuriredev:birch_log"});
        // Three entries lead to blocks: the log without a namespace, the birch log through its
        // tag, and stone in object form. The number and the object without an id offer no name to
        // look up.
        tag(blockTags / "mixed_logs.json", {"oak_log", "#zuriredev:birch_logs", {{"id", "zuriredev:stone"}}, 5, "",
                                            "zuriredev:not_a_block", {{"required", false}}});
        // Each of the two tags contains the other, so a reader has to remember which tags it has
        // already opened. From either one the result is dirt and sand.
        tag(blockTags / "cycle_a.json", {"#zuriredev:cycle_b", "zuriredev:dirt"});
        tag(blockTags / "cycle_b.json", {"#cycle_a", "zuriredev:sand"});
        // Stone comes in through both tags, so the seven blocks they yield are six different ones.
        tag(blockTags / "deep" / "nested.json", {"#zuriredev:mixed_logs", "#mineable/pickaxe"});
        // This item reaches wooden_things twice, through this tag and by its own name, and should
        // count once there.
        tag(itemTags / "planks.json", {"zuriredev:oak_planks"});
        tag(itemTags / "logs.json", {"zuriredev:oak_log"});
        tag(itemTags / "coals.json", {"zuriredev:coal"});
        // Nested references, a sub-folder, the object form, entries that name nothing, and cycles.
        tag(itemTags / "wooden_things.json",
            {"#zuriredev:planks", "#logs", "zuriredev:stick", "oak_planks",
             {{"id", "zuriredev:not_an_item"}, {"required", false}}, {{"id", "zuriredev:crafting_table"}}, 7,
             "#zuriredev:no_such_tag"});
        tag(itemTags / "tools" / "pickaxes.json", {"zuriredev:wooden_pickaxe"});
        tag(itemTags / "tools" / "all.json", {"#zuriredev:tools/pickaxes", "zuriredev:iron_sword"});
        tag(itemTags / "cycle_a.json", {"#zuriredev:cycle_b", "zuriredev:coal"});
        tag(itemTags / "cycle_b.json", {"#zuriredev:cycle_a", "zuriredev:stick"});
        // The shortest cycle, a tag that contains itself; what remains is the apple.
        tag(itemTags / "self.json", {"#self", "zuriredev:apple"});
    }
}

}  // namespace drovik::kit::detail
