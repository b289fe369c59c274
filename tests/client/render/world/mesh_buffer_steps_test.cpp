// The mesh buffer's upkeep in steps on Mesa: growth into a larger buffer while the old one is
// drawn from, compaction in place a whole allocation at a time, the shrink check's compaction and
// smaller buffer, results that wait for room, and every live mesh reading back from the buffer
// that is drawn after each step.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/core/log.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/mesh_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/scoped_env.h"

namespace drovik::mesh_steps_test {
namespace {

using Key = WorldRenderer::SectionKey;
using Move = WorldRenderer::MeshMove;
using meshtest::bookkeepingHolds;
using meshtest::bytesOf;
using meshtest::contents;

class MeshBufferSteps : public gltest::GlTest {};

struct KeyLess {
    bool operator()(const Key& a, const Key& b) const { return std::tie(a.x, a.z, a.section) < std::tie(b.x, b.z, b.section); }
};
using Expected = std::map<Key, std::vector<uint8_t>, KeyLess>;

void apply(WorldRenderer& r, Expected& expected, Key key, uint32_t n, uint32_t seed) {
    meshtest::request(r, key);
    MeshResult m = meshtest::result(key, n, seed);
    if (n == 0) expected.erase(key);
    else expected[key] = bytesOf(m);
    r.applyMeshResult(std::move(m));
}

void drop(WorldRenderer& r, Expected& expected, Key key) {
    r.freeMesh(r.meshes.at(key));
    r.meshes.erase(key);
    r.setSlot(key, nullptr, kUnmeshedConnectivity);
    expected.erase(key);
}

// Every live mesh reads back from the buffer the world is drawn from, at its record's offset.
::testing::AssertionResult drawnAsExpected(const WorldRenderer& r, const Expected& expected) {
    if (r.meshes.size() != expected.size()) return ::testing::AssertionFailure() << r.meshes.size() << " meshes";
    for (const auto& [key, bytes] : expected)
        if (contents(r, r.meshes.at(key)) != bytes)
            return ::testing::AssertionFailure() << "section " << key.x << " " << key.z << " " << key.section << " at "
                                                 << r.meshes.at(key).firstVertex;
    return bookkeepingHolds(r);
}

TEST_F(MeshBufferSteps, GrowthCopiesInStepsWhileTheOldBufferIsDrawn) {
    WorldRenderer r;
    r.meshCapacity = 1200;  // declared smaller than the buffer is, so that it fills up
    Expected expected;
    const Key a{0, 0, 0}, b{0, 0, 1}, c{0, 0, 2}, d{0, 0, 3}, e{0, 0, 4};
    apply(r, expected, a, 400, 1);
    apply(r, expected, b, 300, 2);
    apply(r, expected, c, 200, 3);
    EXPECT_EQ(r.stepMeshBuffer(250 * 20), 0u);  // 900: a quarter is still free
    EXPECT_EQ(r.meshMove, Move::None);
    apply(r, expected, d, 4, 4);

    const GLuint old = r.meshBuffer;
    EXPECT_EQ(r.stepMeshBuffer(250 * 20), 250u * 20);
    ASSERT_EQ(r.meshMove, Move::Resizing);
    EXPECT_EQ(r.movedCapacity, 2097152u);  // grownMeshCapacity(904, 1200, 0)
    EXPECT_EQ(r.moveCursor, 250u);
    EXPECT_EQ(r.meshBuffer, old);
    EXPECT_EQ(r.meshCapacity, 1200u);

    // Re-meshes below the cursor and above it, and a new mesh that fits the old buffer.
    apply(r, expected, a, 400, 5);
    apply(r, expected, c, 200, 6);
    apply(r, expected, e, 196, 7);
    EXPECT_EQ(r.meshes.at(e).firstVertex, 904u);
    EXPECT_TRUE(drawnAsExpected(r, expected));
    // One that would lie past the old buffer waits; one that is kept in its allocation does not.
    EXPECT_TRUE(r.waitsForMeshMove(meshtest::result(Key{1, 0, 0}, 104, 8)));
    EXPECT_FALSE(r.waitsForMeshMove(meshtest::result(Key{1, 0, 0}, 100, 8)));
    EXPECT_FALSE(r.waitsForMeshMove(meshtest::result(b, 300, 8)));

    int steps = 1;
    while (r.meshMove != Move::None) {
        EXPECT_LE(r.stepMeshBuffer(250 * 20), 250u * 20);
        ASSERT_TRUE(drawnAsExpected(r, expected)) << "after step " << steps;
        ASSERT_LT(++steps, 10);
    }
    EXPECT_EQ(steps, 5);  // 1100 vertices in steps of 250
    EXPECT_NE(r.meshBuffer, old);
    EXPECT_EQ(r.meshCapacity, 2097152u);
    EXPECT_EQ(r.movedBuffer, 0u);
    EXPECT_EQ(r.meshes.at(a).firstVertex, 0u);
    EXPECT_EQ(r.meshStalls, 0u);
    EXPECT_TRUE(drawnAsExpected(r, expected));
}

TEST_F(MeshBufferSteps, AnAllocationThatCannotWaitFinishesTheGrowthAtOnce) {
    WorldRenderer r;
    r.meshCapacity = 1200;
    Expected expected;
    apply(r, expected, Key{0, 0, 0}, 500, 1);
    apply(r, expected, Key{0, 0, 1}, 404, 2);
    r.stepMeshBuffer(100 * 20);
    ASSERT_EQ(r.meshMove, Move::Resizing);
    apply(r, expected, Key{0, 0, 2}, 400, 3);  // 904 + 400 > 1200: the growth is finished first
    EXPECT_EQ(r.meshMove, Move::None);
    EXPECT_EQ(r.meshStalls, 1u);
    EXPECT_EQ(r.meshCapacity, 2097152u);
    EXPECT_EQ(r.meshes.at(Key{0, 0, 2}).firstVertex, 904u);
    EXPECT_TRUE(drawnAsExpected(r, expected));
}

TEST_F(MeshBufferSteps, CompactionSlidesWholeAllocationsDownInPlace) {
    WorldRenderer r;
    r.meshCapacity = 1200;
    Expected expected;
    const Key a{0, 0, 0}, b{0, 0, 1}, c{0, 0, 2}, d{0, 0, 3}, e{0, 0, 4};
    apply(r, expected, a, 100, 1);  // [0, 100)
    apply(r, expected, b, 300, 2);  // [100, 400)
    apply(r, expected, c, 248, 3);  // [400, 648)
    apply(r, expected, d, 152, 4);  // [648, 800)
    apply(r, expected, e, 300, 5);  // [800, 1100)
    drop(r, expected, a);
    drop(r, expected, d);  // 252 holes, more than an eighth of 1200
    const GLuint buffer = r.meshBuffer;

    // b slides 100 down over itself (through the scratch buffer, 600 vertices copied) in a step
    // of 300: the one allocation larger than the step still moves whole, and alone.
    EXPECT_EQ(r.stepMeshBuffer(300 * 20), 600u * 20);
    ASSERT_EQ(r.meshMove, Move::Compacting);
    EXPECT_EQ(r.meshes.at(b).firstVertex, 0u);
    EXPECT_EQ(r.meshes.at(c).firstVertex, 400u);
    EXPECT_NE(r.scratchBuffer, 0u);
    EXPECT_TRUE(drawnAsExpected(r, expected));
    // Room above the top is all a result can have until the top comes down.
    EXPECT_TRUE(r.waitsForMeshMove(meshtest::result(Key{1, 0, 0}, 104, 9)));
    EXPECT_FALSE(r.waitsForMeshMove(meshtest::result(Key{1, 0, 0}, 100, 9)));

    // e moves to the top while it waits for its turn; its old place is passed over.
    apply(r, expected, e, 100, 6);
    EXPECT_EQ(r.meshes.at(e).firstVertex, 1100u);
    EXPECT_EQ(r.stepMeshBuffer(300 * 20), 496u * 20);  // c alone: it slides over itself
    EXPECT_EQ(r.meshes.at(c).firstVertex, 300u);
    EXPECT_EQ(r.meshes.at(e).firstVertex, 1100u);
    EXPECT_TRUE(drawnAsExpected(r, expected));
    int steps = 0;
    while (r.meshMove != Move::None) {
        r.stepMeshBuffer(300 * 20);
        ASSERT_TRUE(drawnAsExpected(r, expected));
        ASSERT_LT(++steps, 10);
    }
    EXPECT_EQ(r.meshBuffer, buffer);
    EXPECT_EQ(r.meshes.at(b).firstVertex, 0u);
    EXPECT_EQ(r.meshes.at(c).firstVertex, 300u);
    EXPECT_EQ(r.meshes.at(e).firstVertex, 548u);
    EXPECT_EQ(r.meshTop, 648u);
    EXPECT_EQ(r.meshHoles, 0u);
    EXPECT_EQ(r.meshCapacity, 1200u);
    EXPECT_TRUE(drawnAsExpected(r, expected));
}

TEST_F(MeshBufferSteps, TheShrinkCheckCompactsThenMovesIntoTheSmallerBuffer) {
    WorldRenderer r;
    r.meshCapacity = 10485760;  // as after a growth; only the first vertices are ever written
    Expected expected;
    apply(r, expected, Key{0, 0, 0}, 400, 1);
    apply(r, expected, Key{0, 0, 1}, 800, 2);
    apply(r, expected, Key{0, 0, 2}, 240, 3);
    drop(r, expected, Key{0, 0, 1});
    const std::string line = "mesh buffer shrunk from 200 MB to 160 MB (0 MB of meshes in use)";
    auto logged = [&line] {
        size_t n = 0;
        for (const std::string& l : log::recentLines(log::RecentLineCount)) n += l.find(line) != std::string::npos;
        return n;
    };
    const size_t before = logged();

    r.startMeshShrink();
    EXPECT_EQ(r.meshMove, Move::Compacting);
    r.startMeshShrink();  // nothing starts while upkeep is under way
    EXPECT_TRUE(r.shrinkAfterCompaction);
    EXPECT_EQ(r.stepMeshBuffer(1000 * 20), 240u * 20);  // the last mesh slides down; then the smaller buffer
    ASSERT_EQ(r.meshMove, Move::Resizing);
    EXPECT_EQ(r.movedCapacity, 8388608u);
    EXPECT_EQ(r.meshTop, 640u);
    EXPECT_EQ(logged(), before);
    EXPECT_TRUE(drawnAsExpected(r, expected));

    EXPECT_EQ(r.stepMeshBuffer(1000 * 20), 640u * 20);
    EXPECT_EQ(r.meshMove, Move::None);
    EXPECT_EQ(r.meshCapacity, 8388608u);
    EXPECT_EQ(logged(), before + 1);
    EXPECT_TRUE(drawnAsExpected(r, expected));
}

TEST_F(MeshBufferSteps, UpdateStepsFirstAndLeavesAResultThatMustWaitQueued) {
    WorldRenderer r;
    r.jobSink = [](float, std::function<void()>) {};
    r.cutoutLeaves = false;
    r.meshCapacity = 600000;
    Expected expected;
    // Three meshes of the most a section holds: more than one default step to copy.
    for (int s = 0; s < 3; ++s) apply(r, expected, Key{0, 0, s}, 196608, uint32_t(s + 1));
    const Key late{0, 0, 5};
    meshtest::request(r, late);
    MeshResult waiting = meshtest::result(late, 40000, 9);
    std::vector<uint8_t> waitingBytes = bytesOf(waiting);
    r.meshResults.push_back(std::move(waiting));

    const GLuint old = r.meshBuffer;
    r.update(8, 8, 0, 1000.0);
    EXPECT_GT(r.stats.movedBytes, 0u);
    EXPECT_LE(r.stats.movedBytes, kMeshMoveStepBytes);
    EXPECT_EQ(r.meshMove, Move::Resizing);
    EXPECT_EQ(r.stats.meshesUploaded, 0);
    EXPECT_EQ(r.meshResults.size(), 1u);
    EXPECT_EQ(r.meshBuffer, old);

    r.update(8, 8, 0, 1000.0);  // the rest of the copy, the new buffer takes over, then the result
    EXPECT_EQ(r.meshMove, Move::None);
    EXPECT_NE(r.meshBuffer, old);
    EXPECT_EQ(r.stats.meshesUploaded, 1);
    EXPECT_TRUE(r.meshResults.empty());
    expected[late] = waitingBytes;
    EXPECT_TRUE(drawnAsExpected(r, expected));
    EXPECT_EQ(r.meshStalls, 0u);
}

TEST_F(MeshBufferSteps, UpkeepUnderWayIsDeletedWithTheRenderer) {
    gltest::GlSpy spy;
    spy.wrapAll();
    {
        WorldRenderer r;
        r.meshCapacity = 1200;
        Expected expected;
        apply(r, expected, Key{0, 0, 0}, 200, 1);
        apply(r, expected, Key{0, 0, 1}, 500, 2);
        apply(r, expected, Key{0, 0, 2}, 300, 3);
        drop(r, expected, Key{0, 0, 0});
        r.stepMeshBuffer(20);  // the slide over itself makes the scratch buffer
        ASSERT_NE(r.scratchBuffer, 0u);
        ASSERT_EQ(r.meshMove, Move::Compacting);
        apply(r, expected, Key{0, 0, 3}, 300, 4);  // no room past the top: the upkeep gives way
        EXPECT_EQ(r.meshMove, Move::None);
        EXPECT_EQ(r.meshStalls, 1u);
        EXPECT_TRUE(drawnAsExpected(r, expected));
        r.rebuildMeshBuffer(0);
        r.meshCapacity = r.meshTop + 100;
        r.stepMeshBuffer(20);  // a growth left half done
        ASSERT_NE(r.movedBuffer, 0u);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(MeshBufferSteps, OwnedStoresAreGivenBackInSlicesOnceTheDriverIsDone) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool llvmpipe = renderer != nullptr && std::string(renderer).find("llvmpipe") != std::string::npos;
    kit::ScopedEnv env;
    env.set("DROVIK_MESH_OWNED_STORES", "0");
    EXPECT_FALSE(WorldRenderer().ownedStores) << "turned off";
    env.set("DROVIK_MESH_OWNED_STORES", nullptr);
    WorldRenderer r;
    EXPECT_EQ(r.ownedStores, llvmpipe && glHasExtension("GL_AMD_pinned_memory"));
    if (!r.ownedStores) GTEST_SKIP() << "the driver's own stores are used here";
    r.jobSink = [](float, std::function<void()>) {};
    r.cutoutLeaves = false;
    r.meshCapacity = 1200;
    Expected expected;
    apply(r, expected, Key{0, 0, 0}, 600, 1);
    apply(r, expected, Key{0, 0, 1}, 400, 2);
    while (r.meshCapacity == 1200) r.stepMeshBuffer(300 * 20);
    EXPECT_EQ(r.retiredStoreBytes(), uint64_t(8388608) * 20);  // the first buffer, its memory still mapped
    EXPECT_TRUE(drawnAsExpected(r, expected));
    // The first slice goes in the first frame after the fence has passed, and one more a frame.
    // When the fence passes is the driver's threads' business: on a loaded machine a thousand
    // frames in a row can come before it, so the frames wait for it by the clock.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (r.retiredStoreBytes() == uint64_t(8388608) * 20 && std::chrono::steady_clock::now() < giveUp) {
        r.update(8, 8, 0, 6.0);
        if (r.retiredStoreBytes() == uint64_t(8388608) * 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(r.retiredStoreBytes(), uint64_t(8388608) * 20 - kStoreReleaseBytes);
    apply(r, expected, Key{0, 0, 2}, 800, 3);
    EXPECT_TRUE(drawnAsExpected(r, expected));
    for (int frame = 0; frame < 9; ++frame) r.update(8, 8, 0, 6.0);
    EXPECT_EQ(r.retiredStoreBytes(), 0u);
    EXPECT_TRUE(drawnAsExpected(r, expected));
}

// A long random sequence of results, drops and steps of random sizes: after every action what is
// drawn is what was last uploaded, and no step copies more than its size or one whole slide.
TEST_F(MeshBufferSteps, WhatIsDrawnHoldsThroughARandomSequence) {
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "staged");
        WorldRenderer r;
        r.directUpload = direct;
        r.meshCapacity = 6000;
        std::mt19937 random(20261217);
        std::vector<Key> keys;
        for (int i = 0; i < 24; ++i) keys.push_back(Key{(i % 5) - 2, -(i / 5) * 130, i % 24});
        Expected expected;
        int growths = 0, compactions = 0, shrinks = 0;
        for (int step = 0; step < 800; ++step) {
            SCOPED_TRACE(step);
            const Key key = keys[random() % keys.size()];
            const int action = int(random() % 12);
            const Move before = r.meshMove;
            const uint64_t capacityBefore = r.meshCapacity;
            if (action < 6) {
                // As update does, a result that must wait for the upkeep waits (here: is not sent;
                // one applied all the same is the stall the tests above check).
                const uint32_t n = action == 0 ? 0 : uint32_t(random() % 500) * 4;
                const bool waits = r.waitsForMeshMove(meshtest::result(key, n, 0));
                if (!waits) apply(r, expected, key, n, uint32_t(step));
            } else if (action < 8) {
                if (r.meshes.count(key)) drop(r, expected, key);
            } else if (action < 11) {
                const uint64_t most = (1 + random() % 600) * 20;
                uint32_t largest = 0;
                for (const auto& [k, mesh] : r.meshes) largest = std::max(largest, mesh.capacity);
                EXPECT_LE(r.stepMeshBuffer(most), std::max<uint64_t>(most, uint64_t(largest) * 2 * 20));
                if (before == Move::None && r.meshMove == Move::Resizing) ++growths;
                if (before == Move::None && r.meshMove == Move::Compacting) ++compactions;
            } else {
                r.startMeshShrink();
                shrinks += r.meshMove != before;
            }
            ASSERT_TRUE(drawnAsExpected(r, expected));
            // Declared smaller again after each growth, so that the sequence keeps filling it.
            if (r.meshCapacity > capacityBefore) r.meshCapacity = r.meshTop + 1500;
        }
        // The sequence went through both kinds of upkeep (re-meshes below a growth's cursor are
        // the growth test's).
        EXPECT_GE(growths, 2);
        EXPECT_GE(compactions, 5);
        EXPECT_EQ(shrinks, 0);  // never above the initial capacity: nothing to shrink
    }
}

}  // namespace
}  // namespace drovik::mesh_steps_test
