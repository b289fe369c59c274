// Model quads drawn with the world program after the world pass (held blocks and items, dropped
// items, falling blocks): a vertex list uploaded for one draw, or model meshes kept in GPU
// memory and drawn many times with a matrix and light levels each.
#include <algorithm>
#include <array>

#include "client/render/blocks/block_models.h"
#include "client/render/world/model_mesh.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

namespace {

// Light pairs at the end of a model mesh's buffer: sky level x 16 + block level.
constexpr size_t kLightPairs = 256;

const void* bufferOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

ModelMesh::~ModelMesh() {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
}

void WorldRenderer::useModelQuadProgram() {
    WorldPassGl& p = *pass;
    if (models) models->uploadTextures();
    p.world.use();
    glUniform3f(p.uOffset, 0.0f, 0.0f, 0.0f);
    glUniform3f(p.uFogColor, 0.0f, 0.0f, 0.0f);
    glUniform2f(p.uFogRange, 1000000.0f, 2000000.0f);
    glUniform2f(p.uEnvFog, 1e9f, 2e9f);
    glUniform1f(p.uGamma, lightBrightness);
    glUniform1f(p.uAlphaCut, 0.1f);
    if (models) models->bindTextureArray(0);
    glUniform1i(p.uTex, 0);
    glUniform1i(p.uHeldLight, 1);
    glUniform1f(p.uHeldOn, 0.0f);
    p.lightMap.keepCurrent(lightColoursOf(skyState), lightBrightness);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, p.lightMap.textureId());
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(p.uLightmap, 2);
    glUniform1f(p.uInstanced, 0.0f);
}

void WorldRenderer::drawModelQuads(const Matrix4f& viewProj, const std::vector<SectionVertex>& vertices) {
    if (!pass || vertices.size() < 4) return;
    const size_t quads = std::min(vertices.size(), size_t(kQuadIndexQuads) * 4) / 4;
    WorldPassGl& p = *pass;
    if (p.modelQuadVao == 0) {
        glGenVertexArrays(1, &p.modelQuadVao);
        glGenBuffers(1, &p.modelQuadVbo);
        bindSectionVertexFormat(p.modelQuadVao, p.modelQuadVbo, quadIndexBuffer);
    }
    useModelQuadProgram();
    glUniformMatrix4fv(p.uViewProj, 1, GL_FALSE, viewProj.m.data());
    glBindVertexArray(p.modelQuadVao);
    glBindBuffer(GL_ARRAY_BUFFER, p.modelQuadVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads * 4 * sizeof(SectionVertex)), vertices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

std::unique_ptr<ModelMesh> WorldRenderer::makeModelMesh(const std::vector<SectionVertex>& vertices) {
    auto mesh = std::make_unique<ModelMesh>();
    if (!pass || quadIndexBuffer == 0 || vertices.size() < 4) return mesh;
    const size_t quads = std::min(vertices.size(), size_t(kQuadIndexQuads) * 4) / 4;
    const size_t vertexBytes = quads * 4 * sizeof(SectionVertex);
    std::array<uint8_t, kLightPairs * 4> lights{};
    for (size_t pair = 0; pair < kLightPairs; ++pair) {
        lights[pair * 4] = uint8_t((pair >> 4) * 17);
        lights[pair * 4 + 1] = uint8_t((pair & 15) * 17);
    }
    glGenVertexArrays(1, &mesh->vertexArray_);
    glGenBuffers(1, &mesh->vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes + lights.size()), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertexBytes), vertices.data());
    glBufferSubData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), GLsizeiptr(lights.size()), lights.data());
    bindSectionVertexFormat(mesh->vertexArray_, mesh->vertexBuffer_, quadIndexBuffer);
    // The light attribute: one table entry for a whole draw (a divisor other than 0 reads entry
    // 0 in a draw that is not instanced); each draw points it at its pair.
    glBindVertexArray(mesh->vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer_);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, bufferOffset(vertexBytes));
    glVertexAttribDivisor(3, 1);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    mesh->indexBuffer_ = quadIndexBuffer;
    mesh->quads_ = uint32_t(quads);
    return mesh;
}

void WorldRenderer::drawModelMeshes(const std::vector<ModelMeshDraw>& draws) {
    if (!pass || draws.empty()) return;
    WorldPassGl& p = *pass;
    useModelQuadProgram();
    const ModelMesh* bound = nullptr;
    int boundPair = -1;
    for (const ModelMeshDraw& d : draws) {
        const ModelMesh* mesh = d.mesh;
        if (!mesh || mesh->quads_ == 0 || mesh->indexBuffer_ != quadIndexBuffer) continue;
        if (mesh != bound) {
            glBindVertexArray(mesh->vertexArray_);
            glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer_);
            bound = mesh;
            boundPair = -1;
        }
        const int pair = std::min<int>(d.sky, 15) * 16 + std::min<int>(d.block, 15);
        if (pair != boundPair) {
            const size_t table = size_t(mesh->quads_) * 4 * sizeof(SectionVertex);
            glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, bufferOffset(table + size_t(pair) * 4));
            boundPair = pair;
        }
        glUniformMatrix4fv(p.uViewProj, 1, GL_FALSE, d.viewProj.m.data());
        glDrawElements(GL_TRIANGLES, GLsizei(mesh->quads_ * 6), GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
}

}  // namespace drovik
