// The section mesh buffer on Mesa: which results are taken, where meshes go, reuse, compaction,
// growth, shrinking and what the buffer holds afterwards.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "client/app/core/log.h"
#include "client/render/blocks/section_vertex.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/mesh_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using Key = WorldRenderer::SectionKey;
using meshtest::bookkeepingHolds;
using meshtest::bytesOf;
using meshtest::contents;
using meshtest::request;
using meshtest::result;

// Sends hand-made mesh results through a real WorldRenderer in a GL context, then checks both its
// books and the bytes read back from the buffer. Most tests go through applyNew, which requests a
// section, applies its result and hands back a copy to compare with. Offsets, capacities, meshTop
// and meshHoles count vertices of 20 bytes, while meshBytes counts bytes. Several tests lower
// meshCapacity by hand so that a few hundred vertices reach the paths for a full buffer. Tests
// make their own renderers, so allocation starts at vertex 0 in each one.
class MeshBuffer : public gltest::GlTest {};

// Applies a fresh result of n vertices for the key as a job requested now would deliver it.
MeshResult applyNew(WorldRenderer& r, Key key, uint32_t n, uint32_t seed) {
    // The request comes first because applyMeshResult drops a result whose section is not in
    // knownSections or whose chunk is not loaded, as the stale-result cases show.
    request(r, key);
    MeshResult m = result(key, n, seed);
    // The version and the stamp are copied from the renderer's current state; a result that
    // differs in either is dropped as stale. A missing stamp is left alone, since without a kept
    // stamp any value is accepted.
    m.chunkVersion = r.versionOf(ChunkPos{key.x, key.z});
    if (auto it = r.meshStamps.find(key); it != r.meshStamps.end()) m.stamp = it->second;
    // The result is moved into the renderer, so the caller's copy is taken before that.
    MeshResult copy = m;
    r.applyMeshResult(std::move(m));
    return copy;
}

// Asks GL for the size of the real store in bytes, which can differ from meshCapacity because
// tests overwrite that field. The -1 stays if the query writes nothing, so a failed query cannot
// match an expected size.
int64_t bufferSize(GLuint buffer) {
    // Looked up on the first call and kept for later ones; glfwGetProcAddress needs a current
    // context, so this may only be called from inside a GL test.
    static auto getParameter = reinterpret_cast<PFNGLGETBUFFERPARAMETERI64VPROC>(glfwGetProcAddress("glGetBufferParameteri64v"));
    GLint64 size = -1;
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    getParameter(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return size;
}

// Counts matching lines among the recent ones only. Other tests in the process can log the same
// text, so callers compare the count before and after an action.
size_t logLinesWith(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : log::recentLines(log::RecentLineCount)) n += line.find(text) != std::string::npos;
    return n;
}

TEST_F(MeshBuffer, TheQuadIndexBufferDrawsEveryQuadAsTwoTriangles) {
    WorldRenderer r;
    // Each quad takes six 4-byte indices, hence 24 bytes. Quad 2, for example, must read 8, 9, 10,
    // 8, 10, 11, and the 49152 quads together reach 196608 vertices.
    std::vector<uint8_t> bytes = gltest::readBuffer(r.quadIndexBuffer, 0, size_t(kQuadIndexQuads) * 24);
    ASSERT_EQ(bytes.size(), size_t(49152) * 24);
    const auto* indices = reinterpret_cast<const uint32_t*>(bytes.data());
    for (uint32_t q = 0; q < 49152; ++q) {
        const uint32_t expected[6] = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q, 4 * q + 2, 4 * q + 3};
        ASSERT_EQ(std::vector<uint32_t>(indices + 6 * q, indices + 6 * q + 6), std::vector<uint32_t>(expected, expected + 6))
            << "quad " << q;
    }
    // 8388608 vertices of 20 bytes are the 160 MB that the shrink log line names.
    EXPECT_EQ(bufferSize(r.meshBuffer), int64_t(8388608) * 20);
    EXPECT_EQ(r.meshCapacity, 8388608u);
    EXPECT_EQ(r.slotConnectivity.size(), kSlotCount);
    EXPECT_EQ(r.slotConnectivity[12345], 0x7EFDFBF7Eu);
}

TEST_F(MeshBuffer, StaleResultsAreDroppedAndLeaveTheOldMesh) {
    struct Case {
        const char* what;
        void (*change)(WorldRenderer&, MeshResult&);
        bool applied;
        bool requestedAgain;  // dropped for its version alone: the section is asked for again
    } cases[] = {
        {"the chunk was unloaded", [](WorldRenderer& r, MeshResult&) { r.world.chunks.erase(ChunkPos{3, -2}); }, false, false},
        {"a block changed after the request", [](WorldRenderer& r, MeshResult&) { r.chunkVersions[ChunkPos{3, -2}] = 3; },
         false, true},
        {"the result names a later version", [](WorldRenderer&, MeshResult& m) { m.chunkVersion = 3; }, false, true},
        {"a block changed and a newer request is out",
         [](WorldRenderer& r, MeshResult&) { r.chunkVersions[ChunkPos{3, -2}] = 3, r.meshStamps[Key{3, -2, 5}] = 6; }, false,
         false},
        {"the section was forgotten", [](WorldRenderer& r, MeshResult&) { r.knownSections.clear(); }, false, false},
        {"a newer request is out", [](WorldRenderer& r, MeshResult&) { r.meshStamps[Key{3, -2, 5}] = 6; }, false, false},
        {"the result is current", [](WorldRenderer&, MeshResult&) {}, true, false},
        {"no stamp is kept for the section", [](WorldRenderer& r, MeshResult& m) { r.meshStamps.clear(), m.stamp = 99; }, true,
         false},
    };
    // Each case gets its own renderer holding an accepted mesh of 40 vertices, and then a single
    // change decides whether the 64-vertex result that follows is taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRenderer r;
        std::vector<float> requests;
        // Records the priority and never runs the job, so a repeated request shows up as a number
        // and no second result arrives. The expected 13 matches 3 * 3 + 2 * 2 for chunk (3, -2).
        r.jobSink = [&requests](float priority, std::function<void()>) { requests.push_back(priority); };
        const Key key{3, -2, 5};
        // Set before applyNew, which copies version 2 and stamp 5 into the first result; the
        // second result is given the same pair by hand.
        r.chunkVersions[ChunkPos{3, -2}] = 2;
        r.meshStamps[key] = 5;
        MeshResult first = applyNew(r, key, 40, 1);
        ASSERT_EQ(r.meshes.count(key), 1u);
        ASSERT_EQ(r.pendingMeshes.count(key), 0u);

        request(r, key);  // asked again
        MeshResult next = result(key, 64, 2);
        next.chunkVersion = 2;
        next.stamp = 5;
        // Runs after the version and stamp are filled in, so a case can make either the renderer
        // or the result the one that is out of step.
        c.change(r, next);
        const std::vector<uint8_t> nextBytes = bytesOf(next);
        r.applyMeshResult(std::move(next));

        const size_t slot = sectionSlot(3, -2, 5);
        // A dropped result must not take the old mesh with it, even when the chunk is unloaded or
        // the section forgotten; at() would throw if it did.
        const SectionMesh& mesh = r.meshes.at(key);
        if (c.applied) {
            EXPECT_EQ(contents(r, mesh), nextBytes);
            EXPECT_EQ(r.pendingMeshes.count(key), 0u);
            EXPECT_EQ(r.slotConnectivity[slot], 0x1002u);
            EXPECT_EQ(r.meshBytes, 64u * 20);
        } else {
            EXPECT_EQ(contents(r, mesh), bytesOf(first));
            EXPECT_EQ(mesh.layerCounts, first.layerCounts);
            EXPECT_EQ(mesh.far, first.far);
            // The key stays pending after a drop, whether or not the section is asked for again.
            EXPECT_EQ(r.pendingMeshes.count(key), 1u);
            EXPECT_EQ(r.slotConnectivity[slot], first.faceConnectivity);
            EXPECT_EQ(r.meshBytes, 40u * 20);
            EXPECT_EQ(r.meshQuads, 10u);
        }
        // Asked again at its distance from the centre chunk (0, 0), with a newer stamp.
        EXPECT_EQ(requests, c.requestedAgain ? std::vector<float>{13.0f} : std::vector<float>{});
        // The repeated request raises the stamp from 5 to 6, so a late result that still carries 5
        // would count as superseded.
        if (c.requestedAgain) EXPECT_EQ(r.meshStamps.at(key), 6);
        // The slot table holds pointers to the records in meshes, so a re-mesh has to update the
        // record in place.
        EXPECT_EQ(r.slotMeshes[slot], &mesh);
        EXPECT_TRUE(bookkeepingHolds(r));
    }
}

TEST_F(MeshBuffer, AnAcceptedResultCopiesItsCountsAndKeepsTheFade) {
    WorldRenderer r;
    const Key key{0, 0, 2};
    applyNew(r, key, 40, 1);
    // This reference is used across the second applyNew, which works only because a re-mesh keeps
    // the same record.
    SectionMesh& mesh = r.meshes.at(key);
    EXPECT_EQ(mesh.fade, 1.0f);
    // Puts the fade part way by hand. A re-mesh must carry it on, or a section already fading in
    // would start over each time a block changes.
    mesh.fadeStarted = true;
    mesh.fade = 0.25f;
    MeshResult m = applyNew(r, key, 48, 6);
    EXPECT_EQ(mesh.layerCounts, m.layerCounts);
    EXPECT_EQ(mesh.groupCounts, m.groupCounts);
    EXPECT_EQ(mesh.far, 0u);
    EXPECT_EQ(mesh.leavesDependent, 1u);
    EXPECT_TRUE(mesh.fadeStarted);
    EXPECT_EQ(mesh.fade, 0.25f);
    // 48 vertices make 12 quads; the 10 quads of the first mesh are taken off the total, not added
    // to.
    EXPECT_EQ(r.meshQuads, 12u);
}

TEST_F(MeshBuffer, APackedSectionReadsBackWithItsFaceBytesAndCounts) {
    // Two opaque quads facing up and east, a cut-out quad of no facing and a translucent quad.
    SectionGeometry geometry;
    auto quad = [&](int layer, uint8_t facing, double y) {
        for (int corner = 0; corner < 4; ++corner)
            geometry.vertices[size_t(layer)].push_back(
                packVertex(corner & 1, y, corner >> 1, 3, corner & 1, corner >> 1, 0x80FF40, 0.8f, 255, 17 * layer));
        // One facing is stored per quad, not per vertex, so it stays outside the corner loop.
        geometry.facings[size_t(layer)].push_back(facing);
    };
    // The upward quad is added before the eastward one on purpose: the upload must reorder them by
    // facing, which the face bytes below confirm.
    quad(0, 2, 1.0);
    quad(0, 0, 0.5);
    quad(1, 6, 0.25);
    // This quad has facing 2 like the first, but in the translucent layer its face byte must come
    // back as 0.
    quad(2, 2, 0.125);
    WorldRenderer r;
    const Key key{4, -4, 4};
    request(r, key);
    MeshResult m;
    m.key = key;
    sectionMeshUpload(m, geometry);
    const MeshResult sent = m;
    r.applyMeshResult(std::move(m));

    const SectionMesh& mesh = r.meshes.at(key);
    EXPECT_EQ(mesh.layerCounts, (std::array<uint32_t, 3>{8, 4, 4}));
    EXPECT_EQ(mesh.groupCounts[0], (std::array<uint32_t, 7>{4, 0, 4, 0, 0, 0, 0}));
    EXPECT_EQ(mesh.groupCounts[1], (std::array<uint32_t, 7>{0, 0, 0, 0, 0, 0, 4}));
    const std::vector<uint8_t> bytes = contents(r, mesh);
    ASSERT_EQ(bytes, bytesOf(sent));
    // Byte 18 of each vertex: east first (1), then up (3), the cut-out quad 0, translucent 0.
    const uint8_t faces[4] = {1, 3, 0, 0};
    // v / 4 picks the quad: vertices 0 to 3 are east, 4 to 7 up, 8 to 11 cut-out and 12 to 15
    // translucent.
    for (size_t v = 0; v < 16; ++v) EXPECT_EQ(bytes[v * 20 + 18], faces[v / 4]) << "vertex " << v;
    EXPECT_EQ(bytes[15 * 20 + 17], 34);  // the translucent quad's block light
    EXPECT_EQ(r.meshBytes, 16u * 20);
    EXPECT_EQ(r.meshQuads, 4u);
}

TEST_F(MeshBuffer, AnEmptyResultRemovesTheMeshAndWritesItsConnectivity) {
    WorldRenderer r;
    const Key key{-7, 9, 11};
    applyNew(r, key, 120, 3);
    ASSERT_NE(r.slotMeshes[sectionSlot(-7, 9, 11)], nullptr);

    request(r, key);
    // A result without vertices means the section has nothing to draw; its connectivity must still
    // reach the slot.
    MeshResult empty;
    empty.key = key;
    empty.faceConnectivity = 0x3F;
    r.applyMeshResult(std::move(empty));
    EXPECT_EQ(r.meshes.count(key), 0u);
    EXPECT_EQ(r.slotMeshes[sectionSlot(-7, 9, 11)], nullptr);
    EXPECT_EQ(r.slotConnectivity[sectionSlot(-7, 9, 11)], 0x3Fu);
    EXPECT_EQ(r.pendingMeshes.count(key), 0u);
    // The freed 120 vertices become a hole even though they were the last allocation. The top does
    // not come down, as the check of meshTop at the end shows.
    EXPECT_EQ(r.meshHoles, 120u);
    EXPECT_EQ(r.meshBytes, 0u);
    EXPECT_EQ(r.meshQuads, 0u);
    EXPECT_TRUE(bookkeepingHolds(r));

    // A section that never had a mesh: only its slot changes.
    const Key other{1, 1, 0};
    request(r, other);
    MeshResult none;
    none.key = other;
    r.applyMeshResult(std::move(none));
    EXPECT_EQ(r.meshes.count(other), 0u);
    // A default MeshResult carries the same connectivity that an unwritten slot holds in a new
    // renderer.
    EXPECT_EQ(r.slotConnectivity[sectionSlot(1, 1, 0)], 0x7EFDFBF7Eu);
    EXPECT_EQ(r.meshTop, 120u);
}

TEST_F(MeshBuffer, ARemeshStaysInItsAllocationUnlessItIsMuchSmaller) {
    WorldRenderer r;
    const Key key{2, 2, 2};
    applyNew(r, key, 300, 1);
    applyNew(r, Key{2, 2, 3}, 8, 2);  // something after it, so a move is visible
    SectionMesh& mesh = r.meshes.at(key);
    ASSERT_EQ(mesh.firstVertex, 0u);

    // A mesh keeps its place if it fits and its size plus half of it reaches the allocation's
    // capacity. The 100 vertices left over stay part of the allocation and are not counted as
    // holes.
    MeshResult m200 = applyNew(r, key, 200, 3);  // 200 + 100 = 300: stays
    EXPECT_EQ(mesh.firstVertex, 0u);
    EXPECT_EQ(mesh.capacity, 300u);
    EXPECT_EQ(r.meshHoles, 0u);
    EXPECT_EQ(contents(r, mesh), bytesOf(m200));

    MeshResult m199 = applyNew(r, key, 199, 4);  // 199 + 99 < 300: moves
    // The top was 300 + 8 = 308, so the mesh lands there, gets exactly 199 vertices and lifts the
    // top to 507.
    EXPECT_EQ(mesh.firstVertex, 308u);
    EXPECT_EQ(mesh.capacity, 199u);
    EXPECT_EQ(r.meshHoles, 300u);
    EXPECT_EQ(r.meshTop, 507u);
    EXPECT_EQ(contents(r, mesh), bytesOf(m199));

    MeshResult m400 = applyNew(r, key, 400, 5);  // does not fit: moves
    EXPECT_EQ(mesh.firstVertex, 507u);
    // The 300 vertices left behind earlier and the 199 given up now make 499.
    EXPECT_EQ(r.meshHoles, 499u);
    EXPECT_EQ(contents(r, mesh), bytesOf(m400));
    EXPECT_TRUE(bookkeepingHolds(r));
}

TEST_F(MeshBuffer, AFullBufferWithManyHolesIsCompactedBeforeItGrows) {
    WorldRenderer r;
    r.meshCapacity = 1200;  // declared smaller than the buffer is, so that it fills up
    const Key a{0, 0, 0}, b{0, 0, 1}, c{0, 0, 2}, d{0, 0, 3};
    applyNew(r, a, 500, 1);
    MeshResult mb = applyNew(r, b, 400, 2);
    // Zero vertices remove the mesh through the same path as any other result.
    applyNew(r, a, 0, 0);  // a goes: 500 of 900 are holes
    ASSERT_EQ(r.meshHoles, 500u);
    const GLuint before = r.meshBuffer;

    // The second comparison is three times the holes against the capacity: 3 * 500 = 1500 is above
    // 1200, so compacting is chosen over growing.
    MeshResult mc = applyNew(r, c, 600, 3);  // 900 + 600 > 1200, 1500 > 1200: compact, then it fits
    EXPECT_NE(r.meshBuffer, before);
    EXPECT_EQ(r.meshCapacity, 1200u);
    // The rebuild makes a store of the declared capacity, so from here on the declared and the
    // real size agree.
    EXPECT_EQ(bufferSize(r.meshBuffer), 1200 * 20);
    EXPECT_EQ(r.meshHoles, 0u);
    EXPECT_EQ(r.meshes.at(b).firstVertex, 0u);
    EXPECT_EQ(r.meshes.at(c).firstVertex, 400u);
    EXPECT_EQ(r.meshTop, 1000u);
    EXPECT_EQ(contents(r, r.meshes.at(b)), bytesOf(mb));
    EXPECT_EQ(contents(r, r.meshes.at(c)), bytesOf(mc));
    EXPECT_TRUE(bookkeepingHolds(r));

    // No holes now: the next one that does not fit grows the buffer, offsets kept.
    MeshResult md = applyNew(r, d, 700, 4);
    // 1000 + 700 does not fit in 1200 and there is no hole to win back, so the capacity goes up to
    // 2097152 vertices.
    EXPECT_EQ(r.meshCapacity, 2097152u);
    EXPECT_EQ(bufferSize(r.meshBuffer), int64_t(2097152) * 20);
    EXPECT_EQ(r.meshes.at(b).firstVertex, 0u);
    EXPECT_EQ(r.meshes.at(c).firstVertex, 400u);
    EXPECT_EQ(r.meshes.at(d).firstVertex, 1000u);
    EXPECT_EQ(contents(r, r.meshes.at(b)), bytesOf(mb));
    EXPECT_EQ(contents(r, r.meshes.at(c)), bytesOf(mc));
    EXPECT_EQ(contents(r, r.meshes.at(d)), bytesOf(md));
    EXPECT_TRUE(bookkeepingHolds(r));
}

TEST_F(MeshBuffer, HolesOfAtMostAThirdGrowTheBufferAndStayWhereTheyAre) {
    WorldRenderer r;
    r.meshCapacity = 1200;
    const Key a{0, 0, 0}, b{0, 0, 1}, c{0, 0, 2};
    applyNew(r, a, 400, 1);
    MeshResult mb = applyNew(r, b, 700, 2);
    applyNew(r, a, 0, 0);  // 400 holes: 1200 is not above 1200
    // 1100 + 200 is over 1200, and three times 400 only equals the capacity. The buffer therefore
    // grows, b stays at 400 behind its hole and c follows at 1100.
    MeshResult mc = applyNew(r, c, 200, 3);
    EXPECT_EQ(r.meshCapacity, 2097152u);
    EXPECT_EQ(r.meshHoles, 400u);
    EXPECT_EQ(r.meshes.at(b).firstVertex, 400u);
    EXPECT_EQ(r.meshes.at(c).firstVertex, 1100u);
    EXPECT_EQ(contents(r, r.meshes.at(b)), bytesOf(mb));
    EXPECT_EQ(contents(r, r.meshes.at(c)), bytesOf(mc));
    EXPECT_TRUE(bookkeepingHolds(r));
}

TEST_F(MeshBuffer, GrowsPastTheInitialSizeAndShrinksBackWithALogLine) {
    WorldRenderer r;
    // One record holding almost the whole buffer, set as the books would have it.
    const Key big{5, 5, 5}, small{6, 6, 6};
    // The record is filled in by hand so that the buffer is nearly full without uploading 160 MB.
    // Its vertices never enter meshBytes, which is why the log line can report 0 MB in use.
    SectionMesh& record = r.meshes[big];
    record.capacity = 8388608 - 100;
    record.firstVertex = r.allocateVertices(record.capacity);
    ASSERT_EQ(r.meshCapacity, 8388608u);

    // Only 100 vertices are left, so 400 force a growth to 10485760, five times 2097152. The
    // offset 8388508 shows that growing does not move meshes.
    MeshResult ms = applyNew(r, small, 400, 7);
    EXPECT_EQ(r.meshCapacity, 10485760u);
    EXPECT_EQ(bufferSize(r.meshBuffer), int64_t(10485760) * 20);
    EXPECT_EQ(r.meshes.at(small).firstVertex, 8388508u);
    EXPECT_EQ(contents(r, r.meshes.at(small)), bytesOf(ms));

    r.shrinkMeshBuffer();  // more than half in use: nothing
    EXPECT_EQ(r.meshCapacity, 10485760u);

    // freeMesh needs the record to give its vertices back, so it has to run before the erase.
    r.freeMesh(r.meshes.at(big));
    r.meshes.erase(big);
    const std::string line = "mesh buffer shrunk from 200 MB to 160 MB (0 MB of meshes in use)";
    const size_t logged = logLinesWith(line);
    r.shrinkMeshBuffer();
    EXPECT_EQ(logLinesWith(line), logged + 1);
    EXPECT_EQ(r.meshCapacity, 8388608u);
    EXPECT_EQ(bufferSize(r.meshBuffer), int64_t(8388608) * 20);
    // Shrinking also compacts: the small mesh moves from 8388508 to 0 and the top falls to 400.
    EXPECT_EQ(r.meshTop, 400u);
    EXPECT_EQ(r.meshHoles, 0u);
    EXPECT_EQ(r.meshes.at(small).firstVertex, 0u);
    EXPECT_EQ(contents(r, r.meshes.at(small)), bytesOf(ms));
    EXPECT_TRUE(bookkeepingHolds(r));

    const GLuint kept = r.meshBuffer;
    // 8388608 vertices, the capacity a new renderer starts with, is the least a shrink goes down
    // to, however little is in use.
    r.shrinkMeshBuffer();  // at the floor: nothing
    EXPECT_EQ(r.meshBuffer, kept);
    EXPECT_EQ(logLinesWith("mesh buffer shrunk"), logged + 1);
}

TEST_F(MeshBuffer, ARebuildSmallerThanTheMeshesIsRefused) {
    WorldRenderer r;
    applyNew(r, Key{0, 0, 0}, 400, 1);
    // One vertex short of the 400 in use must throw before anything changes, as the unchanged top
    // shows; exactly 400 is accepted.
    EXPECT_THROW(r.rebuildMeshBuffer(399), std::logic_error);
    EXPECT_EQ(r.meshTop, 400u);
    r.rebuildMeshBuffer(400);
    EXPECT_EQ(r.meshCapacity, 400u);
    EXPECT_TRUE(bookkeepingHolds(r));
}

TEST_F(MeshBuffer, SlotsOfNegativeCoordinatesWrapAndOutOfRangeSectionsAreIgnored) {
    WorldRenderer r;
    struct Case {
        Key key;
        size_t slot;
    } cases[] = {
        {{-1, -1, 0}, (127 * 128 + 127) * 24},
        {{-129, 130, 23}, (2 * 128 + 127) * 24 + 23},
        {{-128, -256, 7}, 7},
    };
    // The slot is (z mod 128 * 128 + x mod 128) * 24 + section, with remainders that are never
    // negative. For (-129, 130, 23) x wraps to 127 and z to 2.
    for (const Case& c : cases) {
        MeshResult m = applyNew(r, c.key, 8, uint32_t(c.slot));
        EXPECT_EQ(r.slotMeshes[c.slot], &r.meshes.at(c.key));
        EXPECT_EQ(r.slotConnectivity[c.slot], m.faceConnectivity);
    }
    // Chunks 128 apart share a slot: the last one written holds it.
    applyNew(r, Key{127, 127, 0}, 8, 1);
    // (-1, -1, 0) wraps to the same slot. Its mesh stays in meshes, but the slot now points at the
    // newer one.
    EXPECT_EQ(r.slotMeshes[(127 * 128 + 127) * 24], &r.meshes.at(Key{127, 127, 0}));

    // The whole tables are compared because a bad section could land in a neighbour: section 24 of
    // chunk (0, 0) would compute to slot 24, which belongs to section 0 of chunk (1, 0).
    const std::vector<SectionMesh*> meshesBefore = r.slotMeshes;
    const std::vector<uint64_t> connectivityBefore = r.slotConnectivity;
    SectionMesh stray;
    r.setSlot(Key{0, 0, 24}, &stray, 1);
    r.setSlot(Key{0, 0, -1}, &stray, 1);
    r.setSlot(Key{-5, 3, 1000}, &stray, 1);
    EXPECT_EQ(r.slotMeshes, meshesBefore);
    EXPECT_EQ(r.slotConnectivity, connectivityBefore);
}

TEST_F(MeshBuffer, EachUploadPathWritesThroughItsOwnCalls) {
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "staged");
        WorldRenderer r;
        // Chosen before the first upload, since a staged upload creates the staging buffer and the
        // direct path must leave it at 0.
        r.directUpload = direct;
        applyNew(r, Key{0, 0, 0}, 100, 1);
        // The spy starts after the first upload, so the counts below cover just the two that
        // follow.
        gltest::GlSpy spy;
        spy.wrapAll();
        MeshResult m = applyNew(r, Key{0, 0, 1}, 60, 2);
        applyNew(r, Key{0, 0, 2}, 40, 3);
        EXPECT_EQ(contents(r, r.meshes.at(Key{0, 0, 1})), bytesOf(m));
        if (direct) {
            ASSERT_EQ(spy.count("glBufferSubData"), 2u);
            EXPECT_EQ(spy.calls("glBufferSubData")[0].arg(1), 100 * 20);
            EXPECT_EQ(spy.calls("glBufferSubData")[0].arg(2), 60 * 20);
            EXPECT_EQ(spy.count("glCopyBufferSubData"), 0u);
            EXPECT_EQ(r.stagingBuffer, 0u);
        } else {
            EXPECT_EQ(spy.count("glBufferSubData"), 0u);
            ASSERT_EQ(spy.count("glCopyBufferSubData"), 2u);
            // The second upload reads from the start of the staging buffer again and writes behind
            // the first two meshes, at 100 + 60 = 160 vertices.
            const gltest::GlCall copy = spy.calls("glCopyBufferSubData")[1];
            EXPECT_EQ(copy.arg(2), 0);
            EXPECT_EQ(copy.arg(3), 160 * 20);
            EXPECT_EQ(copy.arg(4), 40 * 20);
            EXPECT_EQ(spy.count("glGenBuffers"), 0u);  // the staging buffer was made by the first upload
            EXPECT_NE(r.stagingBuffer, 0u);
            std::vector<gltest::GlCall> stores = spy.calls("glBufferData");
            // Each staged upload gives the staging buffer a new store, so new data need not wait
            // for an earlier copy still reading the old one.
            ASSERT_EQ(stores.size(), 2u);
            EXPECT_EQ(stores[1].arg(3), GL_STREAM_DRAW);
        }
    }
}

TEST_F(MeshBuffer, EveryGlObjectIsDeletedOnceWithTheRenderer) {
    // Installed before the renderer exists, so that names made in its constructor are counted too;
    // the inner scope ends the renderer before the check.
    gltest::GlSpy spy;
    spy.wrapAll();
    {
        WorldRenderer r;
        r.meshCapacity = 100;
        applyNew(r, Key{0, 0, 0}, 60, 1);
        applyNew(r, Key{0, 0, 1}, 60, 2);  // grows
        // 0 is not refused although 120 vertices are in use; it leaves the choice of capacity to
        // the renderer.
        r.rebuildMeshBuffer(0);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
    EXPECT_GE(spy.made("buffer").size(), 5u);
}

TEST_F(MeshBuffer, DirectUploadSwitchIsReadOnce) {
    // The test starts its own program again with this variable set, because the switch is read
    // once per process and a fresh process is needed to see it turned on.
    if (std::getenv("DROVIK_MESHBUF_TEST_CHILD") != nullptr) {
        WorldRenderer r;
        EXPECT_TRUE(r.directUpload);
        // The answer must stay true after the variable is gone, which shows that it was kept and
        // not read again.
        unsetenv("DROVIK_DIRECT_UPLOAD");
        EXPECT_TRUE(directUploadRequested());
        // Returns before the command below; otherwise each child would start another.
        return;
    }
    const bool before = directUploadRequested();
    if (before) unsetenv("DROVIK_DIRECT_UPLOAD");
    EXPECT_EQ(WorldRenderer().directUpload, before);
    // Uses this process's id and not /proc/self, which would name the shell that std::system
    // starts.
    std::string command = "DROVIK_DIRECT_UPLOAD= DROVIK_MESHBUF_TEST_CHILD=1 /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=MeshBuffer.DirectUploadSwitchIsReadOnce >/dev/null 2>&1";
    // The child's output is discarded, so its exit status alone tells whether its checks passed.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Puts the variable back for the tests that run later in this process.
    if (before) setenv("DROVIK_DIRECT_UPLOAD", "", 1);
}

}  // namespace
}  // namespace drovik
