// The block rules over the real dropped-item list: a blast destroys, pushes and drops into it
// exactly as into the rule tests' recording list, and a falling block that cannot land drops an
// item that then lies on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "client/entity/item_entities.h"
#include "tests/client/entity/items_kit.h"
#include "tests/client/world/rules_scene.h"

namespace drovik {
namespace {

using worldtest::RulesScene;
using worldtest::S;

// The placed items' id: none of the drops have it.
constexpr uint16_t kPlaced = 999;

// The blast scene of the rule tests: a stone floor, a heap of dirt and planks near the centre
// (their drops join the list) and items from the centre out to beyond the blast's reach.
void buildBlastScene(RulesScene& s, ItemEntityList& list) {
    s.runFluids = false;
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    s.fill(-2, 1, -2, 2, 2, 2, S("dirt"));
    s.fill(3, 1, -1, 3, 3, 1, S("oak_planks"));
    // Within about 7.2 blocks of the centre a blast of power 4 destroys an item; out to 8 it
    // pushes it; the last is beyond its reach.
    const double places[][3] = {{0.5, 3.2, 0.5}, {1.5, 3.0, 0.5}, {0.5, 3.0, 3.5}, {-4.0, 1.0, 0.5},
                                {8.0, 2.5, 0.5}, {-7.0, 1.0, 2.5}, {0.5, 1.0, 8.0}, {12.0, 1.0, 12.0}};
    float angle = 0.25f;
    for (const auto& p : places) {
        list.spawn(ItemStack(kPlaced, 3), p[0], p[1], p[2], 0.01, 0.0, -0.02, 10, angle);
        angle += 0.5f;
    }
}

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST(ItemsUnderTheBlockRules, ABlastTreatsRealItemsAsTheRecordingList) {
    RulesScene recorded(1, 7, false);
    ItemEntities items;
    RulesScene real(1, 7, false, &items);
    buildBlastScene(recorded, recorded.items);
    buildBlastScene(real, items);
    recorded.physics->explode(0.5, 1.5, 0.5, 4.0f);
    real.physics->explode(0.5, 1.5, 0.5, 4.0f);

    const auto& want = recorded.items.items;
    const auto& got = items.items();
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GT(want.size(), 8u) << "the blast drops the heap's items too";
    size_t destroyed = 0, pushed = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].stack.isEmpty(), want[i].stack.isEmpty());
        EXPECT_EQ(got[i].stack.id, want[i].stack.id);
        EXPECT_EQ(got[i].stack.count, want[i].stack.count);
        EXPECT_EQ(bits(got[i].position.x), bits(want[i].x));
        EXPECT_EQ(bits(got[i].position.y), bits(want[i].y));
        EXPECT_EQ(bits(got[i].position.z), bits(want[i].z));
        EXPECT_EQ(bits(got[i].motion.x), bits(want[i].mx));
        EXPECT_EQ(bits(got[i].motion.y), bits(want[i].my));
        EXPECT_EQ(bits(got[i].motion.z), bits(want[i].mz));
        EXPECT_EQ(got[i].pickupDelay, want[i].pickupDelay);
        EXPECT_EQ(got[i].spin, want[i].angle);
        if (i < 8) {
            destroyed += want[i].stack.isEmpty();
            pushed += !want[i].stack.isEmpty() && (want[i].mx != 0.01 || want[i].my != 0.0 || want[i].mz != -0.02);
        }
    }
    EXPECT_EQ(destroyed, 4u);
    EXPECT_EQ(pushed, 3u);
    EXPECT_FALSE(want[7].stack.isEmpty());
    EXPECT_EQ(want[7].mx, 0.01) << "beyond the blast";

    // The list's next tick removes the destroyed ones and keeps the rest in order.
    std::vector<int32_t> survivors;
    for (size_t i = 0; i < 8; ++i)
        if (!want[i].stack.isEmpty()) survivors.push_back(static_cast<int32_t>(i + 1));
    items.tick(real.world, {});
    std::vector<int32_t> left;
    for (const ItemEntity& e : items.items())
        if (e.stack.id == kPlaced) left.push_back(e.number);
    EXPECT_EQ(left, survivors);
}

TEST(ItemsUnderTheBlockRules, AFallingBlockThatCannotLandDropsARealItem) {
    ItemEntities items;
    RulesScene s(1, 1, false, &items);
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    s.fill(0, 1, 0, 0, 1, 0, S("oak_slab[type=bottom]"));
    s.set(0, 6, 0, S("sand"));
    for (int t = 0; t < 40; ++t) {
        s.tick();
        items.tick(s.world, {});
    }
    ASSERT_EQ(items.items().size(), 1u);
    const ItemEntity& e = items.items()[0];
    EXPECT_EQ(e.stack.id, worldtest::testItemIds().forBlock(*worldtest::kitRegistry().findBlock("sand")));
    EXPECT_TRUE(e.onGround);
    EXPECT_NEAR(e.position.y, 1.5, 1e-9);  // on the slab
    EXPECT_EQ(e.pickupDelay, std::max(0, 10 - e.age));
}

}  // namespace
}  // namespace drovik
