#pragma once
// Kit worlds for the dropped-item and boat tests: the body tests' 5 x 5 chunks of air with the
// kit's item registry published (maximum stacks: 64 for most items, 16 for buckets and honey
// bottles, 1 for tools), and helpers that name items and place stacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/entity/item_entities.h"
#include "client/entity/vehicle.h"
#include "tests/client/entity/body_kit.h"
#include "tests/client/entity/item_registry_kit.h"

namespace drovik::itemtest {

struct ItemWorld : bodytest::BodyWorld {
    std::shared_ptr<const ItemRegistry> previousItems;

    void SetUp() override {
        BodyWorld::SetUp();
        previousItems = sharedItemRegistry();
        setItemRegistry(kitItemRegistry());
    }
    void TearDown() override {
        setItemRegistry(previousItems);
        BodyWorld::TearDown();
    }

    static uint16_t item(const char* name) {
        const auto id = kitItemRegistry()->findItem(name);
        EXPECT_TRUE(id.has_value()) << name;
        return id.value_or(0);
    }
    static ItemStack stack(const char* name, int32_t count) { return ItemStack(item(name), count); }
};

}  // namespace drovik::itemtest
