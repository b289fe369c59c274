// Baking model elements into quads: corners, uvs, facings, rotations, uvlock, textures, the
// bake cache, and item model bakes.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "tests/client/render/blocks/model_test_support.h"

namespace drovik {
namespace {

using modeltest::ModelPack;
using nlohmann::json;

// The faces are written in a different order from the one they bake in, so a test that passes on
// quad order is not just echoing the text. Each face names its own direction as cullface, which
// lets a turn be checked on facing and cullface separately.
constexpr const char* kFullBlock = R"({
    "textures": {"all": "block/stone"},
    "elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": {
        "down": {"texture": "#all", "cullface": "down"}, "up": {"texture": "#all", "cullface": "up"},
        "north": {"texture": "#all", "cullface": "north"}, "south": {"texture": "#all", "cullface": "south"},
        "west": {"texture": "#all", "cullface": "west"}, "east": {"texture": "#all", "cullface": "east"}}}]
})";

// A model of one element with the given faces, from and to.
std::string oneElement(const std::string& element, const std::string& textures = R"({"all": "block/stone"})") {
    // The element is spliced in as raw JSON text, neither quoted nor checked, so callers can pass
    // a bare 5 or a string to see how baking treats an element that is no object.
    return R"({"textures": )" + textures + R"(, "elements": [)" + element + "]}";
}

// Copies the corner uvs into a vector so that one EXPECT_EQ compares all four. The comparison is
// exact: sixteenths of a block have exact float values, so the unturned rectangles need no
// tolerance.
std::vector<std::array<float, 2>> uvsOf(const ModelQuad& q) {
    return {{q.uv[0][0], q.uv[0][1]}, {q.uv[1][0], q.uv[1][1]}, {q.uv[2][0], q.uv[2][1]}, {q.uv[3][0], q.uv[3][1]}};
}

// Corners are compared in order, so a quad with the right outline but another starting corner or
// winding fails. The tolerance absorbs the rounding that sines and cosines bring into turned
// positions.
void expectNear(const ModelQuad& q, const std::vector<std::array<float, 3>>& corners) {
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(q.pos[i][a], corners[size_t(i)][size_t(a)], 1e-6) << "corner " << i << " axis " << a;
}

// Corner order of an unrotated face: top left, bottom left, bottom right, top right, with v
// growing downwards.
const std::vector<std::array<float, 2>> kFullUvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

TEST(ModelBaking, FullBlockGivesSixQuadsInFaceKeyOrder) {
    // Each table entry gives a texture's array layer and its transparency class; the 7 and 0 come
    // back below as layer and renderLayer.
    ModelPack pack({{"block/stone", {7, 0}}});
    pack.files.model("block/stone", kFullBlock);
    auto quads = pack.bake("block/stone");
    ASSERT_EQ(quads->size(), 6u);
    // Quads follow the alphabetical order of the face keys, not the order in the file. The other
    // tests index by it: 0 down, 1 east, 2 north, 3 south, 4 up, 5 west.
    const int order[6] = {Face::Down, Face::East, Face::North, Face::South, Face::Up, Face::West};
    for (size_t i = 0; i < 6; ++i) {
        const ModelQuad& q = (*quads)[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(q.facing, order[i]);
        EXPECT_EQ(q.cullface, order[i]);
        EXPECT_EQ(uvsOf(q), kFullUvs);
        EXPECT_EQ(q.layer, 7);
        EXPECT_EQ(q.tintIndex, -1);
        EXPECT_EQ(q.shade, 1);
        EXPECT_EQ(q.shadeFacing, -1);
        EXPECT_EQ(q.axisAligned, 1);
        EXPECT_EQ(q.ambientOcclusion, 1);
        EXPECT_EQ(q.renderLayer, 0);
    }
    // Seen from outside, the corners run counter-clockwise. For east the first two edges are (0,
    // -1, 0) and (0, 0, -1), whose cross product (1, 0, 0) points out of the block.
    expectNear((*quads)[1], {{1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}});  // east
    expectNear((*quads)[4], {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}});  // up
    expectNear((*quads)[2], {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}});  // north
}

// Quads keep the place of the face they came from: index 1 is still the model's east face after
// the turn, although it now points south. Code that looks for a side of the turned block must read
// facing, not the index.
TEST(ModelBaking, VariantRotationTurnsCornersFacingsAndCullfaces) {
    ModelPack pack;
    pack.files.model("block/stone", kFullBlock);
    // The two numbers are the x and y turns in degrees, in that order.
    auto turned = pack.bake("block/stone", 0, 90);
    ASSERT_EQ(turned->size(), 6u);
    // The east face moves to the south side.
    const ModelQuad& east = (*turned)[1];
    EXPECT_EQ(east.facing, Face::South);
    EXPECT_EQ(east.cullface, Face::South);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(east.pos[i][2], 1.0f, 1e-6);
    EXPECT_EQ(uvsOf(east), kFullUvs);  // without uvlock the texture turns with the face
    // Face by face, each quad's facing and cullface agree with the turned direction.
    const int turnedY90[6] = {Face::Down, Face::South, Face::East, Face::West, Face::Up, Face::North};
    // The north face, at index 2, shows the sense of the turn: it ends up facing east, and its
    // cullface has to follow, or the quad would be hidden by the wrong neighbour.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ((*turned)[i].facing, turnedY90[i]) << i;
        EXPECT_EQ((*turned)[i].cullface, turnedY90[i]) << i;
    }
    auto tipped = pack.bake("block/stone", 90, 0);
    EXPECT_EQ((*tipped)[4].facing, Face::North);  // x = 90 turns the top to the north
    EXPECT_EQ((*tipped)[4].cullface, Face::North);
}

TEST(ModelBaking, DirectionHelpers) {
    // The columns follow the numeric values of the directions, so the unturned row is simply 0 to
    // 5. The last row fixes the order of the turns: x = 90 takes up to north, then y = 90 takes
    // north to east. With y first, up would stay up and end at north.
    struct Turn {
        int x, y;
        int expected[6];  // for east, west, up, down, south, north
    } turns[] = {
        {0, 0, {0, 1, 2, 3, 4, 5}},
        {0, 90, {Face::South, Face::North, Face::Up, Face::Down, Face::West, Face::East}},
        {0, 180, {Face::West, Face::East, Face::Up, Face::Down, Face::North, Face::South}},
        {0, 270, {Face::North, Face::South, Face::Up, Face::Down, Face::East, Face::West}},
        {90, 0, {Face::East, Face::West, Face::North, Face::South, Face::Up, Face::Down}},
        {180, 0, {Face::East, Face::West, Face::Down, Face::Up, Face::North, Face::South}},
        {270, 0, {Face::East, Face::West, Face::South, Face::North, Face::Down, Face::Up}},
        {90, 90, {Face::South, Face::North, Face::East, Face::West, Face::Up, Face::Down}},
    };
    for (const Turn& t : turns)
        for (int d = 0; d < 6; ++d) EXPECT_EQ(rotateDirection(d, t.x, t.y), t.expected[d]) << t.x << "/" << t.y << " " << d;

    struct Name {
        const char* name;
        int direction;
    } names[] = {{"east", 0}, {"west", 1}, {"up", 2}, {"down", 3}, {"south", 4}, {"north", 5},
                 {"East", -1}, {"", -1}, {"bottom", -1}, {"top", -1}};
    // Names match exactly, case included, and anything else gives -1, the same value a quad
    // carries when it has no cullface.
    for (const Name& n : names) EXPECT_EQ(directionFromName(n.name), n.direction) << n.name;

    // The largest component by size decides, and ties go to y before x before z: (1, -1, 1) is
    // down and (2, 1, 2) is east. The zero vector, negative zero included, counts as up, so a quad
    // without a usable normal still gets a direction.
    struct Dominant {
        Point3 v;
        int direction;
    } dominants[] = {{{0, 0, 0}, Face::Up},   {{1, 1, 1}, Face::Up},     {{1, -1, 1}, Face::Down},
                     {{2, 1, 2}, Face::East}, {{-2, 1, 2}, Face::West},  {{1, 1, 2}, Face::South},
                     {{1, 1, -2}, Face::North}, {{0, -0.0, 0}, Face::Up}};
    for (const Dominant& d : dominants) EXPECT_EQ(directionOf(d.v), d.direction) << d.v[0] << "," << d.v[1] << "," << d.v[2];

    // The turn is about the block's centre, not its corner. For y = 90 that amounts to x' = 1 - z
    // and z' = x, so (1, 0.25, 0.5) becomes (0.5, 0.25, 1), in line with east turning to south.
    const Point3 p = rotateVariant({1, 0.25, 0.5}, 0, 90);
    EXPECT_NEAR(p[0], 0.5, 1e-12);
    EXPECT_NEAR(p[1], 0.25, 1e-12);
    EXPECT_NEAR(p[2], 1.0, 1e-12);
}

TEST(ModelBaking, UvlockFollowsTheTurnedPositions) {
    ModelPack pack;
    // The box is uneven in all three axes, and its top has an odd uv and a rotation of its own, so
    // a texture that was not locked to the turned position would show up in the numbers.
    pack.files.model("block/slab", oneElement(R"({"from": [0, 0, 0], "to": [16, 8, 4], "faces": {
        "up": {"texture": "#all", "uv": [3, 3, 5, 5], "rotation": 90}, "east": {"texture": "#all"}}})"));
    auto locked = pack.bake("block/slab", 0, 90, true);
    ASSERT_EQ(locked->size(), 2u);
    // Traced for corner 0: the model point (0, 0.5, 0) turns to (1, 0.5, 0), so its uv must be (1,
    // 0). The rectangle given in the file would keep u and v between 3/16 and 5/16.
    const ModelQuad& up = (*locked)[1];
    EXPECT_EQ(up.facing, Face::Up);
    // u = P.x, v = P.z of each turned corner; the face's "uv" and "rotation" have no effect.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(up.uv[i][0], up.pos[i][0], 1e-6) << i;
        EXPECT_NEAR(up.uv[i][1], up.pos[i][2], 1e-6) << i;
    }
    // The strip was z 0 to 0.25 and now spans x 0.75 to 1. It is half a block high, so v runs from
    // 0.5 at its top to 1 at the ground.
    const ModelQuad& east = (*locked)[0];  // now facing south: u = P.x, v = 1 - P.y
    EXPECT_EQ(east.facing, Face::South);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(east.uv[i][0], east.pos[i][0], 1e-6) << i;
        EXPECT_NEAR(east.uv[i][1], 1 - east.pos[i][1], 1e-6) << i;
    }
    // At x = y = 0 uvlock changes nothing, but it is its own cache entry.
    auto plain = pack.bake("block/slab");
    auto lockedZero = pack.bake("block/slab", 0, 0, true);
    // This compares the returned pointers, so it proves two separate bakes; the uvs are compared
    // below.
    EXPECT_NE(plain, lockedZero);
    ASSERT_EQ(plain->size(), lockedZero->size());
    for (size_t i = 0; i < plain->size(); ++i) EXPECT_EQ(uvsOf((*plain)[i]), uvsOf((*lockedZero)[i]));
    // With uvlock off, or without a turn, the face's own uv and rotation count again. Rotation 90
    // moves every corner on by one: corner 0 takes (3, 5), which corner 1 would have had
    // unrotated.
    EXPECT_EQ(uvsOf((*plain)[1]), (std::vector<std::array<float, 2>>{{3 / 16.f, 5 / 16.f}, {5 / 16.f, 5 / 16.f},
                                                                        {5 / 16.f, 3 / 16.f}, {3 / 16.f, 3 / 16.f}}));
}

TEST(ModelBaking, DefaultUvRectangles) {
    ModelPack pack;
    // The six bounds are chosen so that a swapped axis or a forgotten 16 - x gives a different
    // rectangle. The empty face objects still bake a quad each, with everything left to defaults.
    pack.files.model("block/box", oneElement(R"({"from": [1, 2, 3], "to": [9, 12, 14], "faces": {
        "down": {}, "up": {}, "north": {}, "south": {}, "west": {}, "east": {}}})"));
    auto quads = pack.bake("block/box");
    ASSERT_EQ(quads->size(), 6u);
    // (R0, R1) at corner 0, then (R0, R3), (R2, R3), (R2, R1); in 1/16.
    auto rect = [](float r0, float r1, float r2, float r3) {
        return std::vector<std::array<float, 2>>{{r0 / 16, r1 / 16}, {r0 / 16, r3 / 16}, {r2 / 16, r3 / 16}, {r2 / 16, r1 / 16}};
    };
    EXPECT_EQ(uvsOf((*quads)[0]), rect(1, 2, 9, 13));   // down: f.x, 16 - t.z, t.x, 16 - f.z
    // Traced for z 3 to 14 and y 2 to 12: 16 - 14 = 2, 16 - 12 = 4, 16 - 3 = 13 and 16 - 2 = 14.
    // East looks along the z axis backwards, hence the subtraction that west does not need for u.
    EXPECT_EQ(uvsOf((*quads)[1]), rect(2, 4, 13, 14));  // east: 16 - t.z, 16 - t.y, 16 - f.z, 16 - f.y
    EXPECT_EQ(uvsOf((*quads)[2]), rect(7, 4, 15, 14));  // north: 16 - t.x, 16 - t.y, 16 - f.x, 16 - f.y
    EXPECT_EQ(uvsOf((*quads)[3]), rect(1, 4, 9, 14));   // south: f.x, 16 - t.y, t.x, 16 - f.y
    EXPECT_EQ(uvsOf((*quads)[4]), rect(1, 3, 9, 14));   // up: f.x, f.z, t.x, t.z
    EXPECT_EQ(uvsOf((*quads)[5]), rect(3, 4, 14, 14));  // west: f.z, 16 - t.y, t.z, 16 - f.y
}

TEST(ModelBaking, FaceUvRotation) {
    struct Case {
        // Raw JSON text, so a case can also be a string or an array. The angle is cut down to
        // whole quarter turns, not rounded: 45 gives none and 135.5 gives one. It then wraps
        // around, so 450 acts as 90 and -90 as 270. Values of another type or far out of range
        // mean no rotation.
        const char* rotation;
        std::vector<std::array<float, 2>> uvs;
    } cases[] = {
        {"0", kFullUvs},
        {"90", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},  // corner 0 gets (R0, R3)
        {"180", {{1, 1}, {1, 0}, {0, 0}, {0, 1}}},
        {"270", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}},
        {"-90", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}},
        {"450", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"45", kFullUvs},
        {"135.5", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {"\"90\"", kFullUvs},
        {"1e30", kFullUvs},
        {"[90]", kFullUvs},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh pack: bakes are cached by model name and turn, so a second
        // "block/m" in the same pack would return the first case's quads.
        ModelPack pack;
        pack.files.model("block/m", oneElement(std::string(R"({"from": [0, 0, 0], "to": [16, 16, 16], "faces": {
            "north": {"texture": "#all", "rotation": )") + c.rotation + "}}}"));
        auto quads = pack.bake("block/m");
        ASSERT_EQ(quads->size(), 1u) << c.rotation;
        EXPECT_EQ(uvsOf(quads->front()), c.uvs) << c.rotation;
    }
}

TEST(ModelBaking, ElementRotationAndRescale) {
    struct Case {
        const char* rotation;
        // Corner 0 starts half a block from the centre line, and a plain turn keeps that distance.
        // Rescaling divides it by the cosine: 0.5 / cos 45 is about 0.707. At 90 degrees the
        // divisor is held at 0.1, which gives 5 instead of a division by almost zero. The cases
        // without an origin still expect 0.5, which holds only if the default origin is the
        // block's centre.
        double distance;  // of corner 0 from the vertical centre line
        bool axisAligned;
    } cases[] = {
        {R"({"origin": [8, 8, 8], "axis": "y", "angle": 45, "rescale": true})", 0.5 * 1.41421356, false},
        {R"({"origin": [8, 8, 8], "axis": "y", "angle": 45})", 0.5, false},
        {R"({"origin": [8, 8, 8], "axis": "y", "angle": 22.5, "rescale": true})", 0.5 / std::cos(22.5 * 3.14159265358979323846 / 180), false},
        {R"({"origin": [8, 8, 8], "axis": "y", "angle": 90, "rescale": true})", 5.0, true},  // 1 / max(cos, 0.1)
        {R"({"origin": [8, 8, 8], "axis": "y", "angle": 0, "rescale": true})", 0.5, true},
        {R"({"axis": "y", "angle": 45, "rescale": "yes"})", 0.5, false},
        {R"({"axis": 7, "angle": 45})", 0.5, false},  // any other axis is y
        {R"({"axis": "y", "angle": "45"})", 0.5, true},
        {R"("spin")", 0.5, true},
    };
    for (const Case& c : cases) {
        ModelPack pack;
        // A vertical plane through the centre, facing north.
        pack.files.model("block/cross", oneElement(std::string(R"({"from": [0, 0, 8], "to": [16, 16, 8],
            "rotation": )") + c.rotation + R"(, "faces": {"north": {"texture": "#all"}}})"));
        auto quads = pack.bake("block/cross");
        ASSERT_EQ(quads->size(), 1u) << c.rotation;
        const ModelQuad& q = quads->front();
        // A distance is the same for either sense of the turn; the tilted model further down pins
        // the sense.
        EXPECT_NEAR(std::hypot(q.pos[0][0] - 0.5, q.pos[0][2] - 0.5), c.distance, 1e-5) << c.rotation;
        EXPECT_NEAR(q.pos[0][1], 1.0, 1e-6) << c.rotation;  // the y axis stays
        // A turn of 90 degrees leaves the quad axis aligned, while 45 and 22.5 do not. An angle
        // that is a string is ignored, so that quad stays aligned too.
        EXPECT_EQ(q.axisAligned, c.axisAligned ? 1 : 0) << c.rotation;
    }
    // Rotation about x with the origin off centre.
    ModelPack pack;
    pack.files.model("block/tilted", oneElement(R"({"from": [0, 0, 0], "to": [16, 0, 16],
        "rotation": {"origin": [0, 0, 0], "axis": "x", "angle": 90}, "faces": {"up": {"texture": "#all"}}})"));
    // The reference outlives the pointer that bake returns; it relies on the pack's cache keeping
    // the quads alive.
    const ModelQuad& q = pack.bake("block/tilted")->front();
    // About x, y' = cos * y - sin * z and z' = sin * y + cos * z: the far edge (z = 1) goes down to y = -1.
    expectNear(q, {{0, 0, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}});
    // The facing comes from the turned geometry, not from the face's key: the normal (0, 1, 0)
    // turns to (0, 0, 1).
    EXPECT_EQ(q.facing, Face::South);
}

TEST(ModelBaking, FaceMembers) {
    ModelPack pack({{"block/leaves", {4, 1}}, {"block/water", {5, 2}}, {"block/glass", {6, 0}}});
    // Each face tries another way to give a member badly or unusually, while the shade members sit
    // on the element and so apply to all six quads.
    pack.files.model("block/m", oneElement(R"({"from": [0, 0, 0], "to": [16, 16, 16], "shade": false,
        "shade_direction_override": "east", "faces": {
        "down": {"texture": "#leaves", "tintindex": 300},
        "east": {"texture": "#glass", "tintindex": 200, "cullface": "sideways"},
        "north": {"texture": "#nothing", "tintindex": -1, "cullface": 5},
        "south": {"texture": "block/water", "tintindex": "0"},
        "up": {"tintindex": 1e30},
        "west": {"texture": 7, "tintindex": 3}}})",
                                            R"({"leaves": "block/leaves", "glass": {"sprite": "block/glass", "force_translucent": true}})"));
    // The child has no elements and inherits those of block/m, but its own texture variable wins
    // over the parent's when "#leaves" is resolved.
    pack.files.rawFile("zuriredev/models/block/m_ao.json",
                       R"({"parent": "block/m", "ambientocclusion": false, "textures": {"leaves": "~zuriredev:block/leaves"}})");
    auto quads = pack.bake("block/m", 0, 90);
    ASSERT_EQ(quads->size(), 6u);
    struct Expected {
        uint16_t layer;
        // Stored in a signed byte: 300 - 256 = 44 and 200 - 256 = -56. A tint index of 128 or more
        // can therefore come out negative.
        int8_t tint;
        uint8_t renderLayer;
        int8_t cullface;
    } expected[6] = {
        {4, 44, 1, -1},   // low 8 bits of 300; the layer's transparency class
        {6, -56, 2, -1},  // 200 keeps its low 8 bits; "~" draws translucent; an unknown cullface name
        {0, -1, 0, -1},   // an unresolved reference is the missing texture
        {5, -1, 2, -1},   // a tint index that is a string counts as absent
        {0, -1, 0, -1},   // "#missing" by default; 1e30 is no 32-bit integer
        {0, 3, 0, -1},    // a texture that is no string is the default
    };
    for (size_t i = 0; i < 6; ++i) {
        const ModelQuad& q = (*quads)[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(q.layer, expected[i].layer);
        EXPECT_EQ(q.tintIndex, expected[i].tint);
        EXPECT_EQ(q.renderLayer, expected[i].renderLayer);
        EXPECT_EQ(q.cullface, expected[i].cullface);
        EXPECT_EQ(q.shade, 0);
        EXPECT_EQ(q.shadeFacing, Face::South);  // "east" turned by y = 90
        EXPECT_EQ(q.ambientOcclusion, 1);
    }
    // One lookup for each face, in quad order and without merging repeats. Unresolved, absent and
    // non-string textures all ask for the same fallback name.
    EXPECT_EQ(pack.table.asked(), (std::vector<std::string>{"block/leaves", "block/glass", "missingno", "block/water",
                                                            "missingno", "missingno"}));
    auto ao = pack.bake("block/m_ao");
    EXPECT_EQ((*ao)[0].ambientOcclusion, 0);
    // The leaves are class 1 in the table; the "~" on the child's texture raises them to
    // translucent.
    EXPECT_EQ((*ao)[0].renderLayer, 2);
    EXPECT_EQ(pack.table.asked().back(), "missingno");
    // Texture names reach the lookup without "zuriredev:".
    EXPECT_EQ(pack.table.asked()[6], "block/leaves");
    EXPECT_EQ((*ao)[0].layer, 4);
}

TEST(ModelBaking, ElementsOfTheWrongShapeAreSkipped) {
    // Damage is contained at the level where it occurs. A bad coordinate or face list drops the
    // whole element, while an unknown face name or a face that is no object drops only that face:
    // of the four entries in the mixed case, just "down" remains.
    struct Case {
        const char* element;
        size_t quads;
    } cases[] = {
        {R"({"from": [0, 0, 0], "to": [16, 16, 16], "faces": {"up": {}}})", 1},
        {R"({"from": [0, 0, "0"], "to": [16, 16, 16], "faces": {"up": {}}})", 0},
        {R"({"from": [0, 0], "to": [16, 16, 16], "faces": {"up": {}}})", 0},
        {R"({"from": [0, 0, 0, 0], "to": [16, 16, 16], "faces": {"up": {}}})", 0},
        {R"({"from": [0, 0, 0], "to": {"x": 16}, "faces": {"up": {}}})", 0},
        {R"({"from": [0, 0, 0], "to": [16, null, 16], "faces": {"up": {}}})", 0},
        {R"({"to": [16, 16, 16], "faces": {"up": {}}})", 0},
        {R"({"from": [0, 0, 0], "to": [16, 16, 16], "faces": []})", 0},
        {R"({"from": [0, 0, 0], "to": [16, 16, 16]})", 0},
        {R"({"from": [0, 0, 0], "to": [16, 16, 16], "faces": {"bogus": {}, "up": 5, "Down": {}, "down": {}}})", 1},
        {R"(5)", 0},
        {R"("element")", 0},
    };
    for (const Case& c : cases) {
        ModelPack pack;
        pack.files.model("block/m", oneElement(c.element));
        EXPECT_EQ(pack.bake("block/m")->size(), c.quads) << c.element;
    }
    // A "uv" that is not four finite numbers keeps the default rectangle.
    for (const char* uv : {R"([0, 0, 16])", R"([0, 0, "16", 16])", R"({"u": 0})", R"("0 0 16 16")", R"([0, 0, 16, 16, 16])"}) {
        ModelPack pack;
        pack.files.model("block/m", oneElement(std::string(R"({"from": [0, 0, 0], "to": [16, 16, 16], "faces": {
            "north": {"uv": )") + uv + "}}}"));
        auto quads = pack.bake("block/m");
        ASSERT_EQ(quads->size(), 1u) << uv;
        EXPECT_EQ(uvsOf(quads->front()), kFullUvs) << uv;
    }
}

TEST(ModelBaking, TheBakeCache) {
    ModelPack pack;
    pack.files.model("block/stone", kFullBlock);
    // The equalities here compare pointers: the same pointer means a cache hit, while a different
    // one means a separate entry even if the quads are alike.
    auto a = pack.bake("block/stone");
    EXPECT_EQ(pack.bake("zuriredev:block/stone"), a);  // the prefix is stripped before the key is made
    auto locked = pack.bake("block/stone", 0, 0, true);
    EXPECT_NE(locked, a);  // "stone|0|0" and "stone|0|0|L" are two entries
    EXPECT_EQ(uvsOf(locked->front()), uvsOf(a->front()));
    // The x and y turns have separate places in the key, so swapping them must not hit the same
    // entry.
    EXPECT_NE(pack.bake("block/stone", 0, 90), pack.bake("block/stone", 90, 0));
    EXPECT_EQ(pack.bake("block/stone", 0, 90), pack.bake("block/stone", 0, 90));
    // A missing model bakes to an empty vector, cached like any other.
    auto missing = pack.bake("block/missing");
    EXPECT_TRUE(missing->empty());
    EXPECT_EQ(pack.bake("block/missing"), missing);
    // A failed read is remembered as well, so asking again does not touch the files. The stone
    // file is read once although it was baked under several turns, because the parsed model is
    // kept apart from the bakes.
    EXPECT_EQ(pack.reads("zuriredev:models/block/missing.json"), 1);
    EXPECT_EQ(pack.reads("zuriredev:models/block/stone.json"), 1);
    // Operations that need the models mutex refuse to run without it.
    BlockModelCaches::ModelsLock none;
    // The caller hands its lock in as proof that it holds the mutex. A default-made lock holds
    // none, and each of these calls throws std::logic_error.
    EXPECT_THROW(pack.caches.bakeQuads(none, "block/stone", 0, 0, false), std::logic_error);
    EXPECT_THROW(pack.caches.rawModel(none, "block/stone"), std::logic_error);
    EXPECT_THROW(pack.caches.blockStateDefinition(none, "stone"), std::logic_error);
}

TEST(ModelBaking, ItemModels) {
    ModelPack pack;
    pack.files.model("item/generated", R"({"parent": "builtin/generated", "gui_light": "front",
        "display": {"ground": {"scale": [0.5, 0.5, 0.5]}}})");
    // layer0 takes two steps, from "#base" to the prefixed name, and the prefix is dropped at the
    // end. The parent is named with a prefix here and without one in the next model; both forms
    // find the same file.
    pack.files.model("item/gem", R"({"parent": "zuriredev:item/generated", "textures": {
        "layer0": "#base", "base": "zuriredev:item/gem", "layer2": "item/gem_glint", "particle": "#base"}})");
    // A layer that is present but cannot be resolved keeps its place under the fallback name, so
    // later layers do not shift. Only an absent layer ends the list, as layer2 of the gem shows.
    pack.files.model("item/broken_layers", R"({"parent": "item/generated", "textures": {
        "layer0": "#nothing", "layer1": "mod:item/x", "layer2": ""}})");
    pack.files.model("item/chest", R"({"parent": "builtin/entity", "textures": {"particle": "block/oak_planks"}})");
    pack.files.model("block/stone", kFullBlock);
    pack.files.model("item/stone", R"({"parent": "block/stone"})");
    pack.files.model("item/bare", R"({"textures": {"particle": "#missing"}})");

    ItemModelBake gem = pack.caches.bakeModel("zuriredev:item/gem");
    EXPECT_TRUE(gem.found);
    EXPECT_TRUE(gem.generated);
    EXPECT_FALSE(gem.entity);
    EXPECT_EQ(gem.layers, (std::vector<std::string>{"item/gem"}));  // layer2 without layer1 is not listed
    // A generated item has a list of layers instead of baked quads, so the pointer is null here
    // and callers must test it first.
    EXPECT_FALSE(gem.quads);
    EXPECT_EQ(gem.guiLight, "front");
    EXPECT_EQ(gem.particle, "item/gem");
    // The display transform is inherited from the parent, as the gem has none of its own.
    EXPECT_EQ(gem.display.at("ground").scale[1], 0.5f);

    ItemModelBake broken = pack.caches.bakeModel("item/broken_layers");
    EXPECT_EQ(broken.layers, (std::vector<std::string>{"missingno", "mod:item/x", "missingno"}));

    ItemModelBake chest = pack.caches.bakeModel("item/chest");
    EXPECT_TRUE(chest.entity);
    EXPECT_EQ(chest.particle, "block/oak_planks");
    // No model in this chain sets gui_light, so this is the default.
    EXPECT_EQ(chest.guiLight, "side");

    ItemModelBake stone = pack.caches.bakeModel("item/stone");
    ASSERT_TRUE(stone.quads);
    EXPECT_EQ(stone.quads->size(), 6u);
    EXPECT_EQ(stone.quads, pack.bake("item/stone"));  // shared with the bake cache
    EXPECT_EQ(stone.particle, "");

    ItemModelBake bare = pack.caches.bakeModel("item/bare");
    // A model file without elements or a known built-in parent counts as found but has no quads,
    // unlike a missing file, which is reported as not found.
    EXPECT_TRUE(bare.found);
    EXPECT_FALSE(bare.quads);
    EXPECT_EQ(bare.particle, "");
    EXPECT_FALSE(pack.caches.bakeModel("item/missing").found);
}

}  // namespace
}  // namespace drovik
