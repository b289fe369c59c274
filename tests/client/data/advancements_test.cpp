// The advancement tree over the kit's advancement folder and small trees of the test's own: the
// data root, file order and ids, parents and layout, keys, criteria and requirements, item tags,
// visibility, and trees and tags shaped to cost too much.
#include "client/data/advancements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/kit.h"
#include "tests/small_stack.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// The folder is written on the first call and shared by the later ones in the same process, so
// tests must treat it as read-only. A test that needs other files makes a fresh folder of its own.
const fs::path& kitBase() {
    static const fs::path base = [] {
        const fs::path folder = kit::freshFolder("advancements-kit");
        kit::writeDataFolder(folder);
        return folder;
    }();
    return base;
}

// Returns a reference into the tree's own vector, so it is good only while the caller keeps the
// tree alive.
const AdvancementDef& def(const AdvancementTree& tree, const std::string& id) {
    const int i = tree.indexOf(id);
    // The exception ends the test with the id in its message. Without it, -1 cast to size_t would
    // index far past the end of defs.
    if (i < 0) throw std::runtime_error("no advancement " + id);
    return tree.defs[static_cast<size_t>(i)];
}

TEST(Advancements, KitTreeFilesAndLayout) {
    const auto tree = loadAdvancementTree(kitBase());
    std::vector<std::string> ids;
    for (const AdvancementDef& d : tree->defs) ids.push_back(d.id);
    // The order of defs is part of what is tested: story, nether, end, adventure, husbandry, and
    // by path inside a category. Roots, and the completions reported by update, follow this order
    // too.
    EXPECT_EQ(ids, (std::vector<std::string>{"story/a/z", "story/b", "story/mine_stone", "story/orphan", "story/root",
                                             "nether/anywhere", "nether/both_items", "nether/root", "end/root",
                                             "adventure/kill_a_mob", "adventure/secret", "husbandry/empty_group",
                                             "husbandry/root"}));
    const AdvancementDef& root = def(*tree, "story/root");
    EXPECT_EQ(root.category, "story");
    EXPECT_EQ(root.icon, "grass_block");
    EXPECT_EQ(root.background, "gui/advancements/backgrounds/stone");
    EXPECT_EQ(root.frame, "task");
    EXPECT_EQ(def(*tree, "story/a/z").frame, "goal");
    EXPECT_EQ(def(*tree, "story/mine_stone").parent, "story/root");
    // Roots in load order: the unknown parent makes its own tab.
    std::vector<std::string> roots;
    // roots holds indices into defs, so they are turned into ids here to make a failure readable.
    for (int r : tree->roots) roots.push_back(tree->defs[static_cast<size_t>(r)].id);
    EXPECT_EQ(roots, (std::vector<std::string>{"story/orphan", "story/root", "nether/root", "end/root",
                                               "adventure/kill_a_mob", "husbandry/root"}));
    // story/root has the children a/z (a leaf) and mine_stone (with the leaf b): rows 0 and 1.
    EXPECT_EQ(root.depth, 0.0f);
    // A parent sits halfway between its children: a/z is on row 0 and mine_stone on row 1, so (0 +
    // 1) / 2 = 0.5.
    EXPECT_EQ(root.row, 0.5f);
    EXPECT_EQ(def(*tree, "story/a/z").depth, 1.0f);
    EXPECT_EQ(def(*tree, "story/a/z").row, 0.0f);
    EXPECT_EQ(def(*tree, "story/mine_stone").row, 1.0f);
    EXPECT_EQ(def(*tree, "story/b").depth, 2.0f);
    // An only child shares its parent's row, so b is on row 1 with mine_stone, one column further
    // on.
    EXPECT_EQ(def(*tree, "story/b").row, 1.0f);
    EXPECT_EQ(def(*tree, "adventure/secret").row, 0.0f) << "the next root starts at row 0";
    // The subtree starts with the node asked for and lists a parent ahead of its own children,
    // here mine_stone before b.
    EXPECT_EQ(tree->subtree(tree->indexOf("story/root")),
              (std::vector<int>{tree->indexOf("story/root"), tree->indexOf("story/a/z"), tree->indexOf("story/mine_stone"),
                                tree->indexOf("story/b")}));
    const AdvancementDef& kill = def(*tree, "adventure/kill_a_mob");
    EXPECT_EQ(kill.titleKey(), "advancements.adventure.kill_a_mob.title");
    EXPECT_EQ(kill.descriptionKey(), "advancements.adventure.kill_a_mob.description");
    // -1 is the answer for an id that is not in the tree, the same value that def tests for.
    EXPECT_EQ(tree->indexOf("story/no_display"), -1);
    EXPECT_EQ(tree->indexOf("other/ignored"), -1);
}

TEST(Advancements, DataRootEitherWay) {
    // The base itself when it holds zuriredev/advancement, else its "data" folder.
    const fs::path direct = kit::freshFolder("advancements-direct");
    // This folder gets both layouts, with a different advancement in each. Finding x alone shows
    // that the direct layout wins and that the two are not merged.
    kit::writeTextFile(direct / "zuriredev" / "advancement" / "end" / "x.json", R"({"display": {}})");
    kit::writeTextFile(direct / "data" / "zuriredev" / "advancement" / "end" / "y.json", R"({"display": {}})");
    const auto a = loadAdvancementTree(direct);
    // An assert and not an expect, because the next line reads defs[0] and must not run on an
    // empty tree.
    ASSERT_EQ(a->defs.size(), 1u);
    EXPECT_EQ(a->defs[0].id, "end/x");
    const fs::path nested = kit::freshFolder("advancements-nested");
    kit::writeTextFile(nested / "data" / "zuriredev" / "advancement" / "end" / "y.json", R"({"display": {}})");
    const auto b = loadAdvancementTree(nested);
    ASSERT_EQ(b->defs.size(), 1u);
    EXPECT_EQ(b->defs[0].id, "end/y");
    // A folder with no data still gives a tree, just one with no advancements, so the result can
    // be used without a null check.
    EXPECT_TRUE(loadAdvancementTree(kit::freshFolder("advancements-none"))->defs.empty());
}

TEST(Advancements, CriteriaAndRequirements) {
    AdvancementLoadStats stats;
    const auto tree = loadAdvancementTree(kitBase(), &stats);
    // Tag chains: six tag files in, the seventh out, through both folders.
    const AdvancementDef& orphan = def(*tree, "story/orphan");
    // items is a list of sets, one for each item predicate, and a tag is expanded into the names
    // it reaches. The size is asserted first because items[0] is read next.
    ASSERT_EQ(orphan.criteria.at("deep").items.size(), 1u);
    EXPECT_EQ(orphan.criteria.at("deep").items[0],
              (std::set<std::string>{"link_1", "link_2", "link_3", "link_4", "link_5", "link_6"}));
    EXPECT_TRUE(orphan.criteria.at("missing").items.empty()) << "a tag without a file gives no set";
    // A tag listing itself a hundred times: its file is read once and the set is plain.
    const AdvancementDef& husbandry = def(*tree, "husbandry/root");
    EXPECT_EQ(husbandry.criteria.at("c").items[0], std::set<std::string>{"coal"});
    EXPECT_LE(stats.tagFilesRead, 2 * 12) << "each tag file read at most once (two folders each)";
    EXPECT_EQ(def(*tree, "story/mine_stone").criteria.at("get_stone").items[0], std::set<std::string>{"wooden_pickaxe"});
    EXPECT_EQ(def(*tree, "nether/root").criteria.at("entered_nether").to, "the_nether");

    // Two kinds of key share this set: the id of a completed advancement, and id#criterion for a
    // criterion that has been met. Since update reads it back, the same set has to be passed on
    // from call to call.
    std::set<std::string> progress;
    std::vector<std::string> completed;
    auto record = [&](const AdvancementDef& d) { completed.push_back(d.id); };
    // The player's item names and the current dimension. The stick matches none of the criteria
    // that are still open after this update.
    AdvancementContext context{{"stick"}, "overworld"};
    tree->update(progress, context, record);
    // Ticks complete at once; nothing needs the inventory yet.
    EXPECT_EQ(completed, (std::vector<std::string>{"story/a/z", "story/b", "adventure/secret"}));
    EXPECT_TRUE(progress.count("husbandry/empty_group#tick")) << "met, but an empty group never holds";
    EXPECT_FALSE(progress.count("husbandry/empty_group"));
    // (a or b) and c.
    completed.clear();
    // link_6 is the last name in the set checked above for story/orphan, so completing that one
    // depends on the far end of the tag chain.
    context.inventory = {"bread", "coal", "wooden_pickaxe", "crafting_table", "link_6"};
    // This matches the `to` value checked above for the entered_nether criterion and completes
    // nether/root.
    context.dimension = "the_nether";
    tree->update(progress, context, record);
    // Completions are reported in the order of defs, whatever the order of the inventory.
    EXPECT_EQ(completed, (std::vector<std::string>{"story/mine_stone", "story/orphan", "story/root", "nether/root",
                                                   "husbandry/root"}));
    // Each completion is told once; the end root has no criteria and the mob kill never happens.
    completed.clear();
    // The context is unchanged and the ids are already in progress, so the callback must stay
    // silent.
    tree->update(progress, context, record);
    EXPECT_TRUE(completed.empty());
    EXPECT_FALSE(progress.count("end/root"));
    EXPECT_FALSE(progress.count("adventure/kill_a_mob"));
    // The pair is the total first, then the number completed, counted over the root's subtree. The
    // story tab has the root, a/z, mine_stone and b, and they are complete, so it gives 4 and 4.
    EXPECT_EQ(tree->tabProgress(tree->indexOf("story/root"), progress), (std::pair<int, int>{4, 4}));
    // Two advancements and one complete: husbandry/empty_group counts toward the total although
    // its empty group keeps it from completing.
    EXPECT_EQ(tree->tabProgress(tree->indexOf("husbandry/root"), progress), (std::pair<int, int>{2, 1}));
}

TEST(Advancements, RequirementShapes) {
    const fs::path base = kit::freshFolder("advancements-requirements");
    const fs::path dir = base / "data" / "zuriredev" / "advancement" / "story";
    const std::string tick = R"({"trigger": "zuriredev:tick"})";
    // The list has three entries, but 5 is not an object and {"count": 1} names no item, so just
    // the apple becomes a set.
    const std::string apple = R"({"trigger": "zuriredev:inventory_changed", "conditions": {"items": [{"items": "apple"}, 5, {"count": 1}]}})";
    // There is no "requirements" member here, so the loader has to build the groups from the
    // criteria.
    kit::writeTextFile(dir / "all.json", R"({"display": {}, "criteria": {"t": )" + tick + R"(, "a": )" + apple + "}}");
    kit::writeTextFile(dir / "none.json", R"({"display": {}})");
    // Nearly every field has the wrong type: a string for hidden, numbers for frame and parent,
    // and a plain string for icon. The file must still load, with defaults in their place, and not
    // be rejected.
    kit::writeTextFile(dir / "odd.json", R"({"display": {"hidden": "yes", "frame": 3, "icon": "apple"}, "parent": 7,
        "criteria": {"t": 5, "u": {"trigger": 9}}, "requirements": [["t"], 4, "u"]})");
    const auto tree = loadAdvancementTree(base);
    ASSERT_EQ(tree->defs.size(), 3u);
    const AdvancementDef& all = def(*tree, "story/all");
    // The groups come in the order of the criteria's names, not of the file, which lists t before
    // a. Groups are joined by "and", names inside one by "or", so this asks for both.
    EXPECT_EQ(all.requirements, (std::vector<std::vector<std::string>>{{"a"}, {"t"}})) << "one group per criterion";
    EXPECT_EQ(all.criteria.at("a").items.size(), 1u) << "only object predicates with items count";
    const AdvancementDef& odd = def(*tree, "story/odd");
    EXPECT_FALSE(odd.hidden);
    EXPECT_EQ(odd.frame, "task");
    EXPECT_EQ(odd.icon, "");
    EXPECT_EQ(odd.parent, "");
    EXPECT_EQ(odd.criteria.at("u").trigger, "");
    // A requirement that is not an array becomes an empty group and is not dropped. Here 4 and "u"
    // leave two groups that can't hold, so the advancement stays incomplete. Dropping them would
    // leave fewer conditions than the file asked for.
    EXPECT_EQ(odd.requirements, (std::vector<std::vector<std::string>>{{"t"}, {}, {}}));
    std::set<std::string> progress;
    // The inventory is empty, so just the tick can be met. The null callback is allowed:
    // completions are then recorded in progress and reported to nobody.
    tree->update(progress, {{}, "overworld"}, nullptr);
    EXPECT_FALSE(progress.count("story/all")) << "the apple is missing";
    EXPECT_FALSE(progress.count("story/none")) << "no criteria: never complete";
    EXPECT_FALSE(progress.count("story/odd"));
    // The same progress is passed again with the apple added, which fills the group that was still
    // open.
    tree->update(progress, {{"apple"}, "overworld"}, nullptr);
    EXPECT_TRUE(progress.count("story/all"));
}

TEST(Advancements, Visibility) {
    const auto tree = loadAdvancementTree(kitBase());
    const int secret = tree->indexOf("adventure/secret");
    const int b = tree->indexOf("story/b");
    std::set<std::string> progress;
    EXPECT_FALSE(tree->isVisible(secret, progress));
    // The parent is now complete, which would be enough for an ordinary child, but this one is
    // hidden and waits for its own completion.
    progress.insert("adventure/kill_a_mob");
    EXPECT_FALSE(tree->isVisible(secret, progress)) << "hidden until complete";
    progress.insert("adventure/secret");
    EXPECT_TRUE(tree->isVisible(secret, progress));
    // b's parent mine_stone names story/root: both incomplete hides b.
    progress.clear();
    EXPECT_FALSE(tree->isVisible(b, progress));
    // story/root is two steps above b. Completing it reveals b even though mine_stone, the direct
    // parent, is still incomplete.
    progress.insert("story/root");
    EXPECT_TRUE(tree->isVisible(b, progress));
    // With nothing completed, a child directly under a root is visible, and so is a root itself.
    EXPECT_TRUE(tree->isVisible(tree->indexOf("story/mine_stone"), {}));
    EXPECT_TRUE(tree->isVisible(tree->indexOf("story/orphan"), {}));
}

TEST(Advancements, LongChainsAndCycles) {
    const fs::path base = kit::freshFolder("advancements-chain");
    const fs::path dir = base / "data" / "zuriredev" / "advancement" / "end";
    constexpr int kChain = 20000;
    char name[32];
    for (int i = 0; i < kChain; ++i) {
        // The zero padding makes the order of the names the order of the numbers, so c000000 is
        // defs[0] and c019999 is defs[19999]. The checks below index defs on that basis, and the
        // three loop files sort after them.
        std::snprintf(name, sizeof name, "c%06d", i);
        std::string text = R"({"display": {})";
        // The first link names no parent, which makes it the chain's root. Each later one names
        // the link before it.
        if (i > 0) {
            char parent[32];
            std::snprintf(parent, sizeof parent, "end/c%06d", i - 1);
            text += std::string(R"(, "parent": ")") + parent + "\"";
        }
        kit::writeTextFile(dir / (std::string(name) + ".json"), text + "}");
    }
    // Two advancements that name each other as parents, and one its own parent.
    kit::writeTextFile(dir / "loop_a.json", R"({"display": {}, "parent": "end/loop_b"})");
    kit::writeTextFile(dir / "loop_b.json", R"({"display": {}, "parent": "end/loop_a"})");
    kit::writeTextFile(dir / "self.json", R"({"display": {}, "parent": "end/self"})");
    // Loading, laying out and walking the tree all run on the small stack.
    // 512 KiB: a walk that recursed once per link of the 20,000 would need more, however small
    // its frames.
    testing::onSmallStack(512 * 1024, [&] {
        const auto tree = loadAdvancementTree(base);
        // The 20,000 links plus loop_a, loop_b and self: a cycle doesn't keep an advancement out
        // of defs.
        ASSERT_EQ(tree->defs.size(), static_cast<size_t>(kChain) + 3);
        // The chain's first link is the one root. Members of a cycle have a known parent, so they
        // don't become roots.
        ASSERT_EQ(tree->roots.size(), 1u);
        EXPECT_EQ(tree->defs[kChain - 1].depth, float(kChain - 1));
        // Exactly the chain, so the walk from its root neither loses a link nor strays into the
        // cycles.
        EXPECT_EQ(tree->subtree(0).size(), static_cast<size_t>(kChain));
        for (const char* id : {"end/loop_a", "end/loop_b", "end/self"}) {
            const int i = tree->indexOf(id);
            // The cycles hang from no root, so they have no place in a layout, and their depth and
            // row stay at 0.
            EXPECT_EQ(tree->defs[static_cast<size_t>(i)].depth, 0.0f);
            EXPECT_EQ(tree->defs[static_cast<size_t>(i)].row, 0.0f);
            // The walk must take each node once and stop when the cycle closes: loop_a gives
            // itself and loop_b, 2, and self gives just itself, 1.
            EXPECT_EQ(tree->subtree(i).size(), std::string(id) == "end/self" ? 1u : 2u);
        }
    });
}

}  // namespace
}  // namespace drovik
