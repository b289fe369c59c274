// Model quads drawn with the world program after the world pass (held blocks and items, dropped
// items, falling blocks): a vertex list uploaded for one draw, or model meshes kept in GPU
// memory and drawn many times with a matrix and light levels each.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "client/render/blocks/block_models.h"
#include "client/render/gl/shader_program.h"
#include "client/render/world/model_mesh.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

namespace {

// Light pairs at the end of a model mesh's buffer: sky level x 16 + block level.
constexpr size_t kLightPairs = 256;

const void* bufferOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

using Vec3l = std::array<int64_t, 3>;

Vec3l positionOf(const SectionVertex& v) { return {v.x, v.y, v.z}; }

Vec3l crossOf(const Vec3l& o, const Vec3l& a, const Vec3l& b) {
    const Vec3l u{a[0] - o[0], a[1] - o[1], a[2] - o[2]}, w{b[0] - o[0], b[1] - o[1], b[2] - o[2]};
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

// The axis group of a normal (0 to 5), or 6 when it is zero or along no axis.
int axisGroup(const Vec3l& n) {
    for (int axis = 0; axis < 3; ++axis)
        if (n[size_t(axis)] != 0 && n[size_t((axis + 1) % 3)] == 0 && n[size_t((axis + 2) % 3)] == 0)
            return axis * 2 + (n[size_t(axis)] > 0 ? 0 : 1);
    return ModelMesh::kFacingGroups;
}

// The plane of a quad of group g along its facing: n . p of its first corner.
int32_t planeOf(int group, const SectionVertex& v) {
    const int32_t along = group / 2 == 0 ? v.x : group / 2 == 1 ? v.y : v.z;
    return group % 2 == 0 ? along : -along;
}

}  // namespace

int modelQuadFacing(const SectionVertex* quad) {
    const Vec3l p0 = positionOf(quad[0]), p1 = positionOf(quad[1]), p2 = positionOf(quad[2]), p3 = positionOf(quad[3]);
    // Both triangles of the quad (0 1 2 and 0 2 3, as the index buffer draws it) face the same way.
    // A quad whose last two corners are one point is its first triangle.
    const int first = axisGroup(crossOf(p0, p1, p2)), second = p2 == p3 ? first : axisGroup(crossOf(p0, p2, p3));
    if (first != second || first == ModelMesh::kFacingGroups) return ModelMesh::kFacingGroups;
    // All four corners on one plane.
    const int32_t plane = planeOf(first, quad[0]);
    for (int k = 1; k < 4; ++k)
        if (planeOf(first, quad[k]) != plane) return ModelMesh::kFacingGroups;
    return first;
}

uint32_t modelMeshGroupsDrawn(const ModelMesh& mesh, const Matrix4f& viewProj, bool backFacesCulled) {
    const auto& m = viewProj.m;  // column-major: row r is m[r], m[4 + r], m[8 + r], m[12 + r]
    constexpr uint32_t kAll = (1u << (ModelMesh::kFacingGroups + 1)) - 1;
    // Outside the clip volume: every corner of the box beyond one of its six planes.
    uint32_t outside = 0x3F;
    for (int corner = 0; corner < 8; ++corner) {
        const double x = (corner & 1 ? mesh.boxHigh[0] : mesh.boxLow[0]) / 1024.0;
        const double y = (corner & 2 ? mesh.boxHigh[1] : mesh.boxLow[1]) / 1024.0;
        const double z = (corner & 4 ? mesh.boxHigh[2] : mesh.boxLow[2]) / 1024.0;
        std::array<double, 4> clip{};
        for (size_t r = 0; r < 4; ++r) clip[r] = double(m[r]) * x + double(m[4 + r]) * y + double(m[8 + r]) * z + double(m[12 + r]);
        uint32_t beyond = 0;
        for (size_t axis = 0; axis < 3; ++axis) {
            if (clip[axis] > clip[3]) beyond |= 1u << (axis * 2);
            if (clip[axis] < -clip[3]) beyond |= 1u << (axis * 2 + 1);
        }
        outside &= beyond;
        if (outside == 0) break;
    }
    if (outside != 0) return 0;
    if (!backFacesCulled) return kAll;
    // The eye in the mesh's space: the point that the x, y and w rows take to zero. A quad of
    // facing n on the plane n . p = d shows its front when c (n . eye - d) < 0, c being the
    // determinant of those rows' linear part (the sign of the projected winding).
    const double a[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[3], m[7], m[11]}};
    const double t[3] = {m[12], m[13], m[15]};
    const double c = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    double scale = 0;
    for (const auto& row : a)
        for (double v : row) scale = std::max(scale, std::abs(v));
    if (!(std::abs(c) > 1e-9 * scale * scale * scale)) return kAll;  // no eye at a finite place
    // Cramer's rule for a . eye = -t.
    auto det = [](const double (&r)[3][3]) {
        return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    };
    std::array<double, 3> eye{};
    for (int column = 0; column < 3; ++column) {
        double r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = j == column ? -t[i] : a[i][j];
        eye[size_t(column)] = det(r) / c * 1024.0;
    }
    // A margin of two steps of the vertex grid: a quad seen nearly edge-on is left to the culling.
    constexpr double kMargin = 2.0;
    uint32_t drawn = 1u << ModelMesh::kFacingGroups;
    for (int g = 0; g < ModelMesh::kFacingGroups; ++g) {
        if (mesh.groupQuads[size_t(g)] == 0) continue;
        const double along = (g % 2 == 0 ? 1.0 : -1.0) * eye[size_t(g / 2)];
        const bool turnedAway = c > 0 ? along > mesh.planeHigh[size_t(g)] + kMargin : along < mesh.planeLow[size_t(g)] - kMargin;
        if (!turnedAway) drawn |= 1u << g;
    }
    return drawn;
}

namespace {

// The slots once over and twice over (see planModelMeshSlots).
constexpr std::array<uint8_t, 7> kOnceOver{0, 1, 2, 3, 4, 5, 6};
constexpr std::array<uint8_t, 13> kTwiceOver{0, 2, 4, 1, 2, 5, 0, 3, 4, 1, 3, 5, 6};

template <size_t N>
void fillSlots(ModelMesh& mesh, const std::array<uint8_t, N>& order) {
    mesh.slots = int(N);
    mesh.slotStart[0] = 0;
    for (size_t s = 0; s < N; ++s) {
        mesh.slotGroup[s] = order[s];
        mesh.slotStart[s + 1] = mesh.slotStart[s] + mesh.groupQuads[order[s]];
    }
}

}  // namespace

void planModelMeshSlots(ModelMesh& mesh, const std::array<uint32_t, ModelMesh::kFacingGroups + 1>& groupQuads,
                        bool twiceOver, uint32_t maxQuads) {
    mesh.groupQuads = groupQuads;
    fillSlots(mesh, kOnceOver);
    if (!twiceOver) return;
    // Once over is enough when every set of one group of each axis is already one range (a
    // mesh with at most one nonempty group of each axis but one, say).
    bool enough = true;
    std::array<ModelQuadRange, ModelMesh::kMaxSlots> ranges{};
    for (uint32_t signs = 0; signs < 8 && enough; ++signs) {
        const uint32_t groups = 1u << (signs & 1) | 1u << (2 + (signs >> 1 & 1)) | 1u << (4 + (signs >> 2 & 1));
        enough = modelMeshRanges(mesh, groups, ranges) <= 1;
    }
    if (enough) return;
    uint64_t twice = groupQuads[ModelMesh::kFacingGroups];
    for (int g = 0; g < ModelMesh::kFacingGroups; ++g) twice += 2 * uint64_t(groupQuads[size_t(g)]);
    if (twice <= maxQuads) fillSlots(mesh, kTwiceOver);
}

int modelMeshRanges(const ModelMesh& mesh, uint32_t groups, std::array<ModelQuadRange, ModelMesh::kMaxSlots>& out) {
    // The groups wanted that hold quads; a slot of an empty group may lie inside a range.
    uint32_t wanted = 0;
    for (int g = 0; g <= ModelMesh::kFacingGroups; ++g)
        if ((groups >> g & 1u) != 0 && mesh.groupQuads[size_t(g)] != 0) wanted |= 1u << g;
    if (wanted == 0) return 0;
    const int slots = mesh.slots;
    auto empty = [&mesh](int s) { return mesh.groupQuads[mesh.slotGroup[size_t(s)]] == 0; };
    // One range: the shortest run of slots of wanted or empty groups with each wanted group once.
    int bestFrom = -1, bestTo = 0;
    for (int from = 0; from < slots; ++from) {
        uint32_t seen = 0;
        for (int to = from; to < slots; ++to) {
            const uint32_t bit = 1u << mesh.slotGroup[size_t(to)];
            if (empty(to)) continue;
            if ((wanted & bit) == 0 || (seen & bit) != 0) break;
            seen |= bit;
            if (seen == wanted) {
                if (bestFrom < 0 || mesh.slotStart[size_t(to) + 1] - mesh.slotStart[size_t(from)] <
                                        mesh.slotStart[size_t(bestTo)] - mesh.slotStart[size_t(bestFrom)]) {
                    bestFrom = from;
                    bestTo = to + 1;
                }
                break;
            }
        }
    }
    if (bestFrom >= 0) {
        out[0] = {mesh.slotStart[size_t(bestFrom)], mesh.slotStart[size_t(bestTo)] - mesh.slotStart[size_t(bestFrom)]};
        return 1;
    }
    // Else each wanted group from its first slot, neighbouring slots joined.
    int n = 0;
    uint32_t taken = 0;
    bool open = false;
    for (int s = 0; s < slots; ++s) {
        const uint32_t bit = 1u << mesh.slotGroup[size_t(s)];
        if (empty(s)) continue;
        if ((wanted & bit) == 0 || (taken & bit) != 0) {
            open = false;
            continue;
        }
        taken |= bit;
        const uint32_t first = mesh.slotStart[size_t(s)], count = mesh.slotStart[size_t(s) + 1] - first;
        if (open && out[size_t(n) - 1].first + out[size_t(n) - 1].count == first) out[size_t(n) - 1].count += count;
        else out[size_t(n++)] = {first, count};
        open = true;
    }
    return n;
}

ModelMesh::~ModelMesh() {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    if (ownIndices_ != 0) glDeleteBuffers(1, &ownIndices_);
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
    bindModelLightMap(p.uLightmap);
    glUniform1f(p.uInstanced, 0.0f);
}

void WorldRenderer::bindModelLightMap(GLint uniform) {
    WorldPassGl& p = *pass;
    p.lightMap.keepCurrent(lightColoursOf(skyState), lightBrightness);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, p.lightMap.textureId());
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(uniform, 2);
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

std::unique_ptr<ModelMesh> WorldRenderer::makeModelMesh(const std::vector<SectionVertex>& vertices, bool twiceOver) {
    auto mesh = std::make_unique<ModelMesh>();
    if (!pass || quadIndexBuffer == 0 || vertices.size() < 4) return mesh;
    const size_t quads = std::min(vertices.size(), size_t(kQuadIndexQuads) * 4) / 4;
    // The quads by facing group, each group in the mesh's order, with the groups' planes and the box.
    std::vector<uint8_t> facing(quads);
    std::array<uint32_t, ModelMesh::kFacingGroups + 1> groupQuads{};
    mesh->planeLow.fill(INT32_MAX);
    mesh->planeHigh.fill(INT32_MIN);
    mesh->boxLow.fill(INT32_MAX);
    mesh->boxHigh.fill(INT32_MIN);
    for (size_t q = 0; q < quads; ++q) {
        const SectionVertex* quad = &vertices[q * 4];
        const int g = modelQuadFacing(quad);
        facing[q] = uint8_t(g);
        ++groupQuads[size_t(g)];
        if (g < ModelMesh::kFacingGroups) {
            const int32_t plane = planeOf(g, quad[0]);
            mesh->planeLow[size_t(g)] = std::min(mesh->planeLow[size_t(g)], plane);
            mesh->planeHigh[size_t(g)] = std::max(mesh->planeHigh[size_t(g)], plane);
        }
        for (int k = 0; k < 4; ++k) {
            std::array<int32_t, 3> p{quad[k].x, quad[k].y, quad[k].z};
            if (quad[k].layer >= int16_t(kModelLevelZero)) {  // drawn within the board's box only
                p[0] = std::clamp<int32_t>(p[0], 0, kModelBoardSize), p[1] = std::clamp<int32_t>(p[1], 0, kModelBoardSize);
                p[2] = std::clamp<int32_t>(p[2], kModelBoardBack, kModelBoardFront);
            }
            for (size_t axis = 0; axis < 3; ++axis) {
                mesh->boxLow[axis] = std::min(mesh->boxLow[axis], p[axis]);
                mesh->boxHigh[axis] = std::max(mesh->boxHigh[axis], p[axis]);
            }
        }
    }
    planModelMeshSlots(*mesh, groupQuads, twiceOver && drawsModelInstances(), uint32_t(kQuadIndexQuads));
    const size_t slotted = mesh->slotStart[size_t(mesh->slots)];
    const size_t vertexBytes = slotted * 4 * sizeof(SectionVertex);
    // Each slot its group's quads in their order.
    std::vector<std::vector<uint32_t>> members(ModelMesh::kFacingGroups + 1);
    for (size_t q = 0; q < quads; ++q) members[facing[q]].push_back(uint32_t(q));
    std::vector<SectionVertex> grouped(slotted * 4);
    for (int slot = 0; slot < mesh->slots; ++slot) {
        size_t at = mesh->slotStart[size_t(slot)];
        for (uint32_t q : members[mesh->slotGroup[size_t(slot)]]) std::copy_n(&vertices[size_t(q) * 4], 4, &grouped[at++ * 4]);
    }
    std::array<uint8_t, kLightPairs * 4> lights{};
    for (size_t pair = 0; pair < kLightPairs; ++pair) {
        lights[pair * 4] = uint8_t((pair >> 4) * 17);
        lights[pair * 4 + 1] = uint8_t((pair & 15) * 17);
    }
    glGenVertexArrays(1, &mesh->vertexArray_);
    glGenBuffers(1, &mesh->vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes + lights.size()), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertexBytes), grouped.data());
    glBufferSubData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), GLsizeiptr(lights.size()), lights.data());
    // Triangles (the last two corners one vertex) without their second, empty triangle: the
    // mesh's own indices, the quads' six and the triangles' three.
    bool triangles = false;
    for (size_t q = 0; q < slotted && !triangles; ++q) triangles = grouped[q * 4 + 2] == grouped[q * 4 + 3];
    if (triangles) {
        std::vector<uint32_t> indices;
        mesh->indexStarts_.assign(slotted + 1, 0);
        for (size_t q = 0; q < slotted; ++q) {
            mesh->indexStarts_[q] = uint32_t(indices.size());
            const uint32_t v = uint32_t(q * 4);
            indices.insert(indices.end(), {v, v + 1, v + 2});
            if (!(grouped[q * 4 + 2] == grouped[q * 4 + 3])) indices.insert(indices.end(), {v, v + 2, v + 3});
        }
        mesh->indexStarts_[slotted] = uint32_t(indices.size());
        glGenBuffers(1, &mesh->ownIndices_);
        glBindBuffer(GL_ARRAY_BUFFER, mesh->ownIndices_);  // no vertex array's element binding touched
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    }
    bindSectionVertexFormat(mesh->vertexArray_, mesh->vertexBuffer_, triangles ? mesh->ownIndices_ : quadIndexBuffer);
    // The light attribute: one table entry for a whole draw (a divisor other than 0 reads entry
    // 0 in a draw that is not instanced); each draw points it at its pair.
    glBindVertexArray(mesh->vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer_);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, bufferOffset(vertexBytes));
    glVertexAttribDivisor(3, 1);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    mesh->indexBuffer_ = quadIndexBuffer;
    mesh->quads_ = uint32_t(slotted);
    return mesh;
}

void makeModelProgram(WorldPassGl& p) {
    if (glDrawElementsInstanced == nullptr) return;
    p.model = preludeProgram("model");
    p.uModelAlphaCut = p.model.uniformLocation("uAlphaCut");
    p.uModelGamma = p.model.uniformLocation("uGamma");
    p.uModelTex = p.model.uniformLocation("uTex");
    p.uModelLightmap = p.model.uniformLocation("uLightmap");
}

void makeModelInstanceObjects(WorldPassGl& p, GLuint quadIndexBuffer) {
    if (p.model.id() == 0) return;
    glGenVertexArrays(1, &p.modelInstanceVao);
    glGenBuffers(1, &p.modelInstanceVbo);
    glBindVertexArray(p.modelInstanceVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    for (GLuint attribute = 0; attribute < 8; ++attribute) glEnableVertexAttribArray(attribute);
    for (GLuint attribute = 3; attribute < 8; ++attribute) glVertexAttribDivisor(attribute, 1);
    glBindVertexArray(0);
}

bool WorldRenderer::drawsModelInstances() const {
    return pass && pass->model.id() != 0 && pass->modelInstanceVao != 0 && glDrawElementsInstanced != nullptr;
}

bool WorldRenderer::useModelInstanceProgram() {
    WorldPassGl& p = *pass;
    if (!drawsModelInstances()) return false;
    // The model quads' state of the world program, which has no fog or held light here.
    if (models) models->uploadTextures();
    p.model.use();
    glUniform1f(p.uModelGamma, lightBrightness);
    glUniform1f(p.uModelAlphaCut, 0.1f);
    if (models) models->bindTextureArray(0);
    glUniform1i(p.uModelTex, 0);
    bindModelLightMap(p.uModelLightmap);
    return true;
}

void WorldRenderer::drawModelMeshes(const std::vector<ModelMeshDraw>& draws, bool backFacesCulled) {
    if (!pass || draws.empty()) return;
    WorldPassGl& p = *pass;
    auto drawable = [this](const ModelMesh* mesh) {
        return mesh && mesh->quads_ != 0 && mesh->indexBuffer_ == quadIndexBuffer;
    };
    if (useModelInstanceProgram()) {
        // The draws of one mesh become instanced draws: those that draw the same facing groups
        // together, the meshes in the order of their first draw and each batch's draws in their
        // own order. A draw whose mesh is out of view draws nothing.
        p.modelBatches.clear();
        p.modelDrawGroups.assign(draws.size(), 0);
        std::unordered_map<uint64_t, uint32_t> batchOf;  // mesh's first draw x 256 + groups
        std::unordered_map<const ModelMesh*, uint32_t> firstDraw;
        for (size_t i = 0; i < draws.size(); ++i) {
            const ModelMeshDraw& d = draws[i];
            if (!drawable(d.mesh)) continue;
            const uint32_t groups = modelMeshGroupsDrawn(*d.mesh, d.viewProj, backFacesCulled);
            p.modelDrawGroups[i] = groups;
            if (groups == 0) continue;
            const uint32_t meshOrder = firstDraw.emplace(d.mesh, uint32_t(firstDraw.size())).first->second;
            const auto [batch, fresh] = batchOf.emplace(uint64_t(meshOrder) * 256 + groups, uint32_t(p.modelBatches.size()));
            if (fresh) p.modelBatches.push_back({d.mesh, groups, meshOrder, 0, 0});
            ++p.modelBatches[batch->second].count;
        }
        if (p.modelBatches.empty()) return;
        std::vector<uint32_t> order(p.modelBatches.size());
        for (uint32_t b = 0; b < order.size(); ++b) order[b] = b;
        std::stable_sort(order.begin(), order.end(), [&p](uint32_t a, uint32_t b) {
            return p.modelBatches[a].meshOrder < p.modelBatches[b].meshOrder;
        });
        uint32_t start = 0;
        for (uint32_t b : order) {
            p.modelBatches[b].first = start;
            start += p.modelBatches[b].count;
        }
        p.modelInstances.resize(start);
        std::vector<uint32_t> filled(p.modelBatches.size(), 0);
        for (size_t i = 0; i < draws.size(); ++i) {
            const ModelMeshDraw& d = draws[i];
            const uint32_t groups = p.modelDrawGroups[i];  // 0 for a draw without a drawable mesh
            if (groups == 0) continue;
            const uint32_t b = batchOf.at(uint64_t(firstDraw.at(d.mesh)) * 256 + groups);
            ModelInstance& instance = p.modelInstances[p.modelBatches[b].first + filled[b]++];
            instance.matrix = d.viewProj.m;
            instance.light = {uint8_t(std::min<int>(d.sky, 15) * 17), uint8_t(std::min<int>(d.block, 15) * 17), 0, 0};
        }
        glBindVertexArray(p.modelInstanceVao);
        glBindBuffer(GL_ARRAY_BUFFER, p.modelInstanceVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(p.modelInstances.size() * sizeof(ModelInstance)), p.modelInstances.data(),
                     GL_STREAM_DRAW);
        const GLsizei stride = GLsizei(kSectionVertexBytes);
        const ModelMesh* bound = nullptr;
        std::array<ModelQuadRange, ModelMesh::kMaxSlots> ranges{};
        for (uint32_t b : order) {
            const ModelBatch& batch = p.modelBatches[b];
            const ModelMesh* mesh = batch.mesh;
            if (mesh != bound) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->ownIndices_ != 0 ? mesh->ownIndices_ : quadIndexBuffer);
                glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer_);
                glVertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, stride, bufferOffset(0));
                glVertexAttribPointer(1, 2, GL_SHORT, GL_FALSE, stride, bufferOffset(8));
                glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, bufferOffset(12));
                bound = mesh;
            }
            glBindBuffer(GL_ARRAY_BUFFER, p.modelInstanceVbo);
            const size_t base = size_t(batch.first) * sizeof(ModelInstance);
            glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(sizeof(ModelInstance)), bufferOffset(base + 64));
            for (GLuint column = 0; column < 4; ++column)
                glVertexAttribPointer(4 + column, 4, GL_FLOAT, GL_FALSE, GLsizei(sizeof(ModelInstance)),
                                      bufferOffset(base + column * 16));
            // The batch's groups in one range of the buffer where its slots allow, else a few.
            const int n = modelMeshRanges(*mesh, batch.groups, ranges);
            for (int k = 0; k < n; ++k) {
                const uint32_t first = mesh->indexStart(ranges[size_t(k)].first);
                glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mesh->indexStart(ranges[size_t(k)].first + ranges[size_t(k)].count) - first),
                                        GL_UNSIGNED_INT, bufferOffset(size_t(first) * sizeof(uint32_t)), GLsizei(batch.count));
            }
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);  // the instances' vertex array's own
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    useModelQuadProgram();
    const ModelMesh* bound = nullptr;
    int boundPair = -1;
    std::array<ModelQuadRange, ModelMesh::kMaxSlots> ranges{};
    for (const ModelMeshDraw& d : draws) {
        const ModelMesh* mesh = d.mesh;
        if (!drawable(mesh)) continue;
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
        // Every quad once (a mesh made while instanced draws were there may hold groups twice).
        const int n = modelMeshRanges(*mesh, (1u << (ModelMesh::kFacingGroups + 1)) - 1, ranges);
        for (int k = 0; k < n; ++k) {
            const uint32_t first = mesh->indexStart(ranges[size_t(k)].first);
            glDrawElements(GL_TRIANGLES, GLsizei(mesh->indexStart(ranges[size_t(k)].first + ranges[size_t(k)].count) - first),
                           GL_UNSIGNED_INT, bufferOffset(size_t(first) * sizeof(uint32_t)));
        }
    }
    glBindVertexArray(0);
}

}  // namespace drovik
