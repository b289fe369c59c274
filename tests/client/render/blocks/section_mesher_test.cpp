// The section mesher on hand-built scenes of the demo tree's blocks: its early ends, face
// culling, the greedy merge of cube faces, the same-block rule and random offsets.
#include "client/render/blocks/section_mesher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "tests/client/render/blocks/mesh_test_support.h"

namespace drovik {
namespace {

using namespace meshtest;

using Rect = std::tuple<int, double, double, double, double, double, double>;  // facing, lo xyz, hi xyz
// Whether quads a and b have two corners in common (an edge of a triangle each).
bool shareAnEdge(const Quad& a, const Quad& b) {
    const std::set<std::array<double, 3>> ofA(a.pos.begin(), a.pos.end());
    std::set<std::array<double, 3>> common;
    for (const auto& p : b.pos)
        if (ofA.count(p)) common.insert(p);
    return common.size() >= 2;
}
// Whether the quad's four corners are the corners of its box (a face of its own, not a piece of
// a cut one).
bool wholeRectangle(const Quad& q) {
    std::set<std::array<double, 3>> corners;
    for (const auto& p : q.pos) {
        for (size_t a = 0; a < 3; ++a)
            if (p[a] != q.lo(int(a)) && p[a] != q.hi(int(a))) return false;
        corners.insert(p);
    }
    return corners.size() == 4;
}
// The rectangles drawn: a merged face cut into triangles through its neighbours' corners is the
// run of quads of one layer and facing that starts with a quad that is not a whole rectangle,
// each sharing an edge with the one before, whose corners all lie on the edges of the rectangle
// round them; taken together.
std::multiset<Rect> rectsOf(const SectionGeometry& g) {
    std::multiset<Rect> out;
    const auto quads = quadsOf(g);
    auto onOutline = [&](size_t from, size_t to, const double (&lo)[3], const double (&hi)[3]) {
        for (size_t j = from; j < to; ++j)
            for (const auto& p : quads[j].pos) {
                int inside = 0;  // axes along which the point lies strictly within the box
                for (size_t a = 0; a < 3; ++a) inside += p[a] > lo[a] && p[a] < hi[a];
                if (inside >= 2) return false;
            }
        return true;
    };
    for (size_t i = 0; i < quads.size();) {
        const Quad& q = quads[i];
        double lo[3] = {q.lo(0), q.lo(1), q.lo(2)}, hi[3] = {q.hi(0), q.hi(1), q.hi(2)};
        size_t j = i + 1;
        for (; j < quads.size() && !wholeRectangle(q) && quads[j].layer == q.layer && quads[j].facing == q.facing &&
               shareAnEdge(quads[j - 1], quads[j]);
             ++j) {
            double l[3], h[3];
            for (size_t a = 0; a < 3; ++a) {
                l[a] = std::min(lo[a], quads[j].lo(int(a)));
                h[a] = std::max(hi[a], quads[j].hi(int(a)));
            }
            if (!onOutline(i, j + 1, l, h)) break;
            std::copy(l, l + 3, lo);
            std::copy(h, h + 3, hi);
        }
        out.insert({q.facing, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
        i = j;
    }
    return out;
}

// The area the quads cover, each taken as its two triangles (0, 1, 2) and (0, 2, 3).
double coveredArea(const SectionGeometry& g) {
    double area = 0;
    for (const Quad& q : quadsOf(g))
        for (const auto& t : {std::array<size_t, 3>{0, 1, 2}, std::array<size_t, 3>{0, 2, 3}}) {
            double a[3], b[3];
            for (size_t k = 0; k < 3; ++k) {
                a[k] = q.pos[t[1]][k] - q.pos[t[0]][k];
                b[k] = q.pos[t[2]][k] - q.pos[t[0]][k];
            }
            const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            area += std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 2;
        }
    return area;
}

TEST(SectionMesher, EarlyEnds) {
    kit::MeshScene scene = openScene();
    const Block stone = kitState("stone");
    // An empty centre (null section).
    scene.set(0, 90, 0, stone);  // another section of the same chunk holds something
    SectionGeometry g = meshAt(scene.build(), 0, sectionOf(64), 0);
    EXPECT_EQ(quadCount(g), 0u);
    EXPECT_EQ(g.faceConnectivity, kAllSidesConnected);
    EXPECT_FALSE(g.leavesDependent);

    // Buried stone: 27 uniform stone sections.
    scene.fill(-16, 48, -16, 31, 95, 31, stone);
    g = meshAt(scene.build(), 0, sectionOf(64), 0);
    EXPECT_EQ(quadCount(g), 0u);
    EXPECT_EQ(g.faceConnectivity, 0u);

    // The section above all air: only up faces on top, merged where the corner light agrees: the
    // edge cells see the stone of the neighbouring sections above and keep their own quads, and
    // the merged centre is cut through their 52 corners on its outline (54 triangles).
    scene.fill(0, 80, 0, 15, 95, 15, 0);
    g = meshAt(scene.build(), 0, sectionOf(64), 0);
    EXPECT_EQ(g.faceConnectivity, 0u);
    const auto quads = quadsOf(g);
    ASSERT_EQ(quads.size(), 27u + 60u);
    for (const Quad& q : quads) {
        EXPECT_EQ(q.facing, Face::Up);
        EXPECT_EQ(q.layer, 0);
        EXPECT_EQ(q.lo(1), 16.0);
        EXPECT_EQ(q.hi(1), 16.0);
    }
    EXPECT_EQ(coveredArea(g), 256.0);
    const auto rects = rectsOf(g);
    EXPECT_EQ(rects.size(), 1u + 60u);
    EXPECT_EQ(rects.count({Face::Up, 1, 16, 1, 15, 16, 15}), 1u);

    // Below the world the neighbours are bedrock: the lowest section of a stone chunk column is
    // buried as well, while its top is open.
    kit::MeshScene low = openScene();
    low.fill(-16, -64, -16, 31, -49, 31, stone);
    const World lowWorld = low.build();
    g = meshAt(lowWorld, 0, 0, 0);
    EXPECT_EQ(g.faceConnectivity, 0u);
    for (const Quad& q : quadsOf(g)) EXPECT_EQ(q.facing, Face::Up);
    EXPECT_GT(quadCount(g), 0u);
}

TEST(SectionMesher, LoneBlockAndLayer) {
    const Block stone = kitState("stone");
    kit::MeshScene scene = openScene();
    scene.set(5, 70, 9, stone);
    SectionGeometry g = meshAt(scene.build(), 0, sectionOf(64), 0);
    EXPECT_EQ(g.faceConnectivity, kAllSidesConnected);
    const auto lone = rectsOf(g);
    const std::multiset<Rect> expected = {
        {Face::East, 6, 6, 9, 6, 7, 10},  {Face::West, 5, 6, 9, 5, 7, 10},  {Face::Up, 5, 7, 9, 6, 7, 10},
        {Face::Down, 5, 6, 9, 6, 6, 10},  {Face::South, 5, 6, 10, 6, 7, 10}, {Face::North, 5, 6, 9, 6, 7, 9},
    };
    EXPECT_EQ(lone, expected);
    for (const Quad& q : quadsOf(g))
        for (const SectionVertex& v : q.v) {
            EXPECT_EQ(v.sky, 255);
            EXPECT_EQ(v.block, 0);
            EXPECT_EQ(v.zero, 0);
        }
    // Texture coordinates follow the position, in blocks: the up face's (x, z), the east face's
    // (16 - z, 16 - y).
    for (const Quad& q : quadsOf(g))
        for (size_t k = 0; k < 4; ++k) {
            if (q.facing == Face::Up) EXPECT_EQ(q.uv[k], (std::array<double, 2>{q.pos[k][0], q.pos[k][2]}));
            if (q.facing == Face::East) EXPECT_EQ(q.uv[k], (std::array<double, 2>{16 - q.pos[k][2], 16 - q.pos[k][1]}));
        }

    // A 16 x 16 layer at the section's floor: one face up, one down and four strips.
    kit::MeshScene layer = openScene();
    layer.fill(0, 64, 0, 15, 64, 15, stone);
    g = meshAt(layer.build(), 0, sectionOf(64), 0);
    EXPECT_EQ(rectsOf(g), (std::multiset<Rect>{{Face::Up, 0, 1, 0, 16, 1, 16},  {Face::Down, 0, 0, 0, 16, 0, 16},
                                               {Face::East, 16, 0, 0, 16, 1, 16}, {Face::West, 0, 0, 0, 0, 1, 16},
                                               {Face::South, 0, 0, 16, 16, 1, 16}, {Face::North, 0, 0, 0, 16, 1, 0}}));
    // The layer splits the section: nothing joins its floor to the rest.
    const uint64_t down = connectivityBit(SectionSide::Down, SectionSide::Up);
    EXPECT_EQ(g.faceConnectivity & down, 0u);
    EXPECT_NE(g.faceConnectivity & connectivityBit(SectionSide::East, SectionSide::Up), 0u);
    EXPECT_EQ(g.faceConnectivity & connectivityBit(SectionSide::Down, SectionSide::West), 0u);

    // A lit spot above cell (5, 7): the nine cells whose corners see it keep their own faces, and
    // the rest of the top merges around them.
    layer.setLight(5, 65, 7, 15, 8);
    g = meshAt(layer.build(), 0, sectionOf(64), 0);
    std::multiset<Rect> up;
    for (const Rect& r : rectsOf(g))
        if (std::get<0>(r) == Face::Up) up.insert(r);
    std::multiset<Rect> expectedUp = {{Face::Up, 0, 1, 0, 16, 1, 6}, {Face::Up, 0, 1, 6, 4, 1, 16},
                                      {Face::Up, 7, 1, 6, 16, 1, 16}, {Face::Up, 4, 1, 9, 7, 1, 16}};
    for (int z = 6; z <= 8; ++z)
        for (int x = 4; x <= 6; ++x) expectedUp.insert({Face::Up, x, 1, z, x + 1, 1, z + 1});
    EXPECT_EQ(up, expectedUp);
    // The merged faces are fans through the corners of the faces beside them on their edges:
    // on top the north part through four corners (3 quads), the west and east parts through
    // three each (3 and 3), the south part through two (2), with the nine lit cells; below, the
    // floor in one quad, and of the strips the west, east and south through the corners of the
    // parts on top (2, 2 and 2) and the north in one.
    EXPECT_EQ(quadCount(g), 3u + 3u + 3u + 2u + 9u + 1u + 2u + 2u + 2u + 1u);
    EXPECT_EQ(coveredArea(g), 256.0 + 256.0 + 4 * 16.0);
    // The centre cell's four corners all see the light cell alone: 8 x 17 / 4 = 34.
    for (const Quad& q : quadsOf(g))
        if (q.facing == Face::Up && q.lo(0) == 5 && q.lo(2) == 7)
            for (const SectionVertex& v : q.v) EXPECT_EQ(v.block, 34);
}

TEST(SectionMesher, SameBlockFacesOfGlassAndLeaves) {
    kit::MeshScene scene = openScene();
    scene.set(3, 70, 3, kitState("glass"));
    scene.set(4, 70, 3, kitState("glass"));
    SectionGeometry g = meshAt(scene.build(), 0, sectionOf(64), 0);
    // Up, down, south and north merge over both blocks; the inner faces are gone.
    EXPECT_EQ(rectsOf(g), (std::multiset<Rect>{{Face::Up, 3, 7, 3, 5, 7, 4}, {Face::Down, 3, 6, 3, 5, 6, 4},
                                               {Face::South, 3, 6, 4, 5, 7, 4}, {Face::North, 3, 6, 3, 5, 7, 3},
                                               {Face::East, 5, 6, 3, 5, 7, 4}, {Face::West, 3, 6, 3, 3, 7, 4}}));
    EXPECT_FALSE(g.leavesDependent);

    kit::MeshScene leaves = openScene();
    leaves.set(3, 70, 3, kitState("oak_leaves"));
    leaves.set(3, 70, 4, kitState("oak_leaves"));
    const World world = leaves.build();
    struct Case {
        bool cutout, far;
        size_t quads;
        int layer;
    };
    const Case cases[] = {{true, false, 8, 1}, {true, true, 6, 1}, {false, false, 6, 0}, {false, true, 6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cutout " << c.cutout << " far " << c.far);
        g = meshAt(world, 0, sectionOf(64), 0, MeshOptions{true, c.cutout, c.far});
        EXPECT_TRUE(g.leavesDependent);
        EXPECT_EQ(quadCount(g), c.quads);
        EXPECT_EQ(g.vertices[size_t(c.layer)].size(), c.quads * 4);
        for (const Quad& q : quadsOf(g)) EXPECT_EQ(q.v[0].red, q.v[2].red);
    }
}

TEST(SectionMesher, RandomOffsetsMoveModelsOnXAndZOnly) {
    const Block poppy = kitState("poppy");
    const auto& quads = *demoModels().renderInfo(poppy).parts.at(0).choices.at(0).quads;
    kit::MeshScene scene = openScene();
    scene.set(0, 64, 0, poppy);
    scene.set(1, 64, 0, poppy);
    const World world = scene.build();
    const SectionGeometry g = meshAt(world, 0, sectionOf(64), 0);
    const auto got = quadsOf(g);
    ASSERT_EQ(got.size(), 2 * quads.size());
    std::set<std::pair<double, double>> offsets;
    for (size_t i = 0; i < got.size(); ++i) {
        const ModelQuad& model = quads[i % quads.size()];
        const int x = int(i / quads.size());
        for (size_t k = 0; k < 4; ++k) {
            const double dx = got[i].pos[k][0] - (model.pos[k][0] + x), dy = got[i].pos[k][1] - model.pos[k][1];
            const double dz = got[i].pos[k][2] - model.pos[k][2];
            EXPECT_LE(std::abs(dx), 0.25 + 1.0 / 1024);
            EXPECT_LE(std::abs(dz), 0.25 + 1.0 / 1024);
            EXPECT_NEAR(dy, 0, 0.6 / 1024);
            if (k == 0) offsets.insert({std::round(dx * 60) / 60, std::round(dz * 60) / 60});
        }
        EXPECT_EQ(got[i].facing, kNoFacing);  // the crossing planes lie off the axes
    }
    EXPECT_EQ(offsets.size(), 2u) << "the two positions share an offset";
    // The same position meshes the same way every time.
    const SectionGeometry again = meshAt(world, 0, sectionOf(64), 0);
    EXPECT_EQ(again.vertices, g.vertices);
}

TEST(SectionMesher, SideNumberingIsNotFaceNumbering) {
    EXPECT_EQ(sectionSideOf(Face::East), SectionSide::East);
    EXPECT_EQ(unsigned(sectionSideOf(Face::East)), 1u);
    EXPECT_EQ(unsigned(sectionSideOf(Face::Down)), 2u);
    EXPECT_EQ(unsigned(sectionSideOf(Face::North)), 4u);
    EXPECT_EQ(connectivityBit(SectionSide::West, SectionSide::South), uint64_t(1) << 5);
    // A wall of stone at x = 8 cuts west from east; up, down, north and south still see each other
    // on both sides.
    kit::MeshScene scene = openScene();
    scene.fill(8, 64, 0, 8, 79, 15, kitState("stone"));
    const SectionGeometry g = meshAt(scene.build(), 0, sectionOf(64), 0);
    uint64_t expected = 0;
    for (SectionSide a : {SectionSide::West, SectionSide::East})
        for (SectionSide b : {SectionSide::Down, SectionSide::Up, SectionSide::North, SectionSide::South})
            expected |= connectivityBit(a, b) | connectivityBit(b, a);
    for (SectionSide a : {SectionSide::Down, SectionSide::Up, SectionSide::North, SectionSide::South})
        for (SectionSide b : {SectionSide::Down, SectionSide::Up, SectionSide::North, SectionSide::South})
            if (a != b) expected |= connectivityBit(a, b);
    EXPECT_EQ(g.faceConnectivity, expected);
}

// The demo models with one state whose model came out empty (as a pack's unresolvable model, or
// a provider without a stand-in, leaves it).
class EmptyModelOf final : public BlockRenderProvider {
public:
    explicit EmptyModelOf(Block state) : state_(state) { empty_.kind = RenderKind::Model; }
    const StateRenderInfo& renderInfo(uint16_t state) override {
        return state == state_ ? empty_ : demoModels().renderInfo(state);
    }

private:
    Block state_;
    StateRenderInfo empty_;
};

TEST(SectionMesher, ABlockThatDrawsNothingHidesNothing) {
    const Block stone = kitState("stone"), dirt = kitState("dirt");
    EmptyModelOf provider(dirt);
    // Stone beside the empty dirt keeps its face towards it: no hole to the sky.
    kit::MeshScene scene = openScene();
    scene.set(5, 70, 9, stone);
    scene.set(6, 70, 9, dirt);
    const World world = scene.build();
    EXPECT_EQ(rectsOf(meshAt(world, 0, sectionOf(64), 0, {}, &provider)).count({Face::East, 6, 6, 9, 6, 7, 10}), 1u);
    EXPECT_EQ(rectsOf(meshAt(world, 0, sectionOf(64), 0)).count({Face::East, 6, 6, 9, 6, 7, 10}), 0u);  // real dirt hides it
    // Buried in the empty block the section is no wall either: it is meshed, and seen through.
    kit::MeshScene buried = openScene();
    buried.fill(-16, 48, -16, 31, 95, 31, dirt);
    const SectionGeometry g = meshAt(buried.build(), 0, sectionOf(64), 0, {}, &provider);
    EXPECT_EQ(quadCount(g), 0u);
    EXPECT_EQ(g.faceConnectivity, kAllSidesConnected);
    EXPECT_EQ(meshAt(buried.build(), 0, sectionOf(64), 0).faceConnectivity, 0u);
}

// Every edge of the cube faces' triangles, in world blocks x 1024, counted with its direction:
// on a closed surface each edge is met once each way, so a merged face whose edge runs past its
// neighbours' corners (a T-junction, where the rasteriser leaves pinholes) leaves edges unmatched.
using Point = std::array<int64_t, 3>;
using Edges = std::map<std::pair<Point, Point>, int>;

void addTriangleEdges(const SectionGeometry& g, int originX, int baseY, int originZ, Edges& edges) {
    for (int layer = 0; layer < 3; ++layer) {
        const auto& vs = g.vertices[size_t(layer)];
        for (size_t q = 0; q * 4 < vs.size(); ++q) {
            Point p[4];
            for (size_t k = 0; k < 4; ++k) {
                const SectionVertex& v = vs[q * 4 + k];
                p[k] = {v.x + int64_t(originX) * 1024, v.y + int64_t(baseY) * 1024, v.z + int64_t(originZ) * 1024};
            }
            for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}})
                for (int e = 0; e < 3; ++e) {
                    const Point& a = p[t[size_t(e)]];
                    const Point& b = p[t[size_t((e + 1) % 3)]];
                    if (a != b) ++edges[{a, b}];
                }
        }
    }
}

// Triangles of the quads with three different corners on one line: no area, so they cover a
// pixel only where the rasteriser's rounding makes a sliver of them.
size_t slivers(const SectionGeometry& g) {
    size_t n = 0;
    for (const Quad& q : quadsOf(g))
        for (const auto& t : {std::array<size_t, 3>{0, 1, 2}, std::array<size_t, 3>{0, 2, 3}}) {
            const auto &a = q.v[t[0]], &b = q.v[t[1]], &c = q.v[t[2]];
            const int64_t u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
            const bool flat = u[1] * w[2] == u[2] * w[1] && u[2] * w[0] == u[0] * w[2] && u[0] * w[1] == u[1] * w[0];
            n += flat && !(a == b) && !(b == c) && !(a == c);
        }
    return n;
}

// Edges without their reverse, after pairs cancel.
std::vector<std::pair<Point, Point>> openEdges(const Edges& edges) {
    std::vector<std::pair<Point, Point>> out;
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (count != (back == edges.end() ? 0 : back->second)) out.push_back(edge);
    }
    return out;
}

TEST(SectionMesher, MergedFacesLeaveNoEdgeThroughANeighboursCorner) {
    struct Case {
        const char* name;
        std::function<void(kit::MeshScene&)> build;
    };
    // Solids in open air within the 2 x 2 chunks and two sections meshed, so their surface is
    // closed: terraces across the chunk and section borders (creases where a merged top meets
    // the unmerged faces of a step), lit spots that keep faces of their own in merged floors, and
    // dirt patches that end a merge in the middle of a stone one. The edges are closed by
    // triangles with area alone: a triangle of no area along an edge would close it only for the
    // edge count, while the rasteriser leaves pinholes beside it.
    const Case cases[] = {
        {"terraces across borders", [](kit::MeshScene& s) { kit::addMergeTerraces(s, kitRegistry()); }},
        {"lit spots on a slab", [](kit::MeshScene& s) { kit::addLitSpotsOnASlab(s, kitRegistry()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::MeshScene scene;
        for (int cz = -1; cz <= 2; ++cz)
            for (int cx = -1; cx <= 2; ++cx) scene.loadChunk(cx, cz);
        c.build(scene);
        const World world = scene.build();
        Edges edges;
        size_t quads = 0, flat = 0;
        for (int cz = 0; cz <= 1; ++cz)
            for (int cx = 0; cx <= 1; ++cx)
                for (int section : {sectionOf(48), sectionOf(64)}) {
                    const SectionGeometry g = meshAt(world, cx, section, cz);
                    quads += quadCount(g);
                    flat += slivers(g);
                    addTriangleEdges(g, cx * 16, (section - 4) * 16, cz * 16, edges);
                }
        EXPECT_GT(quads, 100u);
        EXPECT_EQ(flat, 0u) << "triangles of no area";
        const auto open = openEdges(edges);
        EXPECT_TRUE(open.empty()) << open.size() << " unmatched edges, the first from (" << open[0].first[0] / 1024.0
                                  << ", " << open[0].first[1] / 1024.0 << ", " << open[0].first[2] / 1024.0 << ") to ("
                                  << open[0].second[0] / 1024.0 << ", " << open[0].second[1] / 1024.0 << ", "
                                  << open[0].second[2] / 1024.0 << ")";
    }
}

// A merged face's cut over outlines with 0, 1, 2 or 5 points on each edge of a 6 x 6 face: count - 2 triangles, two a quad, none without area and
// all turned the outline's way, which cover the face once and meet along every inner edge, so the
// outline's points are corners on both sides.
TEST(SectionMesher, SplitFacesAreCutIntoTrianglesWithArea) {
    constexpr int kPoints[] = {0, 1, 2, 5};
    const std::array<std::array<int64_t, 2>, 4> corner = {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}};
    for (const int t0 : kPoints)
        for (const int t1 : kPoints)
            for (const int t2 : kPoints)
                for (const int t3 : kPoints) {
                    const int t[4] = {t0, t1, t2, t3};
                    if (t0 + t1 + t2 + t3 == 0) continue;  // an outline of its corners alone is not split
                    SCOPED_TRACE(testing::Message() << "points on the edges " << t0 << " " << t1 << " " << t2 << " " << t3);
                    std::vector<std::array<int64_t, 2>> outline;
                    int corners[4];
                    for (int k = 0; k < 4; ++k) {
                        corners[k] = int(outline.size());
                        const auto& from = corner[size_t(k)];
                        const auto& to = corner[size_t((k + 1) & 3)];
                        outline.push_back(from);
                        // The points' steps from the edge's start.
                        const std::vector<int64_t> steps = t[k] == 1 ? std::vector<int64_t>{3}
                                                           : t[k] == 2 ? std::vector<int64_t>{1, 4}
                                                                       : std::vector<int64_t>{1, 2, 3, 4, 5};
                        for (int i = 0; i < t[k]; ++i) {
                            const int64_t step = steps[size_t(i)];
                            outline.push_back({from[0] + (to[0] - from[0]) / 6 * step, from[1] + (to[1] - from[1]) / 6 * step});
                        }
                    }
                    const int count = int(outline.size());
                    uint8_t quads[31][4];
                    const int n = splitFaceQuads(count, corners, quads);
                    ASSERT_EQ(n, (count - 1) / 2);
                    int64_t twiceArea = 0, repeated = 0;
                    std::map<std::pair<int, int>, int> edges;
                    for (int q = 0; q < n; ++q)
                        for (const auto& tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
                            const int a = quads[q][tri[0]], b = quads[q][tri[1]], c = quads[q][tri[2]];
                            ASSERT_LT(std::max({a, b, c}), count);
                            if (a == b || b == c || a == c) {
                                ++repeated;
                                continue;
                            }
                            const auto &pa = outline[size_t(a)], &pb = outline[size_t(b)], &pc = outline[size_t(c)];
                            const int64_t cross = (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]);
                            EXPECT_GT(cross, 0) << "triangle " << a << " " << b << " " << c;
                            twiceArea += cross;
                            ++edges[{a, b}], ++edges[{b, c}], ++edges[{c, a}];
                        }
                    EXPECT_EQ(repeated, (count - 2) % 2) << "only an odd last triangle repeats a point";
                    EXPECT_EQ(twiceArea, 2 * 36);
                    // The outline's edges once forward, every other edge once each way.
                    for (int i = 0; i < count; ++i) {
                        const std::pair<int, int> forward{i, (i + 1) % count}, backward{(i + 1) % count, i};
                        EXPECT_EQ(edges[forward], 1) << "outline edge " << i;
                        EXPECT_EQ(edges[backward], 0) << "outline edge " << i;
                    }
                    for (const auto& [edge, times] : edges) {
                        const bool outer = edge.second == (edge.first + 1) % count || edge.first == (edge.second + 1) % count;
                        const std::pair<int, int> back{edge.second, edge.first};
                        if (!outer) EXPECT_EQ(times, edges[back]) << edge.first << " to " << edge.second;
                    }
                }
}

}  // namespace
}  // namespace drovik
