// The world pass's frame on Mesa: its GL objects made and given back, a construction that fails
// at its world program leaving nothing behind, the GL state render and resetGlState leave, and
// the upload figures of a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "client/app/core/image.h"
#include "client/app/core/log.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/blocks/mesh_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

class WorldFrame : public gltest::GlTest {};

Image smallAtlas() {
    Image atlas;
    atlas.width = 2;
    atlas.height = 18;
    atlas.pixels.assign(size_t(2 * 18 * 4), 0);
    return atlas;
}

TEST_F(WorldFrame, MakesItsObjectsLogsOnceAndGivesThemBack) {
    gltest::GlSpy spy;
    spy.wrapAll();
    {
        WorldRenderer renderer;
        renderer.createWorldPass(smallAtlas());
        // World and sky programs, the celestial texture, the held-light volume, the light map and
        // three timer queries.
        EXPECT_EQ(spy.made("program").size(), 2u);
        EXPECT_EQ(spy.made("query").size(), 3u);
        EXPECT_GE(spy.made("texture").size(), 3u);
        bool volume = false;
        for (const gltest::GlCall& c : spy.calls("glTexImage3D"))
            volume = volume || (c.arg(0) == GL_TEXTURE_3D && c.arg(3) == 32 && c.arg(4) == 32 && c.arg(5) == 32);
        EXPECT_TRUE(volume);
        EXPECT_EQ(renderer.dynamicLightVolume.size(), 32768u);
        const auto lines = log::recentLines(log::RecentLineCount);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("world drawing: ") != std::string::npos && l.find(", light map ") != std::string::npos;
        }));
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(WorldFrame, AFailingWorldProgramLeavesNoObjectBehind) {
    WorldRenderer renderer;
    gltest::GlSpy spy;
    spy.wrapAll();
    spy.failCompile(GL_FRAGMENT_SHADER, std::string("injected"));
    EXPECT_THROW(renderer.createWorldPass(smallAtlas()), std::runtime_error);
    EXPECT_EQ(renderer.pass, nullptr);
    EXPECT_TRUE(spy.liveNames().empty());
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(WorldFrame, GlStateOnReturnAndAfterReset) {
    WorldRenderer renderer;
    renderer.createWorldPass(smallAtlas());
    Camera camera;
    camera.y = 80;
    for (bool multi : {true, false}) {
        renderer.multiDraw = multi && renderer.instancedVao != 0;
        glActiveTexture(GL_TEXTURE3);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        EXPECT_EQ(renderer.render(camera, 64, 0, 4), 0u);  // a height of 0 counts as 1
        EXPECT_TRUE(gltest::integer(GL_DEPTH_TEST) != 0);
        EXPECT_EQ(gltest::integer(GL_DEPTH_FUNC), GL_LEQUAL);
        EXPECT_TRUE(gltest::integer(GL_CULL_FACE) != 0);
        EXPECT_EQ(gltest::integer(GL_CULL_FACE_MODE), GL_BACK);
        EXPECT_EQ(gltest::integer(GL_FRONT_FACE), GL_CCW);
        EXPECT_FALSE(gltest::integer(GL_BLEND) != 0);
        EXPECT_EQ(gltest::integer(GL_DEPTH_WRITEMASK), GL_TRUE);
        EXPECT_EQ(gltest::integer(GL_VERTEX_ARRAY_BINDING), 0);
        EXPECT_EQ(gltest::integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
        EXPECT_EQ(renderer.passStats.multiDrawUsed, renderer.multiDraw);
        EXPECT_EQ(renderer.passStats.visibleSections, 0);
        EXPECT_EQ(renderer.passStats.drawCalls, 0);
        // The camera stands in air: the occlusion walk chose the sections.
        EXPECT_TRUE(renderer.passStats.occlusionUsed);

        renderer.resetGlState();
        EXPECT_FALSE(gltest::integer(GL_DEPTH_TEST) != 0);
        EXPECT_FALSE(gltest::integer(GL_CULL_FACE) != 0);
        EXPECT_FALSE(gltest::integer(GL_BLEND) != 0);
        EXPECT_EQ(gltest::integer(GL_DEPTH_WRITEMASK), GL_TRUE);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // The frustum is P x V's rows: looking along +z from the origin, a point ahead is inside all six.
    for (const auto& plane : renderer.frustum) EXPECT_GE(plane[2] * 10.0f + plane[3], 0.0f);
}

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

TEST_F(WorldFrame, DrawBufferUploadsOfAFrame) {
    WorldRenderer renderer;
    renderer.createWorldPass(smallAtlas());
    addThreeLayerSection(renderer);
    Camera camera;
    camera.x = 8, camera.y = 20, camera.z = 8;
    camera.pitch = 90;
    for (bool multi : {true, false}) {
        if (multi && renderer.instancedVao == 0) continue;
        renderer.multiDraw = multi;
        renderer.render(camera, 64, 64, 4);
        renderer.resetGlState();
        EXPECT_EQ(renderer.passStats.visibleSections, 1);
        // Three commands of 20 bytes and three offsets of 3 floats; nothing without multi-draw.
        EXPECT_EQ(renderer.passUploads.drawBufferBytes, multi ? 3u * 20 + 3u * 12 : 0u) << multi;
        EXPECT_GE(renderer.passUploads.drawBufferMilliseconds, 0.0);
        if (!multi) EXPECT_EQ(renderer.passUploads.drawBufferMilliseconds, 0.0);
        // No block models: no texture work.
        EXPECT_EQ(renderer.passUploads.textureLayers, 0);
    }
}

TEST_F(WorldFrame, TextureLayersUploadedByAFrame) {
    BlockModels& models = meshtest::demoModels();
    models.textureLayer("block/stone");
    models.uploadTextures();  // the array exists and holds every layer so far
    WorldRenderer renderer(models, 1, kFallbackFlat, 1);
    renderer.jobSink = [](float, std::function<void()>) {};
    renderer.createWorldPass(smallAtlas());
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
