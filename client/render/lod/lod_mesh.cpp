#include "client/render/lod/lod_mesh.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace drovik {
namespace {

using worldgen::LodSample;

constexpr int kCells = 32;
constexpr int kSide = 35;
constexpr worldgen::Rgb kWhite{255, 255, 255};

int topOf(const LodSample& s) { return s.water ? 63 : s.top; }

uint16_t leavesOf(const LodSample& s, const LodMaterials& m) { return m[kLodLeaves + std::min<size_t>(s.treeKind, 7)]; }

uint16_t topLayerOf(const LodSample& s, const LodMaterials& m) {
    if (s.water) return s.ice ? m[kLodIce] : m[kLodWaterStill];
    if (s.treeKind != 0) return leavesOf(s, m);
    return lodMaterialForKind(s.kind, m);
}

uint16_t sideLayerOf(const LodSample& s, const LodMaterials& m) {
    switch (s.kind) {
        case 0: return m[kLodGrassSide];
        case 1: return m[kLodSand];
        case 2: return m[kLodTerracotta];
        case 3: return s.snowFlag ? m[kLodSnow] : m[kLodGrassSnow];
        case 5: return m[kLodMyceliumSide];
        case 6: return m[kLodGravel];
        case 7: return m[kLodSand];
        default: return m[kLodStone];
    }
}

struct Band {
    int depth;
    size_t material;
};

// The bands under the side block, top down; at most two.
struct Bands {
    std::array<Band, 2> list{};
    size_t count = 0;
    const Band* begin() const { return list.data(); }
    const Band* end() const { return list.data() + count; }
};

Bands bandsOf(const LodSample& s) {
    switch (s.kind) {
        case 0: return {{{{3, kLodDirt}}}, 1};
        case 1: return {{{{3, kLodSand}, {6, kLodSandstone}}}, 2};
        case 2: return {{{{10, kLodTerracotta}}}, 1};
        case 3: return {{{{3, s.snowFlag ? kLodSnow : kLodDirt}}}, 1};
        case 5: return {{{{3, kLodDirt}}}, 1};
        case 6: return {{{{4, kLodGravel}}}, 1};
        default: return {};
    }
}

// A channel times a shade (never negative), rounded half up and capped at 255: the truncation of a
// value that is not negative is its floor.
uint8_t scaled(uint8_t v, double k) {
    const double t = double(v) * k + 0.5;
    return t >= 255.0 ? uint8_t(255) : uint8_t(int(t));
}

struct Segment {
    int bottom, top;
    uint16_t layer;
    worldgen::Rgb colour;
};

// The wall's material stripes over [B, T], top down, at most six.
struct Segments {
    std::array<Segment, 6> list{};
    size_t count = 0;

    void add(int bottom, int top, int B, int T, uint16_t layer, const worldgen::Rgb& colour, bool white) {
        const int lo = std::max(bottom, B), hi = std::min(top, T);
        if (lo >= hi) return;
        if (white && count > 0 && list[count - 1].layer == layer && list[count - 1].bottom == hi) {
            list[count - 1].bottom = lo;
            return;
        }
        if (count < list.size()) list[count++] = {lo, hi, layer, colour};
    }
};

Segments wallSegments(const LodSample& s, int B, int T, const LodMaterials& m) {
    Segments out;
    if (s.water) {
        out.add(B, T, B, T, s.ice ? m[kLodIce] : m[kLodWaterStill], s.colour, false);
        return out;
    }
    const int G = s.top - s.treeHeight;
    if (s.treeHeight > 0) out.add(G, s.top, B, T, leavesOf(s, m), s.colour, false);
    out.add(G - 1, G, B, T, sideLayerOf(s, m), kWhite, true);
    int bandTop = G - 1;
    for (const Band& band : bandsOf(s)) {
        out.add(bandTop - band.depth, bandTop, B, T, m[band.material], kWhite, true);
        bandTop -= band.depth;
    }
    const int E = bandTop;
    if (E > 4) out.add(4, E, B, T, m[kLodStone], kWhite, true);
    out.add(B, std::min(E, 4), B, T, m[kLodDeepslate], kWhite, true);
    return out;
}

class Builder {
public:
    // Vertices are gathered in the thread's own scratch, which keeps its size from tile to tile,
    // and handed out in one allocation of their exact size.
    Builder(const worldgen::LodTile& grid, int cellSize, const LodMaterials& m, bool mergeRows, LodTops tops)
        : grid_(grid), cellSize_(cellSize), m_(m), water_(m[kLodWaterStill]), mergeRows_(mergeRows),
          unshadedTops_(tops == LodTops::Unshaded), exactTops_(tops == LodTops::Exact), out_(scratch()) {
        out_.clear();
    }

    // Cell (x, z), x and z in -1..32.
    const LodSample& cell(int x, int z) const { return grid_.samples[size_t((z + 1) * kSide + (x + 1))]; }

    double cornerShade(int h, int cx, int cz) const {
        const int a = topOf(cell(cx - 1, cz - 1)), b = topOf(cell(cx, cz - 1)), c = topOf(cell(cx - 1, cz)),
                  d = topOf(cell(cx, cz));
        const int higher = (a > h) + (b > h) + (c > h) + (d > h);
        const double occlusion = 1 - 0.12 * higher;
        const double l = cellSize_ <= 1 ? 2.0 : 2.0 * cellSize_;
        const double gx = (b + d - a - c) / l, gz = (c + d - a - b) / l;
        const double t = std::sqrt(gx * gx + 1 + gz * gz);
        const double s = 1 + 0.45 * (0.4 * gz - 0.35 * gx) / t - 0.25 * (1 - 1 / t);
        return std::clamp(std::clamp(s, 0.65, 1.25) * occlusion, 0.4, 1.25);
    }

    // Four vertices of one quad, corner k carrying k in its bits.
    LodVertex* quad(uint16_t layer, int face, int bottom, int top) {
        const size_t first = out_.size();
        out_.resize(first + 4);
        LodVertex* v = out_.data() + first;
        const bool ground = (face & kLodGroundBits) != 0;  // its layer field is a height
        const uint8_t bits = uint8_t(face | (!ground && layer == water_ ? 32 : 0));
        for (int k = 0; k < 4; ++k) {
            v[k].layer = int16_t(layer);
            v[k].bits = uint8_t(bits | k << 3);
        }
        minY_ = std::min(minY_, bottom);
        maxY_ = std::max(maxY_, top);
        return v;
    }

    static void place(LodVertex& v, int x, int y, int z, const worldgen::Rgb& colour) {
        v.x = int16_t(x), v.y = int16_t(y), v.z = int16_t(z);
        v.r = colour[0], v.g = colour[1], v.b = colour[2];
    }

    // A row's run of tops: cells x0 up to x1 of row z, and the colour at each corner.
    struct TopRun {
        int x0, x1, z, T;
        uint16_t layer;
        std::array<worldgen::Rgb, 4> colours;
        // One colour along each end (corners 0 and 1 at x0, 2 and 3 at x1): the quad's colour then
        // changes along x alone, and stacked rows of such runs with the same two colours draw
        // the same as one quad over them.
        bool evenAcrossTheRow() const { return colours[1] == colours[0] && colours[2] == colours[3]; }
    };

    TopRun topRun(int x, int z) const {
        const LodSample& s = cell(x, z);
        TopRun run{x, x + 1, z, topOf(s), topLayerOf(s, m_), {}};
        while (run.x1 < kCells && topOf(cell(run.x1, z)) == run.T && cell(run.x1, z).colour == s.colour &&
               topLayerOf(cell(run.x1, z), m_) == run.layer)
            ++run.x1;
        const std::array<std::array<int, 2>, 4> corners{{{x, z}, {x, z + 1}, {run.x1, z + 1}, {run.x1, z}}};
        for (int k = 0; k < 4; ++k) {
            const auto [cx, cz] = corners[size_t(k)];
            worldgen::Rgb colour = s.colour;
            if (!s.water) {
                const double shade = cornerShade(run.T, cx, cz);
                for (uint8_t& channel : colour) channel = scaled(channel, shade);
            }
            run.colours[size_t(k)] = colour;
        }
        return run;
    }

    void topQuad(const TopRun& run, int z1) {
        const std::array<std::array<int, 2>, 4> corners{{{run.x0, run.z}, {run.x0, z1}, {run.x1, z1}, {run.x1, run.z}}};
        LodVertex* v = quad(run.layer, 0, run.T, run.T);
        for (int k = 0; k < 4; ++k) place(v[k], corners[size_t(k)][0], run.T, corners[size_t(k)][1], run.colours[size_t(k)]);
    }

    void tops() {
        if (unshadedTops_) {
            rectangleTops();
            return;
        }
        if (!mergeRows_) {
            for (int z = 0; z < kCells; ++z)
                for (int x = 0; x < kCells;) {
                    const TopRun run = topRun(x, z);
                    topQuad(run, z + 1);
                    x = run.x1;
                }
            return;
        }
        // The runs of every row (a run's colour is interpolated between the corner shades at its
        // ends, so at every point it lies between the least and the most of its four colours,
        // channel by channel).
        std::array<std::vector<TopRun>, kCells> rows;
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells;) {
                rows[size_t(z)].push_back(topRun(x, z));
                x = rows[size_t(z)].back().x1;
            }
        std::array<std::array<const TopRun*, kCells>, kCells> runAt{};  // by row, by cell
        for (int z = 0; z < kCells; ++z)
            for (const TopRun& run : rows[size_t(z)])
                for (int x = run.x0; x < run.x1; ++x) runAt[size_t(z)][size_t(x)] = &run;
        std::array<std::array<bool, kCells>, kCells> taken{};  // by row, by cell
        if (exactTops_) {
            exactStacks(rows, taken);
            return;
        }
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x) {
                if (taken[size_t(z)][size_t(x)]) continue;
                const TopRun& run = *runAt[size_t(z)][size_t(x)];
                ColourBox box = boxOf(run);
                if (box.fits()) {
                    // One colour over a rectangle of cells of one height and layer whose runs'
                    // colours all lie within the tolerance of it.
                    auto joins = [&](int cx, int cz, ColourBox& grown) {
                        if (taken[size_t(cz)][size_t(cx)]) return false;
                        const TopRun& o = *runAt[size_t(cz)][size_t(cx)];
                        if (o.T != run.T || o.layer != run.layer) return false;
                        grown.add(boxOf(o));
                        return grown.fits();
                    };
                    int x1 = x + 1, z1 = z + 1;
                    for (ColourBox grown = box; x1 < kCells && joins(x1, z, grown); ++x1) box = grown;
                    for (; z1 < kCells; ++z1) {
                        ColourBox grown = box;
                        bool row = true;
                        for (int k = x; row && k < x1; ++k) row = joins(k, z1, grown);
                        if (!row) break;
                        box = grown;
                    }
                    for (int r = z; r < z1; ++r)
                        for (int k = x; k < x1; ++k) taken[size_t(r)][size_t(k)] = true;
                    if (x == run.x0 && x1 == run.x1 && z1 == z + 1) {
                        topQuad(run, z1);  // the run alone, as it is
                        continue;
                    }
                    TopRun joined{x, x1, z, run.T, run.layer, {}};
                    joined.colours.fill(box.middle());
                    topQuad(joined, z1);
                    continue;
                }
                // A run whose colour changes: the runs straight below it over the same cells at the
                // same height and layer, each with one colour along each end, whose end colours
                // lie within the tolerance of the joined quad's (the colour changes along x alone
                // in each, linearly, so the two differ at most as much as at the ends).
                ColourBox first = ColourBox::of(run.colours[0]), last = ColourBox::of(run.colours[3]);
                // Every cell of the run below still free (a rectangle of one colour takes no cell of
                // a run whose colours do not fit, so none above reaches past it, but this is cheap).
                auto whole = [&](int r) {
                    for (int k = run.x0; k < run.x1; ++k)
                        if (taken[size_t(r)][size_t(k)]) return false;
                    return true;
                };
                int z1 = z + 1;
                if (run.evenAcrossTheRow())
                    for (; z1 < kCells; ++z1) {
                        if (!whole(z1)) break;
                        const TopRun& o = *runAt[size_t(z1)][size_t(x)];
                        if (o.x0 != run.x0 || o.x1 != run.x1 || o.T != run.T || o.layer != run.layer || !o.evenAcrossTheRow())
                            break;
                        ColourBox f = first, l = last;
                        f.add(ColourBox::of(o.colours[0])), l.add(ColourBox::of(o.colours[3]));
                        if (!f.fits() || !l.fits()) break;
                        first = f, last = l;
                    }
                // Or any runs straight below it, the joined quad taking the first row's colours
                // along its upper side and the last row's along its lower side, while every row's
                // colour stays within the tolerance of the joined quad's.
                int z2 = z + 1;
                for (; z2 < kCells; ++z2) {
                    if (!whole(z2)) break;
                    const TopRun& o = *runAt[size_t(z2)][size_t(x)];
                    if (o.x0 != run.x0 || o.x1 != run.x1 || o.T != run.T || o.layer != run.layer || !stackFits(runAt, x, z, z2 + 1))
                        break;
                }
                const bool even = z1 >= z2;
                const int end = even ? z1 : z2;
                for (int r = z; r < end; ++r)
                    for (int k = run.x0; k < run.x1; ++k) taken[size_t(r)][size_t(k)] = true;
                if (end == z + 1) {
                    topQuad(run, end);
                    continue;
                }
                TopRun joined = run;
                if (even) joined.colours = {first.middle(), first.middle(), last.middle(), last.middle()};
                else joined.colours = stackColours(*runAt[size_t(z)][size_t(x)], *runAt[size_t(end - 1)][size_t(x)]);
                topQuad(joined, end);
            }
    }

    static std::array<worldgen::Rgb, 4> stackColours(const TopRun& first, const TopRun& last) {
        return {first.colours[0], last.colours[1], last.colours[2], first.colours[3]};
    }

    // Channel k of a top quad's colour at (x, z), as the program interpolates it over the quad's
    // triangles (corners 0, 1, 2 and 0, 2, 3; corner 0 at (x0, z0), 1 at (x0, z1), 2 at (x1, z1)).
    static double colourAt(const std::array<worldgen::Rgb, 4>& c, double x0, double z0, double x1, double z1, double x,
                           double z, size_t k) {
        const double u = (x - x0) / (x1 - x0), v = (z - z0) / (z1 - z0);
        // Below the diagonal from corner 0 to corner 2 (v >= u) lies triangle 0, 1, 2.
        if (v >= u) return c[0][k] + (c[1][k] - double(c[0][k])) * (v - u) + (c[2][k] - double(c[0][k])) * u;
        return c[0][k] + (c[3][k] - double(c[0][k])) * (u - v) + (c[2][k] - double(c[0][k])) * v;
    }

    // Whether the runs of rows z0 up to z1 over the cells of row z0's run, joined into one quad
    // with stackColours, stay within the tolerance of each row's own colour: the two are linear on
    // the pieces both quads' diagonals cut a row into, so they differ most at the pieces' corners
    // (the row's corners, where the joined quad's diagonal crosses the row's sides and the row's
    // diagonal).
    static bool stackFits(const std::array<std::array<const TopRun*, kCells>, kCells>& runAt, int x, int z0, int z1) {
        const TopRun &first = *runAt[size_t(z0)][size_t(x)], &last = *runAt[size_t(z1 - 1)][size_t(x)];
        const std::array<worldgen::Rgb, 4> joined = stackColours(first, last);
        const double x0 = first.x0, x1 = first.x1, w = x1 - x0, h = z1 - z0;
        for (int r = z0; r < z1; ++r) {
            const TopRun& row = *runAt[size_t(r)][size_t(x)];
            std::array<std::array<double, 2>, 7> points{{{x0, double(r)}, {x1, double(r)}, {x0, r + 1.0}, {x1, r + 1.0},
                                                         {x0 + (r - z0) / h * w, double(r)}, {x0 + (r + 1 - z0) / h * w, r + 1.0},
                                                         {x0, double(r)}}};
            // The two diagonals cross where (z - z0) / h = z - r.
            if (h > 1) {
                const double zc = (h * r - z0) / (h - 1);
                if (zc >= r && zc <= r + 1) points[6] = {x0 + (zc - r) * w, zc};
            }
            for (const auto& [px, pz] : points)
                for (size_t k = 0; k < 3; ++k)
                    if (std::abs(colourAt(joined, x0, z0, x1, z1, px, pz, k) - colourAt(row.colours, x0, r, x1, r + 1, px, pz, k)) >
                        kLodTopTolerance + 1e-9)
                        return false;
        }
        return true;
    }

    // The least and the most of some colours, channel by channel.
    struct ColourBox {
        worldgen::Rgb lo{255, 255, 255}, hi{0, 0, 0};
        static ColourBox of(const worldgen::Rgb& c) { return {c, c}; }
        void add(const ColourBox& o) {
            for (size_t k = 0; k < 3; ++k) lo[k] = std::min(lo[k], o.lo[k]), hi[k] = std::max(hi[k], o.hi[k]);
        }
        // Every colour of the box within the tolerance of its middle.
        bool fits() const {
            for (size_t k = 0; k < 3; ++k)
                if (hi[k] - lo[k] > 2 * kLodTopTolerance) return false;
            return true;
        }
        // Rounded down: hi - middle <= (hi - lo + 1) / 2, which is within the tolerance for a box
        // that fits.
        worldgen::Rgb middle() const {
            worldgen::Rgb m{};
            for (size_t k = 0; k < 3; ++k) m[k] = uint8_t((lo[k] + hi[k]) / 2);
            return m;
        }
    };
    static ColourBox boxOf(const TopRun& run) {
        ColourBox box = ColourBox::of(run.colours[0]);
        for (size_t k = 1; k < 4; ++k) box.add(ColourBox::of(run.colours[k]));
        return box;
    }

    // The tops of before the tolerance: a run whose colour changes along x alone takes in the
    // runs straight below it that cover the same cells at the same height with the same layer
    // and the same colours at their ends.
    void exactStacks(const std::array<std::vector<TopRun>, kCells>& rows, std::array<std::array<bool, kCells>, kCells>& taken) {
        for (int z = 0; z < kCells; ++z)
            for (const TopRun& run : rows[size_t(z)]) {
                if (taken[size_t(z)][size_t(run.x0)]) continue;
                int z1 = z + 1;
                if (run.evenAcrossTheRow())
                    for (; z1 < kCells; ++z1) {
                        const auto& below = rows[size_t(z1)];
                        const auto it = std::find_if(below.begin(), below.end(), [&](const TopRun& o) { return o.x0 == run.x0; });
                        if (it == below.end() || it->x1 != run.x1 || it->T != run.T || it->layer != run.layer ||
                            !it->evenAcrossTheRow() || it->colours[0] != run.colours[0] || it->colours[3] != run.colours[3] ||
                            taken[size_t(z1)][size_t(run.x0)])
                            break;
                        taken[size_t(z1)][size_t(run.x0)] = true;
                    }
                topQuad(run, z1);
            }
    }

    // Tops in their cells' own colour, without the corner shade: each the largest run along x
    // of cells not yet taken with one height, layer and colour from the first cell not taken (row
    // by row), taking in the rows below while they have the same run.
    void rectangleTops() {
        std::array<std::array<bool, kCells>, kCells> taken{};  // by row, by cell
        auto same = [&](int x, int z, const LodSample& s) {
            const LodSample& o = cell(x, z);
            return !taken[size_t(z)][size_t(x)] && topOf(o) == topOf(s) && o.colour == s.colour &&
                   topLayerOf(o, m_) == topLayerOf(s, m_);
        };
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x) {
                if (taken[size_t(z)][size_t(x)]) continue;
                const LodSample& s = cell(x, z);
                int x1 = x + 1, z1 = z + 1;
                while (x1 < kCells && same(x1, z, s)) ++x1;
                for (bool rowSame = true; rowSame && z1 < kCells; z1 += rowSame ? 1 : 0)
                    for (int k = x; rowSame && k < x1; ++k) rowSame = same(k, z1, s);
                for (int r = z; r < z1; ++r)
                    for (int k = x; k < x1; ++k) taken[size_t(r)][size_t(k)] = true;
                TopRun run{x, x1, z, topOf(s), topLayerOf(s, m_), {}};
                run.colours.fill(s.colour);
                topQuad(run, z1);
            }
    }

    void walls() {
        const int skirt = std::min(2 * cellSize_ + 4, 320);
        struct Direction {
            int dx, dz, face;
            double shade;
        };
        static constexpr Direction kDirections[4] = {{-1, 0, 3, 0.6}, {1, 0, 4, 0.6}, {0, -1, 1, 0.8}, {0, 1, 2, 0.8}};
        for (const Direction& dir : kDirections) {
            const bool alongZ = dir.dx != 0;  // west and east walls run along z
            for (int line = 0; line < kCells; ++line) {
                auto at = [&](int p) -> const LodSample& { return alongZ ? cell(line, p) : cell(p, line); };
                auto neighbour = [&](int p) -> const LodSample& {
                    return alongZ ? cell(line + dir.dx, p) : cell(p, line + dir.dz);
                };
                const bool edge = alongZ ? (dir.dx < 0 ? line == 0 : line == kCells - 1)
                                         : (dir.dz < 0 ? line == 0 : line == kCells - 1);
                // The wall of the cell at p: its bottom, or false when it has none.
                auto wallOf = [&](int p, int& B) {
                    const int T = topOf(at(p)), n = topOf(neighbour(p));
                    if (edge) {
                        B = std::min(T, n) - skirt;
                        return true;
                    }
                    B = n;
                    return n < T;
                };
                for (int p = 0; p < kCells;) {
                    int B = 0;
                    if (!wallOf(p, B)) {
                        ++p;
                        continue;
                    }
                    const LodSample& s = at(p);
                    const int T = topOf(s);
                    int q = p + 1;
                    for (; q < kCells; ++q) {
                        const LodSample& o = at(q);
                        int ob = 0;
                        if (!wallOf(q, ob) || ob != B || topOf(o) != T || o.colour != s.colour || o.kind != s.kind ||
                            o.snowFlag != s.snowFlag || o.water != s.water || o.ice != s.ice || o.treeKind != s.treeKind ||
                            o.top - o.treeHeight != s.top - s.treeHeight)
                            break;
                    }
                    if (mergeRows_ && !s.water) {
                        // The leaves as their own stripe, the ground under them as one quad
                        // whose stripes the "lod" program draws.
                        const int G = s.top - s.treeHeight;
                        worldgen::Rgb leaves = s.colour;
                        for (uint8_t& channel : leaves) channel = scaled(channel, dir.shade);
                        if (s.treeHeight > 0 && std::max(G, B) < T) addStripe({p, q, std::max(G, B), T, leavesOf(s, m_), leaves, 0});
                        if (B < G) addStripe(groundStripe(s, p, q, B, G));
                        p = q;
                        continue;
                    }
                    const Segments segments = wallSegments(s, B, T, m_);
                    for (size_t i = 0; i < segments.count; ++i) {
                        const Segment& seg = segments.list[i];
                        worldgen::Rgb colour = seg.colour;
                        for (uint8_t& channel : colour) channel = scaled(channel, dir.shade);
                        addStripe({p, q, seg.bottom, seg.top, seg.layer, colour, 0});
                    }
                    p = q;
                }
                const int plane = line + ((dir.dx > 0 || dir.dz > 0) ? 1 : 0);
                for (const Stripe& stripe : stripes_) {
                    const std::array<std::array<int, 2>, 4> corners{
                        {{stripe.p, stripe.bottom}, {stripe.p, stripe.top}, {stripe.q, stripe.top}, {stripe.q, stripe.bottom}}};
                    LodVertex* v = quad(stripe.layer, dir.face | stripe.bits, stripe.bottom, stripe.top);
                    for (int k = 0; k < 4; ++k) {
                        const auto [along, y] = corners[size_t(k)];
                        if (alongZ) place(v[k], plane, y, along, stripe.colour);
                        else place(v[k], along, y, plane, stripe.colour);
                    }
                }
                stripes_.clear();
            }
        }
    }

    // One material stripe of a wall along its line, from p up to q, in its face's colour; or,
    // with kLodGroundBits, the ground of a land wall in one quad (lodGroundStripe).
    struct Stripe {
        int p, q, bottom, top;
        uint16_t layer;
        worldgen::Rgb colour;
        int bits;
    };

    Stripe groundStripe(const LodSample& s, int p, int q, int B, int G) {
        const LodGround ground = lodGround(s.kind, s.snowFlag != 0, G, B, m_);
        return {p, q, B, G, ground.layer, ground.colour, kLodGroundBits};
    }

    // A stripe that goes on where one of the same height range, layer and colour ends extends it
    // when grouped: a wall's foot is darkened over each quad's own height, so the two draw the
    // same as one. Otherwise each stripe is a quad of its own, in order.
    void addStripe(const Stripe& stripe) {
        if (mergeRows_)
            for (Stripe& open : stripes_)
                if (open.q == stripe.p && open.bottom == stripe.bottom && open.top == stripe.top &&
                    open.layer == stripe.layer && open.colour == stripe.colour && open.bits == stripe.bits) {
                    open.q = stripe.q;
                    return;
                }
        stripes_.push_back(stripe);
    }

    // The quads sorted into the facing groups of LodTileMesh::groupVertices, each group in the
    // order it was made.
    // The block of a quad's first cell: a top's lowest corner cell, a wall's own (higher) cell.
    static int blockOf(const LodVertex& v) {
        const int face = v.bits & 7;
        int x = v.x, z = v.z;
        if (face == 4) x -= 1;  // east walls stand on the cell's +x side
        if (face == 2) z -= 1;  // south walls on its +z side
        x = std::clamp(x, 0, kCells - 1), z = std::clamp(z, 0, kCells - 1);
        return (z / kLodBlockCells) * kLodBlocksPerSide + x / kLodBlockCells;
    }

    // A block's or a group's box grown to hold a vertex (empty while bottom > top).
    template <class Box>
    static void growBox(Box& box, const LodVertex& v) {
        if (box.bottom > box.top) {
            box.bottom = box.top = v.y;
            box.x0 = box.x1 = uint8_t(v.x), box.z0 = box.z1 = uint8_t(v.z);
        }
        box.bottom = std::min(box.bottom, v.y), box.top = std::max(box.top, v.y);
        box.x0 = std::min(box.x0, uint8_t(v.x)), box.x1 = std::max(box.x1, uint8_t(v.x));
        box.z0 = std::min(box.z0, uint8_t(v.z)), box.z1 = std::max(box.z1, uint8_t(v.z));
    }

    // The quads sorted into the facing groups of LodTileMesh::groupVertices and, within a group,
    // by block, each block's quads in the order they were made; the blocks' summaries and the
    // edge walls' bottoms.
    LodTileMesh takeGrouped() {
        LodTileMesh mesh;
        mesh.vertices.reserve(out_.size());
        std::array<std::vector<uint32_t>, kLodBlocks> byBlock;
        for (size_t g = 0; g < kLodFacingGroups; ++g) {
            const size_t before = mesh.vertices.size();
            for (auto& list : byBlock) list.clear();
            for (size_t i = 0; i < out_.size(); i += 4)
                if ((out_[i].bits & 7) == kLodGroupFaces[g]) byBlock[size_t(blockOf(out_[i]))].push_back(uint32_t(i));
            for (size_t b = 0; b < size_t(kLodBlocks); ++b) {
                LodBlock& block = mesh.layout.blocks[b];
                LodBox& box = mesh.layout.boxes[g * size_t(kLodBlocks) + b];
                for (uint32_t i : byBlock[b]) {
                    const auto first = out_.begin() + ptrdiff_t(i);
                    mesh.vertices.insert(mesh.vertices.end(), first, first + 4);
                    for (int k = 0; k < 4; ++k) {
                        const LodVertex& v = out_[i + uint32_t(k)];
                        growBox(block, v);
                        growBox(box, v);
                    }
                }
                mesh.layout.vertices[g * size_t(kLodBlocks) + b] = uint32_t(byBlock[b].size() * 4);
            }
            mesh.groupVertices[g] = uint32_t(mesh.vertices.size() - before);
        }
        for (int b = 0; b < kLodBlocks; ++b) {
            LodBlock& block = mesh.layout.blocks[size_t(b)];
            const int bx = (b % kLodBlocksPerSide) * kLodBlockCells, bz = (b / kLodBlocksPerSide) * kLodBlockCells;
            int lowest = INT32_MAX, highest = INT32_MIN;
            for (int z = bz; z < bz + kLodBlockCells; ++z)
                for (int x = bx; x < bx + kLodBlockCells; ++x) {
                    const int T = topOf(cell(x, z));
                    mesh.layout.tops[size_t(z * kCells + x)] = int16_t(T);
                    lowest = std::min(lowest, T), highest = std::max(highest, T);
                }
            block.lowestTop = int16_t(lowest), block.highestTop = int16_t(highest);
        }
        const int skirt = std::min(2 * cellSize_ + 4, 320);
        for (int p = 0; p < kCells; ++p) {
            const std::array<std::array<int, 4>, 4> edges{{{0, p, -1, p}, {kCells - 1, p, kCells, p}, {p, 0, p, -1}, {p, kCells - 1, p, kCells}}};
            for (size_t e = 0; e < 4; ++e) {
                const auto [x, z, nx, nz] = edges[e];
                mesh.layout.edgeBottoms[e * 32 + size_t(p)] = int16_t(std::min(topOf(cell(x, z)), topOf(cell(nx, nz))) - skirt);
            }
        }
        if (!out_.empty()) {
            mesh.minY = float(minY_);
            mesh.maxY = float(maxY_);
        }
        return mesh;
    }

    LodTileMesh take() {
        LodTileMesh mesh;
        mesh.vertices.assign(out_.begin(), out_.end());
        if (!out_.empty()) {
            mesh.minY = float(minY_);
            mesh.maxY = float(maxY_);
        }
        return mesh;
    }

private:
    static std::vector<LodVertex>& scratch() {
        thread_local std::vector<LodVertex> vertices;
        return vertices;
    }

    const worldgen::LodTile& grid_;
    int cellSize_;
    const LodMaterials& m_;
    const uint16_t water_;
    const bool mergeRows_;  // tops merge across rows and wall stripes across walls
    const bool unshadedTops_;  // tops in the cells' own colour, merged as rectangles
    const bool exactTops_;     // tops joined only where the runs' colours are the same
    std::vector<LodVertex>& out_;
    std::vector<Stripe> stripes_;  // of the line being walked
    int minY_ = INT32_MAX, maxY_ = INT32_MIN;
};

}  // namespace

const std::array<const char*, kLodMaterialCount>& lodMaterialNames() {
    static const std::array<const char*, kLodMaterialCount> names = {
        "grass_block_top", "grass_block_side", "dirt",          "stone",         "deepslate",     "sand",
        "sandstone",       "snow",             "grass_block_snow", "terracotta", "mycelium_top",  "mycelium_side",
        "gravel",          "water_still",      "ice",           "oak_leaves",    "oak_leaves",    "birch_leaves",
        "spruce_leaves",   "acacia_leaves",    "jungle_leaves", "cherry_leaves", "dark_oak_leaves"};
    return names;
}

LodGround lodGround(int kind, bool snowGround, int groundHeight, int bottom, const LodMaterials& m) {
    LodSample s;
    s.kind = uint8_t(kind);
    s.snowFlag = snowGround ? 1 : 0;
    const int code = kind == 3 && snowGround ? 8 : (kind >= 0 && kind <= 7 ? kind : 4);
    // The stripes top down as wallSegments makes them, whether each joins the one above.
    uint16_t above = sideLayerOf(s, m);
    int joins = 0, slot = 0, E = groundHeight - 1;
    for (const Band& band : bandsOf(s)) {
        joins |= (m[band.material] == above ? 1 : 0) << slot++;
        above = m[band.material];
        E -= band.depth;
    }
    slot = 2;
    if (E > 4) {
        joins |= (m[kLodStone] == above ? 1 : 0) << slot;
        above = m[kLodStone];
    }
    joins |= (m[kLodDeepslate] == above ? 1 : 0) << 3;
    const unsigned b = unsigned(bottom + kLodGroundBottomBias);
    return {uint16_t(int16_t(groundHeight)), {uint8_t(code | joins << 4), uint8_t(b & 255u), uint8_t(b >> 8 & 255u)}};
}

uint16_t lodMaterialForKind(int kind, const LodMaterials& m) {
    switch (kind) {
        case 0: return m[kLodGrassTop];
        case 1: return m[kLodSand];
        case 2: return m[kLodTerracotta];
        case 3: return m[kLodSnow];
        case 5: return m[kLodMyceliumTop];
        case 6: return m[kLodGravel];
        case 7: return m[kLodSand];
        default: return m[kLodStone];
    }
}

namespace {

LodTileMesh meshOf(const worldgen::LodTile& grid, int cellSize, const LodMaterials& materials, bool grouped,
                   LodTops tops) {
    if (grid.side != kSide || grid.samples.size() < size_t(kSide * kSide)) return {};
    Builder builder(grid, cellSize, materials, grouped, tops);
    builder.tops();
    builder.walls();
    return grouped ? builder.takeGrouped() : builder.take();
}

}  // namespace

LodTileMesh buildTileMesh(const worldgen::LodTile& grid, int cellSize, const LodMaterials& materials) {
    return meshOf(grid, cellSize, materials, false, LodTops::Exact);
}

uint8_t lodGroupsShown(double x0, double z0, double size) {
    uint8_t shown = 1u << 2;              // tops
    if (z0 + size > 0) shown |= 1u << 0;  // north walls: the camera lies north of some
    if (x0 + size > 0) shown |= 1u << 1;  // west
    if (x0 < 0) shown |= 1u << 3;         // east
    if (z0 < 0) shown |= 1u << 4;         // south
    return shown;
}

LodTileMesh buildGroupedTileMesh(const worldgen::LodTile& grid, int cellSize, const LodMaterials& materials,
                                 LodTops tops) {
    return meshOf(grid, cellSize, materials, true, tops);
}

}  // namespace drovik
