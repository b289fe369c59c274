// A long random sequence of mesh results and frees against a model of what each section should
// hold: after every step the books balance and every live mesh reads back as uploaded, through
// compactions and growths, in both upload paths.
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/mesh_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using Key = WorldRenderer::SectionKey;

class MeshBufferSequence : public gltest::GlTest, public ::testing::WithParamInterface<bool> {};

struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
        return std::tie(a.x, a.z, a.section) < std::tie(b.x, b.z, b.section);
    }
};

TEST_P(MeshBufferSequence, BooksAndContentsHoldAfterEveryStep) {
    WorldRenderer r;
    r.directUpload = GetParam();
    // Declared far smaller than the buffer is, and lowered again after each growth, so that the
    // sequence runs into full buffers often.
    r.meshCapacity = 6000;

    std::mt19937 random(20261215);
    std::vector<Key> keys;
    for (int i = 0; i < 24; ++i) keys.push_back(Key{(i % 5) - 2, -(i / 5) * 130, i % 24});
    std::map<Key, std::vector<uint8_t>, KeyLess> expected;
    int growths = 0, compactions = 0, moves = 0;

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const Key key = keys[random() % keys.size()];
        const GLuint bufferBefore = r.meshBuffer;
        const uint64_t capacityBefore = r.meshCapacity;
        const uint32_t firstBefore = r.meshes.count(key) ? r.meshes.at(key).firstVertex : ~0u;
        const int action = int(random() % 10);
        if (action < 7) {
            // A mesh, now and then an empty one.
            uint32_t n = action == 0 ? 0 : uint32_t(random() % 500) * 4;
            meshtest::request(r, key);
            MeshResult m = meshtest::result(key, n, uint32_t(step));
            m.stamp = ++r.meshStamps[key];
            std::vector<uint8_t> bytes = meshtest::bytesOf(m);
            r.applyMeshResult(std::move(m));
            if (n == 0) expected.erase(key);
            else expected[key] = std::move(bytes);
        } else if (auto it = r.meshes.find(key); it != r.meshes.end()) {
            // The section is dropped (its chunk unloaded).
            r.freeMesh(it->second);
            r.meshes.erase(it);
            r.setSlot(key, nullptr, kUnmeshedConnectivity);
            expected.erase(key);
        }
        ASSERT_TRUE(meshtest::bookkeepingHolds(r));
        ASSERT_EQ(r.meshes.size(), expected.size());

        const bool replaced = r.meshBuffer != bufferBefore;
        if (replaced && r.meshCapacity > capacityBefore) ++growths;
        if (replaced && r.meshCapacity == capacityBefore) ++compactions;
        if (r.meshes.count(key) && firstBefore != ~0u && r.meshes.at(key).firstVertex != firstBefore) ++moves;
        // The section written now, and after a replacement every section.
        for (const auto& [k, bytes] : expected) {
            if (!replaced && !(k == key)) continue;
            const SectionMesh& mesh = r.meshes.at(k);
            ASSERT_EQ(meshtest::contents(r, mesh), bytes) << "section " << k.x << " " << k.z << " " << k.section;
            ASSERT_EQ(r.slotMeshes[sectionSlot(k.x, k.z, k.section)], &mesh);
        }
        if (r.meshCapacity > capacityBefore) r.meshCapacity = r.meshTop + 3000;
    }
    // The sequence went through what it is meant to check.
    EXPECT_GE(growths, 3);
    EXPECT_GE(compactions, 3);
    EXPECT_GE(moves, 20);
}

INSTANTIATE_TEST_SUITE_P(UploadPaths, MeshBufferSequence, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Direct" : "Staged"; });

}  // namespace
}  // namespace drovik
