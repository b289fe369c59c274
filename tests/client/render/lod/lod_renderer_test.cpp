// The far-terrain renderer's rules: options and levels, tile selection, the requests' priorities
// and parts, the walk's stop at the in-flight limit, stale and dropped results, the vertex pages,
// the cache trim and the draw list with its stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>

#include "client/render/lod/lod_renderer.h"
#include "tests/client/render/lod/lod_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using lodtest::JobRecorder;
using Key = LodTileKey;

// ---- Without GL ----

TEST(LodRules, DetailParametersLevelsAndFogRange) {
    EXPECT_EQ(lodDetail(-1).baseCell, 8);
    EXPECT_DOUBLE_EQ(lodDetail(-1).refine, 0.025);
    EXPECT_EQ(lodDetail(-1).exactCell, 0);
    EXPECT_EQ(lodDetail(1).baseCell, 1);
    EXPECT_DOUBLE_EQ(lodDetail(7).refine, 0.005);
    EXPECT_EQ(lodLevels(lodDetail(1), 128), 5);   // (1 << 5) / 0.01 = 3200 >= 2048
    EXPECT_EQ(lodLevels(lodDetail(0), 8192), 9);  // (8 << 9) * 40 >= 131072
    EXPECT_EQ(lodLevels(LodDetail{1, 1.0, 2}, 8192), 15);  // (1 << 14) / 1 < 131072
    EXPECT_EQ(lodFogRange(256, 12), (std::array<float, 2>{192.0f, 4096.0f}));
    const LodTileKey k{2, -3, 5};
    EXPECT_EQ(k.parent(), (LodTileKey{3, -2, 2}));
    EXPECT_EQ(k.child(1, 0), (LodTileKey{1, -5, 10}));
    EXPECT_EQ(LodTileKeyHash{}(k), size_t((uint64_t(2) * 83492791u) ^ (uint64_t(uint32_t(-3)) * 73856093u) ^ (uint64_t(5) * 19349663u)));
}

struct Box {
    double x0, z0, size;
};
Box boxOf(const Key& k, const LodDetail& d) {
    const double size = 32.0 * double(int64_t(d.baseCell) << k.level);
    return {k.x * size, k.z * size, size};
}

TEST(LodRules, SelectionKeepsTheRingSplitsByDistanceAndCoversWithoutOverlap) {
    const LodDetail d = lodDetail(1);
    const int levels = lodLevels(d, 128);
    const double cx = 37.5, cz = -211.0, R = 8 * 16, D = 128 * 16;
    std::vector<LodCandidate> list;
    selectLodTiles(cx, cz, R, D, d, levels, list);
    ASSERT_FALSE(list.empty());
    double area = 0;
    for (const LodCandidate& c : list) {
        const Box b = boxOf(c.key, d);
        const double nx = std::max({b.x0 - cx, 0.0, cx - b.x0 - b.size}), nz = std::max({b.z0 - cz, 0.0, cz - b.z0 - b.size});
        const double fx = std::max(std::abs(cx - b.x0), std::abs(cx - b.x0 - b.size));
        const double fz = std::max(std::abs(cz - b.z0), std::abs(cz - b.z0 - b.size));
        EXPECT_DOUBLE_EQ(c.distance, std::hypot(nx, nz));
        EXPECT_LT(c.distance, D);
        EXPECT_GT(std::hypot(fx, fz), 0.9 * R);
        const double cell = double(d.baseCell << c.key.level);
        if (c.key.level > 0) EXPECT_LE(cell, std::max(0.9 * R, c.distance) * d.refine) << c.key.level;
        area += b.size * b.size;
    }
    // Tiles of the quadtree either nest or are apart; none nests in another here.
    std::set<std::tuple<int, int, int>> keys;
    for (const LodCandidate& c : list) keys.insert({c.key.level, c.key.x, c.key.z});
    for (const LodCandidate& c : list)
        for (int level = c.key.level + 1; level <= levels; ++level) {
            const Key a = c.key.ancestor(level);
            EXPECT_FALSE(keys.contains({a.level, a.x, a.z}));
        }
    EXPECT_EQ(keys.size(), list.size());
    // The ring from 0.9 R to D is covered (the tiles reach a little beyond both circles).
    EXPECT_GT(area, 3.14159 * (D * D - R * R));

    // Nothing inside: a camera whose loaded radius reaches beyond D lists nothing.
    std::vector<LodCandidate> none;
    selectLodTiles(cx, cz, 2 * D / 0.9, D, d, levels, none);
    EXPECT_TRUE(none.empty());
}

// A cell of width c at distance d from a camera h above it: c / d radians wide and c h / d^2 high.
TEST(LodRules, ACellsPixelsAreItsWidthTimesItsHeightAtTheGrazingAngle) {
    const double p = 240.0 / std::tan(35.0 * std::numbers::pi / 180.0);  // 480 pixels high, 70 degrees
    const LodScreenRule rule{p, 57, 1};
    // 16 blocks at 1,600: 3.43 pixels wide, 0.122 high.
    EXPECT_NEAR(lodCellPixels(rule, 16, 1600), (16 * p / 1600) * (16 * 57 * p / (1600.0 * 1600.0)), 1e-12);
    EXPECT_NEAR(lodCellPixels(rule, 16, 1600), 0.4186, 1e-4);
    EXPECT_NEAR(lodCellPixels(rule, 32, 1600), 4 * lodCellPixels(rule, 16, 1600), 1e-12);
    EXPECT_NEAR(lodCellPixels(rule, 16, 3200), lodCellPixels(rule, 16, 1600) / 8, 1e-12);
    EXPECT_NEAR(lodCellPixels({p, 114, 1}, 16, 1600), 2 * lodCellPixels(rule, 16, 1600), 1e-12);
}

// Whether no tile of `a` has a strict descendant in `b` (a is nowhere coarser than b).
bool nowhereCoarser(const std::vector<LodCandidate>& a, const std::vector<LodCandidate>& b, int levels) {
    std::set<std::tuple<int, int, int>> keys;
    for (const LodCandidate& c : a) keys.insert({c.key.level, c.key.x, c.key.z});
    for (const LodCandidate& c : b)
        for (int level = c.key.level + 1; level <= levels; ++level) {
            const Key up = c.key.ancestor(level);
            if (keys.contains({up.level, up.x, up.z})) return false;
        }
    return true;
}

// The screen rule on top of the distance rule: a tile is split only while both its cells are wider
// than the distance rule allows and each covers more than the bound's pixels, so every tile listed
// either meets one of them or is of level 0, and its parent met neither; never finer than the
// distance rule alone, coarser for a larger bound or a lower camera, and the ring still covered once.
TEST(LodRules, TheScreenRuleDrawsCoarserCellsOnlyWhereEachComesOutUnderTheBound) {
    const LodDetail d = lodDetail(1);
    const int levels = lodLevels(d, 256);
    const double cx = 37.5, cz = -211.0, R = 12 * 16, D = 256 * 16;
    const double p480 = 240.0 / std::tan(35.0 * std::numbers::pi / 180.0), p64 = 32.0 / std::tan(35.0 * std::numbers::pi / 180.0);
    std::vector<LodCandidate> distance;
    selectLodTiles(cx, cz, R, D, d, levels, distance);
    struct Case {
        const char* name;
        LodScreenRule rule;
    };
    const Case cases[] = {
        {"480 high, 57 up, a pixel", {p480, 57, 1}},     {"480 high, 57 up, 4 pixels", {p480, 57, 4}},
        {"480 high, 600 up, a pixel", {p480, 600, 1}},   {"64 high, 47 up, a pixel", {p64, 47, 1}},
        {"480 high, 16 up, a pixel", {p480, 16, 1}},
    };
    std::map<std::string, std::vector<LodCandidate>> lists;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LodCandidate>& list = lists[c.name];
        selectLodTiles(cx, cz, R, D, d, levels, c.rule, list);
        ASSERT_FALSE(list.empty());
        double area = 0;
        std::set<std::tuple<int, int, int>> keys;
        for (const LodCandidate& t : list) {
            const Box b = boxOf(t.key, d);
            area += b.size * b.size;
            keys.insert({t.key.level, t.key.x, t.key.z});
            const double cell = double(d.baseCell << t.key.level), at = std::max(0.9 * R, t.distance);
            if (t.key.level > 0)
                EXPECT_TRUE(cell <= at * d.refine || lodCellPixels(c.rule, cell, at) <= c.rule.cellPixels) << t.key.level;
            if (t.key.level < levels) {
                const Key up = t.key.parent();
                const Box pb = boxOf(up, d);
                const double nx = std::max({pb.x0 - cx, 0.0, cx - pb.x0 - pb.size}), nz = std::max({pb.z0 - cz, 0.0, cz - pb.z0 - pb.size});
                const double upCell = double(d.baseCell << up.level), upAt = std::max(0.9 * R, std::hypot(nx, nz));
                EXPECT_GT(upCell, upAt * d.refine) << up.level;
                EXPECT_GT(lodCellPixels(c.rule, upCell, upAt), c.rule.cellPixels) << up.level;
            }
        }
        EXPECT_EQ(keys.size(), list.size());
        EXPECT_TRUE(nowhereCoarser(list, list, levels));  // none nests in another
        EXPECT_GT(area, 3.14159 * (D * D - R * R));
        EXPECT_TRUE(nowhereCoarser(distance, list, levels));
        EXPECT_LE(list.size(), distance.size());
    }
    // Coarser with a larger bound and with a lower camera; fewer tiles at a grazing angle.
    EXPECT_TRUE(nowhereCoarser(lists["480 high, 57 up, a pixel"], lists["480 high, 57 up, 4 pixels"], levels));
    EXPECT_TRUE(nowhereCoarser(lists["480 high, 57 up, a pixel"], lists["480 high, 16 up, a pixel"], levels));
    EXPECT_TRUE(nowhereCoarser(lists["480 high, 600 up, a pixel"], lists["480 high, 57 up, a pixel"], levels));
    EXPECT_LT(lists["480 high, 57 up, 4 pixels"].size(), lists["480 high, 57 up, a pixel"].size());
    EXPECT_LT(lists["480 high, 57 up, a pixel"].size(), distance.size());
    EXPECT_LT(lists["64 high, 47 up, a pixel"].size(), lists["480 high, 57 up, a pixel"].size());
    // No bound, or no picture: the distance rule alone, tile for tile.
    for (const LodScreenRule rule : {LodScreenRule{p480, 57, 0}, LodScreenRule{0, 57, 1}}) {
        std::vector<LodCandidate> same;
        selectLodTiles(cx, cz, R, D, d, levels, rule, same);
        ASSERT_EQ(same.size(), distance.size());
        for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].key, distance[i].key) << i;
    }
}

TEST(LodRules, SelectionStopsSplittingAtTheCandidateCap) {
    const LodDetail fine{1, 0.0001, 2};
    const int levels = lodLevels(fine, 1024);
    std::vector<LodCandidate> list;
    selectLodTiles(0, 0, 64, 1024 * 16, fine, levels, list);
    // Once 8,000 are listed every tile still visited is listed whole: at most three siblings
    // per level of the walk in progress and the remaining top-level tiles.
    const double top = 32.0 * double(1 << levels);
    const int topTiles = int(std::pow(std::floor(16384 / top) * 2 + 2, 2));
    EXPECT_GT(list.size(), kLodCandidateCap);
    EXPECT_LE(list.size(), kLodCandidateCap + size_t(3 * levels + topTiles));
}

// ---- The horizon, against rays ----

// A quad of a mesh placed relative to the camera: an axis-aligned rectangle in the plane of its
// face (tops: y, north and south walls: z, west and east walls: x).
struct PlacedQuad {
    int face = 0;
    double plane = 0, a0 = 0, a1 = 0, b0 = 0, b1 = 0;  // the two other axes: x/z for tops, along/y for walls
    // The point at (u, v) in 0..1 over the rectangle.
    std::array<double, 3> at(double u, double v) const {
        const double a = a0 + (a1 - a0) * u, b = b0 + (b1 - b0) * v;
        if (face == 0) return {a, plane, b};
        if (face == 1 || face == 2) return {a, b, plane};
        return {plane, b, a};
    }
};

// A placed quad as the line test reads it: the axis of its plane, the axes of its rectangle and
// the rectangle widened by 1e-7 on every side.
struct QuadCrossing {
    int axis = 0, axisA = 0, axisB = 0;
    double plane = 0, lowA = 0, highA = 0, lowB = 0, highB = 0;
    explicit QuadCrossing(const PlacedQuad& q) : plane(q.plane) {
        axis = q.face == 0 ? 1 : (q.face == 1 || q.face == 2 ? 2 : 0);
        axisA = q.face == 0 || q.face == 1 || q.face == 2 ? 0 : 2;
        axisB = q.face == 0 ? 2 : 1;
        const double e = 1e-7;
        lowA = q.a0 - e, highA = q.a1 + e, lowB = q.b0 - e, highB = q.b1 + e;
    }
    // Whether the segment from the camera to p crosses the rectangle before p. (This runs
    // unoptimised in the sanitizer tree for every quad near the line: plain arithmetic on p.)
    bool hides(const double* p) const {
        const double along = p[axis];
        if ((along < 0 ? -along : along) < 1e-12) return false;
        const double t = plane / along;
        if (t <= 0 || t >= 1 - 1e-6) return false;
        const double a = p[axisA] * t, b = p[axisB] * t;
        return a >= lowA && a <= highA && b >= lowB && b <= highB;
    }
};

// Quads bucketed by the squares of 32 blocks their x-z extent meets, walked along a line.
class QuadGrid {
public:
    explicit QuadGrid(const std::vector<PlacedQuad>& quads) : quads_(quads) {
        crossings_.reserve(quads.size());
        for (const PlacedQuad& q : quads) crossings_.emplace_back(q);
        // The squares from the camera's to every quad's, as one flat table (this runs unoptimised
        // in the sanitizer tree, where a map's lookups were most of the test's time).
        int lowX = square(0), highX = lowX, lowZ = lowX, highZ = lowX;
        for (const PlacedQuad& q : quads) {
            double x0 = 0, x1 = 0, z0 = 0, z1 = 0;
            extent(q, x0, x1, z0, z1);
            lowX = std::min(lowX, square(x0)), highX = std::max(highX, square(x1));
            lowZ = std::min(lowZ, square(z0)), highZ = std::max(highZ, square(z1));
        }
        lowX_ = lowX, lowZ_ = lowZ, highX_ = highX, highZ_ = highZ, width_ = highX - lowX + 1;
        buckets_.resize(size_t(width_) * size_t(highZ - lowZ + 1));
        for (size_t i = 0; i < quads.size(); ++i) {
            double x0 = 0, x1 = 0, z0 = 0, z1 = 0;
            extent(quads[i], x0, x1, z0, z1);
            for (int z = square(z0); z <= square(z1); ++z)
                for (int x = square(x0); x <= square(x1); ++x) buckets_[bucket(x, z)].push_back(uint32_t(i));
        }
    }
    // Whether some quad crosses the segment from the camera to p before p, where `counts` says so.
    template <class Counts>
    bool hides(const std::array<double, 3>& p, Counts counts) const {
        // The squares the segment's x-z line passes through, one after another.
        int x = square(0), z = square(0);
        const int ex = square(p[0]), ez = square(p[2]);
        const double dx = p[0], dz = p[2];
        const int sx = dx > 0 ? 1 : -1, sz = dz > 0 ? 1 : -1;
        double tx = std::abs(dx) < 1e-12 ? 1e30 : ((x + (sx > 0 ? 1 : 0)) * kSquare - 0.0) / dx;
        double tz = std::abs(dz) < 1e-12 ? 1e30 : ((z + (sz > 0 ? 1 : 0)) * kSquare - 0.0) / dz;
        const double stepX = std::abs(dx) < 1e-12 ? 1e30 : kSquare / std::abs(dx), stepZ = std::abs(dz) < 1e-12 ? 1e30 : kSquare / std::abs(dz);
        const QuadCrossing* crossings = crossings_.data();
        for (int guard = 0; guard < 100000; ++guard) {
            if (x >= lowX_ && x <= highX_ && z >= lowZ_ && z <= highZ_) {
                const std::vector<uint32_t>& in = buckets_[bucket(x, z)];
                const uint32_t* ids = in.data();
                for (size_t k = 0, n = in.size(); k < n; ++k)
                    if (crossings[ids[k]].hides(p.data()) && counts(quads_[ids[k]])) return true;
            }
            if (x == ex && z == ez) break;
            if (tx < tz) x += sx, tx += stepX;
            else z += sz, tz += stepZ;
        }
        return false;
    }

private:
    static constexpr double kSquare = 32;
    static int square(double v) { return int(std::floor(v / kSquare)); }
    static void extent(const PlacedQuad& q, double& x0, double& x1, double& z0, double& z1) {
        if (q.face == 0) x0 = q.a0, x1 = q.a1, z0 = q.b0, z1 = q.b1;
        else if (q.face == 1 || q.face == 2) x0 = q.a0, x1 = q.a1, z0 = z1 = q.plane;
        else x0 = x1 = q.plane, z0 = q.a0, z1 = q.a1;
        x0 -= 1e-6, z0 -= 1e-6, x1 += 1e-6, z1 += 1e-6;
    }
    size_t bucket(int x, int z) const { return size_t(z - lowZ_) * size_t(width_) + size_t(x - lowX_); }
    const std::vector<PlacedQuad>& quads_;
    std::vector<QuadCrossing> crossings_;
    int lowX_ = 0, lowZ_ = 0, highX_ = 0, highZ_ = 0, width_ = 1;
    std::vector<std::vector<uint32_t>> buckets_;
};

PlacedQuad placed(const LodVertex* v, double x0, double y, double z0, double cell) {
    PlacedQuad q;
    q.face = v[0].bits & 7;
    auto X = [&](int k) { return x0 + v[k].x * cell; };
    auto Z = [&](int k) { return z0 + v[k].z * cell; };
    auto Y = [&](int k) { return y + v[k].y; };
    if (q.face == 0) {
        q.plane = Y(0), q.a0 = X(0), q.a1 = X(2), q.b0 = Z(0), q.b1 = Z(1);
    } else if (q.face == 1 || q.face == 2) {
        q.plane = Z(0), q.a0 = X(0), q.a1 = X(2), q.b0 = Y(0), q.b1 = Y(1);
    } else {
        q.plane = X(0), q.a0 = Z(0), q.a1 = Z(2), q.b0 = Y(0), q.b1 = Y(1);
    }
    if (q.a0 > q.a1) std::swap(q.a0, q.a1);
    if (q.b0 > q.b1) std::swap(q.b0, q.b1);
    return q;
}

// A grouped tile mesh placed at (x0, z0) with cells `cell` blocks wide.
struct PlacedTile {
    int x0, z0, cell;
    LodTileMesh mesh;
};

// The grouped mesh of the tile at (x0, z0) with cells `cell` blocks wide over ground of the given
// heights: grass, open water below the sea.
LodTileMesh grassTileMesh(const std::function<int(int, int)>& height, int x0, int z0, int cell, const LodMaterials& m) {
    worldgen::LodTile grid;
    grid.side = 35;
    for (int r = 0; r < 35; ++r)
        for (int k = 0; k < 35; ++k) {
            const int bx = x0 + (k - 1) * cell + cell / 2, bz = z0 + (r - 1) * cell + cell / 2;
            worldgen::LodSample s;
            const int h = height(bx, bz);
            s.top = s.ground = int16_t(h);
            s.colour = {120, 180, 90};
            if (h < 63) s.water = 1, s.kind = 7, s.colour = {60, 110, 220};
            grid.samples.push_back(s);
        }
    return buildGroupedTileMesh(grid, cell, m);
}

// grassTileMesh for each square {x0, z0, cell}, with materials 100 and up.
std::vector<PlacedTile> grassTiles(const std::function<int(int, int)>& height, const std::vector<std::array<int, 3>>& squares) {
    LodMaterials m{};
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint16_t(100 + i);
    std::vector<PlacedTile> tiles;
    for (const auto& [x0, z0, cell] : squares) tiles.push_back({x0, z0, cell, grassTileMesh(height, x0, z0, cell, m)});
    return tiles;
}

// Rough hills and valleys, a lake below the sea and a few cliffs, on tiles of 8-block cells
// around the camera (the middle four left out, as selection leaves out those under the loaded
// chunks, and the ring around them counted as cut away), seen from a valley, from hill height
// and from above: every point of every quad of a block the horizon leaves out is behind some
// quad still drawn (its facing group shown, its block kept, not in the cut-away disc), on the
// straight line from the camera; and the horizon leaves out a fair share of the quads.
TEST(LodRules, TheHorizonLeavesOutOnlyQuadsBehindTheGroundStillDrawn) {
    const auto height = [](int x, int z) {
        const double h = 78 + 30 * std::sin(x / 83.0) * std::cos(z / 61.0) + 9 * std::sin((x + 2 * z) / 29.0) +
                         (((x / 48) + (z / 40)) % 5 == 0 ? 12 : 0);
        return int(std::lround(h));
    };
    // Tiles of 8-block cells from -512 to 512 along x and z but the middle four, and around them
    // tiles of 16-block cells out to 1,536.
    constexpr int kTile = 32 * 8;
    std::vector<std::array<int, 3>> squares;
    for (int tz = -2; tz < 2; ++tz)
        for (int tx = -2; tx < 2; ++tx)
            if (!(tx >= -1 && tx <= 0 && tz >= -1 && tz <= 0)) squares.push_back({tx * kTile, tz * kTile, 8});
    for (int tz = -3; tz < 3; ++tz)
        for (int tx = -3; tx < 3; ++tx)
            if (!(tx >= -1 && tx <= 0 && tz >= -1 && tz <= 0)) squares.push_back({tx * 2 * kTile, tz * 2 * kTile, 16});
    const std::vector<PlacedTile> tiles = grassTiles(height, squares);
    struct Camera {
        double x, y, z;
        const char* name;
        double leftOut;  // the least share of the quads shown the horizon leaves out
    };
    const Camera cameras[] = {{40, 70, -30, "in a valley", 0.15}, {-20, 118, 25, "at hill height", 0.01},
                              {10, 190, 5, "above", 0.0}, {150, 75, 170, "low, near the cut-away ring", 0.15}};
    // Around the world's origin: tiles reaching into it hide nothing, and their quads there are
    // not drawn (the program cuts them away under the loaded chunks).
    const double cutAway = 1.1 * kTile;
    LodHorizon horizon;
    for (const bool groupBoxes : {false, true})
    for (const Camera& cam : cameras) {
        SCOPED_TRACE(cam.name);
        SCOPED_TRACE(groupBoxes ? "each group's box as well" : "blocks' boxes");
        horizon.groupBoxes = groupBoxes;
        std::vector<LodHorizonTile> in;
        for (const PlacedTile& t : tiles) {
            LodHorizonTile h;
            h.x0 = t.x0 - cam.x, h.z0 = t.z0 - cam.z, h.cell = t.cell, h.y = -cam.y;
            h.layout = &t.mesh.layout;
            const double size = 32.0 * t.cell;
            const double nx = std::max({double(t.x0), 0.0, -double(t.x0) - size}), nz = std::max({double(t.z0), 0.0, -double(t.z0) - size});
            h.occludes = std::hypot(nx, nz) > cutAway;
            in.push_back(h);
        }
        horizon.cull(in, 1.0);
        // The quads drawn, and those left out, of the groups each tile shows.
        std::vector<PlacedQuad> drawn, leftOut;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const LodTileMesh& mesh = tiles[i].mesh;
            const uint8_t shown = lodGroupsShown(in[i].x0, in[i].z0, 32.0 * tiles[i].cell);
            uint32_t at = 0;
            for (size_t g = 0; g < kLodFacingGroups; ++g)
                for (size_t b = 0; b < size_t(kLodBlocks); ++b) {
                    const uint32_t n = mesh.layout.vertices[g * size_t(kLodBlocks) + b];
                    for (uint32_t v = at; v < at + n && (shown >> g & 1u); v += 4) {
                        const PlacedQuad q = placed(&mesh.vertices[v], in[i].x0, in[i].y, in[i].z0, tiles[i].cell);
                        (in[i].groups[g] >> b & 1u ? drawn : leftOut).push_back(q);
                    }
                    at += n;
                }
        }
        std::printf("%s: %zu of %zu quads left out\n", cam.name, leftOut.size(), drawn.size() + leftOut.size());
        EXPECT_GE(double(leftOut.size()), cam.leftOut * double(drawn.size() + leftOut.size()));
        int seen = 0;
        const QuadGrid grid(drawn);
        for (const PlacedQuad& q : leftOut)
            for (const auto& [u, v] : std::array<std::pair<double, double>, 5>{{{0.5, 0.5}, {0.02, 0.02}, {0.98, 0.02}, {0.02, 0.98}, {0.98, 0.98}}}) {
                const std::array<double, 3> p = q.at(u, v);
                if (std::hypot(p[0] + cam.x, p[2] + cam.z) <= cutAway) continue;  // cut away anyway
                const bool hidden = grid.hides(p, [&](const PlacedQuad& o) {
                    // Where the line meets it must not lie in the cut-away disc.
                    const int axis = o.face == 0 ? 1 : (o.face == 1 || o.face == 2 ? 2 : 0);
                    const double t = o.plane / p[size_t(axis)];
                    return std::hypot(p[0] * t + cam.x, p[2] * t + cam.z) > cutAway;
                });
                if (!hidden && ++seen <= 5)
                    ADD_FAILURE() << "a quad left out is seen: face " << q.face << " at " << p[0] << ", " << p[1] << ", " << p[2];
            }
        EXPECT_EQ(seen, 0);
    }
}

TEST(LodRules, TheHorizonWalkLeavesOutTheBlocksThePlainWalkLeavesOut) {
    // Rough hills on 8-block cells around 16-block cells, walked from many cameras by the walk
    // the renderer uses and by the plain one: the same blocks must be left out, bit for bit.
    // Cells a little wider than the meshes' (8.0123 blocks) put block corners where the sums
    // along a row round differently from the products, so blocks then work out their own.
    const auto height = [](int x, int z) {
        const double h = 80 + 34 * std::sin(x / 71.0) * std::cos(z / 53.0) + 11 * std::sin((x - 3 * z) / 23.0) +
                         (((x / 40) + (z / 56)) % 4 == 0 ? 15 : 0);
        return int(std::lround(h));
    };
    constexpr int kTile = 32 * 8;
    std::vector<std::array<int, 3>> squares;
    for (int tz = -3; tz < 3; ++tz)
        for (int tx = -3; tx < 3; ++tx)
            if (!(tx == 0 && tz == 0)) squares.push_back({tx * kTile, tz * kTile, 8});
    for (int tz = -3; tz < 3; ++tz)
        for (int tx = -3; tx < 3; ++tx)
            if (tx < -2 || tx > 1 || tz < -2 || tz > 1) squares.push_back({tx * 4 * kTile / 2, tz * 4 * kTile / 2, 16});
    const std::vector<PlacedTile> tiles = grassTiles(height, squares);
    LodHorizon fast, plain;
    int64_t hidden = 0, groupsHidden = 0, walks = 0;
    // Every mask of every walk, hashed: the walks' output, fixed (made faster, they must still
    // leave out exactly these blocks).
    uint64_t digest = 14695981039346656037ull;
    const auto mix = [&digest](uint64_t v) {
        for (int i = 0; i < 8; ++i) digest = (digest ^ (v >> (8 * i) & 0xff)) * 1099511628211ull;
    };
    for (const bool groupBoxes : {false, true})
    for (const double widen : {1.0, 1.0123})
        for (const double y : {58.0, 76.0, 97.5, 121.0, 175.0})
            for (const double x : {-700.25, -333.0, 0.5, 17.125, 250.0, 401.7})
                for (const double z : {-610.9, -128.0, 3.3, 96.0, 555.5}) {
                    std::vector<LodHorizonTile> in;
                    for (size_t i = 0; i < tiles.size(); ++i) {
                        const PlacedTile& t = tiles[i];
                        LodHorizonTile h;
                        h.cell = t.cell * widen;
                        h.x0 = t.x0 * widen - x, h.z0 = t.z0 * widen - z, h.y = -y;
                        h.layout = i % 17 == 5 ? nullptr : &t.mesh.layout;  // a few drawn whole
                        h.occludes = std::hypot(h.x0 + 16 * h.cell, h.z0 + 16 * h.cell) > 300 || i % 3 != 0;
                        in.push_back(h);
                    }
                    std::vector<LodHorizonTile> a = in, b = in;
                    const double nearest = y > 100 ? 40.0 : 1.0;
                    fast.groupBoxes = plain.groupBoxes = groupBoxes;
                    plain.cullPlain(a, nearest);
                    fast.cull(b, nearest);
                    ++walks;
                    hidden += plain.hidden(), groupsHidden += plain.groupsHidden();
                    ASSERT_EQ(fast.tested(), plain.tested()) << x << ", " << y << ", " << z << " x " << widen;
                    ASSERT_EQ(fast.hidden(), plain.hidden()) << x << ", " << y << ", " << z << " x " << widen;
                    ASSERT_EQ(fast.groupsTested(), plain.groupsTested()) << x << ", " << y << ", " << z << " x " << widen;
                    ASSERT_EQ(fast.groupsHidden(), plain.groupsHidden()) << x << ", " << y << ", " << z << " x " << widen;
                    for (size_t i = 0; i < in.size(); ++i) {
                        ASSERT_EQ(b[i].shown, a[i].shown) << "tile " << i << " from " << x << ", " << y << ", " << z << " x " << widen;
                        ASSERT_EQ(b[i].groups, a[i].groups) << "tile " << i << " from " << x << ", " << y << ", " << z << " x " << widen;
                        mix(b[i].shown);
                        for (const uint64_t mask : b[i].groups) mix(mask);
                    }
                }
    // Not vacuous: many blocks were left out over the walks.
    std::printf("%lld blocks and %lld groups of blocks left out over %lld walks, digest %016llx\n", static_cast<long long>(hidden),
                static_cast<long long>(groupsHidden), static_cast<long long>(walks), static_cast<unsigned long long>(digest));
    EXPECT_GT(hidden, walks * 200);
    EXPECT_GT(groupsHidden, walks * 10);
    EXPECT_EQ(hidden, 632692);
    EXPECT_EQ(groupsHidden, 197533);
    EXPECT_EQ(digest, 0xb261079da1af36a9ull);
}

TEST(LodRules, PagesAreFirstFitAndFreedRangesMerge) {
    std::vector<LodFreeRuns> pages;
    int page = -1;
    uint32_t first = 0;
    EXPECT_FALSE(allocateLodRange(pages, 0, page, first));
    EXPECT_FALSE(allocateLodRange(pages, kLodPageVertices + 1, page, first));
    EXPECT_TRUE(pages.empty());
    ASSERT_TRUE(allocateLodRange(pages, 100, page, first));
    EXPECT_EQ(page, 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(pages[0], (LodFreeRuns{{100, kLodPageVertices - 100}}));
    ASSERT_TRUE(allocateLodRange(pages, 50, page, first));
    ASSERT_TRUE(allocateLodRange(pages, 30, page, first));
    EXPECT_EQ(first, 150u);
    // Free 100..150 and 0..100: merged with each other; then 150..180 joins all three.
    freeLodRange(pages[0], 100, 50);
    freeLodRange(pages[0], 0, 100);
    EXPECT_EQ(pages[0], (LodFreeRuns{{0, 150}, {180, kLodPageVertices - 180}}));
    freeLodRange(pages[0], 150, 30);
    EXPECT_EQ(pages[0], (LodFreeRuns{{0, kLodPageVertices}}));
    // First fit: the low run is taken before the large one; a run too short is passed over.
    pages[0] = LodFreeRuns{{10, 5}, {40, 20}, {100, 1000}};
    ASSERT_TRUE(allocateLodRange(pages, 20, page, first));
    EXPECT_EQ(first, 40u);
    EXPECT_EQ(pages[0], (LodFreeRuns{{10, 5}, {100, 1000}}));
    // Nothing fits: a new page, whole when the range is a page.
    ASSERT_TRUE(allocateLodRange(pages, kLodPageVertices, page, first));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(first, 0u);
    EXPECT_TRUE(pages[1].empty());
}

// ---- The renderer (GL context, flat-colour models, jobs recorded) ----

class LodRendererTest : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        models = lodtest::flatModels();
        terrain = std::make_shared<lodtest::FixedTerrain>([](int, int) { return 70; });
    }
    void TearDown() override {
        renderer.reset();
        models.reset();
        GlTest::TearDown();
    }
    LodRenderer& make(unsigned workers = 3) {
        pool = std::make_unique<PriorityPool>(workers);
        renderer = std::make_unique<LodRenderer>(lodtest::surfaceOver(terrain), *pool, *models);
        renderer->jobSink = jobs.sink();
        renderer->clock = [this] { return nanos; };
        return *renderer;
    }

    std::unique_ptr<BlockModels> models;
    std::shared_ptr<lodtest::FixedTerrain> terrain;
    std::unique_ptr<PriorityPool> pool;
    std::unique_ptr<LodRenderer> renderer;
    JobRecorder jobs;
    int64_t nanos = 1'000'000'000;
};

TEST_F(LodRendererTest, ConfigureClampsDerivesAndClearsOnlyOnADetailChange) {
    LodRenderer& r = make();
    EXPECT_FALSE(r.enabled());
    EXPECT_EQ(r.levels(), 0);
    const auto& names = lodMaterialNames();
    for (size_t i = 0; i < kLodMaterialCount; ++i)
        EXPECT_EQ(r.materials()[i], models->textureLayer(std::string("zuriredev:block/") + names[i])) << names[i];

    struct Case {
        LodOptions in;
        int radius, detail, levels;
    };
    for (const Case& c : {Case{{true, 10, -1}, 64, 0, 2}, Case{{true, 100000, 7}, 8192, 2, 10}, Case{{true, 128, 1}, 128, 1, 5},
                          Case{{true, 8192, 0}, 8192, 0, 9}}) {
        r.configure(c.in);
        EXPECT_EQ(r.lodRadius(), c.radius);
        EXPECT_EQ(r.detail(), c.detail);
        EXPECT_EQ(r.levels(), c.levels) << c.in.chunkRadius << ' ' << c.in.detail;
    }

    r.configure({true, 128, 1});
    r.update(0, 0, 8, 100);
    const size_t requested = r.tiles().size();
    const int generation = r.generation();
    ASSERT_GT(requested, 0u);
    r.configure({true, 128, 1});  // the same: nothing changes
    EXPECT_EQ(r.tiles().size(), requested);
    r.configure({true, 256, 1});  // only the distance: tiles and generation stay
    EXPECT_EQ(r.tiles().size(), requested);
    EXPECT_EQ(r.generation(), generation);
    EXPECT_EQ(r.levels(), 6);
    r.configure({true, 256, 2});  // the detail: a new generation, nothing kept
    EXPECT_EQ(r.generation(), generation + 1);
    EXPECT_TRUE(r.tiles().empty());
    EXPECT_TRUE(r.candidates().empty());
    r.update(0, 0, 8, 100);
    EXPECT_FALSE(r.tiles().empty());
    r.configure({false, 256, 2});  // off: dropped, the generation kept
    EXPECT_TRUE(r.tiles().empty());
    EXPECT_EQ(r.generation(), generation + 1);
    const int64_t frame = r.frame();
    r.update(0, 0, 8, 100);  // counts the frame, requests nothing
    EXPECT_EQ(r.frame(), frame + 1);
    EXPECT_TRUE(r.tiles().empty());
}

// The picture the selection goes by: none before viewFrom (the distance rule alone), then its
// field of view, viewport height and the camera's height above or under sea level (at least
// kLodLeastHeight); update selects by that rule.
TEST_F(LodRendererTest, TheScreenRuleComesFromTheLastPictureAndTheCameraAboveSeaLevel) {
    LodRenderer& r = make();
    r.configure({true, 256, 1});
    EXPECT_EQ(r.cellPixels, LodRenderer::kDefaultCellPixels);
    EXPECT_EQ(r.screenRule().pixelsPerRadian, 0.0);
    struct Case {
        float fov;
        int height;
        double y, pixelsPerRadian, above;
    };
    const double t35 = std::tan(35.0 * std::numbers::pi / 180.0), t45 = std::tan(45.0 * std::numbers::pi / 180.0);
    for (const Case& c : {Case{70, 480, 300, 240 / t35, 237}, Case{90, 1080, 400, 540 / t45, 337}, Case{70, 480, 63, 240 / t35, 128},
                          Case{70, 480, 120, 240 / t35, 128}, Case{70, 480, -100, 240 / t35, 163}}) {
        r.viewFrom(c.fov, c.height, c.y);
        EXPECT_NEAR(r.screenRule().pixelsPerRadian, c.pixelsPerRadian, 1e-9) << c.y;
        EXPECT_DOUBLE_EQ(r.screenRule().height, c.above) << c.y;
        EXPECT_EQ(r.screenRule().cellPixels, LodRenderer::kDefaultCellPixels);
    }
    r.viewFrom(70, 480, 120);
    r.update(5, 5, 12, 100);
    std::vector<LodCandidate> ruled, distance;
    selectLodTiles(5, 5, 192, 4096, r.parameters(), r.levels(), r.screenRule(), ruled);
    selectLodTiles(5, 5, 192, 4096, r.parameters(), r.levels(), distance);
    std::stable_sort(ruled.begin(), ruled.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
    ASSERT_EQ(r.candidates().size(), ruled.size());
    EXPECT_LT(ruled.size(), distance.size());
    for (size_t i = 0; i < ruled.size(); ++i) EXPECT_EQ(r.candidates()[i].key, ruled[i].key) << i;
    // A camera height or field of view that is not a number: no rule, not every tile at the top level.
    for (const auto& [fov, y] : {std::pair<float, double>{70, std::nan("")}, {70, INFINITY}, {std::nanf(""), 120}}) {
        r.viewFrom(fov, 480, y);
        EXPECT_EQ(r.screenRule().pixelsPerRadian, 0.0) << fov << ' ' << y;
        r.update(5, 5, 12, 100);
        EXPECT_EQ(r.candidates().size(), distance.size()) << fov << ' ' << y;
    }
    r.viewFrom(70, 480, 120);
    r.cellPixels = 0;  // off: no rule whatever the picture
    EXPECT_EQ(r.screenRule().pixelsPerRadian, 0.0);
}

// The priorities update must have recorded, replayed from its candidates.
std::vector<float> expectedPriorities(const LodRenderer& r, const std::vector<LodCandidate>& candidates,
                                      std::set<std::tuple<int, int, int>>& known, unsigned workers) {
    std::vector<float> out;
    auto parts = [&](const Key& k) { return (r.parameters().exactCell >= (r.parameters().baseCell << k.level)) ? 1u : std::clamp(workers, 1u, 8u); };
    auto request = [&](const Key& k, double priority) {
        if (!known.insert({k.level, k.x, k.z}).second) return;
        for (unsigned i = 0; i < parts(k); ++i) out.push_back(float(priority));
    };
    for (const LodCandidate& c : candidates) {
        if (known.contains({c.key.level, c.key.x, c.key.z})) continue;
        const int top = std::min(r.levels(), c.key.level + 3);
        if (c.key.level < top) request(c.key.ancestor(top), c.distance * 0.125 + 10000000.0);
        request(c.key, c.distance + 100000000.0);
    }
    return out;
}

TEST_F(LodRendererTest, RequestsRecordAncestorFirstPrioritiesAndPredictionAhead) {
    LodRenderer& r = make(3);
    r.configure({true, 128, 1});
    r.update(5, 5, 6, 100);
    std::vector<LodCandidate> sorted;
    selectLodTiles(5, 5, 96, 2048, r.parameters(), r.levels(), sorted);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
    ASSERT_EQ(r.candidates().size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(r.candidates()[i].key, sorted[i].key) << i;

    std::set<std::tuple<int, int, int>> known;
    const std::vector<float> want = expectedPriorities(r, r.candidates(), known, 3);
    std::vector<float> got;
    for (const auto& job : jobs.jobs) got.push_back(job.priority);
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.inFlight(), int(known.size()));
    for (float p : got) EXPECT_LT(p, 150000000.0f);

    // Standing still, or creeping (an offset of 6 blocks or less), predicts nothing.
    jobs.jobs.clear();
    nanos += 100'000'000;
    r.update(5.5, 5, 6, 100);  // 5 blocks/s x 0.4 -> 2 blocks/s: offset 4
    for (const auto& job : jobs.jobs) EXPECT_LT(job.priority, 150000000.0f);

    // Flying east: the tiles around the camera two seconds ahead are asked for, after the rest.
    jobs.jobs.clear();
    nanos += 100'000'000;
    r.update(205.5, 5, 6, 100);  // far beyond 96: the offset is capped at 96 blocks
    std::vector<LodCandidate> ahead;
    selectLodTiles(205.5 + 96, 5, 96, 2048, r.parameters(), r.levels(), ahead);
    std::map<std::tuple<int, int, int>, float> aheadPriority;
    for (const LodCandidate& c : ahead) aheadPriority[{c.key.level, c.key.x, c.key.z}] = float(c.distance + 150000000.0);
    int predicted = 0;
    bool sawPrediction = false;
    for (const auto& job : jobs.jobs) {
        if (job.priority < 150000000.0f) {
            EXPECT_FALSE(sawPrediction) << "prediction comes after the candidates";
            continue;
        }
        sawPrediction = true;
        ++predicted;
        bool matches = false;
        for (const auto& [key, p] : aheadPriority) matches = matches || p == job.priority;
        EXPECT_TRUE(matches) << job.priority;
    }
    EXPECT_GT(predicted, 0);

    // A pause of half a second or more forgets the speed.
    jobs.jobs.clear();
    nanos += 600'000'000;
    r.update(405.5, 5, 6, 100);
    for (const auto& job : jobs.jobs) EXPECT_LT(job.priority, 150000000.0f);
}

TEST_F(LodRendererTest, TheWalkStopsAtTheInFlightLimitAtTheFirstUnknownCandidate) {
    LodRenderer& r = make();
    r.configure({true, 128, 1});
    r.update(0, 0, 6, 100);
    const std::vector<LodCandidate> list = r.candidates();
    ASSERT_GT(list.size(), 6u);
    // Keep only candidates 0, 1 and 3 (and nothing else) in the map, all marked long ago.
    auto& tiles = r.tiles();
    tiles.clear();
    for (size_t i : {0u, 1u, 3u}) tiles[list[i].key] = LodTile{list[i].key, false, -1, 0, 0, 0, 0, 0, 0};
    r.shared()->inFlight.store(kLodInFlightLimit);
    jobs.jobs.clear();
    r.update(0, 0, 6, 100);
    EXPECT_TRUE(jobs.jobs.empty());
    EXPECT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles.at(list[0].key).lastUsed, r.frame());
    EXPECT_EQ(tiles.at(list[1].key).lastUsed, r.frame());
    EXPECT_EQ(tiles.at(list[3].key).lastUsed, 0);
}

// The grid rows whose samples a part took, from the columns the sampler asked biomes for.
std::set<int> rowsOf(const std::set<int>& zs, int originZ, int cell) {
    std::set<int> rows;
    for (int z : zs) rows.insert((z - originZ - cell / 2) / cell + 1);
    return rows;
}

TEST_F(LodRendererTest, PartsSplitTheRowsByActiveWorkersAndExactTilesBuildInOne) {
    struct Case {
        unsigned workers;
        Key key;
        int parts;
    };
    for (const Case& c : {Case{3, {3, 1, -2}, 3}, Case{12, {4, 0, 0}, 8}, Case{1, {2, 0, 0}, 1}, Case{12, {1, 5, 5}, 1}}) {
        SCOPED_TRACE(c.workers);
        jobs.jobs.clear();
        LodRenderer& r = make(c.workers);
        r.configure({true, 128, 1});
        r.request(c.key, 42.0);
        ASSERT_EQ(int(jobs.jobs.size()), c.parts);
        EXPECT_EQ(r.inFlight(), 1);
        const int cell = 1 << c.key.level, originZ = c.key.z * 32 * cell;
        terrain->takeRows();
        for (int k = 0; k < c.parts; ++k) {
            EXPECT_EQ(jobs.jobs[size_t(k)].priority, 42.0f);
            jobs.jobs[size_t(k)].run();
            std::set<int> want;
            for (int row = 35 * k / c.parts; row < 35 * (k + 1) / c.parts; ++row) want.insert(row);
            EXPECT_EQ(rowsOf(terrain->takeRows(), originZ, cell), want) << "part " << k;
            // Only the last part hands over the tile.
            EXPECT_EQ(r.inFlight(), k + 1 == c.parts ? 0 : 1);
        }
        std::lock_guard<std::mutex> lock(r.shared()->mutex);
        ASSERT_EQ(r.shared()->done.size(), 1u);
        EXPECT_FALSE(r.shared()->done[0].vertices.empty());
        EXPECT_EQ(r.shared()->buildParts.load(), c.parts);
        jobs.jobs.clear();
        renderer.reset();
    }
}

TEST_F(LodRendererTest, ResultsOfAnOldGenerationAreDiscardedAndFarOnesDropped) {
    LodRenderer& r = make(1);
    r.configure({true, 128, 1});
    const Key key{3, 4, 0};
    r.request(key, 1.0);
    JobRecorder::Job old = std::move(jobs.jobs.at(0));
    jobs.jobs.clear();
    r.configure({true, 128, 2});  // a new generation
    r.request(key, 1.0);          // wanted again under it
    old.run();                    // samples nothing, hands over a void result
    EXPECT_EQ(r.shared()->buildParts.load(), 0);
    // The camera moved far away before the new build finished: its result is dropped.
    r.shared()->cameraX.store(100000);
    r.shared()->cameraZ.store(100000);
    jobs.jobs.at(0).run();
    EXPECT_EQ(r.shared()->buildParts.load(), 1);
    EXPECT_EQ(r.inFlight(), 0);
    jobs.jobs.clear();
    r.update(100000, 100000, 6, 100);
    EXPECT_FALSE(r.tiles().contains(key));
    {
        std::lock_guard<std::mutex> lock(r.shared()->mutex);
        EXPECT_TRUE(r.shared()->done.empty());  // the void one was taken and thrown away
    }

    // Requested from there, it is as far as when it was asked for: applied into a page.
    jobs.jobs.clear();
    r.request(key, 1.0);
    jobs.jobs.at(0).run();
    jobs.jobs.clear();
    r.update(100000, 100000, 6, 100);
    ASSERT_TRUE(r.tiles().contains(key));
    const LodTile& tile = r.tiles().at(key);
    EXPECT_TRUE(tile.ready);
    EXPECT_EQ(tile.page, 0);
    EXPECT_GT(tile.vertexCount, 0u);
    EXPECT_FLOAT_EQ(tile.maxY, 70.0f);
    EXPECT_FLOAT_EQ(tile.minY, 50.0f);  // the edge walls' skirt of 8-block cells
    EXPECT_EQ(r.totalVertices(), int64_t(tile.vertexCount));
}

TEST_F(LodRendererTest, TrimEvictsOnlyReadyTilesUnusedFor120FramesLeastRecentlyWantedFirst) {
    LodRenderer& r = make(1);
    r.configure({true, 64, 1});
    // 6,100 ready tiles of one quad far from the camera, and 50 more being built.
    std::vector<LodVertex> quad(4);
    auto keyOf = [](int i) { return Key{0, 100000 + i, 100000}; };
    for (int i = 0; i < 6150; ++i) {
        r.request(keyOf(i), 1.0);
        jobs.jobs.clear();
        if (i < 6100) r.applyResult(LodResult{keyOf(i), r.generation(), quad, 0, 1, false});
    }
    ASSERT_EQ(r.totalVertices(), 6100 * 4);
    r.shared()->inFlight.store(50);  // the results above were handed in without their jobs
    // The last 300 ready ones are old (the larger i, the longer ago), the rest wanted "later";
    // the ones being built are oldest of all.
    for (int i = 0; i < 6150; ++i) r.tiles().at(keyOf(i)).lastUsed = i >= 6100 ? -100000 : i >= 5800 ? -i : 1000;
    for (int i = 0; i < 31; ++i) r.update(0, 0, 2, 100);
    jobs.jobs.clear();
    const size_t before = r.tiles().size();
    EXPECT_GT(before, 6150u);
    for (int i = 0; i < 6150; ++i) EXPECT_TRUE(r.tiles().contains(keyOf(i))) << "no trim before the 32nd update";
    r.update(0, 0, 2, 100);  // the 32nd
    jobs.jobs.clear();
    const size_t evicted = std::min<size_t>(300, before - 6000);
    EXPECT_EQ(r.tiles().size(), before - evicted);
    for (int i = 0; i < 6100; ++i) EXPECT_EQ(r.tiles().contains(keyOf(i)), i < 6100 - int(evicted)) << i;
    for (int i = 6100; i < 6150; ++i) EXPECT_TRUE(r.tiles().contains(keyOf(i)));
    EXPECT_EQ(r.totalVertices(), int64_t(6100 - evicted) * 4);
    // Freed ranges went back into the page's free runs, merged.
    EXPECT_EQ(r.pages().at(0).free.begin()->first, uint32_t(6100 - evicted) * 4);
}

TEST_F(LodRendererTest, TheDrawListUsesStandInsHidesWhatTheyCoverAndSortsByPage) {
    LodRenderer& r = make(1);
    r.configure({true, 128, 1});  // levels 5
    ASSERT_EQ(r.levels(), 5);
    r.update(0, 0, 6, 100);
    jobs.jobs.clear();
    auto& tiles = r.tiles();
    tiles.clear();
    auto ready = [&](const Key& k, int page) { tiles[k] = LodTile{k, true, page, 0, 4, 0, 1, 0, 0}; };
    auto& candidates = const_cast<std::vector<LodCandidate>&>(r.candidates());
    candidates.clear();
    // A: ready itself. B and its sibling B2 under an ancestor P (level 3) that is ready, B2 also
    // ready: P stands in, lowered, and hides B2. C: nothing ready above; children ready two
    // levels down (and one grandchild three down under a child that is not ready).
    const Key A{1, 40, 40}, B{1, 0, 0}, B2{1, 1, 0}, P{3, 0, 0}, C{4, 8, 8};
    ready(A, 2);
    ready(B2, 0);
    ready(P, 1);
    const Key C1 = C.child(0, 0), C2 = C.child(1, 1).child(0, 0), C3 = C.child(0, 1).child(1, 1).child(0, 0);
    ready(C1, 0);
    ready(C2, 3);
    ready(C3, 1);
    ready(C3.child(0, 0), 0);  // four levels down: never reached
    candidates = {{A, 10}, {B, 20}, {B2, 30}, {C, 40}};
    r.buildDrawList();
    std::vector<std::pair<Key, float>> got;
    for (const auto& e : r.drawList()) got.push_back({e.key, e.lowering});
    const std::vector<std::pair<Key, float>> want = {{C1, 0.0f}, {P, 0.05f}, {C3, 0.0f}, {A, 0.0f}, {C2, 0.0f}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(tiles.at(C1).lastUsed, r.frame());
    EXPECT_EQ(tiles.at(P).lastDrawn, r.frame());
}


// A frame drawn twice before the next update (two views of one frame) lists the same tiles each
// time; within one list a tile wanted by several candidates is still listed once.
TEST_F(LodRendererTest, TheDrawListIsTheSameEachTimeAFrameIsDrawn) {
    LodRenderer& r = make(1);
    r.configure({true, 128, 1});
    r.update(0, 0, 6, 100);
    jobs.jobs.clear();
    auto& tiles = r.tiles();
    tiles.clear();
    auto ready = [&](const Key& k) { tiles[k] = LodTile{k, true, 0, 0, 4, 0, 1, 0, 0}; };
    const Key A{1, 40, 40}, P{3, 0, 0};
    ready(A);
    ready(P);
    auto& candidates = const_cast<std::vector<LodCandidate>&>(r.candidates());
    std::vector<std::vector<Key>> lists;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2) r.update(0, 0, 6, 100);  // the next frame
        candidates = {{A, 10}, {Key{1, 0, 0}, 20}, {Key{1, 1, 0}, 30}};  // the last two stood in for by P
        r.buildDrawList();
        lists.emplace_back();
        for (const auto& e : r.drawList()) lists.back().push_back(e.key);
    }
    const std::vector<Key> want = {A, P};
    for (size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(lists[i], want) << "list " << i;
}

}  // namespace
}  // namespace drovik
