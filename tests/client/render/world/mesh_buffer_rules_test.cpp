// The mesh buffer's sizing rules and the slot torus, apart from GL.
#include <cstdint>

#include <gtest/gtest.h>

#include "client/render/world/world_renderer.h"

namespace drovik {
namespace {

TEST(MeshBufferRules, GrowthIsAQuarterOrWhatIsNeededInWholeSteps) {
    struct Case {
        uint64_t top, capacity, needed, expected;
    } cases[] = {
        {8388608, 8388608, 1, 10485760},         // a quarter more is exactly five steps
        {8388000, 8388608, 2200000, 12582912},   // what is needed, 10,588,000, rounded up
        {100, 4096, 10, 2097152},                // a small buffer grows to one whole step
        {0, 0, 1, 2097152},
        {10485760, 10485760, 2097152, 14680064}, // 13,107,200 rounded up
        {4194304, 4194304, 6291456, 10485760},   // exactly five steps needed
    };
    for (const Case& c : cases)
        EXPECT_EQ(grownMeshCapacity(c.top, c.capacity, c.needed), c.expected)
            << c.top << " " << c.capacity << " " << c.needed;
}

TEST(MeshBufferRules, ShrinkKeepsTheFloorAndAQuarterOfMargin) {
    struct Case {
        uint64_t capacity, top, holes, expected;  // expected 0: no shrink
    } cases[] = {
        {8388608, 100, 100, 0},              // never at or below the initial size
        {10485760, 100, 200, 0},             // top below holes: the books are off, leave it
        {10485760, 6000000, 0, 0},           // more than half in use
        {12582912, 6291457, 0, 0},           // just over half in use
        {12582912, 6291456, 0, 8388608},     // exactly half in use still shrinks
        {10485760, 1000, 1000, 8388608},     // nothing in use: the floor
        {10485760, 3000000, 0, 8388608},     // 3,750,000 rounds to 4,194,304, below the floor
        {20971520, 8000000, 0, 10485760},    // 10,000,000 rounded up to five steps
        {20971520, 9000000, 1000000, 10485760},
        {33554432, 8388608, 0, 10485760},    // 10,485,760 exactly, no rounding
        {33554432, 8388609, 0, 12582912},    // 10,485,761 is just over five steps
    };
    for (const Case& c : cases)
        EXPECT_EQ(meshShrinkTarget(c.capacity, c.top, c.holes), c.expected)
            << c.capacity << " " << c.top << " " << c.holes;
    // Whenever it shrinks, the target holds the live size and a quarter more.
    for (uint64_t used = 0; used <= 16777216; used += 999983) {
        uint64_t target = meshShrinkTarget(41943040, used, 0);
        if (target == 0) continue;
        EXPECT_GE(target, used + used / 4);
        EXPECT_EQ(target % 2097152, 0u);
        EXPECT_GE(target, 8388608u);
    }
}

TEST(MeshBufferRules, AnAllocationIsKeptWhileTheMeshFitsAndIsNotMuchSmaller) {
    struct Case {
        uint32_t capacity, count;
        bool keeps;
    } cases[] = {
        {300, 199, false},  // 199 + 99 < 300
        {300, 200, true},   // 200 + 100 = 300
        {300, 300, true},
        {300, 301, false},  // does not fit
        {256, 1, true},     // small allocations are always kept
        {257, 1, false},
        {257, 172, true},   // 172 + 86 = 258
        {0, 0, true},
        {0, 4, false},
    };
    for (const Case& c : cases) EXPECT_EQ(keepsMeshAllocation(c.capacity, c.count), c.keeps) << c.capacity << " " << c.count;
}

TEST(MeshBufferRules, SlotsWrapOnTheTorus) {
    struct Case {
        int x, z, section;
        size_t slot;
    } cases[] = {
        {0, 0, 0, 0},
        {0, 0, 23, 23},
        {1, 0, 0, 24},
        {0, 1, 0, 128 * 24},
        {127, 127, 23, kSlotCount - 1},
        {-1, 0, 0, 127 * 24},
        {0, -1, 5, 127 * 128 * 24 + 5},
        {-1, -1, 23, kSlotCount - 1},
        {-128, -128, 7, 7},
        {-129, 130, 2, (2 * 128 + 127) * 24 + 2},
        {128, 256, 4, 4},
        {INT32_MIN, INT32_MAX, 0, (127 * 128 + 0) * 24},
    };
    for (const Case& c : cases) EXPECT_EQ(sectionSlot(c.x, c.z, c.section), c.slot) << c.x << " " << c.z << " " << c.section;
}

}  // namespace
}  // namespace drovik
