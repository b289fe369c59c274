// "--give": the argument's fields with the joining rule and the saturated numbers, and the
// session's giving in portions of a stack through the inventory.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "client/data/item_registry.h"
#include "client/session/give_spec.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

TEST(GiveSpecText, FieldsJoiningAndNumbers) {
    struct Case {
        const char* text;
        const char* item;
        int32_t count, damage, colour;
    };
    const Case cases[] = {
        {"stone", "stone", 1, 0, -1},
        {"stone:200", "stone", 200, 0, -1},
        {"stone:", "stone", 1, 0, -1},
        {"stone:0", "stone", 1, 0, -1},
        {"stone:-5", "stone:-5", 1, 0, -1},  // a sign is not a digit: the name joins (no such item)
        {"zuriredev:stone", "zuriredev:stone", 1, 0, -1},
        {"zuriredev:diamond:5", "zuriredev:diamond", 5, 0, -1},
        {"zuriredev:5", "zuriredev:5", 1, 0, -1},  // "zuriredev" always joins
        {"mymod:gem:3", "mymod:gem", 3, 0, -1},
        {"diamond:64", "diamond", 64, 0, -1},
        {"diamond_sword:1:5000", "diamond_sword", 1, 5000, -1},
        {"diamond_sword:1:-3", "diamond_sword", 1, 0, -1},
        {"diamond_sword:1:abc", "diamond_sword", 1, 0, -1},
        {"leather_chestplate:1:0:ff0000", "leather_chestplate", 1, 0, 0xFF0000},
        {"leather_chestplate:1:0:", "leather_chestplate", 1, 0, -1},
        {"leather_chestplate:1:0:FFab12ff", "leather_chestplate", 1, 0, 0xAB12FF},
        {"leather_chestplate:1:0:zz", "leather_chestplate", 1, 0, 0},
        {"a:b:c:d:e:f", "a:b", 1, 0, 0xE},  // joined once; "c" and "d" read as no number; "f" ignored
        {"", "", 1, 0, -1},
        {":", "", 1, 0, -1},  // an empty second field counts as digits: no join
        // Numbers past the int range read as the nearest limit, however long.
        {"stone:99999999999", "stone", kMaxInt, 0, -1},
        {"diamond_sword:1:1234567890123456789012345678901234567890", "diamond_sword", 1, kMaxInt, -1},
        {"leather_chestplate:1:0:123456789abcdef0123456789abcdef00ff00", "leather_chestplate", 1, 0, 0x00FF00},
    };
    for (const Case& c : cases) {
        const GiveSpec spec = parseGiveSpec(c.text);
        EXPECT_EQ(spec.item, c.item) << c.text;
        EXPECT_EQ(spec.count, c.count) << c.text;
        EXPECT_EQ(spec.damage, c.damage) << c.text;
        EXPECT_EQ(spec.colour, c.colour) << c.text;
    }
}

class GiveItems : public SessionTest {
protected:
    // The stacks of the inventory in position order: (item name, count) of each non-empty one.
    std::vector<std::pair<std::string, int32_t>> held() const {
        std::vector<std::pair<std::string, int32_t>> out;
        for (const ItemStack& stack : session->inventory.items)
            if (!stack.isEmpty()) out.emplace_back(session->items->get(stack.id).name, stack.count);
        return out;
    }
    const ItemStack& first() const { return session->inventory.items[0]; }
};

TEST_F(GiveItems, PortionsOfAStackAndTheItemsLimits) {
    GameSession& s = startFlat();
    using Held = std::vector<std::pair<std::string, int32_t>>;
    struct Case {
        const char* text;
        Held expected;
    };
    const Case cases[] = {
        {"stone:200", {{"stone", 64}, {"stone", 64}, {"stone", 64}, {"stone", 8}}},
        {"zuriredev:stone", {{"stone", 1}}},
        {"stone", {{"stone", 1}}},
        {"stone:", {{"stone", 1}}},
        {"zuriredev:diamond:5", {{"diamond", 5}}},
        {"honey_bottle:40", {{"honey_bottle", 16}, {"honey_bottle", 16}, {"honey_bottle", 8}}},
    };
    for (const Case& c : cases) {
        s.inventory.items = {};
        EXPECT_TRUE(s.giveItemSpec(c.text)) << c.text;
        EXPECT_EQ(held(), c.expected) << c.text;
    }

    const int32_t swordMax = s.items->get(*s.items->findItem("diamond_sword")).maxDamage;
    s.inventory.items = {};
    EXPECT_TRUE(s.giveItemSpec("diamond_sword:1:5000"));
    EXPECT_EQ(first().damage, swordMax - 1);
    // Without durability the damage is 0 whatever the text says.
    s.inventory.items = {};
    EXPECT_TRUE(s.giveItemSpec("stone:1:7"));
    EXPECT_EQ(first().damage, 0);
    s.inventory.items = {};
    EXPECT_TRUE(s.giveItemSpec("leather_chestplate:1:0:ff0000"));
    EXPECT_EQ(first().dyeColor, 0xFF0000);
    s.inventory.items = {};
    EXPECT_TRUE(s.giveItemSpec("leather_chestplate:1:0:"));
    EXPECT_EQ(first().dyeColor, -1);

    // Unknown names and the empty item.
    for (const char* text : {"nosuchitem", "air", "", "zuriredev:"}) EXPECT_FALSE(s.giveItemSpec(text)) << text;

    // A full inventory takes nothing and the answer is still true; a count past the int range
    // fills every free position and stops.
    const uint16_t dirt = *s.items->findItem("dirt");
    for (ItemStack& stack : s.inventory.items) stack = ItemStack(dirt, 64);
    EXPECT_TRUE(s.giveItemSpec("stone:200"));
    for (const ItemStack& stack : s.inventory.items) EXPECT_EQ(stack.id, dirt);
    s.inventory.items = {};
    EXPECT_TRUE(s.giveItemSpec("stone:99999999999"));
    EXPECT_EQ(held().size(), size_t(Inventory::kMain));  // new stacks go to the 36 main positions

    // A mod's item by its namespaced name.
    ModItemDef gem;
    gem.name = "mymod:gem";
    s.items = ItemRegistry::withModItems(*s.items, {gem}, s.blockRegistry.get());
    s.inventory.items = {};
    EXPECT_TRUE(s.giveItemSpec("mymod:gem:3"));
    EXPECT_EQ(held(), (Held{{"mymod:gem", 3}}));
}

}  // namespace
}  // namespace drovik
