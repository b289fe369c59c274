// The particle and component name tables, and the tables derived from the kit's registries.json.
#include <gtest/gtest.h>

#include <string>

#include "client/net/component_tables.h"
#include "tests/kit/kit.h"

namespace drovik::net {
namespace {

// Checks the lookups from particle and component names to kind numbers, then the tables that
// loadRegistryTables derives from a data folder. The lookups give 0 for a name they do not know,
// and the derived tables map registry ids to the same kind numbers. The second test writes the
// kit's folder, loads it and finds the expected component ids by name in the kit's own list.
TEST(NetTables, NameLookups) {
    struct Case {
        const char* name;
        int particle;
        int component;
    };
    const std::vector<Case> cases = {
        {"zuriredev:dust", 3, 0},        {"dust", 3, 0},           {"other:dust", 0, 0},
        {"zuriredev:vibration", 9, 0},   {"item", 8, 0},           {"zuriredev:flame", 0, 0},
        {"zuriredev:use_effects", 0, 19}, {"zuriredev:waxed", 0, 1}, {"zuriredev:trim", 0, 0},
        {"custom_data", 0, 32},          {"zuriredev:potion_contents", 0, 27}, {"Zuriredev:waxed", 0, 0},
        {"zuriredev:block", 1, 0},       {"zuriredev:container", 0, 17}, {"", 0, 0},
    };
    // Each name goes through both lookups. The zuriredev: prefix may be left out, so "dust" and
    // "zuriredev:dust" both give 3, but another prefix or a capital letter gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(particleKindOf(c.name), c.particle) << c.name;
        EXPECT_EQ(componentKindOf(c.name), c.component) << c.name;
    }
}

TEST(NetTables, DerivedFromTheKitsRegistries) {
    const auto folder = kit::freshFolder("net-tables");
    kit::writeDataFolder(folder);
    RegistryTables tables;
    std::string error;
    ASSERT_TRUE(loadRegistryTables(folder, tables, error)) << error;
    const auto components = kit::kitDataComponentTypes();
    auto idOf = [&](const std::string& name) {
        for (const auto& [n, id] : components)
            if (n == name) return id;
        // Not -1, which is what an unset id field holds: a name absent from the kit's list must
        // not match such a field.
        return -2;
    };
    const ComponentKinds& k = tables.componentKinds;
    EXPECT_EQ(k.damage, idOf("damage"));
    EXPECT_EQ(k.repairCost, idOf("repair_cost"));
    EXPECT_EQ(k.maxStackSize, idOf("max_stack_size"));
    EXPECT_EQ(k.maxDamage, idOf("max_damage"));
    EXPECT_EQ(k.unbreakable, idOf("unbreakable"));
    EXPECT_EQ(k.customName, idOf("custom_name"));
    EXPECT_EQ(k.itemName, idOf("item_name"));
    EXPECT_EQ(k.enchantments, idOf("enchantments"));
    EXPECT_EQ(k.glintOverride, idOf("enchantment_glint_override"));
    EXPECT_EQ(k.tooltipDisplay, idOf("tooltip_display"));
    EXPECT_EQ(k.customData, idOf("custom_data"));
    // Every known component with an id of 0 or more; not the unknown one nor the negative id.
    EXPECT_EQ(k.kinds.size(), 64u);
    // trim has kind 0 in the lookups, and such components get no entry.
    EXPECT_EQ(k.kinds.count(idOf("trim")), 0u);
    EXPECT_EQ(k.kinds.count(-1), 0u);
    EXPECT_EQ(k.kinds.at(idOf("use_effects")), 19);
    EXPECT_EQ(k.kinds.at(idOf("dyed_color")), 26);
    // The 22 particles with options; "flame", "smoke" and the negative id are left out.
    EXPECT_EQ(tables.particleKinds.size(), 22u);
    EXPECT_EQ(tables.particleKinds.count(22), 0u);
    EXPECT_EQ(tables.particleKinds.at(12), 3);  // dust
    ASSERT_EQ(tables.soundEventNames.size(), 6u);
    EXPECT_EQ(tables.soundEventNames[3], "zuriredev:entity.pig.ambient");

    // A data folder without the file.
    RegistryTables none;
    EXPECT_FALSE(loadRegistryTables(kit::freshFolder("net-tables-none"), none, error));
    // After a failed load the id still reads -1, the mark of an absent component.
    EXPECT_EQ(none.componentKinds.damage, -1);
}

}  // namespace
}  // namespace drovik::net
