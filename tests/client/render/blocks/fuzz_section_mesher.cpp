// The section mesher over arbitrary sections of kit blocks and an arbitrary model from a pack:
// byte 0 picks the light, bytes 1..32 the quad fields of one model (raw floats, any facing,
// cullface, layer and flags, NaN and infinities included), the rest the blocks of the centre
// section and its upper neighbour, cycled. Every layer must hold whole quads with one facing
// byte each, and packing must stay inside the budget.
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/render/blocks/section_mesher.h"
#include "tests/client/render/blocks/mesh_test_support.h"

namespace {

using namespace drovik;

class FuzzProvider : public BlockRenderProvider {
public:
    FuzzProvider(Block modelState, StateRenderInfo model) : state_(modelState), model_(std::move(model)) {}
    const StateRenderInfo& renderInfo(uint16_t state) override {
        return state == state_ ? model_ : meshtest::demoModels().renderInfo(state);
    }

private:
    Block state_;
    StateRenderInfo model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 34) return 0;
    static const std::vector<Block> palette = [] {
        std::vector<Block> p;
        for (const char* name : {"air", "stone", "glass", "oak_leaves", "water", "water[level=5]", "lava", "poppy",
                                 "oak_stairs[waterlogged=true]", "oak_slab[type=bottom]", "grass_block", "lava[level=9]"})
            p.push_back(meshtest::kitState(name));
        return p;
    }();
    const Block modelState = meshtest::kitState("oak_slab[type=top]");

    ModelQuad q;
    float raw[6];
    std::memcpy(raw, data + 1, sizeof raw);
    for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 3; ++a) q.pos[k][a] = (k & 1) ? raw[a] : raw[3 + a] + float(k) * 0.25f;
    for (int k = 0; k < 4; ++k) q.uv[k][0] = raw[k], q.uv[k][1] = raw[5 - k];
    q.layer = uint16_t(data[25] | data[26] << 8);
    q.cullface = int8_t(data[27]);
    q.tintIndex = int8_t(data[28]);
    q.facing = data[29];
    q.shade = data[30] & 1;
    q.shadeFacing = int8_t(data[30] >> 1);
    q.axisAligned = data[31] & 1;
    q.ambientOcclusion = (data[31] >> 1) & 1;
    q.renderLayer = data[32];
    StateRenderInfo model;
    model.kind = RenderKind::Model;
    model.tintKind = data[33] % 7;
    model.isLeaves = data[33] >> 7;
    model.cullSame = (data[33] >> 6) & 1;
    RenderPart part;
    part.choices.push_back({std::make_shared<const std::vector<ModelQuad>>(3, q), 1 + data[33] % 5});
    part.choices.push_back({std::make_shared<const std::vector<ModelQuad>>(1, q), 2});
    part.totalWeight = part.choices[0].weight + 2;
    model.parts.push_back(part);
    FuzzProvider provider(modelState, model);

    kit::MeshScene scene;
    scene.loadChunk(0, 0);
    scene.loadChunk(1, 0);
    const uint8_t* cells = data + 34;
    const size_t n = size - 34;
    for (int i = 0; n && i < 2 * kSectionVolume; ++i) {
        const uint8_t b = cells[size_t(i) % n];
        const Block state = b % 13 == 12 ? modelState : palette[b % 13 % palette.size()];
        scene.set(i & 15, 64 + (i >> 8), (i >> 4) & 15, state);
        if (b & 0x80) scene.setLight(i & 15, 64 + (i >> 8), (i >> 4) & 15, b & 15, (b >> 3) & 15);
    }
    if (data[0] & 1) scene.dropLight(1, 0);
    const MeshOptions options{bool(data[0] & 2), bool(data[0] & 4), bool(data[0] & 8)};
    SectionGeometry g = meshtest::meshAt(scene.build(), 0, meshtest::sectionOf(64), 0, options, &provider);
    for (int layer = 0; layer < 3; ++layer) {
        if (g.vertices[size_t(layer)].size() % 4) __builtin_trap();
        if (g.facings[size_t(layer)].size() * 4 != g.vertices[size_t(layer)].size()) __builtin_trap();
        for (uint8_t f : g.facings[size_t(layer)])
            if (f > kNoFacing) __builtin_trap();
    }
    // Each quad of layers 0 and 1 comes with its box, the one packing would find from it.
    for (int layer = 0; layer < 2; ++layer) {
        const std::vector<uint16_t>& boxes = g.boxes[size_t(layer)];
        if (boxes.size() * 4 != g.vertices[size_t(layer)].size()) __builtin_trap();
        for (size_t q = 0; q < boxes.size(); ++q)
            if (boxes[q] != pieceBox(&g.vertices[size_t(layer)][q * 4])) __builtin_trap();
    }
    if (g.faceConnectivity >> 36) __builtin_trap();
    // The result's lists go back to the mesher, as the client's mesh workers give theirs back,
    // and the upload is refilled from input to input: fresh memory for both had been most of
    // the replay's time.
    static SectionUpload upload;
    sectionMeshUpload(upload, g);
    if (upload.vertices.size() > kSectionVertexBudget) __builtin_trap();
    if (upload.layerCounts[0] + upload.layerCounts[1] + upload.layerCounts[2] != upload.vertices.size()) __builtin_trap();
    recycleSectionGeometry(std::move(g));
    return 0;
}
