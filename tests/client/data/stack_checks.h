#pragma once
// Field-by-field checks of item stacks, shared by the stack and container tests.
#include <gtest/gtest.h>

#include "client/data/item_stack.h"

namespace drovik::stacktest {

// A stack with every text, the flag and the colour set, so copies and moves can be told from
// resets (damage 0).
inline ItemStack stackWithEveryField(uint16_t id, int32_t count) {
    ItemStack s(id, count);
    s.customName = "Named";
    s.components = R"({"zuriredev:custom_data":{}})";
    s.variant = "Blue";
    s.charged = true;
    s.dyeColor = 0x123456;
    return s;
}

// Every field but the count agrees.
inline void expectSameButCount(const ItemStack& a, const ItemStack& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.damage, b.damage);
    EXPECT_EQ(a.customName, b.customName);
    EXPECT_EQ(a.components, b.components);
    EXPECT_EQ(a.variant, b.variant);
    EXPECT_EQ(a.charged, b.charged);
    EXPECT_EQ(a.dyeColor, b.dyeColor);
}

// The default-made stack: id 0, count 0, damage 0, empty texts, flag clear, colour -1.
inline void expectEmptyValue(const ItemStack& s) {
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.damage, 0);
    EXPECT_TRUE(s.customName.empty() && s.components.empty() && s.variant.empty());
    EXPECT_FALSE(s.charged);
    EXPECT_EQ(s.dyeColor, -1);
}

}  // namespace drovik::stacktest
