// Items in the world on Mesa, through a recording stand-in for the world renderer's calls (the
// matrix, the vertex count, the light and flash bytes): the copies of dropped stacks and their
// offsets against python3's unsigned hash, the 64- and 96-block limits, the chunk test before
// the distance and the mesh, the ground transforms, primed TNT's fuse table and swelling, falling
// blocks by their block's item, and the held item's third-person display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/entity/item_entities.h"
#include "client/render/blocks/block_models.h"
#include "client/render/hand_matrices.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/fallback_terrain.h"
#include "client/render/world/model_mesh.h"
#include "client/render/world/world_renderer.h"
#include "client/world/block_physics.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/client/render/item_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

// Records each draw; every chunk column is there but the listed ones.
struct RecordingWorld final : ItemWorldTarget {
    struct Draw {
        std::array<float, 16> matrix;
        size_t vertices = 0;
        SectionVertex first;
    };
    bool hasChunk(int x, int z) const override {
        chunkCalls.push_back({x, z});
        return !missing.count({x, z});
    }
    void lightAt(int, int, int, int& s, int& b) const override { s = sky, b = block; }
    // The first vertex as drawn: its light bytes from the draw's levels.
    void drawMeshes(const std::vector<ItemDraw>& list) override {
        for (const ItemDraw& d : list) {
            const std::vector<SectionVertex>& v = d.mesh->vertices;
            SectionVertex first = v.empty() ? SectionVertex{} : v[0];
            first.sky = uint8_t(d.sky * 17), first.block = uint8_t(d.block * 17);
            draws.push_back({d.matrix.m, v.size(), first});
        }
    }
    std::set<std::pair<int, int>> missing;
    mutable std::vector<std::pair<int, int>> chunkCalls;
    int sky = 12, block = 5;
    std::vector<Draw> draws;
};

std::string cubeModel(const std::string& texture, const std::string& display = "") {
    return R"({"textures":{"all":")" + texture + R"("},"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{
        "up":{"texture":"#all"},"down":{"texture":"#all"},"north":{"texture":"#all"},
        "south":{"texture":"#all"},"east":{"texture":"#all"},"west":{"texture":"#all"}}}])" +
           (display.empty() ? "" : ",\"display\":" + display) + "}";
}
std::string plainDefinition(const std::string& model) {
    return R"({"model":{"type":"model","model":")" + model + R"("}})";
}

ItemEntity dropped(const ItemStack& stack, double x, double y, double z, int32_t number = 1) {
    ItemEntity e;
    e.stack = stack;
    e.position = e.previousPosition = {x, y, z};
    e.number = number;
    return e;
}

class HandWorldItemsGl : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        writePack();
    }
    // The block textures and models every test has, and the items' definitions.
    void writePack() {
        pack->textures.texture("block/grey", kit::solidImage(16, 16, {200, 200, 200, 255}));
        pack->textures.texture("block/white_concrete", kit::solidImage(16, 16, {255, 255, 255, 255}));
        pack->models.model("block/plain", cubeModel("block/grey"));
        pack->models.model("block/grounded", cubeModel("block/grey", R"({"ground":{"translation":[0,2,0],"scale":[0.5,0.5,0.5]}})"));
        pack->models.model("block/held", cubeModel("block/grey", R"({"thirdperson_righthand":{"rotation":[0,45,0],"translation":[2,0,0]}})"));
        for (const char* name : {"plain", "grounded", "held", "stone", "tnt"})
            pack->definition(name, plainDefinition(std::string("block/") + (name == std::string("stone") || name == std::string("tnt") ? "plain" : name)));
    }
    void TearDown() override {
        hand.reset();
        pack.reset();
        setItemRegistry(previous);
        gltest::GlTest::TearDown();
    }
    // Publishes air and the named items; `blockItems` maps blocks (by name) to items.
    void publish(const std::vector<std::string>& names, const std::vector<std::pair<std::string, std::string>>& blockItems = {}) {
        auto registry = std::make_shared<ItemRegistry>();
        ItemInfo air;
        air.name = air.model = "air";
        registry->addItem(air);
        for (const std::string& name : names) {
            ItemInfo info;
            info.name = info.model = name;
            registry->addItem(info);
        }
        const BlockRegistry& blocks = modeltest::kitRegistry();
        for (const auto& [block, item] : blockItems) {
            const auto state = blocks.parseState(block);
            ASSERT_TRUE(state) << block;
            registry->itemOfBlock[int32_t(blocks.stateInfo(*state).block)] = *registry->findItem(item);
        }
        items = registry;
        setItemRegistry(registry);
    }
    ItemStack stack(const std::string& name, int32_t count = 1) const { return ItemStack(*items->findItem(name), count); }
    // Publishes "plain" and "ring", a generated item of a 16-pixel picture with a hole in it (its
    // inner sides face every way), shaded by `shade` before it goes into the pack.
    template <typename Shade>
    void publishRing(Shade shade) {
        Image ring = kit::solidImage(16, 16, {230, 120, 40, 255});
        for (int y = 5; y < 11; ++y)
            for (int x = 4; x < 12; ++x) ring.pixels[(size_t(y) * 16 + size_t(x)) * 4 + 3] = 0;
        shade(ring);
        pack->textures.texture("item/ring", ring);
        pack->generatedModel("ring", {"item/ring"});
        pack->definition("ring", plainDefinition("item/ring"));
        publish({"plain", "ring"});
    }
    HandRenderer& renderer() {
        if (!hand)
            hand = std::make_unique<HandRenderer>(pack->resources, &pack->provider(modeltest::kitRegistry()), &pack->icons());
        return *hand;
    }
    static std::array<float, 3> translation(const RecordingWorld::Draw& d) { return {d.matrix[12], d.matrix[13], d.matrix[14]}; }

    std::shared_ptr<const ItemRegistry> previous = sharedItemRegistry();
    std::shared_ptr<ItemRegistry> items;
    std::unique_ptr<itemtest::ItemPack> pack = std::make_unique<itemtest::ItemPack>();
    std::unique_ptr<HandRenderer> hand;
    Matrix4f identity = Matrix4f::identity();
    std::array<double, 3> origin{0, 0, 0};
};

TEST_F(HandWorldItemsGl, CopiesOfDroppedStacksAndTheirOffsetsAgainstPython) {
    publish({"plain"});
    HandRenderer& r = renderer();
    // The count table.
    for (auto [count, copies] : std::vector<std::pair<int, size_t>>{{1, 1}, {2, 2}, {16, 2}, {17, 3}, {33, 4}, {49, 5}, {64, 5}}) {
        SCOPED_TRACE(count);
        RecordingWorld world;
        r.drawItemEntities(world, identity, origin, {dropped(stack("plain", count), 2, 0, 3)}, 0);
        EXPECT_EQ(world.draws.size(), copies);
    }
    // Python's unsigned hash of the copies 1 to 4 for three entity numbers.
    const std::string out = testing::entityCommandOutput(
        "python3 -c '\n"
        "M = 0xFFFFFFFF\n"
        "def h(x):\n"
        "  x &= M; x ^= x >> 15; x = (x * 0x2C1B3C6D) & M; x ^= x >> 12; x = (x * 0x297A2D39) & M; x ^= x >> 15\n"
        "  return x & 0xFFFFFF\n"
        "f = lambda x: 2 * h(x) / 2**24 - 1\n"
        "for n in (7, -3, 123456):\n"
        "  s = (n * 0x9E3779B1) & M\n"
        "  for k in range(1, 5):\n"
        "    e = (0x85EBCA6B - k * 0x6E3CA0BF) & M\n"
        "    print(repr(0.15 * f(s + e)), repr(0.05 * f(s + e + 0x85EBCA6B)), repr(0.15 * f(s + e + 0x0BD794D6)))\n"
        "'");
    std::istringstream lines(out);
    for (int32_t number : {7, -3, 123456}) {
        // At age 0, spin 0 and partial tick 0 the stack is not turned: copy k lies o_k from copy 0.
        RecordingWorld world;
        r.drawItemEntities(world, identity, origin, {dropped(stack("plain", 64), 2, 0, 3, number)}, 0);
        ASSERT_EQ(world.draws.size(), 5u);
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(std::to_string(number) + " copy " + std::to_string(k));
            std::array<double, 3> want{};
            ASSERT_TRUE(lines >> want[0] >> want[1] >> want[2]);
            const std::array<double, 3> o = itemCopyOffset(number, k);
            for (int c = 0; c < 3; ++c) {
                EXPECT_DOUBLE_EQ(o[size_t(c)], want[size_t(c)]);
                EXPECT_NEAR(translation(world.draws[size_t(k)])[size_t(c)] - translation(world.draws[0])[size_t(c)],
                            want[size_t(c)], 1e-5);
            }
        }
    }
}

TEST_F(HandWorldItemsGl, DistancesChunksGroundTransformsAndLight) {
    publish({"plain", "grounded"});
    HandRenderer& r = renderer();
    {
        // 64 blocks is drawn, 64.01 is not; an item whose chunk is missing is not even looked up.
        RecordingWorld world;
        world.missing = {{-1, 0}};
        r.drawItemEntities(world, identity, origin,
                           {dropped(stack("plain"), 64, 0, 0), dropped(stack("plain"), 64.01, 0, 0),
                            dropped(stack("grounded"), -1, 0, 0), dropped(ItemStack(), 1, 0, 0)},
                           0);
        EXPECT_EQ(world.draws.size(), 1u);
        EXPECT_EQ(world.chunkCalls.size(), 3u) << "not for the empty stack";
        EXPECT_EQ(pack->reads("zuriredev:items/grounded.json"), 0) << "the chunk test comes before the mesh";
        // The light bytes of the light at the item.
        ASSERT_FALSE(world.draws.empty());
        EXPECT_EQ(world.draws[0].first.sky, 12 * 17);
        EXPECT_EQ(world.draws[0].first.block, 5 * 17);
    }
    {
        // Without a "ground" display: a quarter size, 3/16 up, lifted 0.0625; with one of scale
        // 0.5 and 2/16 up, lifted 0.125. The model's corner (0, 0, 0) lands at the translation.
        RecordingWorld world;
        r.drawItemEntities(world, identity, origin, {dropped(stack("plain"), 2, 10, 3), dropped(stack("grounded"), 2, 10, 3)}, 0);
        ASSERT_EQ(world.draws.size(), 2u);
        EXPECT_FLOAT_EQ(world.draws[0].matrix[0], 0.25f);
        const std::array<float, 3> plain = translation(world.draws[0]), grounded = translation(world.draws[1]);
        EXPECT_NEAR(plain[0], 2 - 0.125, 1e-6);
        EXPECT_NEAR(plain[1], 10 + 0.1 + 0.0625 + 3.0 / 16 - 0.125, 1e-5);
        EXPECT_FLOAT_EQ(world.draws[1].matrix[0], 0.5f);
        EXPECT_NEAR(grounded[1], 10 + 0.1 + 0.125 + 2.0 / 16 - 0.25, 1e-5);
        EXPECT_NEAR(grounded[2], 3 - 0.25, 1e-6);
    }
    {
        // An empty list touches no GL state.
        RecordingWorld world;
        gltest::GlSpy spy;
        spy.wrapAll();
        r.drawItemEntities(world, identity, origin, {}, 0);
        r.drawFallingBlocks(world, identity, {}, {}, origin, 0);
        EXPECT_TRUE(spy.calls().empty());
        EXPECT_TRUE(world.chunkCalls.empty());
    }
}

TEST_F(HandWorldItemsGl, FallingBlocksAndPrimedTnt) {
    publish({"stone", "tnt"}, {{"stone", "stone"}, {"air", "stone"}});
    const BlockRegistry& blocks = modeltest::kitRegistry();
    HandRenderer& r = renderer();
    auto falling = [&](const char* state, double x, int32_t number = 1) {
        FallingBlock f;
        f.state = modeltest::kitState(state);
        f.x = f.prevX = x, f.y = f.prevY = 0, f.z = f.prevZ = 0;
        f.number = number;
        return f;
    };
    {
        // 96 blocks is drawn, beyond is not; a removed entry, a block without item and a state
        // beyond the registry (state 0's block: air, which this registry gives an item).
        RecordingWorld world;
        FallingBlock beyond = falling("stone", 1);
        beyond.state = Block(blocks.states.size() + 5);
        r.drawFallingBlocks(world, identity,
                            {falling("stone", 96), falling("stone", 96.01), falling("stone", 1, -1), falling("dirt", 1), beyond},
                            {}, origin, 0);
        ASSERT_EQ(world.draws.size(), 2u);
        // The unit block's bottom centre at the position, no display transform.
        EXPECT_FLOAT_EQ(world.draws[0].matrix[0], 1.0f);
        EXPECT_NEAR(translation(world.draws[0])[0], 95.5, 1e-5);
        EXPECT_NEAR(translation(world.draws[0])[1], 0, 1e-6);
        EXPECT_NEAR(translation(world.draws[0])[2], -0.5, 1e-6);
        EXPECT_EQ(world.draws[0].vertices, 24u);
    }
    {
        // The fuse table: white while fuse / 5 is even; the size from the last ten ticks.
        const uint16_t flash = pack->provider().textureLayer("zuriredev:block/white_concrete");
        for (int32_t fuse = 70; fuse <= 84; ++fuse) {
            SCOPED_TRACE(fuse);
            PrimedTnt t;
            t.fuse = fuse, t.number = 1;
            RecordingWorld world;
            r.drawFallingBlocks(world, identity, {}, {t}, origin, 0);
            ASSERT_EQ(world.draws.size(), 1u);
            const SectionVertex& v = world.draws[0].first;
            const bool white = fuse >= 80 || fuse < 75;
            EXPECT_EQ(v.red == 255 && v.shade == 255 && v.sky == 255 && v.block == 255 && v.layer == int16_t(flash), white);
            if (!white) EXPECT_EQ(v.sky, 12 * 17);
            EXPECT_FLOAT_EQ(world.draws[0].matrix[0], 1.0f);
        }
        EXPECT_NEAR(tntScale(0, 0), 1.19683, 1e-12);
        EXPECT_EQ(tntScale(9, 0), 1.0);  // r = 10
        PrimedTnt t;
        t.fuse = 0, t.number = 1, t.y = t.prevY = 3;
        RecordingWorld world;
        r.drawFallingBlocks(world, identity, {}, {t}, origin, 0);
        ASSERT_EQ(world.draws.size(), 1u);
        EXPECT_NEAR(world.draws[0].matrix[0], 1.19683, 1e-6);
        EXPECT_NEAR(translation(world.draws[0])[1], 3.5 - 0.5 * 1.19683, 1e-5) << "grown about its centre";
    }
}

TEST_F(HandWorldItemsGl, WithoutATntItemNoTntIsDrawn) {
    publish({"stone"});
    RecordingWorld world;
    PrimedTnt t;
    t.fuse = 40, t.number = 1;
    renderer().drawFallingBlocks(world, identity, {}, {t}, origin, 0);
    EXPECT_TRUE(world.draws.empty());
}

TEST_F(HandWorldItemsGl, AHeldItemUsesItsThirdPersonDisplayMirroredInTheLeftHand) {
    using namespace handmath;
    publish({"held"});
    HandRenderer& r = renderer();
    const ItemMesh& m = r.mesh(stack("held"));
    ASSERT_TRUE(m.thirdPersonRight.present);
    const Mat4d hand = T(1, 2, 3) * Ry(30);
    for (bool left : {false, true}) {
        SCOPED_TRACE(left);
        RecordingWorld world;
        r.drawItemInHand(world, identity, stack("held"), hand, left, 9, 4);
        ASSERT_EQ(world.draws.size(), 1u);
        const Mat4d want = hand * Rx(-90) * Ry(180) * T(left ? -1.0 / 16 : 1.0 / 16, 2.0 / 16, -10.0 / 16) *
                           displayTransformMatrix(m.thirdPersonRight, left) * T(-0.5, -0.5, -0.5);
        for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(world.draws[0].matrix[i], want[i], 1e-6) << i;
        EXPECT_EQ(world.draws[0].first.sky, 9 * 17);
        EXPECT_EQ(world.draws[0].first.block, 4 * 17);
    }
    RecordingWorld world;
    r.drawItemInHand(world, identity, ItemStack(), hand, false, 15, 0);
    EXPECT_TRUE(world.draws.empty());
}

// The world's own target over every chunk, lit by sky 15: its kept meshes (instanced, without
// what is out of view or turned away), or `copies` set, one lit copy of the mesh a draw through
// drawModelQuads, in the mesh's own order.
struct EverywhereTarget final : ItemWorldTarget {
    explicit EverywhereTarget(WorldRenderer& w) : world(w), kept(w) {}
    bool hasChunk(int, int) const override { return true; }
    void lightAt(int, int, int, int& s, int& b) const override { s = 15, b = 3; }
    void drawMeshes(const std::vector<ItemDraw>& draws) override {
        if (!copies) return kept.drawMeshes(draws);
        for (const ItemDraw& d : draws) {
            std::vector<SectionVertex> lit = d.mesh->vertices;
            for (SectionVertex& v : lit) v.sky = uint8_t(d.sky * 17), v.block = uint8_t(d.block * 17);
            world.drawModelQuads(d.matrix, lit);
        }
    }
    WorldRenderer& world;
    WorldItemTarget kept;
    bool copies = false;
};

TEST_F(HandWorldItemsGl, DroppedStacksDrawTheSamePixelsInstancedAsOneLitCopyADraw) {
    // A picture with a hole (inner sides facing every way), a cube, stacks of five copies all
    // round the eye, above and below it, behind it and beside the view, turned every way.
    publishRing([](Image& ring) {
        for (int y = 0; y < 16; ++y) ring.pixels[(size_t(y) * 16) * 4 + 1] = uint8_t(y * 15);
    });
    HandRenderer& r = renderer();
    WorldRenderer world(pack->provider(modeltest::kitRegistry()), 1, kFallbackFlat, 1);
    EverywhereTarget target(world);
    std::vector<ItemEntity> list;
    for (int i = 0; i < 48; ++i) {
        const double angle = i * 0.7, radius = 0.9 + (i % 5) * 0.5;
        ItemEntity e = dropped(stack(i % 3 == 0 ? "plain" : "ring", 64), std::sin(angle) * radius, -0.7 + (i % 4) * 0.45,
                               -std::cos(angle) * radius, i + 1);
        e.age = i * 11;
        e.spin = float(i) * 0.37f;
        list.push_back(e);
    }
    const Matrix4f view = Matrix4f::perspective(1.2f, 1, 0.05f, 100);
    auto picture = [&](bool copies) {
        target.copies = copies;
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        r.drawItemEntities(target, view, origin, list, 0.5);
        std::vector<uint8_t> rgb;
        const std::vector<uint8_t> rgba = gltest::readPixels(0, 0, 64, 64);
        for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
        return rgb;
    };
    const std::vector<uint8_t> copies = picture(true);
    gltest::GlSpy spy;
    spy.wrapAll();
    const std::vector<uint8_t> kept = picture(false);
    // The colour of every pixel (the alpha is no part of the picture: captures write it opaque).
    EXPECT_EQ(kept, copies) << "the same pixels";
    size_t covered = 0;
    for (size_t i = 0; i < kept.size(); i += 3) covered += kept[i] != 25 || kept[i + 1] != 51 || kept[i + 2] != 76;
    EXPECT_GT(covered, 400u);
    // Fewer quads went to the driver than 240 draws of whole meshes, in a few instanced draws.
    uint64_t quads = 0, meshQuads = 0;
    for (const gltest::GlCall& call : spy.calls("glDrawElementsInstanced")) quads += uint64_t(call.arg(1) / 6 * call.arg(4));
    for (const ItemEntity& e : list) meshQuads += 5 * r.mesh(e.stack).vertices.size() / 4;
    EXPECT_EQ(spy.count("glDrawElements"), 0u);
    EXPECT_LT(spy.count("glDrawElementsInstanced"), 60u);
    EXPECT_GT(quads, 0u);
    EXPECT_LT(quads * 2, meshQuads) << quads << " of " << meshQuads;
}

// The world's model meshes of the items, drawn without the facing groups turned away from the
// eye or with every face (the state's culling left to drop the faces turned away); each draw's
// groups as modelMeshGroupsDrawn gives them.
struct FacesTarget final : ItemWorldTarget {
    explicit FacesTarget(WorldRenderer& w) : world(w) {}
    bool hasChunk(int, int) const override { return true; }
    void lightAt(int, int, int, int& s, int& b) const override { s = 15, b = 3; }
    void drawMeshes(const std::vector<ItemDraw>& draws) override {
        std::vector<ModelMeshDraw> list;
        for (const ItemDraw& d : draws) {
            if (!d.mesh->gpu) d.mesh->gpu = world.makeModelMesh(d.mesh->drawnVertices());
            list.push_back({d.matrix, d.mesh->gpu.get(), uint8_t(d.sky), uint8_t(d.block)});
            groups.insert(modelMeshGroupsDrawn(*d.mesh->gpu, d.matrix, true));
        }
        world.drawModelMeshes(list, !everyFace);
    }
    WorldRenderer& world;
    bool everyFace = false;
    std::set<uint32_t> groups;
};

TEST_F(HandWorldItemsGl, CopiesTurnedEveryWayShowThePixelsOfEveryFaceWithoutTheGroupsTurnedAway) {
    // A picture with a hole (inner sides facing every way) and a cube, 160 copies in one list all
    // round the eye, turned every way, so that each set of one facing group of each axis is drawn
    // (one range of the mesh laid out twice over), and sets with both groups of an axis (the eye
    // between a group's planes: the ranges each group once), against the same copies drawing
    // every face.
    publishRing([](Image& ring) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                ring.pixels[(size_t(y) * 16 + size_t(x)) * 4 + 1] = uint8_t(y * 15);
                ring.pixels[(size_t(y) * 16 + size_t(x)) * 4 + 2] = uint8_t(x * 15);
            }
    });
    HandRenderer& r = renderer();
    WorldRenderer world(pack->provider(modeltest::kitRegistry()), 1, kFallbackFlat, 1);
    ASSERT_TRUE(world.drawsModelInstances());
    FacesTarget target(world);
    const Matrix4f view = Matrix4f::perspective(1.2f, 1, 0.05f, 100);
    using namespace handmath;
    std::vector<ItemDraw> draws;
    for (int i = 0; i < 160; ++i) {
        const ItemMesh& m = r.mesh(stack(i % 4 == 0 ? "plain" : "ring"));
        const double angle = i * 0.23, radius = 1.2 + (i % 7) * 0.35;
        // In front of the eye within the view's cone, a few straight ahead and close.
        const Mat4d place = i % 20 == 0 ? T(0, 0, -0.9 - (i % 3) * 0.2)
                                        : T(std::sin(angle) * 0.5 * radius, std::cos(angle * 1.7) * 0.45 * radius, -radius);
        const Mat4d model = place * Ry(i * 37.0) * Rx(i * 53.0) * Rz(i * 11.0) * S(0.4, 0.4, 0.4) * T(-0.5, -0.5, -0.5);
        draws.push_back({toFloat(toDouble(view) * model), &m, 15, i % 16});
    }
    auto picture = [&](const std::vector<ItemDraw>& list, bool everyFace) {
        target.everyFace = everyFace;
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glDisable(GL_BLEND);
        target.drawMeshes(list);
        std::vector<uint8_t> rgb;
        const std::vector<uint8_t> rgba = gltest::readPixels(0, 0, 64, 64);
        for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
        return rgb;
    };
    auto apart = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); i += 3) n += !std::equal(&a[i], &a[i] + 3, &b[i]);
        return n;
    };
    auto coverage = [](const std::vector<uint8_t>& rgb) {
        size_t n = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) n += rgb[i] != 25 || rgb[i + 1] != 51 || rgb[i + 2] != 76;
        return n;
    };
    gltest::GlSpy spy;
    spy.wrap<glDrawElementsInstanced>();
    const std::vector<uint8_t> culled = picture(draws, false);
    uint64_t culledQuads = 0;
    for (const gltest::GlCall& call : spy.calls("glDrawElementsInstanced")) culledQuads += uint64_t(call.arg(1) / 6 * call.arg(4));
    const size_t culledCalls = spy.count("glDrawElementsInstanced");
    const std::vector<uint8_t> every = picture(draws, true);
    uint64_t everyQuads = 0;
    for (const gltest::GlCall& call : spy.calls("glDrawElementsInstanced")) everyQuads += uint64_t(call.arg(1) / 6 * call.arg(4));
    everyQuads -= culledQuads;
    EXPECT_EQ(apart(culled, every), 0u) << "the same pixels";
    EXPECT_GT(coverage(every), 1500u);
    // The ring alone close up, seen nearly along its thickness through its hole (the eye between
    // the planes of its inner sides, whose faces turned towards it show through the hole).
    size_t closeCovered = 0;
    for (int turn = 0; turn < 9; ++turn) {
        SCOPED_TRACE(turn);
        const Mat4d model = T(0.05 * (turn % 3 - 1), 0.04 * (turn / 3 - 1), -1.3) * Ry((turn % 3 - 1) * 9.0 + 4) *
                            Rx((turn / 3 - 1) * 8.0 + 3) * S(1.1, 1.1, 1.1) * T(-0.5, -0.5, -0.5);
        const std::vector<ItemDraw> close{{toFloat(toDouble(view) * model), &r.mesh(stack("ring")), 15, 0}};
        const std::vector<uint8_t> closeCulled = picture(close, false), closeEvery = picture(close, true);
        EXPECT_EQ(apart(closeCulled, closeEvery), 0u) << "the same pixels close up";
        closeCovered += coverage(closeEvery);
    }
    EXPECT_GT(closeCovered, 9u * 1500);
    // Every set of one group of each axis was drawn, and sets with both groups of an axis.
    std::set<uint32_t> onePerAxis, both;
    for (uint32_t g : target.groups) {
        const uint32_t faces = g & 63u;
        if (faces == 0) continue;
        const bool one = __builtin_popcount(faces & 3u) == 1 && __builtin_popcount(faces & 12u) == 1 && __builtin_popcount(faces & 48u) == 1;
        (one ? onePerAxis : both).insert(faces);
    }
    EXPECT_EQ(onePerAxis.size(), 8u);
    EXPECT_FALSE(both.empty());
    // Fewer quads to the driver than every face, in about a draw a mesh and set of groups.
    EXPECT_LT(culledQuads * 3, everyQuads * 2) << culledQuads << " of " << everyQuads;
    EXPECT_LE(culledCalls, target.groups.size() * 2 + 2);
}

// Pixels of two pictures drawn from their joined sides and from a side a pixel: the pixels apart
// in each view, and the pixels the items cover.
struct PixelsApart {
    size_t apart = 0, covered = 0;
};

TEST_F(HandWorldItemsGl, JoinedSidesOfPicturesWhosePixelsAllDifferShowTheTexelsOfASideAPixel) {
    // Pictures in which every pixel has its own colour, so that a joined side shows a texel a
    // pixel: a ring (a hole, so inner sides facing every way), a checkerboard (the sides along a
    // line apart, joined across the clear pixels between), a blade (a diagonal band whose
    // staircase edges put each side in a line of its own) and a picture with holes in rows apart
    // (the sides along a line apart, opaque pixels on both sides of the line between them); with
    // layers of the pictures' size, four and sixteen times it, and half of it. The joined sides
    // are triangles where the pixels past an end of them are clear. Drawn from the joined sides
    // (instanced) and from one lit copy of the sides a pixel a draw: stacks all round the eye,
    // most of them small enough on the screen to be read from smaller mip levels, and the four
    // held close up, turned every way, their sides many pixels wide; and the stacks without
    // instanced draws, from the sides a pixel. Where a side's edge meets another surface, the
    // driver snaps the corners of the sides a pixel to its sub-pixel grid and the long edge of a
    // joined side not, so a pixel on such an edge may show the other surface: at most 3 of the
    // 4,096 pixels of a view apart (1 seen), and 1 in 1,000 of the items' pixels close up (14 of
    // about 38,000 seen; 11 with quads for the joined sides). Sides read from a smaller mip level
    // part 12 to 17 pixels in the view all round; sides a texel off, hundreds close up; the part
    // of a triangle off the board or the picture drawn, thousands; a triangle's leg over opaque
    // pixels of its own column, which the front read from a smaller level lets show, 86.
    struct Case {
        const char* name;
        int layerSize, pictureSize;
    };
    const Case cases[] = {{"layers of the pictures' size", 16, 16}, {"layers four times the pictures", 64, 16},
                          {"layers half the pictures", 16, 32}, {"layers sixteen times the pictures", 256, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hand.reset();
        pack = std::make_unique<itemtest::ItemPack>();
        writePack();
        if (c.layerSize != 16) pack->textures.texture("block/stone", kit::solidImage(c.layerSize, c.layerSize, {9, 9, 9, 255}));
        const int n = c.pictureSize;
        auto own = [n](Image& image, int x, int y) {
            uint8_t* p = &image.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4];
            p[0] = uint8_t(40 + x * 200 / n), p[1] = uint8_t(30 + y * 210 / n), p[2] = uint8_t((x * 7 + y * 13) & 255);
        };
        Image ring = kit::solidImage(n, n, {0, 0, 0, 255});
        Image board = kit::solidImage(n, n, {0, 0, 0, 0});
        Image blade = kit::solidImage(n, n, {0, 0, 0, 0});
        Image holes = kit::solidImage(n, n, {0, 0, 0, 255});
        auto alpha = [n](Image& image, int x, int y, uint8_t a) { image.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4 + 3] = a; };
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                for (Image* image : {&ring, &board, &blade, &holes}) own(*image, x, y);
                if (y >= n * 5 / 16 && y < n * 11 / 16 && x >= n / 4 && x < n * 3 / 4) alpha(ring, x, y, 0);
                if ((x + y) % 2 == 0) alpha(board, x, y, 255);
                // A band three pixels wide from corner to corner, its edges a staircase.
                if (x + y >= n - 2 && x + y <= n) alpha(blade, x, y, 255);
                // Holes two sixteenths high in two columns, in rows apart: the sides along a line
                // facing one way lie apart, with opaque pixels on both sides of the line between.
                const int k = x * 16 / n, j = y * 16 / n;
                if ((k == 4 || k == 9) && (j % 5 == 1 || j % 5 == 2)) alpha(holes, x, y, 0);
            }
        for (const auto& [name, picture] : {std::pair<std::string, Image>{"ring", ring}, {"board", board}, {"blade", blade}, {"holes", holes}}) {
            pack->textures.texture("item/" + name, picture);
            pack->generatedModel(name, {"item/" + name});
            pack->definition(name, plainDefinition("item/" + name));
        }
        publish({"plain", "ring", "board", "blade", "holes"});
        HandRenderer& r = renderer();
        WorldRenderer world(pack->provider(modeltest::kitRegistry()), 1, kFallbackFlat, 1);
        ASSERT_EQ(pack->provider().textureSize(), c.layerSize);
        // The ring's sides join; the board's across its gaps where each pixel has texels of its own.
        EXPECT_LT(r.mesh(stack("ring")).drawnVertices().size() * 4, r.mesh(stack("ring")).vertices.size());
        const ItemMesh& boardMesh = r.mesh(stack("board"));
        if (c.layerSize % n == 0) EXPECT_LT(boardMesh.drawnVertices().size() * 4, boardMesh.vertices.size());
        else EXPECT_EQ(boardMesh.drawnVertices().size(), boardMesh.vertices.size());

        EverywhereTarget target(world);
        const Matrix4f view = Matrix4f::perspective(1.2f, 1, 0.05f, 100);
        // Both pictures of one drawing, compared.
        auto compare = [&](const std::function<void()>& draw) {
            std::array<std::vector<uint8_t>, 2> rgb;
            for (int copies = 0; copies < 2; ++copies) {
                target.copies = copies == 1;
                glClearColor(0.1f, 0.2f, 0.3f, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                draw();
                const std::vector<uint8_t> rgba = gltest::readPixels(0, 0, 64, 64);
                for (size_t i = 0; i < rgba.size(); i += 4)
                    rgb[size_t(copies)].insert(rgb[size_t(copies)].end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
            }
            PixelsApart out;
            const uint8_t background[3] = {rgb[1][0], rgb[1][1], rgb[1][2]};  // a corner no item covers
            for (size_t i = 0; i < rgb[0].size(); i += 3) {
                out.apart += !std::equal(&rgb[0][i], &rgb[0][i] + 3, &rgb[1][i]);
                out.covered += !std::equal(&rgb[1][i], &rgb[1][i] + 3, background);
            }
            return out;
        };
        // Stacks all round the eye.
        std::vector<ItemEntity> list;
        for (int i = 0; i < 80; ++i) {
            const double angle = i * 0.7, radius = 0.9 + (i % 5) * 0.5;
            const char* name = i >= 48 ? (i % 2 == 0 ? "blade" : "holes") : i % 3 == 0 ? "plain" : i % 3 == 1 ? "ring" : "board";
            ItemEntity e = dropped(stack(name, 64), std::sin(angle) * radius,
                                   -0.7 + (i % 4) * 0.45, -std::cos(angle) * radius, i + 1);
            e.age = i * 11;
            e.spin = float(i) * 0.37f;
            list.push_back(e);
        }
        const PixelsApart round = compare([&] { r.drawItemEntities(target, view, origin, list, 0.5); });
        EXPECT_GT(round.covered, 400u);
        EXPECT_LE(round.apart, 3u) << "of " << round.covered;
        // Without instanced draws the world program draws the kept meshes, made of the sides a
        // pixel: the same pixels as the copies.
        const PFNGLDRAWELEMENTSINSTANCEDPROC instanced = glDrawElementsInstanced;
        glDrawElementsInstanced = nullptr;
        r.releaseMeshes();
        const PixelsApart oneEach = compare([&] { r.drawItemEntities(target, view, origin, list, 0.5); });
        glDrawElementsInstanced = instanced;
        r.releaseMeshes();
        EXPECT_EQ(oneEach.apart, 0u) << "without instanced draws";
        // Held close up, turned every way.
        PixelsApart close;
        for (const char* name : {"ring", "board", "blade", "holes"})
            for (int turn = 0; turn < 12; ++turn) {
                using namespace handmath;
                const Mat4d held = T(0, 0, -1.6) * Ry(turn * 31.0 + 12) * Rx(turn * 47.0 + 20) * S(1.2, 1.2, 1.2);
                const PixelsApart one = compare([&] { r.drawItemInHand(target, view, stack(name), held, turn % 2 == 1, 15, 3); });
                close.apart += one.apart;
                close.covered += one.covered;
            }
        EXPECT_GT(close.covered, 24000u);
        EXPECT_LE(close.apart * 1000, close.covered) << close.apart << " of " << close.covered;
    }
}

TEST_F(HandWorldItemsGl, AMeshGoesToGpuMemoryOnceAndBackWithTheCache) {
    publish({"held"});
    HandRenderer& r = renderer();
    WorldRenderer world(pack->provider(modeltest::kitRegistry()), 1, kFallbackFlat, 1);
    WorldItemTarget target(world);
    // Three blocks in front of the eye (a draw out of view draws nothing).
    const std::array<double, 16> hand = handmath::T(0, 0, -3);
    const Matrix4f view = Matrix4f::perspective(1.2f, 1, 0.05f, 100);
    gltest::GlSpy spy;
    spy.wrapAll();
    // A mesh's buffer ends in its 1,024-byte light table; a frame's instances are 68 bytes each.
    auto meshUploads = [&spy] {
        size_t n = 0;
        for (const gltest::GlCall& call : spy.calls("glBufferData")) n += call.arg(1) > 1024;
        return n;
    };
    for (int frame = 0; frame < 3; ++frame) r.drawItemInHand(target, view, stack("held"), hand, frame == 1, 15, 0);
    EXPECT_EQ(meshUploads(), 1u) << "one upload for three frames";
    EXPECT_EQ(spy.count("glBufferData"), 4u) << "and the instances of each frame";
    EXPECT_GE(spy.count("glDrawElementsInstanced"), 3u);
    EXPECT_EQ(spy.count("glDrawElements"), 0u);
    EXPECT_EQ(r.cachedMeshCount(), 1u);
    r.releaseMeshes();
    EXPECT_EQ(r.cachedMeshCount(), 0u);
    // Its buffer and vertex array are given back (the texture array made by the first draw is
    // the models').
    for (const std::string& name : spy.liveNames()) EXPECT_EQ(name.rfind("texture ", 0), 0u) << name;
    EXPECT_TRUE(spy.faults().empty());
    // The next draw builds and uploads the mesh anew.
    const size_t draws = spy.count("glDrawElementsInstanced");
    r.drawItemInHand(target, view, stack("held"), hand, false, 15, 0);
    EXPECT_EQ(meshUploads(), 2u);
    EXPECT_GT(spy.count("glDrawElementsInstanced"), draws);
}

}  // namespace
}  // namespace drovik
