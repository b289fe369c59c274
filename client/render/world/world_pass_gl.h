#pragma once
// The GL objects of the world pass, made by the world renderer's construction and given back by
// its destruction in the order it names: the programs with their uniform locations, the sky, the
// held-light volume, the light map, the GPU timer, the multi-draw buffers and the per-frame lists
// of the visible sections. Main thread, GL context current.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/render/gl/shader_program.h"
#include "client/render/world/light_map.h"
#include "client/render/world/model_mesh.h"
#include "client/render/world/sky_pass.h"
#include "client/render/world/visible_sections.h"
#include "client/render/world/world_pass.h"
#include "client/render/world/world_sprites.h"

namespace drovik {

// The light colours of the day cycle's sky state: daylight, sky light colour and ambient colour.
inline LightColours lightColoursOf(const std::array<float, 25>& s) {
    LightColours c;
    c.daylight = s[18];
    c.skyLight = {s[19], s[20], s[21]};
    c.ambient = {s[22], s[23], s[24]};
    return c;
}

// One instance of an instanced model-mesh draw: its matrix (column-major) and its light bytes
// (sky x 17, block x 17, 0, 0), 68 bytes.
struct ModelInstance {
    std::array<float, 16> matrix;
    std::array<uint8_t, 4> light;
};
static_assert(sizeof(ModelInstance) == 68);

// The instances of one mesh that draw the same facing groups (bits as modelMeshGroupsDrawn):
// `count` instances from `first` on in the frame's instance list.
struct ModelBatch {
    const ModelMesh* mesh = nullptr;
    uint32_t groups = 0, meshOrder = 0, first = 0, count = 0;
};

struct WorldPassGl {
    ShaderProgram world;
    GLint uViewProj = -1, uOffset = -1, uFogColor = -1, uFogRange = -1, uAlphaCut = -1, uGamma = -1, uFade = -1,
          uTex = -1, uEnvFog = -1, uHeldLight = -1, uHeldOrigin = -1, uHeldOn = -1, uInstanced = -1, uLightmap = -1;
    std::unique_ptr<SkyRenderer> sky;
    // The overlays' programs, their vertex arrays and buffers (lines: 28-byte vertices; cracks:
    // 20-byte ones), the model quads' array and buffer (made on first use) and the sprites.
    ShaderProgram lines, cracks;
    GLint uLinesViewProj = -1, uCracksViewProj = -1, uCracksTex = -1;
    GLuint linesVao = 0, linesVbo = 0, cracksVao = 0, cracksVbo = 0, modelQuadVao = 0, modelQuadVbo = 0;
    // The model program of instanced model-mesh draws (none without instanced draws), its uniform
    // locations, its vertex array (each draw points it at a mesh's vertices and its instances'
    // part of the instance buffer) and the frame's instances.
    ShaderProgram model;
    GLint uModelAlphaCut = -1, uModelGamma = -1, uModelTex = -1, uModelLightmap = -1;
    GLuint modelInstanceVao = 0, modelInstanceVbo = 0;
    std::vector<ModelInstance> modelInstances;
    std::vector<ModelBatch> modelBatches;
    std::vector<uint32_t> modelDrawGroups;  // per draw of the list, the facing groups it draws
    std::unique_ptr<SpriteBatch> sprites;
    GLuint dynamicLightTexture = 0;
    LightMap lightMap;
    GpuTimer timer;
    MultiDrawBuffers buffers;
    OcclusionWalk walk;
    std::vector<VisibleSection> visible;
    std::vector<const VisibleSection*> translucentOrder;
    std::vector<DrawCommand> commands;
    std::vector<float> offsets;

    // The world program's uniform locations, after `world` is made or replaced.
    void locateWorldUniforms() {
        uViewProj = world.uniformLocation("uViewProj");
        uOffset = world.uniformLocation("uOffset");
        uFogColor = world.uniformLocation("uFogColor");
        uFogRange = world.uniformLocation("uFogRange");
        uAlphaCut = world.uniformLocation("uAlphaCut");
        uGamma = world.uniformLocation("uGamma");
        uFade = world.uniformLocation("uFade");
        uTex = world.uniformLocation("uTex");
        uEnvFog = world.uniformLocation("uEnvFog");
        uHeldLight = world.uniformLocation("uHeldLight");
        uHeldOrigin = world.uniformLocation("uHeldOrigin");
        uHeldOn = world.uniformLocation("uHeldOn");
        uInstanced = world.uniformLocation("uInstanced");
        uLightmap = world.uniformLocation("uLightmap");
    }

    // Each release leaves its ids at 0, so that the destructor deletes only what is left.
    void releaseFirst() {
        lightMap.release();
        // The offset buffer is the renderer's instance buffer, deleted with it.
        if (buffers.indirectBuffer != 0) glDeleteBuffers(1, &buffers.indirectBuffer);
        buffers.indirectBuffer = buffers.offsetBuffer = 0;
        if (dynamicLightTexture != 0) glDeleteTextures(1, &dynamicLightTexture);
        dynamicLightTexture = 0;
    }
    // The vertex arrays and buffers of the lines, the cracks, the model quads and the instanced
    // model meshes.
    void releaseArrays() {
        for (GLuint* array : {&linesVao, &cracksVao, &modelQuadVao, &modelInstanceVao}) {
            if (*array != 0) glDeleteVertexArrays(1, array);
            *array = 0;
        }
        for (GLuint* buffer : {&linesVbo, &cracksVbo, &modelQuadVbo, &modelInstanceVbo}) {
            if (*buffer != 0) glDeleteBuffers(1, buffer);
            *buffer = 0;
        }
    }
    void releaseQueries() {
        for (GLuint& q : timer.queries) {
            if (q != 0) glDeleteQueries(1, &q);
            q = 0;
        }
    }
    ~WorldPassGl() {
        releaseFirst();
        releaseArrays();
        releaseQueries();
    }
};

// The model program, made with the other programs, and its vertex array over the quad index
// buffer, made with the buffers (world_model_quads.cpp); neither when the context has no
// instanced draws.
void makeModelProgram(WorldPassGl& p);
void makeModelInstanceObjects(WorldPassGl& p, GLuint quadIndexBuffer);

}  // namespace drovik
