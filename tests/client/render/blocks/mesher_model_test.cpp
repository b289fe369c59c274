// The mesher's model quads and tints through hand-made render records: smooth light weighted
// over the quad's corners and its light cell, flat light with cullfaces, shading, the tint tables
// filled once per section, and the cap on quads a pack's huge model can make.
#include "client/render/blocks/section_mesher.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/client/render/blocks/mesh_test_support.h"

namespace drovik {
namespace {

using namespace meshtest;

// One state has a hand-made record; another may be a plain cube in layer kCubeLayer (drawnAsCube);
// every other draws nothing.
constexpr uint16_t kCubeLayer = 99;

class RecordProvider : public BlockRenderProvider {
public:
    explicit RecordProvider(Block state) : state_(state) {
        cube_.kind = RenderKind::Cube;
        for (int f = 0; f < 6; ++f) {
            cube_.faceLayer[f] = kCubeLayer;
            cube_.faceTint[f] = -1;
        }
    }
    const StateRenderInfo& renderInfo(uint16_t state) override {
        return state == state_ ? record : hasCube_ && state == cubeState_ ? cube_ : none_;
    }
    // A block that draws something, and so hides its neighbours' faces when it occludes.
    void drawAsCube(Block state) {
        cubeState_ = state;
        hasCube_ = true;
    }
    uint32_t defaultTint(const StateRenderInfo& info) const override {
        defaultKinds.push_back(info.tintKind);
        return 0x100000u * info.tintKind;
    }
    bool sectionTints(const BiomeNeighbourhood&, int x0, int y0, int z0, SectionTints& out) const override {
        ++tintCalls;
        origin = {x0, y0, z0};
        if (!withTables) return false;
        for (int t = 0; t < 4; ++t)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) out.tables[size_t(t)][size_t(z * 16 + x)] = uint32_t(t + 1) << 16 | uint32_t(x) << 8 | uint32_t(z);
        return true;
    }

    StateRenderInfo record;
    bool withTables = true;
    mutable int tintCalls = 0;
    mutable std::vector<uint8_t> defaultKinds;
    mutable std::array<int, 3> origin{};

    // A model of one part with one choice.
    void setModel(std::vector<ModelQuad> quads) {
        record = {};
        record.kind = RenderKind::Model;
        RenderPart part;
        part.choices.push_back({std::make_shared<const std::vector<ModelQuad>>(std::move(quads)), 1});
        part.totalWeight = 1;
        record.parts.push_back(std::move(part));
    }

private:
    Block state_;
    Block cubeState_ = 0;
    bool hasCube_ = false;
    StateRenderInfo none_;
    StateRenderInfo cube_;
};

// An up-facing quad at height y over x0..x1, z 0..1, in the corner order of an up face.
ModelQuad upQuad(float x0, float x1, float y) {
    ModelQuad q;
    const float pos[4][3] = {{x0, y, 0}, {x0, y, 1}, {x1, y, 1}, {x1, y, 0}};
    std::memcpy(q.pos, pos, sizeof pos);
    q.facing = Face::Up;
    q.axisAligned = 1;
    q.layer = 7;
    return q;
}

kit::MeshScene sceneWith(Block state, int x, int y, int z) {
    kit::MeshScene scene;
    scene.loadChunk(0, 0);
    scene.set(x, y, z, state);
    return scene;
}

TEST(MesherModels, SmoothLightIsWeightedOverTheQuadsCorners) {
    // A bottom slab neither occludes nor has the full-block shape.
    const Block slab = kitState("oak_slab[type=bottom]");
    RecordProvider provider(slab);
    kit::MeshScene scene = sceneWith(slab, 5, 66, 5);
    scene.setLight(4, 66, 5, 15, 12);  // west of the block, in its own row
    scene.setLight(5, 67, 5, 15, 9);   // above it

    struct Case {
        const char* what;
        float y;
        uint8_t lowX, highX;  // block bytes at x0 and x1
    };
    const Case cases[] = {
        // Inside the block: its own cell is the light cell; the west corners see 12, the east
        // ones 0; at pu 0.25 that is 0.75 x 12 = 9 -> 38.25, at pu 0.75 3 -> 12.75.
        {"inside: own cell", 0.5f, 38, 13},
        // On the block's top: the cell above is the light cell, every corner sees its 9.
        {"on the face: the neighbour", 1.0f, 38, 38},
    };
    const World world = scene.build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        provider.setModel({upQuad(0.25f, 0.75f, c.y)});
        const auto quads = quadsOf(meshAt(world, 0, sectionOf(64), 0, {}, &provider));
        ASSERT_EQ(quads.size(), 1u);
        const Quad& q = quads[0];
        EXPECT_EQ(q.facing, Face::Up);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(q.v[k].block, q.pos[k][0] < 5.5 ? c.lowX : c.highX) << k;
            EXPECT_EQ(q.v[k].sky, 255);
            EXPECT_EQ(q.v[k].shade, 255);
            EXPECT_EQ(q.v[k].layer, 7);
        }
    }
    // A full-shape block's flat inner face takes the neighbour's light too.
    const Block stone = kitState("stone");
    RecordProvider cube(stone);
    cube.setModel({upQuad(0.25f, 0.75f, 0.5f)});
    kit::MeshScene stoneScene = sceneWith(stone, 5, 66, 5);
    stoneScene.setLight(4, 66, 5, 15, 12);
    stoneScene.setLight(5, 67, 5, 15, 9);
    for (const Quad& q : quadsOf(meshAt(stoneScene.build(), 0, sectionOf(64), 0, {}, &cube)))
        for (const SectionVertex& v : q.v) EXPECT_EQ(v.block, 38);
}

TEST(MesherModels, FlatLightShadeAndCullfaces) {
    const Block slab = kitState("oak_slab[type=bottom]");
    RecordProvider provider(slab);
    kit::MeshScene scene = sceneWith(slab, 5, 66, 5);
    scene.setLight(5, 66, 5, 6, 3);
    scene.setLight(5, 67, 5, 4, 9);
    ModelQuad culled = upQuad(0, 1, 1);
    culled.cullface = Face::Up;
    culled.shadeFacing = Face::East;
    ModelQuad plain = upQuad(0, 1, 0.5f);
    plain.shade = 0;
    plain.axisAligned = 0;
    provider.setModel({culled, plain});
    World world = scene.build();
    auto quads = quadsOf(meshAt(world, 0, sectionOf(64), 0, MeshOptions{false, true, false}, &provider));
    ASSERT_EQ(quads.size(), 2u);
    // The culled quad takes the larger of its cell's and its neighbour's levels, each x 17.
    EXPECT_EQ(quads[0].v[0].sky, 6 * 17);
    EXPECT_EQ(quads[0].v[0].block, 9 * 17);
    EXPECT_EQ(quads[0].v[0].shade, 153);  // shaded as east
    EXPECT_EQ(quads[0].facing, Face::Up);
    EXPECT_EQ(quads[1].v[0].sky, 6 * 17);
    EXPECT_EQ(quads[1].v[0].block, 3 * 17);
    EXPECT_EQ(quads[1].v[0].shade, 255);  // no shade
    EXPECT_EQ(quads[1].facing, kNoFacing);

    // An occluding neighbour in the cullface direction drops the quad.
    scene.set(5, 67, 5, kitState("stone"));
    provider.drawAsCube(kitState("stone"));
    quads = quadsOf(meshAt(scene.build(), 0, sectionOf(64), 0, MeshOptions{false, true, false}, &provider));
    std::erase_if(quads, [](const Quad& q) { return q.v[0].layer == kCubeLayer; });  // the stone's own faces
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].facing, kNoFacing);
}

TEST(MesherModels, TintTablesAreFilledOncePerSection) {
    const Block stone = kitState("stone");
    RecordProvider provider(stone);
    provider.record.kind = RenderKind::Cube;
    provider.record.tintKind = TintKind::Grass;
    for (int f = 0; f < 6; ++f) provider.record.faceTint[f] = f == Face::Up ? 0 : -1;
    kit::MeshScene scene;
    scene.loadChunk(2, -1);
    scene.fill(32, 70, -13, 47, 70, -13, stone);  // a row along x at local z 3
    const World world = scene.build();

    SectionGeometry g = meshAt(world, 2, sectionOf(64), -1, {}, &provider);
    EXPECT_EQ(provider.tintCalls, 1);
    EXPECT_EQ(provider.origin, (std::array<int, 3>{32, 64, -16}));
    size_t tops = 0;
    for (const Quad& q : quadsOf(g)) {
        if (q.facing != Face::Up) {
            EXPECT_EQ(q.v[0].red, 255);
            EXPECT_EQ(q.v[0].blue, 255);
            continue;
        }
        // Each column's own grass colour: the tops do not merge.
        ++tops;
        EXPECT_EQ(q.hi(0) - q.lo(0), 1.0);
        EXPECT_EQ(q.v[0].red, 1);
        EXPECT_EQ(q.v[0].green, int(q.lo(0)));
        EXPECT_EQ(q.v[0].blue, 3);
    }
    EXPECT_EQ(tops, 16u);

    // Without biome tables the defaults of grass, foliage, dry foliage and water fill them, once.
    provider.withTables = false;
    provider.tintCalls = 0;
    g = meshAt(world, 2, sectionOf(64), -1, {}, &provider);
    EXPECT_EQ(provider.tintCalls, 1);
    EXPECT_EQ(provider.defaultKinds, (std::vector<uint8_t>{TintKind::Grass, TintKind::Foliage, TintKind::DryFoliage, TintKind::Water}));
    tops = 0;
    for (const Quad& q : quadsOf(g))
        if (q.facing == Face::Up) {
            ++tops;
            EXPECT_EQ(q.v[0].red, 0x10);
            EXPECT_EQ(q.hi(0) - q.lo(0), 16.0);
        }
    EXPECT_EQ(tops, 1u);

    // A fixed colour needs no table.
    provider.record.tintKind = TintKind::Fixed;
    provider.record.fixedColour = 0x123456;
    provider.tintCalls = 0;
    g = meshAt(world, 2, sectionOf(64), -1, {}, &provider);
    EXPECT_EQ(provider.tintCalls, 0);
    for (const Quad& q : quadsOf(g))
        if (q.facing == Face::Up) EXPECT_EQ((std::array<int, 3>{q.v[0].red, q.v[0].green, q.v[0].blue}), (std::array<int, 3>{0x12, 0x34, 0x56}));
}

TEST(MesherModels, AHugeModelKeepsOnlyWhatPackingTakes) {
    const Block slab = kitState("oak_slab[type=bottom]");
    RecordProvider provider(slab);
    std::vector<ModelQuad> quads(50000, upQuad(0, 1, 0.5f));
    for (ModelQuad& q : quads) q.ambientOcclusion = 0;
    ModelQuad east = upQuad(0, 1, 0.5f);
    east.facing = Face::East;
    east.ambientOcclusion = 0;
    quads.insert(quads.begin() + 25000, 10, east);
    ModelQuad glass = upQuad(0, 1, 0.25f);
    glass.renderLayer = 2;
    glass.ambientOcclusion = 0;
    quads.insert(quads.end(), 50000, glass);
    provider.setModel(quads);
    const World world = sceneWith(slab, 1, 65, 1).build();
    const SectionGeometry g = meshAt(world, 0, sectionOf(64), 0, {}, &provider);
    EXPECT_EQ(g.vertices[0].size(), (kSectionQuadBudget + 10) * 4);
    EXPECT_EQ(g.facings[0].size(), kSectionQuadBudget + 10u);
    EXPECT_EQ(g.vertices[2].size(), kSectionQuadBudget * 4);

    // Packing the kept quads gives what packing all of them would.
    SectionGeometry all = g;
    const std::vector<SectionVertex> up(g.vertices[0].begin(), g.vertices[0].begin() + 4);
    for (size_t i = kSectionQuadBudget; i < 50000; ++i) {
        all.vertices[0].insert(all.vertices[0].end(), up.begin(), up.end());
        all.facings[0].push_back(Face::Up);
        all.vertices[2].insert(all.vertices[2].end(), g.vertices[2].begin(), g.vertices[2].begin() + 4);
        all.facings[2].push_back(kNoFacing);
    }
    SectionUpload kept, full;
    sectionMeshUpload(kept, g);
    sectionMeshUpload(full, all);
    EXPECT_EQ(kept.vertices, full.vertices);
    EXPECT_EQ(kept.layerCounts, full.layerCounts);
    EXPECT_EQ(kept.groupCounts, full.groupCounts);
    EXPECT_EQ(kept.groupCounts[0][0], 40u);
}

}  // namespace
}  // namespace drovik
