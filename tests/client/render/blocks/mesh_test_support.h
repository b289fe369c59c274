#pragma once
// Shared pieces of the section mesher tests: the demo tree's block models over the kit's
// registry (made once per process), meshing a section of a hand-built scene, and the quads of a
// result read back from their packed vertices.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "client/render/blocks/block_models.h"
#include "client/render/blocks/section_mesher.h"
#include "tests/client/render/blocks/model_test_support.h"
#include "tests/kit/scenes/kit_scenes.h"
#include "tools/demo/demo_models.h"
#include "tools/demo/demo_textures.h"

namespace drovik::meshtest {

using modeltest::kitRegistry;
using modeltest::kitState;

// A new provider over the kit's registry reading the demo tree's models and textures, written
// to a fresh folder of that name; it lives as long as the process.
inline BlockModels* newDemoModels(char const* folderName) {
    const auto folder = kit::freshFolder(folderName);
    for (const auto& [path, text] : demo::demoModelFiles()) kit::writeTextFile(folder / "assets" / path, text);
    for (const auto& [path, bytes] : demo::demoTextureFiles()) kit::writeTextFile(folder / "assets" / path, bytes);
    const ResourceManager resources(folder / "assets", {});
    return new BlockModels(resources, kitRegistry());
}

// The demo tree's models and textures read by a provider over the kit's registry (one a process).
inline BlockModels& demoModels() {
    static BlockModels* models = newDemoModels("mesher-demo");
    return *models;
}

// Chunks -1..1 on both axes loaded, all air under full sky.
inline kit::MeshScene openScene() {
    kit::MeshScene scene;
    for (int cz = -1; cz <= 1; ++cz)
        for (int cx = -1; cx <= 1; ++cx) scene.loadChunk(cx, cz);
    return scene;
}

// Section index of a world y.
inline int sectionOf(int y) { return (y + 64) >> 4; }

inline SectionGeometry meshAt(const World& world, int chunkX, int sectionIndex, int chunkZ, MeshOptions options = {},
                              BlockRenderProvider* provider = nullptr) {
    const MeshSnapshot snap = snapshotSections(world, chunkX, sectionIndex, chunkZ);
    return meshSection(snap, provider ? *provider : demoModels(), chunkX * 16, (sectionIndex - 4) * 16, chunkZ * 16,
                       options);
}

// A quad read back: positions and texture coordinates in blocks.
struct Quad {
    int layer = 0;       // render layer
    int facing = 0;      // facing byte of the mesher
    std::array<std::array<double, 3>, 4> pos{};
    std::array<std::array<double, 2>, 4> uv{};
    std::array<SectionVertex, 4> v{};

    double lo(int axis) const {
        return std::min({pos[0][size_t(axis)], pos[1][size_t(axis)], pos[2][size_t(axis)], pos[3][size_t(axis)]});
    }
    double hi(int axis) const {
        return std::max({pos[0][size_t(axis)], pos[1][size_t(axis)], pos[2][size_t(axis)], pos[3][size_t(axis)]});
    }
};

inline std::vector<Quad> quadsOf(const SectionGeometry& g) {
    std::vector<Quad> out;
    for (int layer = 0; layer < 3; ++layer) {
        const auto& vs = g.vertices[size_t(layer)];
        for (size_t q = 0; q * 4 < vs.size(); ++q) {
            Quad quad;
            quad.layer = layer;
            quad.facing = g.facings[size_t(layer)][q];
            for (size_t k = 0; k < 4; ++k) {
                const SectionVertex& v = vs[q * 4 + k];
                quad.v[k] = v;
                quad.pos[k] = {v.x / 1024.0, v.y / 1024.0, v.z / 1024.0};
                quad.uv[k] = {v.u / 1024.0, v.v / 1024.0};
            }
            out.push_back(quad);
        }
    }
    return out;
}

inline size_t quadCount(const SectionGeometry& g) {
    return (g.vertices[0].size() + g.vertices[1].size() + g.vertices[2].size()) / 4;
}

// The vertex of a quad at a position, or null.
inline const SectionVertex* vertexAt(const Quad& q, double x, double y, double z) {
    for (size_t k = 0; k < 4; ++k)
        if (q.pos[k][0] == x && q.pos[k][1] == y && q.pos[k][2] == z) return &q.v[k];
    return nullptr;
}

}  // namespace drovik::meshtest
