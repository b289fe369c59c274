// The world pass's frame: the GL objects it draws with, the renderer's construction with block
// models and its destruction (both in the order that puts the pass's objects among the mesh
// storage and the pool), WorldRenderer::render in its order (GPU timer, projection, sky, section
// pass state and textures, visible sections, fade, one of the two draw paths, GL check,
// statistics) and resetGlState.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/core/log.h"
#include "client/app/core/profiler.h"
#include "client/render/blocks/block_models.h"
#include "client/render/gl/shader_program.h"
#include "client/render/gl/shader_sources.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/world/light_map.h"
#include "client/render/world/sky_pass.h"
#include "client/render/world/world_pass.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/world/world_sprites.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The world program with its uniforms, and the sky program with its uniforms and the celestial
// texture.
std::shared_ptr<WorldPassGl> makeWorldPrograms(const Image& celestialPixels, const std::array<bool, 4>& skySwitches) {
    auto made = std::make_shared<WorldPassGl>();
    WorldPassGl& p = *made;
    p.world = preludeProgram("world");
    p.locateWorldUniforms();
    makeModelProgram(p);
    p.lines = ShaderProgram("lines", shaderSource("lines", GL_VERTEX_SHADER), shaderSource("lines", GL_FRAGMENT_SHADER));
    p.cracks = ShaderProgram("cracks", shaderSource("cracks", GL_VERTEX_SHADER), shaderSource("cracks", GL_FRAGMENT_SHADER));
    p.sky = std::make_unique<SkyRenderer>(celestialPixels);
    p.sky->setSkyOptions(skySwitches[0], skySwitches[1], skySwitches[2], skySwitches[3]);
    p.uLinesViewProj = p.lines.uniformLocation("uViewProj");
    p.uCracksViewProj = p.cracks.uniformLocation("uViewProj");
    p.uCracksTex = p.cracks.uniformLocation("uTex");
    return made;
}

// The vertex arrays and buffers of the lines (position and colour, 28 bytes) and the cracks
// (position and texture coordinates, 20 bytes).
void makeOverlayArrays(WorldPassGl& p) {
    auto make = [](GLuint& array, GLuint& buffer, GLint secondSize, GLsizei stride) {
        glGenVertexArrays(1, &array);
        glGenBuffers(1, &buffer);
        glBindVertexArray(array);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, secondSize, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(size_t(12)));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    };
    make(p.linesVao, p.linesVbo, 4, 28);
    make(p.cracksVao, p.cracksVbo, 2, 20);
}

// The held-light volume, all zero, on unit 1; the three timer queries; the light map, baked once.
void makePassObjects(WorldPassGl& p, std::vector<uint8_t>& volume, const std::array<float, 25>& skyState,
                     float brightness) {
    volume.assign(32768, 0);
    glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, &p.dynamicLightTexture);
    glBindTexture(GL_TEXTURE_3D, p.dynamicLightTexture);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, 32, 32, 32, 0, GL_RED, GL_UNSIGNED_BYTE, volume.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);

    glGenQueries(3, p.timer.queries.data());
    p.lightMap.create(lightColoursOf(skyState), brightness);
}

// The instance buffer as the offset buffer, which the instanced vertex array reads, and with
// multi-draw the command buffer.
void makeCommandBuffers(WorldPassGl& p, bool multiDraw, GLuint instanceBuffer) {
    p.buffers.offsetBuffer = instanceBuffer;
    if (multiDraw) glGenBuffers(1, &p.buffers.indirectBuffer);
}

bool occlusionRequested() { return std::getenv("DROVIK_NO_OCCLUSION") == nullptr; }

// An environment picture as a texture; none when it is missing, undecodable or empty.
Texture environmentTexture(const ResourceManager& resources, const char* name) {
    const std::optional<Image> image = loadTextureImage(resources, name);
    if (!image || image->width <= 0 || image->height <= 0) return {};
    return Texture(*image, false);
}

}  // namespace

WorldRenderer::WorldRenderer(BlockModels& blockModels, uint64_t seed, int terrainKind, unsigned workers,
                             std::shared_ptr<const worldgen::OverworldGenerator> dimensionGenerator)
    : WorldRenderer(NoObjects{}) {
    // From here on a throw runs the destructor, which gives back whatever was made.
    models = &blockModels;
    fallbackTerrain = FallbackTerrain(seed, terrainKind);
    setGenerator(std::move(dimensionGenerator));
    // The defaults are the members' initialisers. The programs come first, so that a failing
    // shader leaves neither a pool nor a buffer behind.
    pass = makeWorldPrograms(loadCelestialPixels(blockModels.resources()), skySwitches);
    pool = std::make_unique<PriorityPool>(workers);
    pass->sprites = std::make_unique<SpriteBatch>();
    cloudsTexture = environmentTexture(blockModels.resources(), "environment/clouds.png");
    rainTexture = environmentTexture(blockModels.resources(), "environment/rain.png");
    createMeshStorage();
    makeOverlayArrays(*pass);
    makeModelInstanceObjects(*pass, quadIndexBuffer);
    makePassObjects(*pass, dynamicLightVolume, skyState, lightBrightness);
    occlusionCulling = occlusionRequested();
    createMultiDrawArrays();
    if (multiDraw) drawPathTrial.start();
    makeCommandBuffers(*pass, multiDraw, instanceBuffer);
    texturesSeen = blockModels.textureArrayLayers() > 0 ? blockModels.textureLayerCount() : 0;
    logWorldDrawing();
}

WorldRenderer::~WorldRenderer() {
    if (pass) pass->releaseFirst();
    if (instanceBuffer != 0) glDeleteBuffers(1, &instanceBuffer);
    if (instancedVao != 0) glDeleteVertexArrays(1, &instancedVao);
    // Queued jobs are discarded; running ones finish when the pool stops, below.
    if (pool) pool->clear();
    for (auto& [key, mesh] : meshes) freeMesh(mesh);
    releaseMeshBuffer(meshBuffer);
    releaseMeshBuffer(movedBuffer);
    releaseMeshBuffer(scratchBuffer);
    GLuint buffers[] = {stagingBuffer, quadIndexBuffer};
    for (GLuint buffer : buffers)
        if (buffer != 0) glDeleteBuffers(1, &buffer);
    // The memory of owned stores goes once the driver is done with it.
    releaseRetiredStores(UINT64_MAX, true);
    if (sectionVao != 0) glDeleteVertexArrays(1, &sectionVao);
    if (pass) {
        pass->releaseArrays();
        pass->releaseQueries();
    }
    pool.reset();
    // Then the programs, the sky and its celestial texture, far terrain, and the members.
    pass.reset();
    lods.reset();
}

void WorldRenderer::createWorldPass(const Image& celestialPixels) {
    if (pass) throw std::logic_error("world pass made twice");
    std::shared_ptr<WorldPassGl> made = makeWorldPrograms(celestialPixels, skySwitches);
    made->sprites = std::make_unique<SpriteBatch>();
    makeOverlayArrays(*made);
    makeModelInstanceObjects(*made, quadIndexBuffer);
    makePassObjects(*made, dynamicLightVolume, skyState, lightBrightness);
    occlusionCulling = occlusionRequested();
    makeCommandBuffers(*made, multiDraw, instanceBuffer);
    pass = std::move(made);
    logWorldDrawing();
}

void WorldRenderer::logWorldDrawing() const {
    log::logMessage("world drawing: %s, %s, light map %s, face directions %s\n",
                    multiDraw ? "multi-draw (one call per pass)" : "one draw per section",
                    occlusionCulling ? "occlusion culling" : "frustum culling only",
                    std::getenv("DROVIK_NO_LIGHTLUT") ? "per pixel" : "from a 16x16 picture",
                    std::getenv("DROVIK_NO_FLATNORMAL") ? "from screen derivatives" : "from the mesh");
}

double WorldRenderer::gpuMilliseconds() const { return pass ? pass->timer.milliseconds : 0.0; }

void WorldRenderer::setSkyOptions(bool sky, bool sun, bool moon, bool stars) {
    skySwitches = {sky, sun, moon, stars};
    if (pass) pass->sky->setSkyOptions(sky, sun, moon, stars);
}

uint64_t WorldRenderer::render(const Camera& camera, int width, int height, int renderDistance) {
    if (!pass) throw std::logic_error("world pass drawn before createWorldPass");
    WorldPassGl& p = *pass;
    const double now = frameClock ? frameClock() : steadySeconds();
    const std::array<double, 3> eye{camera.x, camera.y, camera.z};
    const int D = std::max(renderDistance, zoomActiveReach);
    const float aspect = float(width) / float(std::max(height, 1));
    // Far terrain's horizon walk starts on its worker as soon as the camera is known, and far
    // terrain's render waits for it; this thread meanwhile does the frame up to far terrain,
    // the visible sections' walk among it.
    const bool farTerrain = lods && lodSettings.enabled;
    const int hole = farTerrain ? readyRadius(zoomActiveReach > 0 ? renderDistance + 2 : renderDistance) : 0;
    if (farTerrain && earlyHorizon)
        lods->startHorizon(cameraView(camera), camera.fov, aspect, camera.x, camera.y, camera.z, renderDistance,
                           centerChunkX.load(), centerChunkZ.load(), hole);
    p.timer.step(true, gpuTiming);  // 1
    passUploads = PassUploads{};
    double textureStart = steadySeconds();
    if (models) models->animateTextures(now * 20.0);  // 2: on the frame clock, as the clouds
    passUploads.textureMilliseconds = (steadySeconds() - textureStart) * 1000.0;

    // 3: projection times the camera's rotation.
    const Matrix4f vp = cameraViewProjection(camera, width, height, D);
    viewProj = vp.m;

    glDisable(GL_DEPTH_TEST);  // 4
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // This frame's light map, before the clouds, far terrain and sections read it.
    p.lightMap.keepCurrent(lightColoursOf(skyState), lightBrightness);
    daycycle::SkyState sky;
    std::memcpy(&sky, skyState.data(), sizeof sky);
    // 5: the sky and 6: the clouds over it. They wait for what covers them, and are drawn at the
    // far plane under the depth test, so that only the pixels left uncovered are shaded and the
    // picture is the same: after far terrain (opaque, every pixel of it short of its far plane in
    // its depth), before its depth is cleared; without far terrain, until the sections' opaque
    // and cut-out layers stand, or the first section blended while fading in (the depth buffer is
    // cleared there, and nothing blended is drawn before). The clouds' depth is put at the far
    // plane by the depth range, their clipping left as it was.
    const bool cloudsDrawn = clouds && cloudsTexture.id() != 0;
    const bool showSky = p.sky->options().showSky;
    const bool canWait = !skyFirst && (!cloudsDrawn || glDepthRange != nullptr);
    const bool skyWaits = showSky && !farTerrain && canWait;
    const bool skyAfterFarTerrain = farTerrain && canWait;
    auto drawClouds = [&] {
        const float reach = cloudReach(cloudChunks);
        const std::array<float, 3> fogColour =
            underWater ? waterFogColour : std::array<float, 3>{skyState[0], skyState[1], skyState[2]};
        p.sprites->begin(vp, fogColour, {0.55f * reach, reach}, cloudsTexture, nullptr, p.lightMap.textureId());
        addCloudQuads(p.sprites->list, eye, cloudChunks, float(now), fancyClouds);
        p.sprites->flush();
    };
    if (!skyWaits && !skyAfterFarTerrain) {
        if (showSky) p.sky->draw(camera, aspect, sky, underWater, waterFogColour);
        if (cloudsDrawn) drawClouds();
    }
    // 10, 11: the visible sections, before far terrain while its horizon walk runs.
    const auto& r = vp.m;  // column-major: row i is r[i], r[4 + i], r[8 + i], r[12 + i]
    auto row = [&](int i, int k) { return r[size_t(4 * k + i)]; };
    for (int plane = 0; plane < 6; ++plane) {
        const int axis = plane / 2;
        const float sign = plane % 2 == 0 ? 1.0f : -1.0f;
        for (int k = 0; k < 4; ++k) frustum[size_t(plane)][size_t(k)] = row(3, k) + sign * row(axis, k);
    }
    frustumSet = true;
    cameraPos = {camera.x, camera.y, camera.z};
    p.visible.clear();
    const float maxDistance = float((D + 2) * 16);
    const ColumnDrawable drawable = [this](int cx, int cz) { return columnDrawable(cx, cz); };
    bool walked = false;
    if (occlusionCulling) {
        // A camera inside a block that hides what lies behind it sees through nothing: gather.
        const Block b = world.getBlock(int(std::floor(camera.x)), int(std::floor(camera.y)), int(std::floor(camera.z)));
        const std::vector<BlockStateInfo>* states = models ? &models->registry().states : nullptr;
        const Block state = states && b < states->size() ? b : Block(0);
        walked = !(states && state < states->size() && ((*states)[state].flags & BlockStateFlag::SolidRender) != 0);
    }
    if (walked) {
        SlotArrays slots{slotMeshes, slotConnectivity, slotVisits};
        walkVisibleSections(p.walk, slots, drawable, camera, frustum, maxDistance, p.visible);
    } else {
        collectVisibleSections(meshes, drawable, camera, frustum, maxDistance, p.visible);
    }
    collectVisibleColumns(p.visible, visibleColumns);
    buildTranslucentOrder(p.visible, walked, p.translucentOrder);

    // 7: far terrain, with its own projection, under a cleared depth buffer (then the sky and the
    // clouds where it left the far plane).
    if (farTerrain) {
        const std::array<float, 3> fogColour =
            underWater ? waterFogColour : std::array<float, 3>{skyState[0], skyState[1], skyState[2]};
        const std::array<float, 2> mediumFog = underWater ? waterFogRange : envFogRange;
        if (models) models->uploadTextures();
        lods->viewFrom(camera.fov, height, camera.y);  // what the next frame's selection goes by
        lods->render(cameraView(camera), camera.fov, aspect, camera.x, camera.y, camera.z, renderDistance, fogColour,
                     mediumFog, p.lightMap.textureId(), D, centerChunkX.load(), centerChunkZ.load(), hole);
        if (skyAfterFarTerrain) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            glDisable(GL_BLEND);
            if (showSky) p.sky->draw(camera, aspect, sky, underWater, waterFogColour);
            if (cloudsDrawn) {
                glDepthRange(1.0, 1.0);
                drawClouds();
                glDepthRange(0.0, 1.0);
            }
        }
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    // 8: section pass state.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    p.world.use();
    glUniformMatrix4fv(p.uViewProj, 1, GL_FALSE, viewProj.data());
    if (underWater) {
        glUniform3f(p.uFogColor, waterFogColour[0], waterFogColour[1], waterFogColour[2]);
        glUniform2f(p.uEnvFog, waterFogRange[0], waterFogRange[1]);
    } else {
        glUniform3f(p.uFogColor, skyState[0], skyState[1], skyState[2]);
        glUniform2f(p.uEnvFog, envFogRange[0], envFogRange[1]);
    }
    if (farTerrain) {
        const std::array<float, 2> range = lodFogRange(lods->fogEndChunks(), D);
        glUniform2f(p.uFogRange, range[0], range[1]);
    } else {
        glUniform2f(p.uFogRange, 0.6f * 16.0f * float(D), 16.0f * float(D));
    }

    // 9: textures.
    if (models) {
        textureStart = steadySeconds();
        const int layers = models->textureLayerCount(), arrayLayers = models->textureArrayLayers();
        models->uploadTextures();
        // A grown array is filled anew with every layer.
        passUploads.textureLayers = models->textureArrayLayers() != arrayLayers ? layers : std::max(layers - texturesSeen, 0);
        passUploads.textureBytes = textureArrayBytes(passUploads.textureLayers, models->textureSize());
        texturesSeen = std::max(texturesSeen, layers);
        passUploads.textureMilliseconds += (steadySeconds() - textureStart) * 1000.0;
        models->bindTextureArray(0);
    }
    glUniform1i(p.uTex, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, p.dynamicLightTexture);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(p.uHeldLight, 1);
    glUniform1f(p.uHeldOn, dynamicLightLevel > 0 ? 1.0f : 0.0f);
    glUniform3f(p.uHeldOrigin, float(double(dynamicLightOrigin[0] - 16) - camera.x),
                float(double(dynamicLightOrigin[1] - 16) - camera.y), float(double(dynamicLightOrigin[2] - 16) - camera.z));
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, p.lightMap.textureId());
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(p.uLightmap, 2);
    glUniform1f(p.uInstanced, 0.0f);

    glUniform1f(p.uGamma, lightBrightness);  // 12
    glUniform1f(p.uFade, 1.0f);
    advanceChunkFade(meshes, chunkFadeSeconds, now, lastFrameTime);  // 13
    const bool fading = anyFading(p.visible);
    // The waiting sky and clouds, with the section layers' state restored after them (blending
    // off, depth writes on).
    GLuint sectionArray = 0;
    const std::function<void()> skyUnderSections = [&] {
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        p.sky->draw(camera, aspect, sky, underWater, waterFogColour);
        if (cloudsDrawn) {
            glDepthRange(1.0, 1.0);
            drawClouds();
            glDepthRange(0.0, 1.0);
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        p.world.use();
        if (models) models->bindTextureArray(0);
        glBindVertexArray(sectionArray);
    };
    const std::function<void()> noSky;
    const std::function<void()>& beforeBlending = skyWaits ? skyUnderSections : noSky;

    // 14: the sections.
    const bool cullOff = everyPiece || facingCullDisabled();
    const SectionDrawUniforms uniforms{p.uOffset, p.uFade, p.uAlphaCut};
    uint64_t quads = 0;
    int calls = 0, commandCount = 0;
    // While the draw paths are on trial, a frame with enough sections takes its turn's path.
    const bool onTrial = multiDraw && drawPathTrial.takesPart(int(p.visible.size()));
    const bool useMulti = onTrial ? drawPathTrial.nextIsMulti() : multiDraw;
    const double trialStart = onTrial ? profiler::threadCpuMilliseconds() : 0;
    if (useMulti) {
        const DrawCommandLayers layers = buildDrawCommands(p.visible, p.translucentOrder, cullOff, p.commands, p.offsets, &frustum);
        const double uploadStart = steadySeconds();
        p.buffers.upload(p.commands, p.offsets);
        passUploads.drawBufferMilliseconds = (steadySeconds() - uploadStart) * 1000.0;
        passUploads.drawBufferBytes = p.commands.size() * sizeof(DrawCommand) + p.offsets.size() * sizeof(float);
        glBindVertexArray(instancedVao);
        sectionArray = instancedVao;
        glUniform1f(p.uInstanced, 1.0f);
        calls = drawCommandLayers(layers, p.uAlphaCut, beforeBlending);
        glUniform1f(p.uInstanced, 0.0f);
        quads = layers.quads;
        commandCount = int(p.commands.size());
        if (fading) {
            glBindVertexArray(sectionVao);
            glEnable(GL_BLEND);
            drawFadingSections(p.visible, uniforms, cullOff, &frustum);
            glUniform1f(p.uInstanced, 1.0f);
            glDisable(GL_BLEND);
        }
    } else {
        // With base instances the corners go up once, one per visible section, instead of a
        // uniform before each draw.
        const bool instanced = baseInstance && instancedVao != 0;
        if (instanced) {
            p.offsets.clear();
            for (const VisibleSection& v : p.visible) p.offsets.insert(p.offsets.end(), {v.x, v.y, v.z});
            const double uploadStart = steadySeconds();
            p.buffers.uploadOffsets(p.offsets);
            passUploads.drawBufferMilliseconds = (steadySeconds() - uploadStart) * 1000.0;
            passUploads.drawBufferBytes = p.offsets.size() * sizeof(float);
            glUniform1f(p.uInstanced, 1.0f);
        }
        sectionArray = instanced ? instancedVao : sectionVao;
        glBindVertexArray(sectionArray);
        const SectionDrawCounts counts = drawSectionsPerRun(p.visible, p.translucentOrder, uniforms, cullOff, &frustum,
                                                            beforeBlending, instanced);
        if (instanced) glUniform1f(p.uInstanced, 0.0f);
        quads = counts.quads;
        calls = counts.drawCalls;
        commandCount = calls;
    }
    glDepthMask(GL_TRUE);  // 15
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    drawAfterSections(camera, vp, now);  // 16
    checkWorldGlError(glCheckRequested(), useMulti);  // 17
    // The trial's time runs to the end of the pass, so work a driver leaves from the section step
    // to the pass's later calls still counts against the path that left it.
    if (onTrial && drawPathTrial.record(useMulti, profiler::threadCpuMilliseconds() - trialStart)) {
        multiDraw = drawPathTrial.multiWon();
        log::logMessage("world drawing: %s kept (the pass from its sections on %.2f ms a frame with multi-draw, %.2f ms "
                        "with one draw per section)\n",
                        multiDraw ? "multi-draw" : "one draw per section", drawPathTrial.multiMedian(),
                        drawPathTrial.singleMedian());
    }

    passStats.visibleSections = int(p.visible.size());  // 18
    passStats.quadsDrawn = quads;
    passStats.drawCalls = calls;
    passStats.drawCommandCount = commandCount;
    passStats.occlusionUsed = walked;
    passStats.multiDrawUsed = useMulti;
    return quads;
}

void WorldRenderer::drawAfterSections(const Camera& camera, const Matrix4f& vp, double now) {
    WorldPassGl& p = *pass;
    SpriteBatch& sprites = *p.sprites;
    const float dt = lastFrameTime > 0 ? float(std::clamp(now - lastFrameTime, 0.0, 0.1)) : 0.0f;
    const std::array<double, 3> eye{camera.x, camera.y, camera.z};
    const std::array<float, 3> fogColour =
        underWater ? waterFogColour : std::array<float, 3>{skyState[0], skyState[1], skyState[2]};
    const std::array<float, 2> fogRange = underWater ? waterFogRange : envFogRange;
    if (!shadows.empty()) {
        sprites.begin(vp, fogColour, fogRange, cloudsTexture, nullptr, p.lightMap.textureId());
        addShadowQuads(sprites.list, shadows, eye);
        sprites.flush();
        shadows.clear();
    }
    const bool rain = !underWater && raining && rainTexture.id() != 0;
    if (!particles.empty() || rain) {
        sprites.begin(vp, fogColour, fogRange, rain ? rainTexture : cloudsTexture, models, p.lightMap.textureId());
        const Matrix4f view = cameraView(camera);
        const std::array<float, 3> right{view.m[0], view.m[4], view.m[8]}, up{view.m[1], view.m[5], view.m[9]};
        addParticleQuads(sprites.list, particles, eye, right, up);
        if (rain) addRainQuads(sprites.list, rainRadius, float(now), right);
        sprites.flush();
    }
    stepParticles(particles, dt, world);
    lastFrameTime = now;
}

void WorldRenderer::resetGlState() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    if (pass) pass->timer.step(false, gpuTiming);
}

}  // namespace drovik
