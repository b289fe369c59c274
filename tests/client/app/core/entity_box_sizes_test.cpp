/*
 * Tests a lookup of box width and height by entity id in one shared table: ids match exactly, the
 * first matching row wins, and a miss leaves both outputs alone.
 */
#include <gtest/gtest.h>

#include "client/app/core/entity_box_sizes.h"

namespace drovik {
namespace {

TEST(EntityBoxSizes, FirstExactMatchWinsAndUnknownIdsLeaveTheOutputs) {
    float w = -1, h = -1;
    EXPECT_FALSE(entityBoxSize("pig", w, h));  // no table yet
    EXPECT_EQ(w, -1);
    static const EntityBoxSize rows[] = {{"pig", 0.9f, 0.9f}, {"ghast", 4.0f, 4.0f}, {"pig", 2.0f, 2.0f}};
    setEntityBoxSizes(rows);
    EXPECT_TRUE(entityBoxSize("pig", w, h));
    EXPECT_EQ(w, 0.9f);
    EXPECT_EQ(h, 0.9f);
    EXPECT_TRUE(entityBoxSize("ghast", w, h));
    EXPECT_EQ(h, 4.0f);
    for (const char* unknown : {"pi", "pigs", "Pig", ""}) {
        w = h = -1;
        EXPECT_FALSE(entityBoxSize(unknown, w, h)) << unknown;
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
    // This string has four characters, the last a zero, so a comparison that stops at the zero
    // would wrongly find "pig".
    EXPECT_FALSE(entityBoxSize(std::string("pig\0", 4), w, h));
    setEntityBoxSizes({});
    EXPECT_FALSE(entityBoxSize("pig", w, h));
}

}  // namespace
}  // namespace drovik
