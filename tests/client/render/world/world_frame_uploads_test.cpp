// What a frame of the world pass uploads besides meshes, on Mesa: the command and offset buffers
// of the multi-draw path (bytes per command and per offset, nothing on the per-section path), and
// the block texture layers copied into the array (only the new ones, once; every layer when the
// array grows).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/image.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

class WorldFrameUploads : public gltest::GlTest {};

// The sky's celestial atlas, blank: these frames draw no sun.
Image blankCelestial() { return Image{2, 18, std::vector<uint8_t>(2 * 18 * 4, 0)}; }

// One section of an up-facing quad in each layer, seen from above: three commands on the
// multi-draw path (an opaque run, a cut-out run, the translucent layer).
void addThreeLayerSection(WorldRenderer& renderer) {
    const WorldRenderer::SectionKey key{0, 0, 4};
    renderer.world.chunks[ChunkPos{0, 0}] = std::make_shared<Chunk>();
    renderer.knownSections.insert(key);
    renderer.pendingMeshes.insert(key);
    MeshResult mesh;
    mesh.key = key;
    for (int layer = 0; layer < 3; ++layer)
        for (const auto& c : {std::array<double, 2>{0, 0}, {0, 16}, {16, 16}, {16, 0}})
            mesh.vertices.push_back(packVertex(c[0], 1 + layer, c[1], 0, c[0], c[1], 0xFFFFFF, 1.0f, 255, 0));
    mesh.layerCounts = {4, 4, 4};
    mesh.groupCounts[0] = {0, 0, 4, 0, 0, 0, 0};
    mesh.groupCounts[1] = {0, 0, 4, 0, 0, 0, 0};
    renderer.applyMeshResult(std::move(mesh));
}

TEST_F(WorldFrameUploads, DrawBufferUploadsOfAFrame) {
    WorldRenderer renderer;
    renderer.createWorldPass(blankCelestial());
    addThreeLayerSection(renderer);
    Camera camera;
    camera.x = 8, camera.y = 20, camera.z = 8;
    camera.pitch = 90;
    // Multi-draw: three commands of 20 bytes and three offsets of 3 floats. One draw per section
    // with base instances: the one visible section's offset; with the uniform instead: nothing.
    struct Case {
        bool multi, baseInstance;
        uint64_t bytes;
    };
    const bool baseInstance = renderer.baseInstance;
    for (const Case c : {Case{true, true, 3u * 20 + 3u * 12}, Case{false, true, 12u}, Case{false, false, 0u}}) {
        if (c.multi && !multiDrawIndirectAvailable()) continue;
        if (c.baseInstance && !baseInstance) continue;
        SCOPED_TRACE(std::string(c.multi ? "multi-draw" : "one draw per section") + (c.baseInstance ? "" : ", uniform"));
        renderer.multiDraw = c.multi;
        renderer.baseInstance = c.baseInstance;
        renderer.render(camera, 64, 64, 4);
        renderer.resetGlState();
        EXPECT_EQ(renderer.passStats.visibleSections, 1);
        EXPECT_EQ(renderer.passUploads.drawBufferBytes, c.bytes);
        EXPECT_GE(renderer.passUploads.drawBufferMilliseconds, 0.0);
        if (c.bytes == 0) EXPECT_EQ(renderer.passUploads.drawBufferMilliseconds, 0.0);
        // No block models: no texture work.
        EXPECT_EQ(renderer.passUploads.textureLayers, 0);
    }
}

TEST_F(WorldFrameUploads, TextureLayersUploadedByAFrame) {
    // Models of this test's own, whose texture array goes with this context.
    const std::unique_ptr<BlockModels> own = frametest::ownDemoModels();
    BlockModels& models = *own;
    models.textureLayer("block/stone");
    models.uploadTextures();  // the array exists and holds every layer so far
    WorldRenderer renderer(models, 1, kFallbackFlat, 1);
    renderer.jobSink = [](float, std::function<void()>) {};
    Camera camera;
    camera.y = 80;
    auto newLayers = [&](int count, const std::string& prefix) {
        for (int i = 0; i < count; ++i) models.textureLayer("block/" + prefix + std::to_string(i));
    };

    // Layers that fit the array: only they are copied, and once.
    int before = models.textureLayerCount();
    newLayers(2, "frame_upload_small_");
    const int added = models.textureLayerCount() - before;
    ASSERT_GE(added, 1);
    ASSERT_LE(models.textureLayerCount(), models.textureArrayLayers());
    renderer.render(camera, 64, 64, 4);
    EXPECT_EQ(renderer.passUploads.textureLayers, added);
    EXPECT_EQ(renderer.passUploads.textureBytes, textureArrayBytes(added, models.textureSize()));
    EXPECT_GE(renderer.passUploads.textureMilliseconds, 0.0);
    renderer.render(camera, 64, 64, 4);
    EXPECT_EQ(renderer.passUploads.textureLayers, 0);
    EXPECT_EQ(renderer.passUploads.textureBytes, 0u);

    // Past the array's capacity: a larger array filled with every layer.
    const int capacity = models.textureArrayLayers();
    newLayers(capacity - models.textureLayerCount() + 1, "frame_upload_grow_");
    ASSERT_GT(models.textureLayerCount(), capacity);
    renderer.render(camera, 64, 64, 4);
    EXPECT_GT(models.textureArrayLayers(), capacity);
    EXPECT_EQ(renderer.passUploads.textureLayers, models.textureLayerCount());
    EXPECT_EQ(renderer.passUploads.textureBytes, textureArrayBytes(models.textureLayerCount(), models.textureSize()));
    renderer.resetGlState();
}

}  // namespace
}  // namespace drovik
