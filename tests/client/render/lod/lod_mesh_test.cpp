// The far-terrain tile mesh on hand-made grids: open water, walls toward lower inner neighbours and
// always at the edge with its skirt, the material stripes of cliffs and trees, the corner shade,
// the vertex bits, the worst case within the element buffer, and seeded random grids byte for
// byte against the Python model of the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "client/render/lod/lod_mesh.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using worldgen::LodSample;
using Grid = worldgen::LodTile;

// Layer i + 100 for material i, so layers are told apart from everything else.
LodMaterials materials() {
    LodMaterials m{};
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint16_t(100 + i);
    return m;
}
const LodMaterials kM = materials();

LodSample grass(int height) {
    LodSample s;
    s.top = s.ground = int16_t(height);
    s.colour = {120, 180, 90};
    s.kind = 0;
    return s;
}
LodSample water() {
    LodSample s;
    s.top = 40, s.ground = 40;
    s.colour = {60, 110, 220};
    s.water = 1;
    s.kind = 7;
    return s;
}

Grid filled(const LodSample& s) {
    Grid t;
    t.side = 35;
    t.samples.assign(35 * 35, s);
    return t;
}
LodSample& at(Grid& t, int x, int z) { return t.samples[size_t((z + 1) * 35 + (x + 1))]; }

struct Quad {
    std::array<LodVertex, 4> v;
    int face() const { return v[0].bits & 7; }
};
std::vector<Quad> quads(const LodTileMesh& mesh) {
    std::vector<Quad> out;
    for (size_t i = 0; i + 4 <= mesh.vertices.size(); i += 4) out.push_back({{mesh.vertices[i], mesh.vertices[i + 1], mesh.vertices[i + 2], mesh.vertices[i + 3]}});
    return out;
}
// The top quad over each cell (x, z) of a mesh.
std::map<std::pair<int, int>, Quad> topsByCell(const LodTileMesh& mesh) {
    std::map<std::pair<int, int>, Quad> tops;
    for (const Quad& q : quads(mesh))
        if (q.face() == 0)
            for (int z = q.v[0].z; z < q.v[1].z; ++z)
                for (int x = q.v[0].x; x < q.v[2].x; ++x) tops[{x, z}] = q;
    return tops;
}
// The wall quads of one face whose plane and span contain the cell (x, z).
std::vector<Quad> wallsAt(const LodTileMesh& mesh, int face, int plane, int along) {
    std::vector<Quad> out;
    for (const Quad& q : quads(mesh)) {
        if (q.face() != face) continue;
        const bool alongZ = face == 3 || face == 4;
        const int p = alongZ ? q.v[0].x : q.v[0].z;
        const int lo = alongZ ? q.v[0].z : q.v[0].x, hi = alongZ ? q.v[2].z : q.v[2].x;
        if (p == plane && lo <= along && along < hi) out.push_back(q);
    }
    return out;
}

TEST(LodMesh, OpenWaterIs32UnshadedTopsAndWallsOnlyAlongTheEdgesReachingTheSkirt) {
    const LodTileMesh mesh = buildTileMesh(filled(water()), 8, kM);
    std::map<int, int> faces;
    for (const Quad& q : quads(mesh)) ++faces[q.face()];
    EXPECT_EQ(faces[0], 32);
    for (int face : {1, 2, 3, 4}) EXPECT_EQ(faces[face], 1) << "one run along each edge";
    for (const Quad& q : quads(mesh)) {
        for (const LodVertex& v : q.v) EXPECT_TRUE(v.bits & 32) << "the water layer";
        EXPECT_EQ(q.v[0].layer, kM[kLodWaterStill]);
        if (q.face() == 0) {
            for (const LodVertex& v : q.v) {
                EXPECT_EQ(v.y, 63);
                EXPECT_EQ((std::array<uint8_t, 3>{v.r, v.g, v.b}), (std::array<uint8_t, 3>{60, 110, 220}));
            }
        } else {
            EXPECT_EQ(q.v[0].y, 63 - 20);  // skirt 2 x 8 + 4
            EXPECT_EQ(q.v[1].y, 63);
        }
    }
    EXPECT_EQ(mesh.minY, 43.0f);
    EXPECT_EQ(mesh.maxY, 63.0f);
}

TEST(LodMesh, InnerWallsOnlyTowardLowerNeighboursEdgeWallsAlwaysAndTheSkirtByCellSize) {
    Grid t = filled(grass(70));
    at(t, 10, 10) = grass(75);
    at(t, 11, 10) = grass(80);  // higher than (10, 10): no east wall of (10, 10)
    at(t, 9, 10) = grass(75);   // as high: no west wall of (10, 10)
    const LodTileMesh mesh = buildTileMesh(t, 8, kM);
    EXPECT_TRUE(wallsAt(mesh, 4, 11, 10).empty()) << "(10, 10) east toward a higher cell";
    EXPECT_TRUE(wallsAt(mesh, 3, 10, 10).empty()) << "(10, 10) west toward an equal cell";
    EXPECT_FALSE(wallsAt(mesh, 1, 10, 10).empty()) << "(10, 10) north toward a lower cell";
    EXPECT_FALSE(wallsAt(mesh, 3, 11, 10).empty()) << "(11, 10) west toward (10, 10)";
    // The edge: a wall on flat ground too, reaching the skirt below the lower of both.
    for (auto [cell, skirt] : {std::pair{8, 20}, {256, 320}, {1024, 320}, {1, 6}}) {
        SCOPED_TRACE(cell);
        const LodTileMesh flat = buildTileMesh(filled(grass(70)), cell, kM);
        const auto west = wallsAt(flat, 3, 0, 5);
        ASSERT_FALSE(west.empty());
        int bottom = 1000;
        for (const Quad& q : west) bottom = std::min<int>(bottom, q.v[0].y);
        EXPECT_EQ(bottom, 70 - skirt);
        EXPECT_EQ(wallsAt(flat, 3, 1, 5).size(), 0u);
    }
}

// The stripes of a cell's wall on a face, top down: {bottom, top, layer}.
std::vector<std::array<int, 3>> stripes(const std::vector<Quad>& walls) {
    std::vector<std::array<int, 3>> out;
    for (const Quad& q : walls) out.push_back({q.v[0].y, q.v[1].y, q.v[0].layer});
    return out;
}

TEST(LodMesh, CliffsAndTreesAreStripedWithTheGroundsMaterials) {
    Grid t = filled(grass(60));
    at(t, 5, 5) = grass(80);
    at(t, 20, 5) = grass(10);
    at(t, 21, 5) = grass(0);
    LodSample tree = grass(75);
    tree.treeHeight = 5;
    tree.treeKind = 2;
    tree.colour = {80, 130, 60};
    at(t, 12, 20) = tree;
    const LodTileMesh mesh = buildTileMesh(t, 8, kM);
    using S = std::vector<std::array<int, 3>>;
    EXPECT_EQ(stripes(wallsAt(mesh, 2, 6, 5)),
              (S{{79, 80, kM[kLodGrassSide]}, {76, 79, kM[kLodDirt]}, {60, 76, kM[kLodStone]}}));
    EXPECT_EQ(stripes(wallsAt(mesh, 4, 21, 5)),
              (S{{9, 10, kM[kLodGrassSide]}, {6, 9, kM[kLodDirt]}, {4, 6, kM[kLodStone]}, {0, 4, kM[kLodDeepslate]}}));
    const auto treeWall = wallsAt(mesh, 2, 21, 12);
    ASSERT_GE(treeWall.size(), 2u);
    EXPECT_EQ(stripes(treeWall)[0], (std::array<int, 3>{70, 75, kM[kLodLeaves + 2]}));
    EXPECT_EQ(stripes(treeWall)[1], (std::array<int, 3>{69, 70, kM[kLodGrassSide]}));
    // The leaves keep the sample's colour under the south shade; the side block is white.
    EXPECT_EQ((std::array<uint8_t, 3>{treeWall[0].v[0].r, treeWall[0].v[0].g, treeWall[0].v[0].b}),
              (std::array<uint8_t, 3>{64, 104, 48}));
    EXPECT_EQ(treeWall[1].v[0].r, 204);
    // Sand: the side block and its sand band are one stripe.
    LodSample sand = grass(70);
    sand.kind = 1;
    Grid dunes = filled(grass(50));
    at(dunes, 5, 5) = sand;
    EXPECT_EQ(stripes(wallsAt(buildTileMesh(dunes, 8, kM), 2, 6, 5)),
              (S{{66, 70, kM[kLodSand]}, {60, 66, kM[kLodSandstone]}, {50, 60, kM[kLodStone]}}));
}

TEST(LodMesh, CornerShadeIsOneOnFlatGroundAndEachHigherCellTakes012) {
    Grid t = filled(grass(64));
    const LodTileMesh flat = buildTileMesh(t, 8, kM);
    for (const Quad& q : quads(flat))
        if (q.face() == 0)
            for (const LodVertex& v : q.v) EXPECT_EQ((std::array<uint8_t, 3>{v.r, v.g, v.b}), (std::array<uint8_t, 3>{120, 180, 90}));
    // One cell higher beside the corner (10, 10) of the top of cell (10, 10): the cell (9, 9).
    at(t, 9, 9) = grass(65);
    const LodTileMesh one = buildTileMesh(t, 1, kM);
    bool seen = false;
    for (const Quad& q : quads(one))
        for (const LodVertex& v : q.v)
            if (q.face() == 0 && v.x == 10 && v.z == 10 && v.y == 64) {
                // occlusion 0.88; gradient (b + d - a - c) / 2 = -0.5 along both axes.
                const double gx = -0.5, gz = -0.5, tl = std::sqrt(gx * gx + 1 + gz * gz);
                const double s = 1 + 0.45 * (0.4 * gz - 0.35 * gx) / tl - 0.25 * (1 - 1 / tl);
                const double k = std::clamp(std::clamp(s, 0.65, 1.25) * 0.88, 0.4, 1.25);
                EXPECT_EQ(v.g, uint8_t(std::floor(180 * k + 0.5)));
                seen = true;
            }
    EXPECT_TRUE(seen);
    // A cliff rising toward +x: the slope's shade is held at 0.65 before the occlusion of the two
    // higher cells (0.76) takes its share.
    Grid cliff = filled(grass(0));
    for (int z = -1; z <= 33; ++z)
        for (int x = 10; x <= 33; ++x) at(cliff, x, z) = grass(200);
    int held = 0;
    for (const Quad& q : quads(buildTileMesh(cliff, 1, kM)))
        if (q.face() == 0)
            for (const LodVertex& v : q.v)
                if (v.y == 0 && v.x == 10) {
                    EXPECT_EQ(v.g, uint8_t(std::floor(180 * (0.65 * (1 - 0.12 * 2)) + 0.5)));
                    ++held;
                }
    EXPECT_EQ(held, 64);
}

TEST(LodMesh, CornerBitsCycleOverEveryQuadAndAWorstCaseGridFitsTheElementBuffer) {
    std::mt19937 random(7);
    Grid t = filled(grass(64));
    // Checkerboard of very high and very low cells, every kind, trees on the high ones.
    for (int z = -1; z <= 33; ++z)
        for (int x = -1; x <= 33; ++x) {
            LodSample s = grass(((x + z) & 1) ? 300 : -60);
            s.kind = uint8_t(random() % 8);
            s.snowFlag = uint8_t(random() % 2);
            s.colour = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
            if ((x + z) & 1) s.treeKind = uint8_t(1 + random() % 9), s.treeHeight = uint8_t(1 + random() % 20);
            t.samples[size_t((z + 1) * 35 + (x + 1))] = s;
        }
    const LodTileMesh mesh = buildTileMesh(t, 4, kM);
    EXPECT_LE(mesh.vertices.size() / 4, 25600u);
    EXPECT_GT(mesh.vertices.size() / 4, 4000u);
    for (size_t i = 0; i < mesh.vertices.size(); ++i) EXPECT_EQ((mesh.vertices[i].bits >> 3) & 3, int(i % 4)) << i;
    EXPECT_EQ(lodMaterialForKind(9, kM), kM[kLodStone]);
    EXPECT_EQ(lodMaterialForKind(7, kM), kM[kLodSand]);
    EXPECT_EQ(lodMaterialForKind(5, kM), kM[kLodMyceliumTop]);
}

std::string pythonMesh(const Grid& t, int cellSize, std::string& bounds) {
    const auto folder = kit::freshFolder("lod-mesh-oracle");
    std::ostringstream in;
    in << cellSize;
    for (uint16_t layer : kM) in << ' ' << layer;
    in << '\n';
    for (const LodSample& s : t.samples)
        in << s.top << ' ' << s.ground << ' ' << int(s.colour[0]) << ' ' << int(s.colour[1]) << ' ' << int(s.colour[2]) << ' '
           << int(s.water) << ' ' << int(s.ice) << ' ' << int(s.treeKind) << ' ' << int(s.kind) << ' ' << int(s.snowFlag) << ' '
           << int(s.treeHeight) << '\n';
    kit::writeTextFile(folder / "in.txt", in.str());
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/render/lod/lod_mesh_oracle.py' < '" +
                                (folder / "in.txt").string() + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    const size_t newline = out.find('\n');
    if (newline == std::string::npos) return {};
    bounds = out.substr(newline + 1);
    while (!bounds.empty() && bounds.back() == '\n') bounds.pop_back();
    return out.substr(0, newline);
}

TEST(LodMesh, SeededRandomGridsEqualThePythonModelByteForByte) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Grid t = filled(grass(64));
        const int base = int(random() % 120);
        for (LodSample& s : t.samples) {
            // Clustered values so that runs and equal neighbours occur.
            s.top = int16_t(base + int(random() % 6) * int(random() % 3));
            s.ground = s.top;
            s.water = uint8_t(random() % 7 == 0);
            s.ice = uint8_t(s.water && random() % 2);
            s.kind = uint8_t(random() % 10);
            s.snowFlag = uint8_t(random() % 2);
            s.colour = random() % 2 ? worldgen::Rgb{120, 180, 90} : worldgen::Rgb{uint8_t(random() % 4 * 60), 200, 30};
            if (random() % 5 == 0) s.treeKind = uint8_t(1 + random() % 8), s.treeHeight = uint8_t(random() % 6);
        }
        const int cellSize = std::array<int, 4>{1, 4, 16, 512}[seed - 1];
        const LodTileMesh mesh = buildTileMesh(t, cellSize, kM);
        std::string bounds;
        const std::string want = pythonMesh(t, cellSize, bounds);
        ASSERT_FALSE(want.empty() && !mesh.vertices.empty()) << "no answer from Python";
        std::string got;
        got.reserve(mesh.vertices.size() * 24);
        static const char* hex = "0123456789abcdef";
        const auto* bytes = reinterpret_cast<const uint8_t*>(mesh.vertices.data());
        for (size_t i = 0; i < mesh.vertices.size() * sizeof(LodVertex); ++i) {
            got.push_back(hex[bytes[i] >> 4]);
            got.push_back(hex[bytes[i] & 15]);
        }
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "first difference at byte " << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
        std::ostringstream ours;
        ours << int(mesh.minY) << ' ' << int(mesh.maxY);
        EXPECT_EQ(ours.str(), bounds);
    }
}

// A top quad's colour at (x, z) in cells, as the program interpolates it over the quad's two
// triangles (corners 0, 1, 2 and 0, 2, 3), channel k.
double colourAt(const Quad& q, double x, double z, size_t k) {
    auto channel = [&](const LodVertex& v) { return double(k == 0 ? v.r : k == 1 ? v.g : v.b); };
    const LodVertex &a = q.v[0], &c = q.v[2];
    // Which side of the diagonal from corner 0 to corner 2: corner 1's (x0, z1) or corner 3's.
    const double side = (double(c.x) - a.x) * (z - a.z) - (double(c.z) - a.z) * (x - a.x);
    const LodVertex& b = side >= 0 ? q.v[1] : q.v[3];
    const double det = (double(b.x) - a.x) * (double(c.z) - a.z) - (double(c.x) - a.x) * (double(b.z) - a.z);
    const double wb = ((x - a.x) * (double(c.z) - a.z) - (double(c.x) - a.x) * (z - a.z)) / det;
    const double wc = ((double(b.x) - a.x) * (z - a.z) - (x - a.x) * (double(b.z) - a.z)) / det;
    return channel(a) * (1 - wb - wc) + channel(b) * wb + channel(c) * wc;
}

// The most two top quads' colours differ over cell (x, z), channel by channel: the difference of
// two functions linear on each triangle is largest at a corner of the pieces both cut the cell
// into, so it is taken at the cell's corners, where either diagonal (corner 0 to corner 2)
// crosses the cell's sides, and where the two diagonals cross.
double largestColourGap(const Quad& p, const Quad& q, int x, int z) {
    std::vector<std::array<double, 2>> points = {{double(x), double(z)}, {x + 1.0, double(z)}, {double(x), z + 1.0}, {x + 1.0, z + 1.0}};
    auto inCell = [&](double px, double pz) { return px >= x && px <= x + 1 && pz >= z && pz <= z + 1; };
    for (const Quad* d : {&p, &q}) {
        const double ax = d->v[0].x, az = d->v[0].z, dx = double(d->v[2].x) - ax, dz = double(d->v[2].z) - az;
        for (const double side : {double(x), x + 1.0})
            if (dx != 0 && inCell(side, az + (side - ax) / dx * dz)) points.push_back({side, az + (side - ax) / dx * dz});
        for (const double side : {double(z), z + 1.0})
            if (dz != 0 && inCell(ax + (side - az) / dz * dx, side)) points.push_back({ax + (side - az) / dz * dx, side});
    }
    const double ax = p.v[0].x, az = p.v[0].z, bx = q.v[0].x, bz = q.v[0].z;
    const double dx = double(p.v[2].x) - ax, dz = double(p.v[2].z) - az, ex = double(q.v[2].x) - bx, ez = double(q.v[2].z) - bz;
    const double det = dx * ez - dz * ex;
    if (det != 0) {
        const double t = ((bx - ax) * ez - (bz - az) * ex) / det;
        if (inCell(ax + t * dx, az + t * dz)) points.push_back({ax + t * dx, az + t * dz});
    }
    double most = 0;
    for (const auto& [px, pz] : points)
        for (size_t k = 0; k < 3; ++k) most = std::max(most, std::abs(colourAt(p, px, pz, k) - colourAt(q, px, pz, k)));
    return most;
}

// The grouped mesh against buildTileMesh's on seeded random grids (as above) and on open water
// and flat grass: its groups follow one another in their order; its walls are the same cell by
// cell, in no more quads; every cell is under exactly one top at the cell's height with its
// layer; with exact tops, a top over more than one row has one colour at each end, which every
// row run under it has too; joined, in no more tops, the colour over every cell lies within the
// tolerance of the row run's there.
TEST(LodMesh, GroupedMeshesHaveTheSameWallsAndTopsThatCoverEveryCellOnce) {
    std::vector<Grid> grids = {filled(water()), filled(grass(70))};
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        Grid t = filled(grass(64));
        for (LodSample& s : t.samples) {
            s.top = int16_t(60 + int(random() % 3) * int(random() % 2));
            s.water = uint8_t(random() % 9 == 0);
            s.kind = uint8_t(random() % 3);
            if (random() % 7 == 0) s.treeKind = uint8_t(1 + random() % 3), s.treeHeight = uint8_t(random() % 4);
        }
        grids.push_back(t);
    }
    {
        // Grass whose tint wanders by a few steps from cell to cell, over low steps of one or two
        // blocks and a slope along x (the corner shade changing along the rows).
        std::mt19937 random(4);
        Grid t = filled(grass(64));
        for (int z = -1; z < 33; ++z)
            for (int x = -1; x < 33; ++x) {
                LodSample& s = at(t, x, z);
                s.colour = {uint8_t(118 + random() % 7), uint8_t(178 + random() % 4), 90};
                s.top = s.ground = int16_t(x < 16 ? 64 + (random() % 5 == 0) * int(1 + random() % 2) : 64 + (x - 16) / 2);
            }
        grids.push_back(t);
    }
    for (size_t g = 0; g < grids.size(); ++g) {
      size_t exactTops = 0;
      for (const LodTops mode : {LodTops::Exact, LodTops::Joined}) {
        SCOPED_TRACE(testing::Message() << "grid " << g << (mode == LodTops::Exact ? ", exact tops" : ", joined tops"));
        const LodTileMesh old = buildTileMesh(grids[g], 8, kM), grouped = buildGroupedTileMesh(grids[g], 8, kM, mode);
        EXPECT_EQ(grouped.minY, old.minY);
        EXPECT_EQ(grouped.maxY, old.maxY);
        uint32_t at = 0;
        for (size_t group = 0; group < kLodFacingGroups; ++group) {
            for (uint32_t i = at; i < at + grouped.groupVertices[group]; ++i)
                ASSERT_EQ(grouped.vertices[i].bits & 7, kLodGroupFaces[group]) << "vertex " << i;
            at += grouped.groupVertices[group];
        }
        EXPECT_EQ(at, grouped.vertices.size());
        // The walls cell by cell along their lines: each piece one cell long, with its face,
        // plane, height range, layer, colour and corner bits. The grouped mesh joins pieces of
        // neighbouring cells into longer quads, and draws the white stripes under a land wall's
        // ground height as one ground quad (its layer field that height, its colour bytes the
        // kind's code and its bottom + 1024): each of those pieces stands for the old pieces at
        // its place that fill its height range exactly, top to bottom, all white in the face's
        // shade; every other piece is an old one.
        auto walls = [](const LodTileMesh& m, size_t& count) {
            std::vector<std::array<LodVertex, 4>> out;
            count = 0;
            for (const Quad& q : quads(m)) {
                if (q.face() == 0) continue;
                ++count;
                const bool alongZ = q.face() == 3 || q.face() == 4;
                const int lo = alongZ ? q.v[0].z : q.v[0].x, hi = alongZ ? q.v[2].z : q.v[2].x;
                EXPECT_EQ(alongZ ? q.v[1].z : q.v[1].x, lo);
                EXPECT_EQ(alongZ ? q.v[3].z : q.v[3].x, hi);
                for (int a = lo; a < hi; ++a) {
                    std::array<LodVertex, 4> piece = q.v;
                    for (size_t k = 0; k < 4; ++k) (alongZ ? piece[k].z : piece[k].x) = int16_t(k < 2 ? a : a + 1);
                    out.push_back(piece);
                }
            }
            return out;
        };
        size_t oldWalls = 0, groupedWalls = 0;
        std::vector<std::array<LodVertex, 4>> oldPieces = walls(old, oldWalls);
        size_t groundPieces = 0;
        for (const auto& piece : walls(grouped, groupedWalls)) {
            if ((piece[0].bits & kLodGroundBits) == 0) {
                const auto it = std::find_if(oldPieces.begin(), oldPieces.end(), [&](const auto& o) {
                    return std::memcmp(o.data(), piece.data(), sizeof piece) == 0;
                });
                ASSERT_NE(it, oldPieces.end()) << "a wall piece the old mesh does not have";
                oldPieces.erase(it);
                continue;
            }
            ++groundPieces;
            const int bottom = piece[0].y, top = piece[1].y, face = piece[0].bits & 7;
            EXPECT_EQ(piece[0].layer, top) << "the ground height";
            EXPECT_EQ(piece[0].g + piece[0].b * 256 - kLodGroundBottomBias, bottom);
            const uint8_t white = face == 1 || face == 2 ? 204 : 153;
            int reached = top;  // the old pieces under it, top down
            for (bool found = true; found && reached > bottom;) {
                found = false;
                for (auto it = oldPieces.begin(); it != oldPieces.end(); ++it) {
                    const auto& o = *it;
                    if ((o[0].bits & 7) != face || o[0].x != piece[0].x || o[0].z != piece[0].z || o[2].x != piece[2].x ||
                        o[2].z != piece[2].z || o[1].y != reached)
                        continue;
                    EXPECT_EQ(std::tie(o[0].r, o[0].g, o[0].b), std::tie(white, white, white));
                    reached = o[0].y;
                    oldPieces.erase(it);
                    found = true;
                    break;
                }
            }
            EXPECT_EQ(reached, bottom) << "old stripes fill the ground quad's height";
        }
        EXPECT_TRUE(oldPieces.empty()) << oldPieces.size() << " old wall pieces the grouped mesh leaves out";
        EXPECT_LE(groupedWalls, oldWalls);
        if (g >= 2) EXPECT_GT(groundPieces, 0u);
        // The old mesh's row run over each cell, and the grouped top over it.
        const std::map<std::pair<int, int>, Quad> oldTop = topsByCell(old);
        std::map<std::pair<int, int>, int> covered;
        size_t tops = 0;
        for (const Quad& q : quads(grouped)) {
            if (q.face() != 0) continue;
            ++tops;
            const bool merged = q.v[1].z - q.v[0].z > 1;
            for (int z = q.v[0].z; z < q.v[1].z; ++z)
                for (int x = q.v[0].x; x < q.v[2].x; ++x) {
                    ++covered[{x, z}];
                    const Quad& o = oldTop.at({x, z});
                    EXPECT_EQ(q.v[0].y, o.v[0].y);
                    EXPECT_EQ(q.v[0].layer, o.v[0].layer);
                    EXPECT_EQ(q.v[0].bits & ~0x18, o.v[0].bits & ~0x18);
                    if (mode == LodTops::Joined) {
                        EXPECT_LE(largestColourGap(q, o, x, z), kLodTopTolerance + 1e-9) << "cell " << x << ", " << z;
                        continue;
                    }
                    EXPECT_EQ(q.v[0].x, o.v[0].x);
                    EXPECT_EQ(q.v[2].x, o.v[2].x);
                    // Over more than one row: one colour at x0 and one at x1, which every row
                    // run under it has at its ends too.
                    if (merged)
                        for (size_t k = 0; k < 4; ++k) {
                            const LodVertex& end = q.v[k < 2 ? 0 : 3];
                            EXPECT_EQ(std::tie(q.v[k].r, q.v[k].g, q.v[k].b), std::tie(end.r, end.g, end.b));
                            EXPECT_EQ(std::tie(o.v[k].r, o.v[k].g, o.v[k].b), std::tie(end.r, end.g, end.b));
                        }
                }
        }
        EXPECT_EQ(covered.size(), 1024u);
        for (const auto& [cell, n] : covered) EXPECT_EQ(n, 1);
        if (g < 2) EXPECT_EQ(tops, 1u) << "open water and flat grass: one top";
        if (mode == LodTops::Exact) exactTops = tops;
        else EXPECT_LE(tops, exactTops);
      }
    }
}

// What the horizon reads of a grouped mesh instead of its quads: each cell's top, each block's
// lowest and highest top, and each group's box of a block. Over rough ground with cliffs, trees
// and water, every quad lies within its (group, block) range's box, and no point of it is higher
// than the highest top of the cells whose squares hold it (a wall stands between two cells).
TEST(LodMesh, TheLayoutBoundsEveryQuadByItsBoxAndTheCellsTops) {
    for (uint32_t seed : {4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Grid t = filled(grass(64));
        for (LodSample& s : t.samples) {
            s.top = s.ground = int16_t(50 + int(random() % 40) * int(random() % 2));
            s.water = uint8_t(random() % 7 == 0);
            s.kind = uint8_t(random() % 4);
            if (random() % 5 == 0) s.treeKind = uint8_t(1 + random() % 3), s.treeHeight = uint8_t(2 + random() % 4), s.top = int16_t(s.top + 5);
        }
        for (const int cell : {1, 16}) {
            const LodTileMesh m = buildGroupedTileMesh(t, cell, kM);
            const LodBlockLayout& layout = m.layout;
            auto topOf = [&](int x, int z) { return int(layout.tops[size_t(z * 32 + x)]); };
            for (int z = 0; z < 32; ++z)
                for (int x = 0; x < 32; ++x) {
                    const LodSample& s = at(t, x, z);
                    ASSERT_EQ(topOf(x, z), s.water ? 63 : s.top) << x << ", " << z;
                }
            for (int b = 0; b < kLodBlocks; ++b) {
                int lowest = 1 << 20, highest = -(1 << 20);
                for (int z = b / kLodBlocksPerSide * kLodBlockCells; z < (b / kLodBlocksPerSide + 1) * kLodBlockCells; ++z)
                    for (int x = b % kLodBlocksPerSide * kLodBlockCells; x < (b % kLodBlocksPerSide + 1) * kLodBlockCells; ++x)
                        lowest = std::min(lowest, topOf(x, z)), highest = std::max(highest, topOf(x, z));
                EXPECT_EQ(layout.blocks[size_t(b)].lowestTop, lowest);
                EXPECT_EQ(layout.blocks[size_t(b)].highestTop, highest);
            }
            uint32_t at = 0;
            size_t quadsSeen = 0;
            for (size_t g = 0; g < kLodFacingGroups; ++g)
                for (size_t b = 0; b < size_t(kLodBlocks); ++b) {
                    const uint32_t n = layout.vertices[g * size_t(kLodBlocks) + b];
                    const LodBox& box = layout.boxes[g * size_t(kLodBlocks) + b];
                    if (n == 0) EXPECT_GT(box.bottom, box.top);
                    for (uint32_t v = at; v < at + n; v += 4) {
                        ++quadsSeen;
                        for (uint32_t k = v; k < v + 4; ++k) {
                            const LodVertex& p = m.vertices[k];
                            ASSERT_TRUE(p.x >= box.x0 && p.x <= box.x1 && p.z >= box.z0 && p.z <= box.z1 && p.y >= box.bottom &&
                                        p.y <= box.top)
                                << "group " << g << " block " << b;
                        }
                        // The quad's corners and middle against the cells around them.
                        const LodVertex& a = m.vertices[v];
                        const LodVertex& c = m.vertices[v + 2];
                        int highestY = a.y;
                        for (uint32_t k = v; k < v + 4; ++k) highestY = std::max(highestY, int(m.vertices[k].y));
                        for (const auto& [px, pz] : std::array<std::pair<double, double>, 5>{
                                 {{double(a.x), double(a.z)}, {double(c.x), double(c.z)}, {double(a.x), double(c.z)},
                                  {double(c.x), double(a.z)}, {(a.x + c.x) / 2.0, (a.z + c.z) / 2.0}}}) {
                            int cells = -(1 << 20);
                            for (int z = std::max(0, int(std::ceil(pz)) - 1); z <= std::min(31, int(std::floor(pz))); ++z)
                                for (int x = std::max(0, int(std::ceil(px)) - 1); x <= std::min(31, int(std::floor(px))); ++x)
                                    cells = std::max(cells, topOf(x, z));
                            ASSERT_LE(highestY, cells) << "a quad of face " << (a.bits & 7) << " above the cells at " << px << ", " << pz;
                        }
                    }
                    at += n;
                }
            EXPECT_EQ(at, m.vertices.size());
            EXPECT_GT(quadsSeen, 1000u);
        }
    }
}

// Unshaded tops: rectangles of cells of one height, layer and colour, in the cells' own colour,
// over every cell once, with the old mesh's height and layer there; the walls are the grouped
// mesh's.
TEST(LodMesh, UnshadedTopsAreRectanglesOfOneHeightLayerAndColourOverEveryCellOnce) {
    const Grid flat = filled(grass(70));
    Grid plateau = filled(grass(70));
    for (int z = 8; z < 14; ++z)
        for (int x = 4; x < 14; ++x) at(plateau, x, z).top = at(plateau, x, z).ground = 75;
    Grid columns = filled(grass(70));
    for (int z = -1; z < 33; ++z)
        for (int x = -1; x < 33; x += 2) at(columns, x, z).top = at(columns, x, z).ground = 71;
    Grid tinted = filled(grass(70));
    for (int z = 0; z < 32; ++z) at(tinted, 5, z).colour = {121, 180, 90};
    Grid lake = filled(grass(64));
    for (int z = 3; z < 20; ++z)
        for (int x = 2; x < 30; ++x) at(lake, x, z) = water();
    Grid rough = filled(grass(64));
    std::mt19937 random(7);
    for (LodSample& s : rough.samples) {
        s.top = s.ground = int16_t(60 + int(random() % 3));
        if (random() % 7 == 0) s.treeKind = 1, s.treeHeight = uint8_t(1 + random() % 3), s.top = int16_t(s.top + s.treeHeight);
    }
    struct Case {
        const char* name;
        const Grid& grid;
        size_t tops;  // 0: not counted
    } cases[] = {{"flat", flat, 1}, {"plateau", plateau, 5}, {"columns", columns, 32},
                 {"one tinted column", tinted, 3}, {"lake", lake, 5}, {"rough with trees", rough, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LodTileMesh old = buildTileMesh(c.grid, 8, kM), shaded = buildGroupedTileMesh(c.grid, 8, kM),
                          unshaded = buildGroupedTileMesh(c.grid, 8, kM, LodTops::Unshaded);
        const std::map<std::pair<int, int>, Quad> oldTop = topsByCell(old);
        std::map<std::pair<int, int>, int> covered;
        size_t tops = 0;
        for (const Quad& q : quads(unshaded)) {
            if (q.face() != 0) continue;
            ++tops;
            EXPECT_EQ(q.v[1].x, q.v[0].x);
            EXPECT_EQ(q.v[3].z, q.v[0].z);
            for (int z = q.v[0].z; z < q.v[1].z; ++z)
                for (int x = q.v[0].x; x < q.v[2].x; ++x) {
                    ++covered[{x, z}];
                    const Quad& o = oldTop.at({x, z});
                    const LodSample& s = c.grid.samples[size_t((z + 1) * 35 + (x + 1))];
                    EXPECT_EQ(q.v[0].y, o.v[0].y);
                    EXPECT_EQ(q.v[0].layer, o.v[0].layer);
                    EXPECT_EQ(q.v[0].bits & ~0x18, o.v[0].bits & ~0x18);
                    for (const LodVertex& v : q.v) EXPECT_EQ(std::tie(v.r, v.g, v.b), std::tie(s.colour[0], s.colour[1], s.colour[2]));
                }
        }
        EXPECT_EQ(covered.size(), 1024u);
        for (const auto& [cell, n] : covered) EXPECT_EQ(n, 1);
        if (c.tops > 0) EXPECT_EQ(tops, c.tops);
        EXPECT_EQ(unshaded.groupVertices[0], shaded.groupVertices[0]);
        EXPECT_EQ(unshaded.groupVertices[1], shaded.groupVertices[1]);
        EXPECT_EQ(unshaded.groupVertices[3], shaded.groupVertices[3]);
        EXPECT_EQ(unshaded.groupVertices[4], shaded.groupVertices[4]);
        const size_t wallsFrom = unshaded.groupVertices[0] + unshaded.groupVertices[1] + unshaded.groupVertices[2];
        const size_t shadedFrom = shaded.groupVertices[0] + shaded.groupVertices[1] + shaded.groupVertices[2];
        const size_t before = unshaded.groupVertices[0] + unshaded.groupVertices[1];
        EXPECT_TRUE(std::equal(unshaded.vertices.begin(), unshaded.vertices.begin() + ptrdiff_t(before), shaded.vertices.begin()));
        EXPECT_TRUE(std::equal(unshaded.vertices.begin() + ptrdiff_t(wallsFrom), unshaded.vertices.end(),
                               shaded.vertices.begin() + ptrdiff_t(shadedFrom), shaded.vertices.end()));
        EXPECT_EQ(unshaded.minY, shaded.minY);
        EXPECT_EQ(unshaded.maxY, shaded.maxY);
    }
}

// The ground quad's bytes: the ground height, the kind's code in the low four bits of r and the
// stripes that join the one above in the high four (band 1, band 2, stone, deepslate), the
// bottom + 1024 in g and b; with distinct layers only the kinds whose side block and first band
// are one picture join, and with deepslate drawn as stone it joins the stone above it.
TEST(LodMesh, TheGroundQuadCarriesItsKindItsJoinsAndItsBottom) {
    LodMaterials sameDeep = kM;
    sameDeep[kLodDeepslate] = sameDeep[kLodStone];
    struct Case {
        int kind;
        bool snow;
        int height, bottom;
        const LodMaterials* m;
        uint8_t r;
    };
    for (const Case& c : {Case{0, false, 70, 60, &kM, 0}, Case{1, false, 70, -380, &kM, 1 | 1 << 4}, Case{2, false, 90, 40, &kM, 2 | 1 << 4},
                          Case{3, false, 80, 70, &kM, 3}, Case{3, true, 80, 70, &kM, 8 | 1 << 4}, Case{4, false, 70, 0, &kM, 4 | 4 << 4},
                          Case{4, false, 5, 0, &kM, 4}, Case{6, false, 70, 0, &kM, 6 | 1 << 4}, Case{9, false, 70, 0, &kM, 4 | 4 << 4},
                          Case{0, false, 70, 0, &sameDeep, 0 | 8 << 4}}) {
        SCOPED_TRACE(testing::Message() << c.kind << ' ' << c.height << ' ' << c.bottom);
        const LodGround g = lodGround(c.kind, c.snow, c.height, c.bottom, *c.m);
        EXPECT_EQ(int16_t(g.layer), c.height);
        EXPECT_EQ(g.colour[0], c.r);
        EXPECT_EQ(g.colour[1] + 256 * g.colour[2] - kLodGroundBottomBias, c.bottom);
    }
}

TEST(LodMesh, ACameraSeesTheTopsAndTheWallGroupsFacingIt) {
    // Bits: 0 north, 1 west, 2 tops, 3 east, 4 south; the square from (x0, z0), 100 wide.
    struct Case {
        double x0, z0;
        uint8_t shown;
    };
    for (const Case& c : {Case{10, 10, 0b00111},    // south-east of the camera: north and west walls
                          Case{-110, 10, 0b01101},  // south-west: north and east
                          Case{10, -110, 0b10110},  // north-east: south and west
                          Case{-110, -110, 0b11100},
                          Case{-50, -50, 0b11111},  // the camera over it: all
                          Case{-50, 10, 0b01111}})
        EXPECT_EQ(lodGroupsShown(c.x0, c.z0, 100), c.shown) << c.x0 << ' ' << c.z0;
}

}  // namespace
}  // namespace drovik
