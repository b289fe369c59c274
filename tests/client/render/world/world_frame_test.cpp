// The world pass's frame on Mesa: its GL objects made by the constructor and given back in the
// destructor's order, the mesh storage alone staying without programs, a construction that fails
// at its world program leaving nothing behind, the sky switches reaching the sky whenever they
// are set, and the GL state render and resetGlState leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "client/app/core/image.h"
#include "client/app/core/log.h"
#include "client/render/sky/day_cycle.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/sky_pass.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/world/world_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/client/render/world/world_jobs_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"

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
        EXPECT_TRUE(spy.made("program").empty()) << "the mesh storage alone makes no program";
        EXPECT_EQ(renderer.pass, nullptr);
        renderer.createWorldPass(smallAtlas());
        // World, model, sky, lines, cracks and sprite programs, the celestial texture, the
        // held-light volume, the light map and three timer queries.
        EXPECT_EQ(spy.made("program").size(), 6u);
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

// Where each name of a deletion is in the spy's calls, by kind and name.
size_t deletionIndex(const gltest::GlSpy& spy, const char* call, uint64_t name) {
    const auto& calls = spy.calls();
    for (size_t i = 0; i < calls.size(); ++i)
        if (std::strcmp(calls[i].name, call) == 0 && std::find(calls[i].names.begin(), calls[i].names.end(), name) != calls[i].names.end())
            return i;
    return SIZE_MAX;
}

TEST_F(WorldFrame, TheConstructorWithModelsMakesThePassAndTheDestructorGivesItBackInOrder) {
    meshtest::demoModels();
    gltest::GlSpy spy;
    spy.wrapAll();
    GLuint meshBuffer = 0, indexBuffer = 0, sectionVao = 0, instanceBuffer = 0;
    std::vector<uint64_t> queries, programs;
    GLuint volume = 0, lightMap = 0, linesVao = 0, cracksVbo = 0;
    {
        const auto models = frametest::ownDemoModels();  // its texture array is deleted with it
        WorldRenderer renderer(*models, 1, kFallbackFlat, 1);
        ASSERT_NE(renderer.pass, nullptr);
        EXPECT_EQ(spy.made("program").size(), 6u);  // world, model, sky, lines, cracks and sprite
        queries = spy.made("query");
        programs = spy.made("program");
        EXPECT_EQ(queries.size(), 3u);
        EXPECT_EQ(renderer.dynamicLightVolume.size(), 32768u);
        EXPECT_NE(renderer.pool, nullptr);
        // The programs come before every buffer, so that a failing shader leaves none behind.
        const auto& calls = spy.calls();
        size_t lastLink = 0, firstBuffer = SIZE_MAX;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (std::strcmp(calls[i].name, "glLinkProgram") == 0) lastLink = i;
            if (std::strcmp(calls[i].name, "glGenBuffers") == 0) firstBuffer = std::min(firstBuffer, i);
        }
        EXPECT_LT(lastLink, firstBuffer);
        // The held-light volume is the 3D texture, the light map the 16 x 16 one: the names bound
        // when they were specified.
        std::map<int64_t, GLuint> bound;
        for (const gltest::GlCall& c : calls) {
            if (std::strcmp(c.name, "glBindTexture") == 0) bound[c.arg(0)] = GLuint(c.arg(1));
            if (std::strcmp(c.name, "glTexImage3D") == 0 && c.arg(0) == GL_TEXTURE_3D) volume = bound[GL_TEXTURE_3D];
            if (std::strcmp(c.name, "glTexImage2D") == 0 && c.arg(3) == 16 && c.arg(4) == 16)
                lightMap = bound[GL_TEXTURE_2D];
        }
        const auto lines = log::recentLines(log::RecentLineCount);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(renderer.multiDraw ? "world drawing: multi-draw (one call per pass), occlusion culling"
                                             : "world drawing: one draw per section, occlusion culling") !=
                   std::string::npos;
        }));
        // It draws without a further step; a second pass is refused.
        Camera camera;
        camera.y = 80;
        EXPECT_EQ(renderer.render(camera, 64, 64, 4), 0u);
        renderer.resetGlState();
        EXPECT_THROW(renderer.createWorldPass(smallAtlas()), std::logic_error);
        meshBuffer = renderer.meshBuffer;
        indexBuffer = renderer.quadIndexBuffer;
        sectionVao = renderer.sectionVao;
        instanceBuffer = renderer.instanceBuffer;
        linesVao = renderer.pass->linesVao;
        cracksVbo = renderer.pass->cracksVbo;
        ASSERT_NE(linesVao, 0u);
        ASSERT_NE(cracksVbo, 0u);
        spy.clearCalls();
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
    // The held-light volume first, then the mesh storage, then the queries, then the programs.
    ASSERT_NE(volume, 0u);
    ASSERT_NE(lightMap, 0u);
    const size_t volumeGone = deletionIndex(spy, "glDeleteTextures", volume);
    const size_t meshGone = deletionIndex(spy, "glDeleteBuffers", meshBuffer);
    EXPECT_LT(deletionIndex(spy, "glDeleteTextures", lightMap), meshGone);
    const size_t indexGone = deletionIndex(spy, "glDeleteBuffers", indexBuffer);
    const size_t arrayGone = deletionIndex(spy, "glDeleteVertexArrays", sectionVao);
    const size_t queriesGone = deletionIndex(spy, "glDeleteQueries", queries.back());
    const size_t programGone = std::min(deletionIndex(spy, "glDeleteProgram", programs[0]),
                                        deletionIndex(spy, "glDeleteProgram", programs[1]));
    EXPECT_LT(volumeGone, meshGone);
    if (instanceBuffer != 0) EXPECT_LT(deletionIndex(spy, "glDeleteBuffers", instanceBuffer), meshGone);
    EXPECT_LT(std::max({meshGone, indexGone, arrayGone}), queriesGone);
    EXPECT_LT(deletionIndex(spy, "glDeleteVertexArrays", linesVao), queriesGone);
    EXPECT_LT(deletionIndex(spy, "glDeleteBuffers", cracksVbo), queriesGone);
    EXPECT_LT(queriesGone, programGone);
    EXPECT_NE(programGone, SIZE_MAX);
}

TEST_F(WorldFrame, AConstructorFailingAtItsWorldProgramLeavesNothingBehind) {
    meshtest::demoModels();
    gltest::GlSpy spy;
    spy.wrapAll();
    spy.failCompile(GL_FRAGMENT_SHADER, std::string("injected"));
    EXPECT_THROW(WorldRenderer(meshtest::demoModels(), 1, kFallbackFlat, 1), std::runtime_error);
    EXPECT_TRUE(spy.liveNames().empty());
    EXPECT_TRUE(spy.everyNameDeletedOnce());
    EXPECT_EQ(spy.count("glGenBuffers"), 0u) << "buffers made before the programs";
}

TEST_F(WorldFrame, CloudsAndRainPicturesBecomeTexturesWhenTheyDecode) {
    const std::string clouds = kit::pngBytes(kit::solidImage(8, 4, {250, 250, 250, 200}));
    const std::string rain = kit::pngBytes(kit::solidImage(16, 2, {90, 100, 240, 120}));
    struct Case {
        const char* name;
        const std::string* clouds;  // null: no file
        std::string rain;           // empty: no file
        std::array<int, 2> cloudsSize, rainSize;  // 0 x 0: no texture
    } cases[] = {
        {"both pictures", &clouds, rain, {8, 4}, {16, 2}},
        {"clouds missing, rain not a picture", nullptr, "not a png", {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = kit::freshFolder("world-frame-environment");
        const auto environment = folder / "assets" / "zuriredev" / "textures" / "environment";
        if (c.clouds) kit::writeTextFile(environment / "clouds.png", *c.clouds);
        if (!c.rain.empty()) kit::writeTextFile(environment / "rain.png", c.rain);
        gltest::GlSpy spy;
        spy.wrapAll();
        {
            BlockModels models(ResourceManager(folder / "assets", {}), meshtest::demoModels().registry());
            WorldRenderer renderer(models, 1, kFallbackFlat, 1);
            const std::pair<const Texture*, std::array<int, 2>> made[] = {{&renderer.cloudsTexture, c.cloudsSize},
                                                                          {&renderer.rainTexture, c.rainSize}};
            for (const auto& [texture, size] : made) {
                if (size[0] == 0) {
                    EXPECT_EQ(texture->id(), 0u);
                    continue;
                }
                ASSERT_NE(texture->id(), 0u);
                const gltest::TexImage image = gltest::readTexImage(GL_TEXTURE_2D, texture->id(), 0);
                EXPECT_EQ(image.width, size[0]);
                EXPECT_EQ(image.height, size[1]);
            }
            if (c.clouds) EXPECT_EQ(gltest::readTexImage(GL_TEXTURE_2D, renderer.cloudsTexture.id(), 0).pixels[3], 200);
        }
        EXPECT_TRUE(spy.everyNameDeletedOnce());
    }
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

// The sun a flat orange, the eight moon pictures a flat blue, four texels a side.
Image sunAndMoons() {
    auto flat = [](const uint8_t (&rgba)[4]) {
        Image image;
        image.width = image.height = 4;
        for (int i = 0; i < 16; ++i) image.pixels.insert(image.pixels.end(), rgba, rgba + 4);
        return image;
    };
    static const uint8_t sun[4] = {255, 200, 40, 255}, moon[4] = {20, 30, 200, 255};
    std::array<std::optional<Image>, 8> moons;
    for (auto& m : moons) m = flat(moon);
    return celestialAtlas(flat(sun), moons);
}

// The centre pixel of a noon frame looking straight up, drawn by render over a magenta clear.
std::array<int, 3> noonZenithPixel(WorldRenderer& renderer) {
    const daycycle::SkyState noon = daycycle::approximateSky(6000);
    std::memcpy(renderer.skyState.data(), &noon, sizeof noon);
    glViewport(0, 0, 64, 64);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera camera;
    camera.y = 80;
    camera.pitch = -90;
    renderer.render(camera, 64, 64, 4);
    renderer.resetGlState();
    const std::vector<uint8_t> centre = gltest::readPixels(32, 32, 1, 1);
    return {centre[0], centre[1], centre[2]};
}

TEST_F(WorldFrame, SkySwitchesReachTheSkyWhetherSetBeforeOrAfterThePassExists) {
    const daycycle::SkyState noon = daycycle::approximateSky(6000);
    const std::array<int, 3> zenith{int(noon.skyColor[0] * 255 + 0.5f), int(noon.skyColor[1] * 255 + 0.5f),
                                    int(noon.skyColor[2] * 255 + 0.5f)};
    const std::array<int, 3> clear{255, 0, 255};
    enum Shows { SunOverSky, PlainSky, NoSky };
    struct Case {
        const char* name;
        bool beforePass;
        bool sky, sun;
        Shows shows;
    } cases[] = {
        {"all on", false, true, true, SunOverSky},  {"sun off before the pass", true, true, false, PlainSky},
        {"sun off after", false, true, false, PlainSky}, {"sky off before the pass", true, false, true, NoSky},
        {"sky off after", false, false, true, NoSky},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldRenderer renderer;
        if (c.beforePass) renderer.setSkyOptions(c.sky, c.sun, true, true);
        renderer.createWorldPass(sunAndMoons());
        if (!c.beforePass) renderer.setSkyOptions(c.sky, c.sun, true, true);
        const std::array<int, 3> px = noonZenithPixel(renderer);
        if (c.shows == NoSky) {
            EXPECT_EQ(px, clear);
        } else if (c.shows == PlainSky) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[size_t(k)], zenith[size_t(k)], 1) << k;
        } else {
            EXPECT_EQ(px[0], 255);  // the sun's orange over the blue
            EXPECT_GT(px[1], 200);
        }
    }
    // The pass the constructor with models made takes the switch too, both ways.
    const auto models = frametest::ownDemoModels();
    WorldRenderer renderer(*models, 1, kFallbackFlat, 1);
    renderer.setSkyOptions(false, true, true, true);
    EXPECT_EQ(noonZenithPixel(renderer), clear);
    renderer.setSkyOptions(true, true, true, true);
    const std::array<int, 3> sky = noonZenithPixel(renderer);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sky[size_t(k)], zenith[size_t(k)], 1) << k;  // the demo tree has no sun
}

// The GPU time runs from render to resetGlState while timing is asked for, and reaches the
// renderer's figure once a query has its result; without timing no query is begun.
TEST_F(WorldFrame, GpuTimeFromRenderToResetWhileTimingIsOn) {
    WorldRenderer renderer;
    renderer.createWorldPass(smallAtlas());
    Camera camera;
    camera.y = 80;
    gltest::GlSpy spy;
    spy.wrapAll();
    for (int frame = 0; frame < 3; ++frame) {
        renderer.render(camera, 64, 64, 4);
        renderer.resetGlState();
    }
    EXPECT_EQ(spy.count("glBeginQuery"), 0u);
    EXPECT_EQ(renderer.gpuMilliseconds(), 0.0);
    renderer.gpuTiming = true;
    for (int frame = 0; frame < 20 && renderer.gpuMilliseconds() == 0.0; ++frame) {
        renderer.render(camera, 64, 64, 4);
        renderer.resetGlState();
        gltest::finishGpu();
    }
    EXPECT_GE(spy.count("glBeginQuery"), 1u);
    EXPECT_EQ(spy.count("glBeginQuery"), spy.count("glEndQuery"));
    EXPECT_GT(renderer.gpuMilliseconds(), 0.0);
}

TEST_F(WorldFrame, GlStateOnReturnAndAfterReset) {
    WorldRenderer renderer;
    renderer.createWorldPass(smallAtlas());
    Camera camera;
    camera.y = 80;
    for (bool multi : {true, false}) {
        renderer.multiDraw = multi && multiDrawIndirectAvailable();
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
