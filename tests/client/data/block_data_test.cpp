/*
 * Runs prepareBlockData on prepared folders and checks what it leaves in the process-wide block
 * registry, collision shapes and block outlines. These outlive a test, so each test first puts
 * them back with resetTables. Without the registry's data the call throws, while faults in the
 * outlines or collision data only show as log lines, which linesDuring collects around the call.
 */
#include "client/data/block_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/app/core/log.h"
#include "client/data/block_outlines.h"
#include "client/data/collision_shapes.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Needed at the start of each test: once a registry read from game data is installed,
// prepareBlockData hands that one back, so a test would see the tables of the one before it.
void resetTables() {
    setBlockRegistry(makeBuiltInBlockRegistry());
    setCollisionShapes(nullptr);
    setBlockOutlines(nullptr);
}

// Log lines written while `f` runs.
template <class F>
std::vector<std::string> linesDuring(F f) {
    const auto before = log::recentLines(400);
    f();
    const auto after = log::recentLines(400);
    std::vector<std::string> added;
    // Stays 0 when nothing was logged before or the earlier tail has scrolled out; then every line
    // still held counts as new.
    size_t common = 0;
    // The ring keeps the last lines; find where the earlier tail ends in the new list.
    if (!before.empty()) {
        // Compares up to 20 lines, as a single line could repeat. With 400 lines before and 3
        // added, the old tail starts at 377, so common is 397 and the last 3 lines are returned.
        // find_end takes the latest match.
        auto it = std::find_end(after.begin(), after.end(), before.end() - std::min<size_t>(before.size(), 20), before.end());
        if (it != after.end()) common = static_cast<size_t>(it - after.begin()) + std::min<size_t>(before.size(), 20);
    }
    added.assign(after.begin() + static_cast<long>(common), after.end());
    return added;
}

bool anyContains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(PrepareBlockData, FirstAndSecondSession) {
    resetTables();
    const fs::path root = kit::freshFolder("prepare-ok");
    const auto summary = kit::writeDataFolder(root / "data");
    std::shared_ptr<BlockRegistry> first;
    const auto lines = linesDuring([&] { first = prepareBlockData(root / "data", root / "game", {}); });
    ASSERT_TRUE(first);
    // front() is evaluated only when the check fails, and then the list has at least one line.
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_TRUE(first->fromGameData);
    EXPECT_EQ(first->states.size(), summary.stateCount);
    EXPECT_EQ(sharedBlockRegistry(), first);
    // The shared shortcuts have to follow the new registry, as state numbers can differ from the
    // built-in one's.
    EXPECT_EQ(commonBlocks().oakLog, *first->defaultState("oak_log"));
    EXPECT_TRUE(collisionShapesLoaded());
    EXPECT_TRUE(blockOutlinesLoaded());
    for (const char* cache : {"blocks.cache", "collision.cache", "outlines.cache"})
        EXPECT_TRUE(fs::exists(root / "game" / "drovik_cache" / cache)) << cache;
    // The addresses are kept to show that the second call does not replace the tables.
    const CollisionShapes* shapes = &collisionShapes();
    const BlockOutlines* outlines = &blockOutlines();
    // The mod list differs from the first call's and has no effect, because the registry is
    // already in place.
    auto second = prepareBlockData(root / "data", root / "game", {{"ignored", 1, 1, 0, false, false, "stone"}});
    EXPECT_EQ(second, first);
    EXPECT_EQ(&collisionShapes(), shapes);
    EXPECT_EQ(&blockOutlines(), outlines);
    EXPECT_FALSE(second->findBlock("ignored"));
}

TEST(PrepareBlockData, MissingGameplayFactsStopsTheSession) {
    resetTables();
    const fs::path root = kit::freshFolder("prepare-missing");
    kit::KitOptions o;
    o.omitFiles = {"gameplay-facts.json"};
    kit::writeDataFolder(root / "data", o);
    // Written out instead of EXPECT_THROW, so that the whole message can be compared.
    try {
        prepareBlockData(root / "data", root / "game", {});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "the game's data files (registries.json, model-states.json, gameplay-facts.json, facts.json) are not in " +
                      (root / "data").string());
    }
    // The failed call leaves the built-in registry installed.
    EXPECT_FALSE(sharedBlockRegistry()->fromGameData);
}

TEST(PrepareBlockData, FaultyOutlinesAndCollisionOnlyLog) {
    resetTables();
    const fs::path root = kit::freshFolder("prepare-faulty");
    kit::KitOptions o;
    o.gameplayFactsTrailingText = true;  // the registry reads it, the outline reader refuses it
    o.omitFiles = {"movement-properties.nbt"};
    kit::writeDataFolder(root / "data", o);
    std::shared_ptr<BlockRegistry> r;
    const auto lines = linesDuring([&] { r = prepareBlockData(root / "data", root / "game", {}); });
    ASSERT_TRUE(r);
    EXPECT_TRUE(anyContains(lines, "block outlines: reading the block outlines failed: gameplay-facts.json: "));
    EXPECT_TRUE(anyContains(lines, " (every block will be aimed at as a full cube)"));
    EXPECT_TRUE(anyContains(lines, "collision shapes: the game's collision data (cached-collision.nbt, "
                                   "movement-properties.nbt) is not in "));
    EXPECT_TRUE(anyContains(lines, " (only full blocks will collide)"));
    EXPECT_FALSE(blockOutlinesLoaded());
    EXPECT_FALSE(collisionShapesLoaded());
    // Even without outline data the table has an entry per state of the new registry, so lookups
    // stay in range.
    EXPECT_EQ(blockOutlines().stateShape.size(), r->states.size());
}

TEST(PrepareBlockData, ModBlocksExtendEveryTable) {
    resetTables();
    const fs::path root = kit::freshFolder("prepare-mods");
    const auto summary = kit::writeDataFolder(root / "data");
    const std::vector<ModBlockDef> mods = {{"ruby_block", 3, 6, 0, true, false, "metal"},
                                           {"stone", 1, 1, 0, false, false, "stone"},  // taken: not added
                                           {"glow_crystal", 1, 1, 12, false, true, "glass"}};
    std::shared_ptr<BlockRegistry> r;
    const auto lines = linesDuring([&] { r = prepareBlockData(root / "data", root / "game", mods); });
    EXPECT_TRUE(anyContains(lines, "mods: 3 block(s) added"));
    // Each added block brings one state, and the taken name brings none, so three definitions give
    // two more.
    ASSERT_EQ(r->states.size(), summary.stateCount + 2);
    EXPECT_EQ(sharedBlockRegistry(), r);
    // Both tables are indexed by state, so they have to grow together with the registry.
    EXPECT_EQ(collisionShapes().stateShapes.size(), r->states.size());
    EXPECT_EQ(blockOutlines().stateShape.size(), r->states.size());
    EXPECT_TRUE(collisionShapesLoaded());
    EXPECT_TRUE(blockOutlinesLoaded());
    const Block ruby = *r->defaultState("ruby_block");
    EXPECT_TRUE(collisionShapes().shape(ruby).isFullCube());
    const OutlineShape& outline = blockOutlines().shape(ruby);
    // The added block is outlined as a full cube: one box and its 12 edges. The ASSERT guards
    // boxes[0] below.
    ASSERT_EQ(outline.boxes.size(), 1u);
    EXPECT_EQ(outline.boxes[0].maxY, 1.0);
    EXPECT_EQ(outline.edges.size(), 12u);
    EXPECT_EQ(r->stateInfo(*r->defaultState("glow_crystal")).emission, 12);
}

}  // namespace
}  // namespace drovik
