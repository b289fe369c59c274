// The entity table and its queries, and its boxes handed to the mob simulation.
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "client/app/core/entity_box_sizes.h"
#include "client/render/entity_renderer.h"

namespace drovik {
namespace {

TEST(EntityTable, IdsInOrder) {
    const std::vector<std::string> ids = EntityRenderer::knownEntityIds();
    ASSERT_EQ(ids.size(), 87u);
    EXPECT_EQ(ids.front(), "zombie");
    EXPECT_EQ(ids.back(), "spectral_arrow");
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 87u);  // unique
    // Tests below address rows by index, so these two spot checks catch a row added or removed
    // ahead of index 54 or 82.
    EXPECT_EQ(ids[54], "warden");
    EXPECT_EQ(ids[82], "armor_stand");
}

TEST(EntityTable, Rows) {
    struct Case {
        size_t index;
        const char* id;
        const char* model;
        const char* texture;
        char kind;
        float scale, width, height;
    };
    // Ids, models and pictures do not map one to one. The spectral arrow uses the arrow's model
    // with its own picture, and the three minecarts listed share one picture with a model each.
    // The wanted values are therefore written out instead of derived from the id.
    const Case cases[] = {
        {0, "zombie", "zombie", "zombie/zombie", 'a', 1, 0.6f, 1.95f},
        {1, "husk", "husk", "zombie/husk", 'a', 1.0625f, 0.6f, 1.95f},
        {8, "wither_skeleton", "wither_skeleton", "skeleton/wither_skeleton", 'b', 1.2f, 0.7f, 2.4f},
        {26, "horse", "horse", "horse/horse_brown", 'q', 1, 1.3964844f, 1.6f},
        {37, "chicken", "chicken", "chicken/chicken_temperate", 'b', 1, 0.4f, 0.7f},
        {40, "cave_spider", "cave_spider", "spider/cave_spider", 's', 0.7f, 0.7f, 0.5f},
        {43, "ghast", "ghast", "ghast/ghast", 's', 4.5f, 4, 4},
        {55, "oak_boat", "boat/oak", "boat/oak", 'B', 1, 1.375f, 0.5625f},
        {56, "oak_chest_boat", "chest_boat/oak", "chest_boat/oak", 'B', 1, 1.375f, 0.5625f},
        {72, "pale_oak_chest_boat", "chest_boat/pale_oak", "chest_boat/pale_oak", 'B', 1, 1.375f, 0.5625f},
        {73, "bamboo_raft", "boat/bamboo", "boat/bamboo", 'B', 1, 1.375f, 0.5625f},
        {74, "bamboo_chest_raft", "chest_boat/bamboo", "chest_boat/bamboo", 'B', 1, 1.375f, 0.5625f},
        {75, "minecart", "minecart", "minecart/minecart", 'M', 1, 0.98f, 0.7f},
        {78, "hopper_minecart", "hopper_minecart", "minecart/minecart", 'M', 1, 0.98f, 0.7f},
        {81, "command_block_minecart", "command_block_minecart", "minecart/minecart", 'M', 1, 0.98f, 0.7f},
        {82, "armor_stand", "armor_stand", "armorstand/armorstand", 'S', 1, 0.5f, 1.975f},
        {83, "ender_dragon", "ender_dragon", "enderdragon/dragon", 'D', 1, 16, 8},
        {84, "end_crystal", "end_crystal", "end_crystal/end_crystal", 'C', 1, 2, 2},
        {85, "arrow", "arrow", "projectiles/arrow", 'A', 1, 0.5f, 0.5f},
        {86, "spectral_arrow", "arrow", "projectiles/arrow_spectral", 'A', 1, 0.5f, 0.5f},
    };
    const auto table = entityTable();
    // An ASSERT, because the loop indexes the table up to row 86 and must not run on a shorter
    // one.
    ASSERT_EQ(table.size(), kEntityTableSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const EntityTableRow& row = table[c.index];
        EXPECT_STREQ(row.id, c.id);
        EXPECT_STREQ(row.model, c.model);
        EXPECT_STREQ(row.texture, c.texture);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.scale, c.scale);
        EXPECT_EQ(row.width, c.width);
        EXPECT_EQ(row.height, c.height);
        // The lookup has to return the address of the table's own row, not of a copy. It also
        // shows that entityTable hands out a view of that same table.
        EXPECT_EQ(findEntityRow(c.id), &row);
    }
    // The boat woods in their order, boat then chest boat.
    const char* woods[] = {"oak", "spruce", "birch", "jungle", "acacia", "dark_oak", "mangrove", "cherry", "pale_oak"};
    // Two rows per wood starting at 55: oak takes 55 and 56, and pale_oak, with i = 8, takes 71
    // and 72. Bamboo follows at 73 but is a raft, so its ids do not fit this pattern.
    for (size_t i = 0; i < std::size(woods); ++i) {
        EXPECT_EQ(std::string(table[55 + 2 * i].id), std::string(woods[i]) + "_boat");
        EXPECT_EQ(std::string(table[56 + 2 * i].texture), std::string("chest_boat/") + woods[i]);
    }
}

TEST(EntityTable, FloatsAreTheNearestSinglePrecisionValues) {
    float width = 0, height = 0;
    ASSERT_TRUE(EntityRenderer::boxSize("horse", width, height));
    // 1.396484375 is 715 / 512, which a float holds exactly, so the check as a double holds too.
    EXPECT_EQ(std::bit_cast<uint32_t>(width), std::bit_cast<uint32_t>(1.396484375f));
    EXPECT_EQ(double(width), 1.396484375);
    ASSERT_TRUE(EntityRenderer::boxSize("zombie", width, height));
    // 0.6 and 1.95 have no exact binary form. The expected values are narrowed to float first,
    // since comparing the width with the double 0.6 would fail.
    EXPECT_EQ(width, float(0.6));
    EXPECT_EQ(height, float(1.95));
}

TEST(EntityTable, Queries) {
    struct Case {
        std::string id;
        bool known, targetable;
    };
    // Ids match exactly: a capital letter, a namespace prefix or a trailing space makes an id
    // unknown. The pig entry is four characters long, with a zero at the end, so a comparison that
    // stops at the zero would see just pig. Both arrows are known but not targetable.
    const Case cases[] = {
        {"zombie", true, true},
        {"Zombie", false, false},
        {"zuriredev:zombie", false, false},
        {"bamboo_boat", false, false},
        {"bamboo_raft", true, true},
        {"arrow", true, false},
        {"spectral_arrow", true, false},
        {"armor_stand", true, true},
        {"", false, false},
        {std::string("pig\0", 4), false, false},
        {"zombie ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(EntityRenderer::isKnownEntity(c.id), c.known);
        EXPECT_EQ(EntityRenderer::isTargetable(c.id), c.targetable);
        // Impossible sizes serve as markers: an unknown id must leave both arguments as they were.
        float width = -7, height = -9;
        EXPECT_EQ(EntityRenderer::boxSize(c.id, width, height), c.known);
        if (!c.known) {
            EXPECT_EQ(width, -7.0f);
            EXPECT_EQ(height, -9.0f);
        }
    }
}

TEST(EntityTable, BoxSizesReachTheMobSimulation) {
    installEntityBoxSizes();
    float width = 0, height = 0;
    EXPECT_TRUE(entityBoxSize("ghast", width, height));
    EXPECT_EQ(width, 4.0f);
    EXPECT_EQ(height, 4.0f);
    EXPECT_TRUE(entityBoxSize("spectral_arrow", width, height));
    EXPECT_EQ(width, 0.5f);
    EXPECT_FALSE(entityBoxSize("player", width, height));
    // The dragon's row is 16 wide and 8 high, so 8 shows that heights are compared and not widths.
    EXPECT_EQ(tallestEntityHeight(), 8.0f);  // the dragon
    setEntityBoxSizes({});                     // restored for the other tests of this process
}

}  // namespace
}  // namespace drovik
