#pragma once
// Model quads kept in GPU memory for draws that repeat every frame (the item meshes of the hand
// renderer): the vertices are uploaded once into a buffer of their own, and a copy costs a matrix
// and a draw. The buffer ends in a table of the 256 light pairs (sky level x 16 + block level,
// four bytes each: sky x 17, block x 17, 0, 0), from which the vertex array's light attribute
// reads one entry per draw instead of the vertices' own light bytes. Made and drawn by the world
// renderer; main thread, GL context current.
#include <array>
#include <cstdint>
#include <vector>

#include "client/render/blocks/section_vertex.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/gl/matrices.h"

namespace drovik {

// A vertex whose layer is raised by this much (model meshes drawn by the model program, the
// instanced draws) samples its texture layer's full-size level however fast its texture
// coordinates cross the screen, as a quad of one texel does: the item meshes' joined sides, whose
// coordinates run along a row of pixels each of which shows one texel.
inline constexpr uint16_t kModelLevelZero = 2048;
// Such a vertex's quad is also drawn only within the item board's box: x and y from 0 to 1024,
// z from kModelBoardBack to kModelBoardFront (1/1024 block, the board of a generated item's
// layers, its picture on x and y from 0 to 1): a side of the board may be one triangle whose legs
// run past its rectangle (its last two corners one vertex), the part beyond the rectangle left
// out. A mesh's box takes such vertices moved into the board's box.
inline constexpr int16_t kModelBoardBack = 480, kModelBoardFront = 544, kModelBoardSize = 1024;

class ModelMesh {
public:
    ModelMesh() = default;
    ~ModelMesh();
    ModelMesh(const ModelMesh&) = delete;
    ModelMesh& operator=(const ModelMesh&) = delete;

    // The quads in the buffer, a group laid out twice counted twice (0: nothing was made).
    uint32_t quads() const { return quads_; }
    // The quad index buffer the vertex array was made over.
    GLuint indexBuffer() const { return indexBuffer_; }
    // Where quad q's indices start in the buffer the mesh draws from (six a quad, three a quad
    // whose last two corners are one vertex: a triangle); q may be quads().
    uint32_t indexStart(uint32_t q) const { return ownIndices_ == 0 ? q * 6 : indexStarts_[q]; }

    // The quads are grouped by the way they face: groups 0 to 5 are the flat quads whose winding
    // faces +x, -x, +y, -y, +z or -z, group 6 every other quad; each group keeps the quads' own
    // order. The buffer holds the groups in slots (a group may fill two), slot s holding group
    // slotGroup[s]'s quads from quad slotStart[s] on to slotStart[s + 1] - 1, so that the groups
    // one draw needs lie side by side: see planModelMeshSlots.
    static constexpr int kFacingGroups = 6;
    static constexpr int kMaxSlots = 13;
    std::array<uint32_t, kFacingGroups + 1> groupQuads{};
    int slots = 0;
    std::array<uint8_t, kMaxSlots> slotGroup{};
    std::array<uint32_t, kMaxSlots + 1> slotStart{};
    // Per facing group, the lowest and highest plane of its quads along its facing (n . p, in
    // 1/1024 block); and the box around every vertex (1/1024 block).
    std::array<int32_t, kFacingGroups> planeLow{}, planeHigh{};
    std::array<int32_t, 3> boxLow{}, boxHigh{};

private:
    friend class WorldRenderer;
    GLuint vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    // A mesh with triangles draws from an index buffer of its own, without their second,
    // empty triangle; indexStarts_ as indexStart.
    GLuint ownIndices_ = 0;
    std::vector<uint32_t> indexStarts_;
    uint32_t quads_ = 0;
};

// The facing group (0 to 6, as ModelMesh) of the quad of four vertices from `quad`.
int modelQuadFacing(const SectionVertex* quad);
// Which of a model mesh's groups one draw with the matrix `viewProj` (model to clip space) must
// draw, bit g for group g: none when the mesh's box lies wholly beyond one plane of the clip
// volume; else, when back faces are culled (counter-clockwise in front), every group but those
// whose quads are all turned away from the eye; else all.
uint32_t modelMeshGroupsDrawn(const ModelMesh& mesh, const Matrix4f& viewProj, bool backFacesCulled);

// Lays out the slots of a mesh whose groups hold `groupQuads` quads. Twice over (each axis group
// in two slots, the other quads last: +x +y +z -x +y -z +x -y +z -x -y -z, other) every set of
// one group of each axis (what a copy seen from outside its box draws) lies in three slots side
// by side, one range of the index buffer; once over (+x -x +y -y +z -z, other) the buffer holds
// each quad once. Twice over when asked, where once over leaves such a set in more than one
// range (a group without quads may lie inside a range) and the buffer then holds at most
// `maxQuads` quads. Sets slots, slotGroup, slotStart and groupQuads.
void planModelMeshSlots(ModelMesh& mesh, const std::array<uint32_t, ModelMesh::kFacingGroups + 1>& groupQuads,
                        bool twiceOver, uint32_t maxQuads);
// The ranges of quads (first, count) that draw the groups of `groups` (bits as
// modelMeshGroupsDrawn) once each and no other quad: one range where the slots allow it, else
// the fewest the slots give in their order. At most kMaxSlots ranges.
struct ModelQuadRange {
    uint32_t first = 0, count = 0;
};
int modelMeshRanges(const ModelMesh& mesh, uint32_t groups, std::array<ModelQuadRange, ModelMesh::kMaxSlots>& out);

// One draw of a model mesh: its view-projection matrix and the light levels (0..15) it is lit by.
struct ModelMeshDraw {
    Matrix4f viewProj;
    const ModelMesh* mesh = nullptr;
    uint8_t sky = 15, block = 0;
};

}  // namespace drovik
