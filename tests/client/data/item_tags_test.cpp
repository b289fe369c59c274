/*
 * Checks how tag files are resolved against an item registry into sorted lists of item ids, and
 * how those lists are looked up by name. The fixture writes a data folder and loads its registry
 * from it, so expected ids are found by item name and not written as numbers. Tags are read from
 * the same folder when a test calls load(), so a test that adds files has to write them first. The
 * last test starts from a folder without tags and fills the table by hand.
 */
#include "client/data/item_tags.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/data/item_registry.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

class Tags : public ::testing::Test {
protected:
    void SetUp() override {
        data = kit::freshFolder("tags-data");
        kit::writeDataFolder(data);
        std::string error;
        registry = ItemRegistry::loadFromGameData(data, kit::freshFolder("tags-cache"), nullptr, error);
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
        // registry without a null check.
        ASSERT_TRUE(registry) << error;
        tagDir = data / "data" / "zuriredev" / "tags" / "item";
    }
    // The name has to be in the registry, since the result of the lookup is dereferenced
    // unchecked.
    uint16_t id(const char* name) const { return *registry->findItem(name); }
    std::vector<uint16_t> ids(std::initializer_list<const char*> names) const {
        std::vector<uint16_t> v;
        for (const char* n : names) v.push_back(id(n));
        // Tag lists are in id order, so sorting here lets a test name its items in any order.
        std::sort(v.begin(), v.end());
        return v;
    }
    ItemTags load() {
        std::string error;
        ItemTags tags = ItemTags::load(data, *registry, error);
        // Broken tag files are no error for the load as a whole: FilesThatDoNotCount comes through
        // here as well.
        EXPECT_EQ(error, "");
        return tags;
    }

    fs::path data, tagDir;
    std::shared_ptr<ItemRegistry> registry;
};

TEST_F(Tags, NestedTagsSubFoldersAndNames) {
    const ItemTags tags = load();
    EXPECT_EQ(tags.items("planks"), ids({"oak_planks"}));
    // Tag references, a duplicate, the object form; a missing item and a missing tag add nothing.
    EXPECT_EQ(tags.items("wooden_things"), ids({"oak_planks", "oak_log", "stick", "crafting_table"}));
    EXPECT_TRUE(std::is_sorted(tags.items("wooden_things").begin(), tags.items("wooden_things").end()));
    EXPECT_EQ(tags.items("tools/pickaxes"), ids({"wooden_pickaxe"}));
    EXPECT_EQ(tags.items("tools/all"), ids({"wooden_pickaxe", "iron_sword"}));
    EXPECT_EQ(tags.items("#zuriredev:tools/all"), tags.items("tools/all"));

    for (const char* name : {"planks", "#planks", "zuriredev:planks", "#zuriredev:planks"}) {
        // The addresses are compared: every spelling leads to the same stored list, not to an
        // equal copy.
        EXPECT_EQ(&tags.items(name), &tags.items("planks")) << name;
        EXPECT_TRUE(tags.contains(name)) << name;
    }
    // One "#" and one namespace are cut from the name, no more.
    EXPECT_TRUE(tags.items("##planks").empty());
    EXPECT_FALSE(tags.contains("##planks"));
    EXPECT_TRUE(tags.items("zuriredev:zuriredev:planks").empty());
    EXPECT_TRUE(tags.items("no_such_tag").empty());
    // Missing tags share one empty list, so emptiness does not tell a missing tag from an empty
    // one; contains does.
    EXPECT_EQ(&tags.items("no_such_tag"), &tags.items("other_missing_tag"));
    EXPECT_FALSE(tags.contains("no_such_tag"));
}

TEST_F(Tags, CyclesAndSelfReferences) {
    const ItemTags tags = load();
    // The tag resolved first gets everything reachable; the other only what it reaches without
    // returning to a tag under resolution.
    EXPECT_EQ(tags.items("cycle_a"), ids({"coal", "stick"}));
    // The coal is missing because cycle_a was still being resolved when cycle_b was reached, and a
    // tag in that state adds nothing.
    EXPECT_EQ(tags.items("cycle_b"), ids({"stick"}));
    EXPECT_EQ(tags.items("self"), ids({"apple"}));
}

TEST_F(Tags, FilesThatDoNotCount) {
    kit::writeTextFile(tagDir / "array_root.json", R"(["zuriredev:stick"])");
    kit::writeTextFile(tagDir / "broken.json", R"({"values": [)");
    kit::writeTextFile(tagDir / "no_values.json", R"({"replace": true})");
    kit::writeTextFile(tagDir / "values_object.json", R"({"values": {"a": "zuriredev:stick"}})");
    // The extension is compared with its case, so this is not a tag file.
    kit::writeTextFile(tagDir / "upper.JSON", R"({"values": ["zuriredev:stick"]})");
    kit::writeTextFile(tagDir / "backup.json.bak", R"({"values": ["zuriredev:stick"]})");
    // A reference is only ever looked up among the tags, never followed as a path.
    kit::writeTextFile(tagDir / "sneaky.json", R"({"values": ["#../block/dirt", "#zuriredev:../block/dirt",
                                                           "#/etc/passwd", "zuriredev:apple"]})");
    fs::create_symlink(tagDir / "planks.json", tagDir / "linked.json");
    fs::create_directories(tagDir / "dir.json");
    const ItemTags tags = load();
    EXPECT_FALSE(tags.contains("array_root"));
    EXPECT_FALSE(tags.contains("broken"));
    // An object without a usable "values" list still makes a tag, only an empty one. A root that
    // is no object, or text that does not parse, makes none.
    EXPECT_TRUE(tags.contains("no_values"));
    EXPECT_TRUE(tags.items("no_values").empty());
    EXPECT_TRUE(tags.contains("values_object"));
    EXPECT_TRUE(tags.items("values_object").empty());
    EXPECT_FALSE(tags.contains("upper"));
    EXPECT_FALSE(tags.contains("backup.json"));
    EXPECT_EQ(tags.items("sneaky"), ids({"apple"}));
    // A link to a file is read like a file, under the link's own name.
    EXPECT_EQ(tags.items("linked"), ids({"oak_planks"}));
    EXPECT_FALSE(tags.contains("dir"));
}

TEST_F(Tags, MissingFolderAndPut) {
    const fs::path empty = kit::freshFolder("tags-none");
    std::string error;
    ItemTags tags = ItemTags::load(empty, *registry, error);
    EXPECT_EQ(error, "no item tags in " + (empty / "data" / "zuriredev" / "tags" / "item").string());
    // The error comes with an empty table that can still be asked and filled.
    EXPECT_TRUE(tags.tags.empty());
    EXPECT_TRUE(tags.items("planks").empty());

    // put cuts the namespace, sorts and drops duplicates: 5, 3, 5, 1 becomes 1, 3, 5.
    tags.put("zuriredev:fuel", {5, 3, 5, 1});
    EXPECT_TRUE(tags.contains("fuel"));
    EXPECT_EQ(tags.items("#fuel"), (std::vector<uint16_t>{1, 3, 5}));
    // A second put replaces the list and does not add to it.
    tags.put("fuel", {9});
    EXPECT_EQ(tags.items("fuel"), (std::vector<uint16_t>{9}));
    tags.put("#odd", {2});  // a "#" is part of the name here
    EXPECT_TRUE(tags.tags.count("#odd"));
    EXPECT_FALSE(tags.contains("odd"));
}

}  // namespace
}  // namespace drovik
