// The mesher's light: corner samples of cube faces, light across chunk edges, and fluids with
// their corner heights, doubled tops and light.
#include "client/render/blocks/section_mesher.h"

#include <gtest/gtest.h>

#include "client/world/chunk_light.h"
#include "client/world/world.h"
#include "tests/client/render/blocks/mesh_test_support.h"

namespace drovik {
namespace {

using namespace meshtest;

kit::MeshScene floorScene() {
    kit::MeshScene scene = openScene();
    scene.fill(0, 64, 0, 15, 64, 15, kitState("stone"));
    return scene;
}

// The up face of floor cell (x, 0, z), whatever merge it is part of.
const Quad* upFaceOver(const std::vector<Quad>& quads, int x, int z) {
    for (const Quad& q : quads)
        if (q.facing == Face::Up && q.lo(1) == 1 && q.lo(0) <= x && x < q.hi(0) && q.lo(2) <= z && z < q.hi(2)) return &q;
    return nullptr;
}

// The vertex at the low-x, low-z corner (x, 1, z) of the up face of cell (x, 0, z) (its corner 0).
SectionVertex lowCorner(const SectionGeometry& g, int x, int z) {
    const auto quads = quadsOf(g);
    const Quad* q = upFaceOver(quads, x, z);
    EXPECT_NE(q, nullptr);
    if (!q) return {};
    // A merged face has the same light at every corner.
    const SectionVertex* v = vertexAt(*q, x, 1, z);
    return v ? *v : q->v[0];
}

TEST(MesherLight, CornerSamples) {
    const Block stone = kitState("stone");
    struct Case {
        const char* what;
        void (*setUp)(kit::MeshScene&, Block);
        uint8_t sky, block, shade;
    };
    // Cell (5, 0, 5): its up face's corner 0 samples c = (5, 1, 5), s1 = (4, 1, 5), s2 = (5, 1, 4)
    // and the corner cell (4, 1, 4) (world y 65).
    const Case cases[] = {
        {"open", [](kit::MeshScene&, Block) {}, 255, 0, 255},
        {"a lit corner cell", [](kit::MeshScene& s, Block) { s.setLight(4, 65, 4, 15, 12); }, 255, 51, 255},
        {"both sides occlude", [](kit::MeshScene& s, Block b) {
             s.setLight(4, 65, 4, 15, 12);
             s.set(4, 65, 5, b);
             s.set(5, 65, 4, b);
         }, 255, 51, 153},
        {"both sides occlude above as well: the corner is s1",
         [](kit::MeshScene& s, Block b) {
             s.setLight(4, 65, 4, 15, 12);
             s.set(4, 65, 5, b);
             s.set(5, 65, 4, b);
             s.set(4, 66, 5, b);
             s.set(5, 66, 4, b);
         }, 255, 0, 102},
        {"a dark side takes the centre's light", [](kit::MeshScene& s, Block) { s.setLight(4, 65, 5, 0, 0); }, 255, 0, 255},
        {"a dim side: sums x 17 / 4 in integers", [](kit::MeshScene& s, Block) { s.setLight(4, 65, 5, 1, 3); }, 195, 12, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::MeshScene scene = floorScene();
        c.setUp(scene, stone);
        const SectionVertex v = lowCorner(meshAt(scene.build(), 0, sectionOf(64), 0), 5, 5);
        EXPECT_EQ(v.sky, c.sky);
        EXPECT_EQ(v.block, c.block);
        EXPECT_EQ(v.shade, c.shade);
    }
    // Without ambient occlusion every corner is the light cell's own, x 4: the occluders change
    // nothing and the whole top is one face.
    kit::MeshScene scene = floorScene();
    scene.setLight(4, 65, 4, 15, 12);
    scene.set(4, 65, 5, stone);
    const SectionGeometry flat = meshAt(scene.build(), 0, sectionOf(64), 0, MeshOptions{false, true, false});
    const SectionVertex v = lowCorner(flat, 5, 5);
    EXPECT_EQ(v.sky, 255);
    EXPECT_EQ(v.block, 0);
    EXPECT_EQ(v.shade, 255);
}

TEST(MesherLight, TheDiagonalFlipsTowardsTheDarkerPair) {
    // An occluder over corner 0's corner cell: ao0 = 1, ao1 + ao3 = 0 < ao0 + ao2, so the quad
    // starts at corner 1 (5, 1, 6) and keeps the table's order from there.
    kit::MeshScene scene = floorScene();
    scene.set(4, 65, 4, kitState("stone"));
    const auto quads = quadsOf(meshAt(scene.build(), 0, sectionOf(64), 0));
    const Quad* q = upFaceOver(quads, 5, 5);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->pos[0], (std::array<double, 3>{5, 1, 6}));
    EXPECT_EQ(q->pos[1], (std::array<double, 3>{6, 1, 6}));
    EXPECT_EQ(q->pos[3], (std::array<double, 3>{5, 1, 5}));
    // Its neighbour (6, 0, 5) is untouched and starts at corner 0.
    const Quad* open = upFaceOver(quads, 7, 7);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->v[0].shade, 255);
    const Quad* same = upFaceOver(quads, 3, 5);  // the diagonal of its corner 2 is the occluder
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->pos[0], (std::array<double, 3>{3, 1, 5}));
}

TEST(MesherLight, LightAcrossChunkEdges) {
    const Block stone = kitState("stone");
    kit::MeshScene scene;
    scene.loadChunk(0, 0);
    scene.loadChunk(1, 0);
    scene.set(15, 70, 8, stone);
    scene.fillLight(16, 60, 0, 16, 80, 15, 4, 10);
    auto eastFace = [](const World& world) {
        for (const Quad& q : quadsOf(meshAt(world, 0, sectionOf(64), 0)))
            if (q.facing == Face::East) return q.v[0];
        ADD_FAILURE() << "no east face";
        return SectionVertex{};
    };
    SectionVertex v = eastFace(scene.build());
    EXPECT_EQ(v.sky, 4 * 4 * 17 / 4);
    EXPECT_EQ(v.block, 170);
    scene.unloadChunk(1, 0);
    v = eastFace(scene.build());
    EXPECT_EQ(v.sky, 255);
    EXPECT_EQ(v.block, 0);
    // A loaded chunk without light reads the same way.
    scene.loadChunk(1, 0);
    scene.fillLight(16, 60, 0, 16, 80, 15, 4, 10);
    scene.dropLight(1, 0);
    v = eastFace(scene.build());
    EXPECT_EQ(v.sky, 255);
    EXPECT_EQ(v.block, 0);
}

TEST(MesherLight, AboveAndBelowTheWorld) {
    // The chunk's light says 0 everywhere; above y 319 the window reads sky 15 all the same.
    kit::MeshScene scene;
    scene.loadChunk(0, 0);
    scene.fillLight(0, 304, 0, 15, 319, 15, 0, 0);
    scene.set(4, 319, 4, kitState("stone"));
    const SectionGeometry g = meshAt(scene.build(), 0, 23, 0);
    size_t tops = 0;
    for (const Quad& q : quadsOf(g)) {
        const int expected = q.facing == Face::Up ? 255 : q.facing == Face::Down ? 0 : -1;
        if (expected < 0) continue;
        tops += q.facing == Face::Up;
        for (const SectionVertex& v : q.v) EXPECT_EQ(v.sky, expected) << q.facing;
    }
    EXPECT_EQ(tops, 1u);
    EXPECT_EQ(quadCount(g), 6u);
}

// A chunk's light held as a uniform level meshes as the same level stored in an array: with the
// sky's arrays and uniform block light, with uniform sky and the block light's arrays, and with
// a uniform level beside an array in the same section.
TEST(MesherLight, AUniformLevelMeshesAsAnArrayOfIt) {
    kit::MeshScene scene;
    kit::addHillsWithCaves(scene, kitRegistry(), -1, -1, 1, 1, 11);
    const World lit = scene.build();
    auto filled = [](uint8_t level) {
        auto array = std::make_shared<NibbleArray>();
        for (int i = 0; i < kSectionVolume; ++i) array->set(i, level);
        return std::shared_ptr<const NibbleArray>(array);
    };
    // keep: 0 the sky's arrays only (block light uniform 3), 1 the block light's only (sky
    // uniform 11); stored: every uniform level as an array. The levels differ from the arrays'
    // sections' own uniform levels (0), so that one level read for the other shows.
    auto variant = [&](int keep, bool stored) {
        World world;
        for (const auto& [pos, chunk] : lit.chunks) {
            auto copy = std::make_shared<Chunk>(*chunk);
            if (chunk->light) {
                auto light = std::make_shared<ChunkLight>(*chunk->light);
                for (int s = 0; s < kSectionsPerChunk; ++s) {
                    auto& dropped = keep == 0 ? light->block[size_t(s)] : light->sky[size_t(s)];
                    auto& uniform = keep == 0 ? light->blockUniform[size_t(s)] : light->skyUniform[size_t(s)];
                    dropped = nullptr;
                    uniform = keep == 0 ? 3 : 11;
                    if (!stored) continue;
                    if (!light->sky[size_t(s)]) light->sky[size_t(s)] = filled(light->skyUniform[size_t(s)]);
                    if (!light->block[size_t(s)]) light->block[size_t(s)] = filled(light->blockUniform[size_t(s)]);
                }
                copy->light = light;
            }
            world.chunks[pos] = copy;
        }
        return world;
    };
    for (int keep = 0; keep < 2; ++keep) {
        const World uniform = variant(keep, false), stored = variant(keep, true);
        size_t quads = 0;
        for (int cz = -1; cz <= 1; ++cz)
            for (int cx = -1; cx <= 1; ++cx)
                for (int section = sectionOf(40); section <= sectionOf(79); ++section) {
                    const SectionGeometry a = meshAt(uniform, cx, section, cz), b = meshAt(stored, cx, section, cz);
                    for (size_t layer = 0; layer < 3; ++layer)
                        EXPECT_TRUE(a.vertices[layer] == b.vertices[layer])
                            << "keep " << keep << " chunk " << cx << ", " << cz << " section " << section;
                    quads += quadCount(a);
                }
        EXPECT_GT(quads, 5000u) << keep;
    }
}

// The top quads of a fluid at section cell (x, y, z): heights of their four corners.
std::vector<std::array<double, 4>> fluidTops(const SectionGeometry& g, int x, int y, int z) {
    std::vector<std::array<double, 4>> tops;
    for (const Quad& q : quadsOf(g)) {
        if (q.lo(0) != x || q.hi(0) != x + 1 || q.lo(2) != z || q.hi(2) != z + 1 || q.lo(1) <= y) continue;
        bool top = true;
        for (const auto& p : q.pos) top = top && p[1] > y && p[1] <= y + 1;
        if (top) tops.push_back({q.pos[0][1] - y, q.pos[1][1] - y, q.pos[2][1] - y, q.pos[3][1] - y});
    }
    return tops;
}

TEST(MesherFluids, CornerHeightsTopsAndLight) {
    const Block water = kitState("water"), lava = kitState("lava"), stone = kitState("stone");
    kit::MeshScene scene;
    scene.loadChunk(0, 0);
    scene.set(2, 66, 2, water);                  // a lone source
    scene.fill(7, 66, 7, 13, 66, 13, water);     // a pool
    scene.set(4, 66, 11, water);                 // a source under water
    scene.set(4, 67, 11, water);
    scene.set(2, 70, 12, lava);
    scene.set(2, 69, 12, stone);
    const SectionGeometry g = meshAt(scene.build(), 0, sectionOf(64), 0);
    const double eps = 1.5 / 1024;

    auto lone = fluidTops(g, 2, 2, 2);
    ASSERT_EQ(lone.size(), 2u);  // drawn twice, the second seen from below
    for (const auto& top : lone)
        for (double h : top) EXPECT_NEAR(h, 80.0 / 117, eps);
    const auto pool = fluidTops(g, 10, 2, 10);
    ASSERT_EQ(pool.size(), 2u);
    for (double h : pool[0]) EXPECT_NEAR(h, 8.0 / 9, eps);
    // The lower source has water above: no top, and the upper one's sides reach down to the floor.
    EXPECT_EQ(fluidTops(g, 4, 2, 11).size(), 0u);
    size_t lowerSides = 0;
    for (const Quad& q : quadsOf(g)) {
        const bool inColumn = q.lo(0) >= 4 && q.hi(0) <= 5 && q.lo(2) >= 11 && q.hi(2) <= 12;
        const bool side = q.lo(1) == 2 && (q.lo(0) == q.hi(0) || q.lo(2) == q.hi(2));
        if (!inColumn || !side) continue;
        ++lowerSides;
        EXPECT_EQ(q.hi(1), 3.0) << "the corners of a fluid under the same fluid are at height 1";
    }
    EXPECT_EQ(lowerSides, 4u);

    const StateRenderInfo& waterInfo = demoModels().renderInfo(water);
    const StateRenderInfo& lavaInfo = demoModels().renderInfo(lava);
    size_t fluidQuads = 0;
    for (const Quad& q : quadsOf(g)) {
        const int texture = q.v[0].layer;
        const bool isLava = texture == lavaInfo.fluidStill || texture == lavaInfo.fluidFlow;
        if (!isLava && texture != waterInfo.fluidStill && texture != waterInfo.fluidFlow) continue;  // the stone
        ++fluidQuads;
        EXPECT_EQ(q.facing, kNoFacing);
        EXPECT_EQ(q.layer, isLava ? 0 : 2);
        for (const SectionVertex& v : q.v) {
            EXPECT_EQ(v.block, isLava ? 255 : 0);
            EXPECT_EQ(v.sky, 255);
        }
    }
    EXPECT_GT(fluidQuads, 20u);
    // The doubled top turns its winding around: first, fourth, third, second.
    const auto quads = quadsOf(g);
    for (size_t i = 0; i + 1 < quads.size(); ++i)
        if (quads[i].lo(0) == 2 && quads[i].lo(2) == 2 && quads[i].lo(1) > 2 && quads[i + 1].lo(1) > 2) {
            EXPECT_EQ(quads[i + 1].pos[0], quads[i].pos[0]);
            EXPECT_EQ(quads[i + 1].pos[1], quads[i].pos[3]);
            EXPECT_EQ(quads[i + 1].pos[2], quads[i].pos[2]);
            EXPECT_EQ(quads[i + 1].pos[3], quads[i].pos[1]);
            break;
        }
    // The lone source: a top twice, a bottom and four sides.
    size_t loneQuads = 0;
    for (const Quad& q : quads) loneQuads += q.lo(0) >= 2 && q.hi(0) <= 3 && q.lo(2) >= 2 && q.hi(2) <= 3 && q.hi(1) <= 3;
    EXPECT_EQ(loneQuads, 7u);
}

TEST(MesherFluids, AWaterloggedStairDrawsItsModelAndTheWater) {
    const Block stair = kitState("oak_stairs[waterlogged=true]");
    const Block dry = kitState("oak_stairs[waterlogged=false]");
    auto meshOne = [](Block state) {
        kit::MeshScene scene;
        scene.loadChunk(0, 0);
        scene.set(5, 66, 5, state);
        return meshAt(scene.build(), 0, sectionOf(64), 0);
    };
    const SectionGeometry wet = meshOne(stair), plain = meshOne(dry);
    EXPECT_GT(quadCount(plain), 0u);
    EXPECT_EQ(plain.vertices[2].size(), 0u);
    // The same stair quads first, then the water's quads in the translucent layer.
    EXPECT_EQ(wet.vertices[0], plain.vertices[0]);
    EXPECT_EQ(wet.vertices[2].size() / 4, 7u);
    const StateRenderInfo& water = demoModels().renderInfo(kitState("water"));
    for (const SectionVertex& v : wet.vertices[2]) EXPECT_TRUE(v.layer == water.fluidStill || v.layer == water.fluidFlow);
}

}  // namespace
}  // namespace drovik
