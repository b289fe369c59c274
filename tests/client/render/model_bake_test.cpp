// Posing and baking part trees: the transform of a pose, composition, the face shade, hidden
// skin layers, the output order and layout, and a random tree against python3 in doubles.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/model_bake.h"
#include "tests/client/render/entity_test_support.h"

namespace drovik {
namespace {

// All four corners sit at the same point, so a test can read the baked position from any vertex.
// Only u differs, 0, 0.25, 0.5 and 0.75, and so tells which corner a vertex came from.
ModelPolygon quadWithNormal(std::array<float, 3> normal, float x = 1, float y = 0, float z = 0) {
    ModelPolygon p;
    for (size_t k = 0; k < 4; ++k) p.vertices[k] = {x, y, z, float(k) * 0.25f, 0.5f};
    p.normal = normal;
    return p;
}

// Both transforms are the identity, so what comes out is the part's own pose alone, with model
// pixels turned into blocks by a division by 16.
std::vector<EntityVertex> bake(const ModelPartTree& tree, SkinLayers layers = {}) {
    std::vector<EntityVertex> out;
    bakeModelPart(tree, PartTransform::identity(), PartTransform::identity(), layers, out);
    return out;
}

// The offset must not be scaled: x = 1 gives 1 x 2 + 16 = 18 pixels, or 1.125 blocks. Moving first
// would give (1 + 16) x 2 = 34 pixels, or 2.125.
TEST(ModelBake, ScaleThenOffset) {
    ModelPartTree part;
    part.pose.scale = {2, 2, 2};
    part.pose.translation = {16, 0, 0};
    part.polygons = {quadWithNormal({0, 1, 0})};
    const std::vector<EntityVertex> v = bake(part);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 1.125f);
    EXPECT_FLOAT_EQ(v[0].y, 0.0f);
    EXPECT_FLOAT_EQ(v[0].z, 0.0f);
}

// Fixes the sense of the turn: one block along +x lands on -z, not +z. The float nearest to pi / 2
// leaves a tiny remainder in x, hence the tolerance.
TEST(ModelBake, QuarterTurnAboutY) {
    ModelPartTree part;
    part.pose.rotation = {0, float(std::numbers::pi / 2), 0};
    part.polygons = {quadWithNormal({0, 0, 0}, 16, 0, 0)};
    const std::vector<EntityVertex> v = bake(part);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[0].x, 0.0f, 1e-6);
    EXPECT_NEAR(v[0].z, -1.0f, 1e-6);
}

TEST(ModelBake, Shades) {
    struct Case {
        std::array<float, 3> normal;
        float scale;
        double shade;
    };
    // The shade is 0.4 plus 0.6 times the light the normal catches. Down catches none and stays at
    // 0.4, up would reach about 1.41 and is held at 1. The normal (0, 0, 5) must be brought to
    // unit length first, giving about 0.81; taken as it is, it would hit the cap.
    const Case cases[] = {
        {{0, 1, 0}, 1, 1.0},  // 0.4 + 0.6 x (0.70 + 0.98), capped
        {{0, -1, 0}, 1, 0.4},
        {{1, 0, 0}, 1, 0.4 + 0.6 * 0.2 * 0.7001400448123236},
        {{0, 0, 0}, 1, 1.0},   // no normal
        {{0, 1, 0}, 0, 1.0},   // a zero scale collapses the normal too
        {{0, 0, 5}, 1, 0.4 + 0.6 * 0.7 * 0.9805806783049171},  // not of unit length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.normal) + " scale " + std::to_string(c.scale));
        ModelPartTree part;
        part.pose.scale = {c.scale, c.scale, c.scale};
        part.polygons = {quadWithNormal(c.normal)};
        const std::vector<EntityVertex> v = bake(part);
        ASSERT_EQ(v.size(), 6u);
        // Compared exactly: the expected value is worked out in doubles and rounded to float once.
        for (const EntityVertex& e : v) EXPECT_EQ(e.shade, float(c.shade));
    }
}

// A zero scale must not drop the part. The child still gives its six vertices, but its corners and
// its own offset of 4 are multiplied by zero, leaving the parent's pivot (8, 16, 0) / 16. Its
// normal (1, 0, 0) vanishes as well, so the shade is the 1.0 of a missing normal and not about
// 0.48.
TEST(ModelBake, ZeroScaleCollapsesTheSubtreeToThePivot) {
    ModelPartTree part;
    part.pose.scale = {0, 0, 0};
    part.pose.translation = {8, 16, 0};
    part.children.resize(1);
    part.children[0].polygons = {quadWithNormal({1, 0, 0}, 3, 4, 5)};
    part.children[0].pose.translation = {4, 4, 4};
    const std::vector<EntityVertex> v = bake(part);
    ASSERT_EQ(v.size(), 6u);
    for (const EntityVertex& e : v) {
        EXPECT_FLOAT_EQ(e.x, 0.5f);
        EXPECT_FLOAT_EQ(e.y, 1.0f);
        EXPECT_FLOAT_EQ(e.z, 0.0f);
        EXPECT_EQ(e.shade, 1.0f);
    }
}

// Hiding a part takes its whole subtree with it, so the count is 0 although the child "inner" is
// no layer. A shown part gives 2 quads x 6 = 12 vertices. "Hat" stays because case matters, and
// each flag touches its own side only.
TEST(ModelBake, HiddenLayersByExactName) {
    struct Case {
        const char* name;
        SkinLayers layers;
        size_t vertices;  // of the part and its child
    };
    SkinLayers noHat, noJacket, noLeftPants;
    noHat.hat = 0, noJacket.jacket = 0, noLeftPants.leftPants = 0;
    const Case cases[] = {
        {"hat", noHat, 0},      {"Hat", noHat, 12},          {"hat", SkinLayers{}, 12},
        {"jacket", noJacket, 0}, {"left_pants", noLeftPants, 0}, {"right_pants", noLeftPants, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPartTree part;
        part.name = c.name;
        part.polygons = {quadWithNormal({0, 1, 0})};
        part.children.resize(1);
        part.children[0].name = "inner";
        part.children[0].polygons = {quadWithNormal({0, 1, 0})};
        EXPECT_EQ(bake(part, c.layers).size(), c.vertices);
    }
}

TEST(ModelBake, OutputOrderAndLayout) {
    // Six floats without padding. The random tree test below fills EntityVertex by position, so a
    // reordered field has to fail here, at compile time.
    static_assert(sizeof(EntityVertex) == 24);
    static_assert(offsetof(EntityVertex, x) == 0 && offsetof(EntityVertex, y) == 4 && offsetof(EntityVertex, z) == 8);
    static_assert(offsetof(EntityVertex, u) == 12 && offsetof(EntityVertex, v) == 16);
    static_assert(offsetof(EntityVertex, shade) == 20);
    // One byte for each layer, from cape to hat; the layers array sent to python3 below puts the
    // hat last too.
    static_assert(sizeof(SkinLayers) == 7);
    static_assert(offsetof(SkinLayers, cape) == 0 && offsetof(SkinLayers, hat) == 6);
    // Own quads first, then the children in order; each quad as 0, 1, 2, 0, 2, 3.
    ModelPartTree root;
    root.polygons = {quadWithNormal({0, 1, 0}, 1, 0, 0)};
    root.children.resize(2);
    root.children[0].polygons = {quadWithNormal({0, 1, 0}, 2, 0, 0)};
    root.children[1].polygons = {quadWithNormal({0, 1, 0}, 3, 0, 0)};
    const std::vector<EntityVertex> v = bake(root);
    ASSERT_EQ(v.size(), 18u);
    // The u of corners 0, 1, 2, 0, 2, 3 at 0.25 a corner, which shows the order of the two
    // triangles.
    const float order[6] = {0, 0.25f, 0.5f, 0, 0.5f, 0.75f};
    for (size_t i = 0; i < 18; ++i) {
        // i / 6 is a whole division: vertices 0 to 5 belong to the root's quad at x = 1, 6 to 11
        // to the first child's, 12 to 17 to the second's.
        EXPECT_FLOAT_EQ(v[i].x, float(i / 6 + 1) / 16.0f) << i;
        EXPECT_EQ(v[i].u, order[i % 6]) << i;
    }
}

// With a on the left a point p becomes 2p + (1, 2, 3), so the offset stays 1. The other way round
// it is 2(p + (1, 2, 3)), and the offset doubles to (2, 4, 6).
TEST(ModelBake, ComposeAppliesTheRightFactorFirst) {
    const PartTransform a = PartTransform::translation(1, 2, 3);
    const PartTransform b = PartTransform::scaling(2, 2, 2);
    const PartTransform ab = composeTransforms(a, b);  // scale, then move
    EXPECT_EQ(ab.m[0], 2.0);
    EXPECT_EQ(ab.t[0], 1.0);
    const PartTransform ba = composeTransforms(b, a);  // move, then scale
    EXPECT_EQ(ba.t[0], 2.0);
    EXPECT_EQ(ba.t[2], 6.0);
}

// ---- A random tree against python3 ----

struct Lcg {
    uint64_t state;
    double next() {  // in [0, 1)
        // The unsigned product wraps modulo 2^64 by design.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits over 2^53: a double holds each such value exactly, and it stays below 1,
        // so int(next() * 5) is a valid index into five names.
        return double(state >> 11) / 9007199254740992.0;
    }
    float range(float lo, float hi) { return float(lo + (hi - lo) * next()); }
};

void appendFloat(std::string& out, float v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", double(v));  // the float exactly, as a double
    out += text;
}

// The generator is passed by reference, so the whole tree draws from one sequence. Braced lists
// evaluate left to right, which keeps the tree the same for a given seed; adding or moving a draw
// changes everything after it.
ModelPartTree randomPart(Lcg& rng, int depth, const char* name) {
    ModelPartTree part;
    part.name = name;
    part.pose.translation = {rng.range(-16, 16), rng.range(-16, 16), rng.range(-16, 16)};
    part.pose.rotation = {rng.range(-3.2f, 3.2f), rng.range(-3.2f, 3.2f), rng.range(-3.2f, 3.2f)};
    part.pose.scale = {rng.range(0.5f, 2), rng.range(0.5f, 2), rng.range(0.5f, 2)};
    const int quads = 1 + int(rng.next() * 3);
    for (int q = 0; q < quads; ++q) {
        ModelPolygon p;
        for (auto& v : p.vertices) v = {rng.range(-8, 8), rng.range(-8, 8), rng.range(-8, 8), rng.range(0, 1), rng.range(0, 1)};
        // A part's second quad keeps the default normal, so that case is compared too.
        if (q != 1) p.normal = {rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1)};
        part.polygons.push_back(p);
    }
    static const char* const kNames[] = {"arm", "hat", "jacket", "leg", "tail"};
    // Depths 0 to 3 with two children each make 1 + 2 + 4 + 8 = 15 parts. The names include "hat",
    // which the test hides, and "jacket", which it leaves shown.
    if (depth < 3)
        for (int c = 0; c < 2; ++c) part.children.push_back(randomPart(rng, depth + 1, kNames[int(rng.next() * 5)]));
    return part;
}

// Writes one part as a JSON object and calls itself for the children, in order. The pose is nine
// numbers: translation, rotation, scale. Names go out unescaped, so they must hold no quotes or
// backslashes.
void appendPart(std::string& out, const ModelPartTree& part) {
    out += "{\"name\":\"" + part.name + "\",\"pose\":[";
    const float pose[9] = {part.pose.translation[0], part.pose.translation[1], part.pose.translation[2],
                           part.pose.rotation[0],    part.pose.rotation[1],    part.pose.rotation[2],
                           part.pose.scale[0],       part.pose.scale[1],       part.pose.scale[2]};
    for (int i = 0; i < 9; ++i) {
        if (i) out += ',';
        appendFloat(out, pose[i]);
    }
    out += "],\"polygons\":[";
    // Normals are gathered beside the polygons in the same loop and written as a list of their
    // own; entry q of one belongs to entry q of the other.
    std::string normals;
    for (size_t q = 0; q < part.polygons.size(); ++q) {
        if (q) out += ',', normals += ',';
        out += '[';
        for (size_t k = 0; k < 4; ++k) {
            if (k) out += ',';
            out += '[';
            for (size_t i = 0; i < 5; ++i) {
                if (i) out += ',';
                appendFloat(out, part.polygons[q].vertices[k][i]);
            }
            out += ']';
        }
        out += ']';
        normals += '[';
        for (size_t i = 0; i < 3; ++i) {
            if (i) normals += ',';
            appendFloat(normals, part.polygons[q].normal[i]);
        }
        normals += ']';
    }
    out += "],\"normals\":[" + normals + "],\"children\":[";
    for (size_t c = 0; c < part.children.size(); ++c) {
        if (c) out += ',';
        appendPart(out, part.children[c]);
    }
    out += "]}";
}

TEST(ModelBake, RandomTreeAgainstPython) {
    Lcg rng{20261216};
    const ModelPartTree tree = randomPart(rng, 0, "root");
    // Read from the right: mirror x and y, turn by 0.7 about y, then move.
    PartTransform model = composeTransforms(PartTransform::translation(1.25, -0.5, 3),
                                            composeTransforms(PartTransform::rotationY(0.7), PartTransform::scaling(-1, -1, 1)));
    SkinLayers layers;
    layers.hat = 0;
    std::vector<EntityVertex> ours;
    bakeModelPart(tree, PartTransform::identity(), model, layers, ours);

    std::string input = "{\"tree\":";
    appendPart(input, tree);
    input += ",\"model\":{\"m\":[";
    char text[40];
    for (int i = 0; i < 9; ++i) {
        // 17 significant digits bring a double back unchanged, so both sides start from the same
        // matrix.
        std::snprintf(text, sizeof text, "%s%.17g", i ? "," : "", model.m[i]);
        input += text;
    }
    input += "],\"t\":[";
    for (int i = 0; i < 3; ++i) {
        std::snprintf(text, sizeof text, "%s%.17g", i ? "," : "", model.t[i]);
        input += text;
    }
    input += "]},\"layers\":[1,1,1,1,1,1,0]}";
    testing::EntityTempDir dir;
    testing::writeEntityTestFile(dir.path() / "tree.json", input);
    const std::string output = testing::entityCommandOutput(std::string("python3 '") + DROVIK_SOURCE_DIR +
                                                            "/tests/client/render/bake_oracle.py' < '" +
                                                            (dir.path() / "tree.json").string() + "'");
    std::istringstream lines(output);
    std::vector<EntityVertex> theirs;
    double x, y, z, u, v, s;
    // Stops at the first text that is not a number, so a failed script shows up as too few
    // vertices in the check below.
    while (lines >> x >> y >> z >> u >> v >> s)
        theirs.push_back({float(x), float(y), float(z), float(u), float(v), float(s)});
    ASSERT_GT(theirs.size(), 30u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        // Exact equality on purpose: both sides must reach floats that agree to the last bit, so a
        // change in the order or precision of the arithmetic can fail here.
        EXPECT_EQ(ours[i].x, theirs[i].x);
        EXPECT_EQ(ours[i].y, theirs[i].y);
        EXPECT_EQ(ours[i].z, theirs[i].z);
        EXPECT_EQ(ours[i].u, theirs[i].u);
        EXPECT_EQ(ours[i].v, theirs[i].v);
        EXPECT_EQ(ours[i].shade, theirs[i].shade);
    }
}

}  // namespace
}  // namespace drovik
