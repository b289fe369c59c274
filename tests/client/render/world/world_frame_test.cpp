// The world pass's frame on Mesa: its GL objects made and given back, a construction that fails
// at its world program leaving nothing behind, and the GL state render and resetGlState leave.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/app/core/image.h"
#include "client/app/core/log.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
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

}  // namespace
}  // namespace drovik
