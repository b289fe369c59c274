#include "client/render/lod/lod_renderer.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include <time.h>

#include "client/app/core/task_pool.h"
#include "client/render/blocks/block_models.h"
#include "client/render/gl/matrices.h"
#include "client/render/gl/shader_sources.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"

namespace drovik {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The calling thread's CPU time in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The generator's terrain queries, keeping the generator alive for as long as the sampler lives.
class GeneratorLodTerrain final : public worldgen::LodTerrain {
public:
    explicit GeneratorLodTerrain(std::shared_ptr<const worldgen::OverworldGenerator> generator)
        : generator_(std::move(generator)), terrain_(worldgen::lodTerrainOf(*generator_)) {}
    int32_t surfaceLevelEstimate(int32_t x, int32_t z) const override { return terrain_.surfaceLevelEstimate(x, z); }
    int32_t exactSurfaceHeight(int32_t x, int32_t z) const override { return terrain_.exactSurfaceHeight(x, z); }
    int32_t surfaceHeightNear(int32_t x, int32_t z, int32_t guess) const override {
        return terrain_.surfaceHeightNear(x, z, guess);
    }
    void chunkTopHeights(int32_t cx, int32_t cz, int16_t* out) const override { terrain_.chunkTopHeights(cx, cz, out); }
    uint16_t biomeAt(int32_t x, int32_t y, int32_t z) const override { return terrain_.biomeAt(x, y, z); }

private:
    std::shared_ptr<const worldgen::OverworldGenerator> generator_;
    worldgen::RouterLodTerrain terrain_;
};

std::shared_ptr<const worldgen::LodSurface> surfaceOf(std::shared_ptr<const worldgen::OverworldGenerator> generator,
                                                      std::vector<worldgen::LodTrees> trees, BlockModels& models) {
    if (!generator) throw std::logic_error("far terrain needs a world generator");
    worldgen::LodColourFunctions colours;
    colours.grass = [&models](float t, float d) { return int32_t(models.grassColour(t, d)); };
    colours.foliage = [&models](float t, float d) { return int32_t(models.foliageColour(t, d)); };
    std::vector<worldgen::LodSurfaceEntry> entries;
    if (generator->biomes) entries = worldgen::lodSurfaceEntries(*generator->biomes, colours);
    auto terrain = std::make_shared<GeneratorLodTerrain>(generator);
    return std::make_shared<const worldgen::LodSurface>(std::move(terrain), std::move(entries), std::move(trees));
}

void addAtomic(std::atomic<double>& total, double value) {
    double seen = total.load();
    while (!total.compare_exchange_weak(seen, seen + value)) {
    }
}

// One part of a tile's build on a pool thread: its rows sampled, and, in the last part to
// finish, the mesh made and handed over.
void runBuildPart(const std::shared_ptr<const worldgen::LodSurface>& surface,
                  const std::shared_ptr<LodRenderer::Shared>& shared, const std::shared_ptr<LodRenderer::TileBuild>& build,
                  const LodMaterials& materials, uint8_t mode, int firstRow, int endRow, bool grouped,
                  LodTops tops) {
    LodRenderer::TileBuild& b = *build;
    const bool current = b.generation == shared->generation.load();
    if (current) {
        const auto start = Clock::now();
        surface->buildTile(b.originX, b.originZ, b.cellSize, 32, mode, b.grid, firstRow, endRow - firstRow);
        addAtomic(shared->buildMs, millisecondsSince(start));
        shared->buildParts.fetch_add(1);
    }
    if (b.partsLeft.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    LodResult result;
    result.key = b.key;
    result.generation = b.generation;
    if (current) {
        const double d = std::hypot(shared->cameraX.load() - b.centreX, shared->cameraZ.load() - b.centreZ);
        if (d > 160.0 + b.distance + b.tileSize) {
            result.dropped = true;
        } else {
            LodTileMesh mesh = grouped ? buildGroupedTileMesh(b.grid, b.cellSize, materials, tops)
                                       : buildTileMesh(b.grid, b.cellSize, materials);
            result.vertices = std::move(mesh.vertices);
            result.groupVertices = mesh.groupVertices;
            if (grouped) result.layout = std::make_shared<const LodBlockLayout>(mesh.layout);
            result.minY = mesh.minY;
            result.maxY = mesh.maxY;
        }
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->done.push_back(std::move(result));
    shared->inFlight.fetch_sub(1);
}

}  // namespace

// ---- Rules apart from GL ----

LodDetail lodDetail(int detail) {
    switch (std::clamp(detail, 0, 2)) {
        case 0: return {8, 0.025, 0};
        case 2: return {1, 0.005, 2};
        default: return {1, 0.01, 2};
    }
}

int lodLevels(const LodDetail& detail, int radiusChunks) {
    const double outer = double(radiusChunks) * 16.0;
    for (int level = 0; level <= 14; ++level)
        if (double(int64_t(detail.baseCell) << level) / detail.refine >= outer) return level;
    return 15;
}

std::array<float, 2> lodFogRange(int lodChunkRadius, int startChunks) {
    return {float(startChunks) * 16.0f, float(lodChunkRadius) * 16.0f};
}

namespace {

struct Selection {
    double cameraX, cameraZ, inner, outer;
    const LodDetail& detail;
    const LodScreenRule& screen;
    std::vector<LodCandidate>& out;

    // Whether cells of width c at distance d may cover more than the screen rule allows (also
    // when the rule's numbers make no sense: then the distance rule alone decides).
    bool overPixels(double c, double d) const {
        return !(screen.cellPixels > 0 && screen.pixelsPerRadian > 0 && lodCellPixels(screen, c, d) <= screen.cellPixels);
    }

    void visit(const LodTileKey& key) {
        const double c = double(int64_t(detail.baseCell) << key.level);
        const double size = 32.0 * c;
        const double x0 = double(key.x) * size, z0 = double(key.z) * size;
        const double x1 = x0 + size, z1 = z0 + size;
        const double nx = std::max({x0 - cameraX, 0.0, cameraX - x1});
        const double nz = std::max({z0 - cameraZ, 0.0, cameraZ - z1});
        const double near = std::sqrt(nx * nx + nz * nz);
        if (near >= outer) return;
        const double fx = std::max(std::abs(cameraX - x0), std::abs(cameraX - x1));
        const double fz = std::max(std::abs(cameraZ - z0), std::abs(cameraZ - z1));
        if (std::sqrt(fx * fx + fz * fz) <= 0.9 * inner) return;
        const double d = std::max(0.9 * inner, near);
        if (key.level > 0 && c > d * detail.refine && overPixels(c, d) && out.size() <= kLodCandidateCap) {
            visit(key.child(0, 0));
            visit(key.child(1, 0));
            visit(key.child(0, 1));
            visit(key.child(1, 1));
            return;
        }
        out.push_back({key, near});
    }
};

}  // namespace

double lodCellPixels(const LodScreenRule& screen, double cell, double distance) {
    const double d = std::max(distance, 1.0), h = std::max(screen.height, 0.0);
    const double p = screen.pixelsPerRadian;
    return (cell * p / d) * (cell * h * p / (d * d));
}

void selectLodTiles(double cameraX, double cameraZ, double innerRadius, double outerRadius, const LodDetail& detail,
                    int levels, std::vector<LodCandidate>& out) {
    selectLodTiles(cameraX, cameraZ, innerRadius, outerRadius, detail, levels, LodScreenRule{}, out);
}

void selectLodTiles(double cameraX, double cameraZ, double innerRadius, double outerRadius, const LodDetail& detail,
                    int levels, const LodScreenRule& screen, std::vector<LodCandidate>& out) {
    const double top = 32.0 * double(int64_t(detail.baseCell) << levels);
    Selection s{cameraX, cameraZ, innerRadius, outerRadius, detail, screen, out};
    const int64_t z0 = int64_t(std::floor((cameraZ - outerRadius) / top)), z1 = int64_t(std::floor((cameraZ + outerRadius) / top));
    const int64_t x0 = int64_t(std::floor((cameraX - outerRadius) / top)), x1 = int64_t(std::floor((cameraX + outerRadius) / top));
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t x = x0; x <= x1; ++x) s.visit({levels, int(x), int(z)});
}

bool allocateLodRange(std::vector<LodFreeRuns>& pages, uint32_t count, int& page, uint32_t& first) {
    if (count < 1 || count > kLodPageVertices) return false;
    for (size_t p = 0; p < pages.size(); ++p) {
        LodFreeRuns& runs = pages[p];
        for (auto it = runs.begin(); it != runs.end(); ++it) {
            if (it->second < count) continue;
            const uint32_t start = it->first, length = it->second;
            runs.erase(it);
            if (length > count) runs.emplace(start + count, length - count);
            page = int(p);
            first = start;
            return true;
        }
    }
    LodFreeRuns fresh;
    if (count < kLodPageVertices) fresh.emplace(count, kLodPageVertices - count);
    pages.push_back(std::move(fresh));
    page = int(pages.size() - 1);
    first = 0;
    return true;
}

void freeLodRange(LodFreeRuns& runs, uint32_t first, uint32_t count) {
    auto it = runs.emplace(first, count).first;
    auto next = std::next(it);
    if (next != runs.end() && first + count == next->first) {
        it->second += next->second;
        runs.erase(next);
    }
    if (it != runs.begin()) {
        auto previous = std::prev(it);
        if (previous->first + previous->second == first) {
            previous->second += it->second;
            runs.erase(it);
        }
    }
}

// ---- The horizon ----

namespace {

// The diamond angle of a direction in the x-z plane, 0 up to 4 from +x through +z, -x and -z:
// monotone in the angle and exact at the axes.
double diamond(double x, double z) {
    if (z >= 0) return x >= 0 ? (x + z > 0 ? z / (x + z) : 0.0) : 1 - x / (-x + z);
    return x < 0 ? 2 - z / (-x - z) : 3 + x / (x - z);
}

// Where a ray from the camera (at the origin) along a unit direction enters and leaves a
// rectangle, in blocks of horizontal distance; false when it misses it. `inverse` holds 1 / the
// direction's x and z, 0 for a component of 0.
bool crossing(const std::array<double, 2>& inverse, double x0, double z0, double x1, double z1, double& enter, double& leave) {
    enter = 0, leave = 1e30;
    const double lo[2] = {x0, z0}, hi[2] = {x1, z1};
    for (int a = 0; a < 2; ++a) {
        if (inverse[size_t(a)] == 0) {
            if (lo[a] > 0 || hi[a] < 0) return false;
            continue;
        }
        const double t0 = lo[a] * inverse[size_t(a)], t1 = hi[a] * inverse[size_t(a)];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
    }
    return enter <= leave;
}

// The nearest and farthest horizontal distance of a rectangle from the camera.
double nearestOf(double x0, double z0, double x1, double z1) {
    const double nx = std::max({x0, 0.0, -x1}), nz = std::max({z0, 0.0, -z1});
    return std::sqrt(nx * nx + nz * nz);
}
// Their squares, which sort as the distances do.
double nearest2Of(double x0, double z0, double x1, double z1) {
    const double nx = std::max({x0, 0.0, -x1}), nz = std::max({z0, 0.0, -z1});
    return nx * nx + nz * nz;
}
double farthest2Of(double x0, double z0, double x1, double z1) {
    const double fx = std::max(std::abs(x0), std::abs(x1)), fz = std::max(std::abs(z0), std::abs(z1));
    return fx * fx + fz * fz;
}
double farthestOf(double x0, double z0, double x1, double z1) {
    const double fx = std::max(std::abs(x0), std::abs(x1)), fz = std::max(std::abs(z0), std::abs(z1));
    return std::sqrt(fx * fx + fz * fz);
}

// spanOf with the diamond angles of the corners (x0, z0), (x0, z1), (x1, z0), (x1, z1) given.
bool spanOfCorners(double x0, double z0, double x1, double z1, const std::array<double, 4>& corners, double& lo, double& hi) {
    if (x0 <= 0 && x1 >= 0 && z0 <= 0 && z1 >= 0) return false;
    const double centre = diamond((x0 + x1) / 2, (z0 + z1) / 2);
    double dmin = 0, dmax = 0;
    const double xs[2] = {x0, x1}, zs[2] = {z0, z1};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            if (xs[i] == 0 && zs[j] == 0) return false;
            double d = corners[size_t(i * 2 + j)] - centre;
            if (d > 2) d -= 4;
            if (d < -2) d += 4;
            dmin = std::min(dmin, d), dmax = std::max(dmax, d);
        }
    lo = centre + dmin, hi = centre + dmax;
    if (lo < 0) lo += 4, hi += 4;
    return true;
}

// The diamond angles a rectangle not holding the camera spans, lo <= hi (hi - lo < 2), lo in
// 0..4; false when it holds the camera.
bool spanOf(double x0, double z0, double x1, double z1, double& lo, double& hi) {
    if (x0 <= 0 && x1 >= 0 && z0 <= 0 && z1 >= 0) return false;
    const double centre = diamond((x0 + x1) / 2, (z0 + z1) / 2);
    double dmin = 0, dmax = 0;
    const double xs[2] = {x0, x1}, zs[2] = {z0, z1};
    for (double x : xs)
        for (double z : zs) {
            if (x == 0 && z == 0) return false;
            double d = diamond(x, z) - centre;
            if (d > 2) d -= 4;
            if (d < -2) d += 4;
            dmin = std::min(dmin, d), dmax = std::max(dmax, d);
        }
    lo = centre + dmin, hi = centre + dmax;
    if (lo < 0) lo += 4, hi += 4;
    return true;
}

}  // namespace

// The steepest slope below which every ray between two unit directions (one bin's edges) passes
// under the ground of a row of an occluder block's cells: their rows across the axis the block
// lies farther along (rows of constant z when it lies farther along z), each crossed from its
// near side to its far one within the block by every such ray. Within the row such a ray lies
// over the cells between where the two directions cross the row's sides, so below the lowest of
// their tops at every point when its slope is below that top over the ray's farthest distance in
// the row (the top above the camera) or over its nearest (below). -1e30 when no row is crossed
// so. Where an edge's ray crosses the rows' sides is worked out once for the two bins beside it.
struct LodHorizon::Rows {
    // The block's rows: q the axis the rays cross them along, p along them.
    const LodHorizonTile* tile = nullptr;
    bool alongZ = false, ahead = false, crossed = false;
    bool exactScale = false;  // the cell a power of two: dividing by it is multiplying by 1 / it
    double c = 1, perCell = 1, p0 = 0, p1 = 0, pTile = 0;
    int lineStart = 0;
    // An edge's distances to the rows' sides and where it crosses them along p.
    struct Edge {
        size_t edge = SIZE_MAX;
        bool ok = false;  // the direction runs away from the camera along q
        std::array<double, kLodBlockCells + 1> d{}, p{};
    };
    std::array<Edge, 2> edges;  // by the edge's parity: a bin's two edges never share a slot

    void start(const LodHorizonTile& t, int block) {
        tile = &t;
        c = t.cell;
        int exponent = 0;
        exactScale = std::frexp(c, &exponent) == 0.5;
        perCell = 1 / c;
        const int col = block % kLodBlocksPerSide * kLodBlockCells, row = block / kLodBlocksPerSide * kLodBlockCells;
        const double bx0 = t.x0 + double(col) * c, bz0 = t.z0 + double(row) * c;
        const double bx1 = bx0 + double(kLodBlockCells) * c, bz1 = bz0 + double(kLodBlockCells) * c;
        alongZ = std::abs((bz0 + bz1) / 2) >= std::abs((bx0 + bx1) / 2);
        const double q0 = alongZ ? bz0 : bx0, q1 = alongZ ? bz1 : bx1;
        p0 = alongZ ? bx0 : bz0, p1 = alongZ ? bx1 : bz1;
        pTile = alongZ ? t.x0 : t.z0;
        ahead = q0 > 0;
        crossed = ahead || q1 < 0;
        lineStart = alongZ ? row : col;
        q0_ = q0;
        edges[0].edge = edges[1].edge = SIZE_MAX;
    }
    const Edge& edge(size_t e, const std::array<double, 2>& dir, const std::array<double, 2>& inverse) {
        Edge& r = edges[e & 1];
        if (r.edge == e) return r;
        r.edge = e;
        const double dq = alongZ ? dir[1] : dir[0], dp = alongZ ? dir[0] : dir[1], iq = alongZ ? inverse[1] : inverse[0];
        r.ok = ahead ? dq > 0 : dq < 0;
        if (!r.ok) return r;
        for (int l = 0; l <= kLodBlockCells; ++l) {
            r.d[size_t(l)] = (q0_ + double(l) * c) * iq;
            r.p[size_t(l)] = dp * r.d[size_t(l)];
        }
        return r;
    }
    double to(const Edge& a, const Edge& b) const {
        if (!crossed || !a.ok || !b.ok) return -1e30;
        double best = -1e30;
        const int16_t* tops = tile->layout->tops.data();
        for (int r = 0; r < kLodBlockCells; ++r) {
            const size_t nearLine = size_t(ahead ? r : r + 1), farLine = size_t(ahead ? r + 1 : r);
            const double aNear = a.d[nearLine], aFar = a.d[farLine], bNear = b.d[nearLine], bFar = b.d[farLine];
            const double pa0 = a.p[nearLine], pa1 = a.p[farLine], pb0 = b.p[nearLine], pb1 = b.p[farLine];
            const double pMin = std::min({pa0, pa1, pb0, pb1}), pMax = std::max({pa0, pa1, pb0, pb1});
            const double margin = 1e-9 * (std::abs(pMin) + std::abs(pMax)) + 1e-9;
            if (pMin - margin < p0 || pMax + margin > p1) continue;  // some ray leaves the block in the row
            // The cells from the one below the first crossing to the one below the last (0 to 31:
            // below 0, flooring and truncating both clamp to 0).
            const double from = pMin - margin - pTile, until = pMax + margin - pTile;
            const int k0 = std::clamp(int(exactScale ? from * perCell : from / c), 0, 31);
            const int k1 = std::clamp(int(exactScale ? until * perCell : until / c), 0, 31);
            const int line = lineStart + r;
            int lowest = INT32_MAX;
            if (alongZ)
                for (int k = k0; k <= k1; ++k) lowest = std::min(lowest, int(tops[line * 32 + k]));
            else
                for (int k = k0; k <= k1; ++k) lowest = std::min(lowest, int(tops[k * 32 + line]));
            const double h = double(lowest) + tile->y;
            const double to = h > 0 ? h / std::max(aFar, bFar) : h / std::min(aNear, bNear);
            best = std::max(best, to);
        }
        return best;
    }

private:
    double q0_ = 0;
};

namespace {

// No row's slope of a block exceeds this (but for rounding): its highest top over its nearest
// distance (above the camera) or its farthest (below).
double rowsToMost(const LodHorizonTile& tile, const LodBlock& summary, double bx0, double bz0, double bx1, double bz1) {
    const double highest = double(summary.highestTop) + tile.y;
    return highest <= 0 ? highest / farthestOf(bx0, bz0, bx1, bz1) : highest / nearestOf(bx0, bz0, bx1, bz1);
}

}  // namespace

LodHorizon::LodHorizon(int bins) : bins_(std::max(4, bins / 4 * 4)) {
    edges_.resize(size_t(bins_));
    dirs_.resize(size_t(bins_));
    for (int i = 0; i < bins_; ++i) {
        const double p = 4.0 * i / bins_;
        const int q = int(p);
        const double f = p - q;
        double x = 0, z = 0;
        switch (q) {
            case 0: x = 1 - f, z = f; break;
            case 1: x = -f, z = 1 - f; break;
            case 2: x = -(1 - f), z = -f; break;
            default: x = f, z = -(1 - f); break;
        }
        const double l = std::sqrt(x * x + z * z);
        edges_[size_t(i)] = {std::abs(x) < 1e-12 ? 0.0 : l / x, std::abs(z) < 1e-12 ? 0.0 : l / z};
        dirs_[size_t(i)] = {std::abs(x) < 1e-12 ? 0.0 : x / l, std::abs(z) < 1e-12 ? 0.0 : z / l};
    }
    lo_.assign(size_t(bins_), 0.0f);
    hi_.assign(size_t(bins_), 0.0f);
}

namespace {

// std::nextafter(f, target) for floats, without the call.
float towards(float f, float target) {
    if (std::isnan(f) || std::isnan(target)) return f + target;
    if (f == target) return target;
    if (f == 0) return target > 0 ? std::numeric_limits<float>::denorm_min() : -std::numeric_limits<float>::denorm_min();
    const uint32_t u = std::bit_cast<uint32_t>(f);
    return std::bit_cast<float>((f < target) == (f > 0) ? u + 1 : u - 1);
}

// The bin of a floored position on the bins' circle, i in -bins .. 2 bins.
size_t wrapBin(int64_t i, int bins) {
    return size_t(i < 0 ? i + bins : i >= bins ? i - bins : i);
}

}  // namespace

namespace {

// The highest top of the cells of a box that rays between the unit directions a and b pass over,
// row by row across the axis the rays cross the rows along; INT32_MIN when not worked out (the
// box's rows around the camera) or when the rays pass over none.
template <class Cells>
int highestTopWithin(const Cells& cells, const std::array<double, 2>& a, const std::array<double, 2>& b,
                     const std::array<double, 2>& inverseA, const std::array<double, 2>& inverseB) {
    if (cells.tile == nullptr) return INT32_MIN;
    const LodHorizonTile& tile = *cells.tile;
    const double c = tile.cell, perCell = 1 / c;
    for (const bool alongZ : {true, false}) {
        const int q0 = alongZ ? cells.z0 : cells.x0, q1 = alongZ ? cells.z1 : cells.x1;
        const int p0 = alongZ ? cells.x0 : cells.z0, p1 = alongZ ? cells.x1 : cells.z1;
        const double qTile = alongZ ? tile.z0 : tile.x0, pTile = alongZ ? tile.x0 : tile.z0;
        const double lowQ = qTile + double(q0) * c, highQ = qTile + double(q1 + 1) * c;
        const double aq = alongZ ? a[1] : a[0], ap = alongZ ? a[0] : a[1], bq = alongZ ? b[1] : b[0], bp = alongZ ? b[0] : b[1];
        const bool ahead = lowQ > 0;
        if (!(ahead || highQ < 0) || !(ahead ? aq > 0 && bq > 0 : aq < 0 && bq < 0)) continue;
        // Where a ray crosses q: p = q * (p / q) of its direction.
        const double ra = ap * (alongZ ? inverseA[1] : inverseA[0]), rb = bp * (alongZ ? inverseB[1] : inverseB[0]);
        int highest = INT32_MIN;
        for (int r = q0; r <= q1; ++r) {
            const double qa = qTile + double(r) * c, qb = qTile + double(r + 1) * c;
            const double pa0 = ra * qa, pa1 = ra * qb, pb0 = rb * qa, pb1 = rb * qb;
            const double pMin = std::min({pa0, pa1, pb0, pb1}), pMax = std::max({pa0, pa1, pb0, pb1});
            const double margin = 1e-6 * (std::abs(pMin) + std::abs(pMax)) + 1e-6;
            const double from = std::floor((pMin - margin - pTile) * perCell), to = std::floor((pMax + margin - pTile) * perCell);
            if (to < double(p0) || from > double(p1)) continue;
            const int k0 = std::max(p0, int(from)), k1 = std::min(p1, int(to));
            for (int k = k0; k <= k1; ++k) highest = std::max(highest, int(tile.layout->tops[size_t(alongZ ? r * 32 + k : k * 32 + r)]));
        }
        return highest;
    }
    return INT32_MIN;
}

}  // namespace

bool LodHorizon::holdsWithin(size_t bin, double x0, double z0, double x1, double z1, double bottom, double top, const BoxCells& cells) const {
    const double lo = lo_[bin], hi = hi_[bin];
    if (!(lo < hi)) return false;
    const size_t next = bin + 1 == size_t(bins_) ? 0 : bin + 1;
    // The nearest and farthest distance of the box's part within the bin: its nearest point and
    // farthest corner where they lie within it, else where the bin's edges cross the box.
    double enterA = 0, leaveA = 0, enterB = 0, leaveB = 0;
    const bool hitA = crossing(edges_[bin], x0, z0, x1, z1, enterA, leaveA), hitB = crossing(edges_[next], x0, z0, x1, z1, enterB, leaveB);
    const double k = bins_ / 4.0;
    auto inBin = [&](double x, double z) {
        if (x == 0 && z == 0) return true;
        const double d = diamond(x, z) * k;
        return (d >= double(bin) && d <= double(bin) + 1) || (bin + 1 == size_t(bins_) && d == 0) ;
    };
    const double nx = std::clamp(0.0, x0, x1), nz = std::clamp(0.0, z0, z1);
    const double fx = std::abs(x0) > std::abs(x1) ? x0 : x1, fz = std::abs(z0) > std::abs(z1) ? z0 : z1;
    double near = 1e30, far = 0;
    if (inBin(nx, nz)) near = std::sqrt(nx * nx + nz * nz);
    if (inBin(fx, fz)) far = std::sqrt(fx * fx + fz * fz);
    if (hitA) near = std::min(near, enterA), far = std::max(far, leaveA);
    if (hitB) near = std::min(near, enterB), far = std::max(far, leaveB);
    if (near >= 1e30 || far <= 0) return false;
    near *= 1 - 1e-9, far *= 1 + 1e-9;
    if (near < 1e-3) return false;
    const double low = bottom < 0 ? bottom / near : bottom / far;
    if (!(lo <= low)) return false;
    if (const double high = top >= 0 ? top / near : top / far; high < hi) return true;
    // Lower: the highest top of the cells the bin's rays pass over.
    const int highest = highestTopWithin(cells, dirs_[bin], dirs_[next], edges_[bin], edges_[next]);
    if (highest == INT32_MIN) return false;
    top = std::min(top, double(highest) + cells.tile->y + 0.05);
    return (top >= 0 ? top / near : top / far) < hi;
}

bool LodHorizon::hiddenBox(double x0, double z0, double x1, double z1, double bottom, double top, const BoxCells& cells) const {
    const double near = nearestOf(x0, z0, x1, z1);
    if (near < 1e-3) return false;
    const double far = farthestOf(x0, z0, x1, z1);
    // The steepest and the flattest slope of a ray from the camera to a point of the box.
    const double high = top >= 0 ? top / near : top / far, low = bottom < 0 ? bottom / near : bottom / far;
    const double k = bins_ / 4.0;
    auto shows = [&](size_t bin) {
        return !(double(lo_[bin]) <= low && high < double(hi_[bin])) && !(fine && holdsWithin(bin, x0, z0, x1, z1, bottom, top, cells));
    };
    double a = 0, b = 0;
    if (hint_ == SIZE_MAX) {
        // The bin of the box's middle is one of its bins (spanOf's, also where it wraps past 4),
        // and often one that shows it.
        const double middle = diamond((x0 + x1) / 2, (z0 + z1) / 2);
        const size_t bin = wrapBin(int64_t(std::floor(middle * k)), bins_);
        if ((middle >= 2 || wrapBin(int64_t(std::floor((middle + 4) * k)), bins_) == bin) && shows(bin)) return shown(bin);
        if (!spanOf(x0, z0, x1, z1, a, b)) return false;
    } else {
        // A bin that showed the box this one lies in, when it is one of this box's.
        if (!spanOf(x0, z0, x1, z1, a, b)) return false;
        const int64_t i = int64_t(hint_), f = int64_t(std::floor(a * k)), l = int64_t(std::floor(b * k));
        if (((i >= f && i <= l) || (i + bins_ >= f && i + bins_ <= l)) && shows(hint_)) return shown(hint_);
    }
    const int64_t first = int64_t(std::floor(a * k)), last = int64_t(std::floor(b * k));
    std::array<size_t, kSecondLooks> second{};
    int seconds = 0;
    for (int64_t i = first; i <= last; ++i) {
        const size_t bin = wrapBin(i, bins_);
        if (!(double(lo_[bin]) <= low && high < double(hi_[bin]))) {
            if (!fine || seconds == kSecondLooks) return shown(bin);
            second[size_t(seconds++)] = bin;
        }
    }
    for (int j = 0; j < seconds; ++j)
        if (!holdsWithin(second[size_t(j)], x0, z0, x1, z1, bottom, top, cells)) return shown(second[size_t(j)]);
    return true;
}

const LodHorizon::TileGrid& LodHorizon::grid(const LodHorizonTile& tile, size_t t) {
    TileGrid& g = grids_[t];
    if (g.ready) return g;
    g.ready = true;
    const double S = 32.0 * tile.cell, c = tile.cell;
    const double tx0 = tile.x0, tz0 = tile.z0, tx1 = tx0 + S, tz1 = tz0 + S;
    // The blocks' corners as each block works them out; shared when a block's far corner is
    // its neighbour's near one.
    g.shared = true;
    for (int i = 0; i < kLodBlocksPerSide; ++i) {
        g.x[size_t(i)] = tx0 + double(i * kLodBlockCells) * c;
        g.z[size_t(i)] = tz0 + double(i * kLodBlockCells) * c;
        if (i > 0)
            g.shared = g.shared && g.x[size_t(i - 1)] + kLodBlockCells * c == g.x[size_t(i)] &&
                       g.z[size_t(i - 1)] + kLodBlockCells * c == g.z[size_t(i)];
    }
    g.x[kLodBlocksPerSide] = g.x[kLodBlocksPerSide - 1] + kLodBlockCells * c;
    g.z[kLodBlocksPerSide] = g.z[kLodBlocksPerSide - 1] + kLodBlockCells * c;
    if (!g.shared) return g;
    constexpr size_t n = kLodBlocksPerSide + 1;
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < n; ++i) {
            const double x = g.x[i], z = g.z[j];
            g.diamonds[j * n + i] = x == 0 && z == 0 ? 0.0 : diamond(x, z);
            // Where the corner's ray meets the planes of the sides facing the camera.
            if (tx0 > 0) g.along[0][j * n + i] = tx0 * z / x;
            if (tx1 < 0) g.along[1][j * n + i] = tx1 * z / x;
            if (tz0 > 0) g.along[2][j * n + i] = tz0 * x / z;
            if (tz1 < 0) g.along[3][j * n + i] = tz1 * x / z;
        }
    return g;
}

void LodHorizon::occlude(const LodHorizonTile& tile, size_t t, int block) {
    const TileSummary& sum = summaries_[t];
    const TileGrid& g = grid(tile, t);
    const LodBlock& summary = tile.layout->blocks[size_t(block)];
    const double S = 32.0 * tile.cell, c = tile.cell;
    const double tx0 = tile.x0, tz0 = tile.z0, tx1 = tx0 + S, tz1 = tz0 + S;
    const size_t col = size_t(block % kLodBlocksPerSide), row = size_t(block / kLodBlocksPerSide);
    constexpr size_t n = kLodBlocksPerSide + 1;
    // The corners in spanOf's order: (x0, z0), (x0, z1), (x1, z0), (x1, z1).
    const std::array<size_t, 4> corner = {row * n + col, (row + 1) * n + col, row * n + col + 1, (row + 1) * n + col + 1};
    const double bx0 = g.shared ? g.x[col] : tx0 + double(block % kLodBlocksPerSide * kLodBlockCells) * c;
    const double bz0 = g.shared ? g.z[row] : tz0 + double(block / kLodBlocksPerSide * kLodBlockCells) * c;
    const double bx1 = g.shared ? g.x[col + 1] : bx0 + kLodBlockCells * c, bz1 = g.shared ? g.z[row + 1] : bz0 + kLodBlockCells * c;
    double a = 0, b = 0;
    if (g.shared ? !spanOfCorners(bx0, bz0, bx1, bz1,
                                  {g.diamonds[corner[0]], g.diamonds[corner[1]], g.diamonds[corner[2]], g.diamonds[corner[3]]}, a, b)
                 : !spanOf(bx0, bz0, bx1, bz1, a, b))
        return;
    const double k = bins_ / 4.0;
    const int64_t first = int64_t(std::ceil(a * k)), end = int64_t(std::floor(b * k));
    if (first >= end) return;  // no bin covered whole
    const double lowest = double(summary.lowestTop) + tile.y;
    const double toMost = std::max(lowest <= 0 ? lowest / farthestOf(bx0, bz0, bx1, bz1) : lowest / nearestOf(bx0, bz0, bx1, bz1),
                                   fine ? rowsToMost(tile, summary, bx0, bz0, bx1, bz1) : -1e30);
    const double toHigh = toMost + std::abs(toMost) * 1e-9 + 1e-12;
    {
        // Nothing to add when every bin's range already holds what the block could add, or
        // lies above all of it: the lowest bottom of the tile's edge walls gives a `from` no
        // higher than any the edge walls below give, and no `to` of a bin exceeds toMost (but
        // for rounding).
        const double fromLow = (sum.lowestEdge + tile.y - 0.05) / sum.near;
        bool adds = false;
        for (int64_t i = first; i < end && !adds; ++i) {
            const size_t bin = wrapBin(i, bins_);
            const double lo = lo_[bin], hi = hi_[bin];
            adds = !(lo < hi && (toHigh < lo || (lo <= fromLow && toMost <= hi)));
        }
        if (!adds) return;
    }
    // The highest bottom of the edge walls a ray towards the block may come in over: on the sides
    // of the tile facing the camera, the cells between where the block's corner rays meet them.
    double sideBottom = -1e30;
    const double cx[2] = {bx0, bx1}, cz[2] = {bz0, bz1};
    auto side = [&](int edge, bool alongZ, double plane, double origin) {
        double lo = 1e30, hi = -1e30;
        if (g.shared) {
            for (const size_t i : corner) {
                const double along = g.along[size_t(edge)][i];
                lo = std::min(lo, along), hi = std::max(hi, along);
            }
        } else {
            for (double x : cx)
                for (double z : cz) {
                    const double along = alongZ ? plane * z / x : plane * x / z;
                    lo = std::min(lo, along), hi = std::max(hi, along);
                }
        }
        const int first = std::clamp(int(std::floor((lo - origin) / c)), 0, 31);
        const int last = std::clamp(int(std::floor((hi - origin) / c)), 0, 31);
        const int16_t* bottoms = tile.layout->edgeBottoms.data() + edge * 32;
        int16_t highest = bottoms[first];
        for (int k = first + 1; k <= last; ++k) highest = std::max(highest, bottoms[k]);
        sideBottom = std::max(sideBottom, double(highest));
    };
    if (tx0 > 0) side(0, true, tx0, tz0);
    if (tx1 < 0) side(1, true, tx1, tz0);
    if (tz0 > 0) side(2, false, tz0, tx0);
    if (tz1 < 0) side(3, false, tz1, tx0);
    if (sideBottom == -1e30) return;  // the camera over the tile
    const double enterBottom = sideBottom + tile.y - 0.05;
    const double tileNear = sum.near;
    // Bounds of each bin's range below that need no crossings: the least `from` and the most
    // `to` any bin of the block can have.
    const double fromLeast = enterBottom / tileNear;
    // Only the bins the block covers whole: every ray of them crosses the block. Where the
    // rays of a bin's edges cross the tile and the block, worked out once for the bins on
    // both sides of the edge.
    struct Cut {
        bool hit = false;
        double tileEnter = 0, blockEnter = 0, blockLeave = 0;
    };
    auto cut = [&](size_t e) {
        Cut r;
        double leave = 0;
        r.hit = crossing(edges_[e], tx0, tz0, tx1, tz1, r.tileEnter, leave) &&
                crossing(edges_[e], bx0, bz0, bx1, bz1, r.blockEnter, r.blockLeave);
        return r;
    };
    size_t cutEdge = size_t(bins_);  // the edge `lastCut` is of, none yet
    Cut lastCut;
    Rows rows;
    for (int64_t i = first; i < end; ++i) {
        const size_t bin = wrapBin(i, bins_), next = bin + 1 == size_t(bins_) ? 0 : bin + 1;
        if (lo_[bin] < hi_[bin] && ((double(lo_[bin]) <= fromLeast && toMost <= double(hi_[bin])) || toHigh < double(lo_[bin])))
            continue;  // nothing to add
        const Cut a = cutEdge == bin ? lastCut : cut(bin);
        lastCut = cut(next), cutEdge = next;
        const Cut& b = lastCut;
        if (!(a.hit && b.hit)) continue;
        const double tileEnterMax = std::max({0.0, a.tileEnter, b.tileEnter});
        const double blockEnterMax = std::max({0.0, a.blockEnter, b.blockEnter});
        const double blockLeaveMin = std::min({1e30, a.blockLeave, b.blockLeave});
        // Rays from `from` up enter the tile above the edge walls' bottoms; rays below `to` pass
        // under the block's lowest top within it,
        const double from = enterBottom <= 0 ? enterBottom / tileEnterMax : fromLeast;
        // or under the lowest top of the cells they cross in a row.
        const double to = raisedTo(tile, block, bin, next, lowest, blockEnterMax, blockLeaveMin, rows);
        if (!(from < to)) continue;
        float& lo = lo_[bin];
        float& hi = hi_[bin];
        const float f = float(from), t = float(to);
        // Rounded inwards: a float range never claims more than the doubles.
        const float fu = towards(f, 1e30f), td = towards(t, -1e30f);
        if (lo >= hi) lo = fu, hi = td;
        else if (fu <= hi && td >= lo) lo = std::min(lo, fu), hi = std::max(hi, td);
        else if (td > hi) lo = fu, hi = td;
    }
}

double LodHorizon::raisedTo(const LodHorizonTile& tile, int block, size_t bin, size_t next, double lowest, double enterMax,
                            double leaveMin, Rows& rows) const {
    const double to = lowest <= 0 ? lowest / leaveMin : lowest / enterMax;
    if (!fine) return to;
    // No row gives more than the block's highest top over the same distances (a row's farthest
    // distance is no nearer than where the bin's rays enter the block, its nearest no farther
    // than where they leave it); the rows are worked out only where that could change the range.
    const double highest = double(tile.layout->blocks[size_t(block)].highestTop) + tile.y;
    const double most = highest <= 0 ? highest / leaveMin : highest / enterMax;
    const double lo = lo_[bin], hi = hi_[bin];
    if (!(most > to) || (lo < hi && most <= hi && to >= lo)) return to;
    if (lo < hi && most + std::abs(most) * 1e-9 + 1e-12 < lo) return to;  // under the range whatever the rows give
    if (rows.tile == nullptr) rows.start(tile, block);
    const Rows::Edge& a = rows.edge(bin, dirs_[bin], edges_[bin]);
    const Rows::Edge& b = rows.edge(next, dirs_[next], edges_[next]);
    return std::max(to, rows.to(a, b));
}

LodHorizon::Item LodHorizon::item(double distance, uint32_t tile, uint32_t block, bool roundUp) {
    // Rounded so that an occluder's distance never comes out nearer, nor a box's farther.
    float d = float(distance);
    if (roundUp ? double(d) < distance : double(d) > distance) d = towards(d, roundUp ? 1e30f : 0.0f);
    d = std::max(d, 0.0f);
    return uint64_t(std::bit_cast<uint32_t>(d)) << 32 | uint64_t(tile) << 7 | block;
}

namespace {

// Sorts items by their distances (the high 32 bits) keeping the order of equal ones: items are
// made in ascending low bits, so this is their order as numbers.
void sortItems(std::vector<uint64_t>& items, std::vector<uint64_t>& scratch) {
    constexpr int kDigits = 4;
    std::array<std::array<uint32_t, 256>, kDigits> count{};
    for (const uint64_t v : items)
        for (int d = 0; d < kDigits; ++d) ++count[size_t(d)][size_t(v >> (32 + 8 * d)) & 255];
    scratch.resize(items.size());
    for (int d = 0; d < kDigits; ++d) {
        std::array<uint32_t, 256>& n = count[size_t(d)];
        if (n[size_t(items.empty() ? 0 : items[0] >> (32 + 8 * d) & 255)] == items.size()) continue;  // one digit for all
        uint32_t sum = 0;
        for (uint32_t& c : n) {
            const uint32_t here = c;
            c = sum, sum += here;
        }
        for (const uint64_t v : items) scratch[n[size_t(v >> (32 + 8 * d)) & 255]++] = v;
        items.swap(scratch);
    }
}

}  // namespace

// Slot 0 the whole tile, tested first (a hidden tile's blocks need no test), slot b + 1 block b,
// by their squared nearest distances; and when the tile occludes, each block by its farthest.
void LodHorizon::listTile(const LodHorizonTile& tile, uint32_t t, bool occludes) {
    const double c = tile.cell, S = 32.0 * c;
    tests_.push_back(item(nearest2Of(tile.x0 - 0.05, tile.z0 - 0.05, tile.x0 + S + 0.05, tile.z0 + S + 0.05), t, 0, false));
    for (uint32_t b = 0; b < uint32_t(kLodBlocks); ++b) {
        const LodBlock& block = tile.layout->blocks[b];
        if (block.bottom <= block.top)
            tests_.push_back(item(nearest2Of(tile.x0 + block.x0 * c - 0.05, tile.z0 + block.z0 * c - 0.05,
                                             tile.x0 + block.x1 * c + 0.05, tile.z0 + block.z1 * c + 0.05),
                                  t, b + 1, false));
        if (occludes) {
            const double bx0 = tile.x0 + double(b % kLodBlocksPerSide * kLodBlockCells) * c;
            const double bz0 = tile.z0 + double(b / kLodBlocksPerSide * kLodBlockCells) * c;
            occluders_.push_back(item(farthest2Of(bx0, bz0, bx0 + kLodBlockCells * c, bz0 + kLodBlockCells * c), t, b, true));
        }
    }
}

int LodHorizon::blocksExtent(const LodBlockLayout& layout, double& bottom, double& top) {
    int lowest = 1 << 20, highest = -(1 << 20), blocks = 0;
    for (const LodBlock& block : layout.blocks)
        if (block.bottom <= block.top) lowest = std::min(lowest, int(block.bottom)), highest = std::max(highest, int(block.top)), ++blocks;
    bottom = double(lowest), top = double(highest);
    return blocks;
}

template <class Hidden>
bool LodHorizon::hideTile(LodHorizonTile& tile, double bottom, double top, int blocks, const Hidden& hidden) {
    const double S = 32.0 * tile.cell;
    if (blocks == 0 || !hidden(tile.x0 - 0.05, tile.z0 - 0.05, tile.x0 + S + 0.05, tile.z0 + S + 0.05, bottom + tile.y - 0.05,
                               top + tile.y + 0.05, BoxCells{}))
        return false;
    tile.shown = 0;
    tile.groups.fill(0);
    hidden_ += blocks;
    tested_ += blocks;
    return true;
}

template <class Hidden>
bool LodHorizon::hideBlock(LodHorizonTile& tile, uint32_t b, const Hidden& hidden) {
    const LodBlock& block = tile.layout->blocks[b];
    const double c = tile.cell;
    ++tested_;
    if (!hidden(tile.x0 + block.x0 * c - 0.05, tile.z0 + block.z0 * c - 0.05, tile.x0 + block.x1 * c + 0.05, tile.z0 + block.z1 * c + 0.05,
                double(block.bottom) + tile.y - 0.05, double(block.top) + tile.y + 0.05, BoxCells{}))
        return false;
    tile.shown &= ~(uint64_t(1) << b);
    for (uint64_t& mask : tile.groups) mask &= ~(uint64_t(1) << b);
    ++hidden_;
    return true;
}

template <class Hidden>
void LodHorizon::testGroups(LodHorizonTile& tile, uint32_t b, uint8_t seen, const Hidden& hidden) {
    const double c = tile.cell;
    for (size_t g = 0; g < kLodFacingGroups; ++g) {
        const LodBox& box = tile.layout->boxes[g * size_t(kLodBlocks) + b];
        if (!(seen >> g & 1u) || box.bottom > box.top) continue;
        ++groupsTested_;
        if (hidden(tile.x0 + box.x0 * c - 0.05, tile.z0 + box.z0 * c - 0.05, tile.x0 + box.x1 * c + 0.05, tile.z0 + box.z1 * c + 0.05,
                   double(box.bottom) + tile.y - 0.05, double(box.top) + tile.y + 0.05, cellsOf(tile, box.x0, box.z0, box.x1, box.z1))) {
            tile.groups[g] &= ~(uint64_t(1) << b);
            ++groupsHidden_;
        }
    }
}

void LodHorizon::cull(std::vector<LodHorizonTile>& tiles, double nearest, Progress* progress) {
    tests_.clear();
    occluders_.clear();
    summaries_.resize(tiles.size());
    grids_.resize(tiles.size());
    tested_ = hidden_ = groupsTested_ = groupsHidden_ = 0;
    std::fill(lo_.begin(), lo_.end(), 0.0f);
    std::fill(hi_.begin(), hi_.end(), 0.0f);
    for (uint32_t t = 0; t < tiles.size(); ++t) {
        LodHorizonTile& tile = tiles[t];
        tile.shown = ~uint64_t(0);
        tile.groups.fill(~uint64_t(0));
        if (tile.layout == nullptr) continue;
        const double c = tile.cell, S = 32.0 * c;
        TileSummary& sum = summaries_[t];
        grids_[t].ready = false;
        sum.near = nearestOf(tile.x0, tile.z0, tile.x0 + S, tile.z0 + S);
        const bool occludes = tile.occludes && sum.near > nearest;
        sum.blocks = blocksExtent(*tile.layout, sum.bottom, sum.top);
        sum.lowestEdge = *std::min_element(tile.layout->edgeBottoms.begin(), tile.layout->edgeBottoms.end());
        sum.seen = lodGroupsShown(tile.x0, tile.z0, S);
        listTile(tile, t, occludes);
    }
    sortItems(tests_, scratch_);
    sortItems(occluders_, scratch_);
    if (progress != nullptr) {
        // A tile's masks change only by its own tests: final after its last.
        progress->ends.assign(tiles.size(), 0);
        for (size_t j = 0; j < tests_.size(); ++j) progress->ends[size_t(tests_[j] >> 7 & 0x1ffffff)] = uint32_t(j + 1);
        progress->sorted.store(true);
        progress->sorted.notify_all();
    }
    size_t next = 0;
    for (size_t j = 0; j < tests_.size(); ++j) {
        const Item test = tests_[j];
        if (progress != nullptr && j > 0) {
            progress->walked.store(uint32_t(j));
            if (progress->wanted.load() <= j) progress->walked.notify_all();
        }
        // The ground wholly nearer than the box, and only that, raises the horizon first.
        // A block left out hides nothing more: its slopes already lie within the ranges.
        for (; next < occluders_.size() && (occluders_[next] >> 32) < (test >> 32); ++next) {
            const size_t o = size_t(occluders_[next] >> 7 & 0x1ffffff);
            const int b = int(occluders_[next] & 127);
            if (tiles[o].shown >> b & 1u) occlude(tiles[o], o, b);
        }
        const size_t t = size_t(test >> 7 & 0x1ffffff);
        LodHorizonTile& tile = tiles[t];
        const auto hidden = [this](double x0, double z0, double x1, double z1, double bottom, double top, const BoxCells& cells) {
            return hiddenBox(x0, z0, x1, z1, bottom, top, cells);
        };
        if ((test & 127) == 0) {
            const TileSummary& sum = summaries_[t];
            hideTile(tile, sum.bottom, sum.top, sum.blocks, hidden);
            continue;
        }
        const uint32_t b = uint32_t(test & 127) - 1;
        if (!(tile.shown >> b & 1u)) continue;  // the whole tile is hidden
        if (!hideBlock(tile, b, hidden) && fine && groupBoxes) {
            // The groups' boxes lie within the block's: the bin that showed it first.
            hint_ = failed_;
            testGroups(tile, b, summaries_[t].seen, hidden);
            hint_ = SIZE_MAX;
        }
    }
}

// The plain walk, one block at a time: what the walk above must give bit for bit.

bool LodHorizon::hiddenBoxPlain(double x0, double z0, double x1, double z1, double bottom, double top, const BoxCells& cells) const {
    double a = 0, b = 0;
    if (!spanOf(x0, z0, x1, z1, a, b)) return false;
    const double near = nearestOf(x0, z0, x1, z1), far = farthestOf(x0, z0, x1, z1);
    if (near < 1e-3) return false;
    // The steepest and the flattest slope of a ray from the camera to a point of the box.
    const double high = top >= 0 ? top / near : top / far, low = bottom < 0 ? bottom / near : bottom / far;
    const double k = bins_ / 4.0;
    const int64_t first = int64_t(std::floor(a * k)), last = int64_t(std::floor(b * k));
    // The bins whose range does not hold the box's slopes: at most kSecondLooks (none without
    // `fine`), each looked at again for the box's part within it; one more shows the box.
    const size_t looks = fine ? size_t(kSecondLooks) : 0;
    std::array<size_t, kSecondLooks> second{};
    size_t seconds = 0;
    for (int64_t i = first; i <= last; ++i) {
        const size_t bin = size_t(((i % bins_) + bins_) % bins_);
        if (!(double(lo_[bin]) <= low && high < double(hi_[bin]))) {
            if (seconds == looks) return false;
            second[seconds++] = bin;
        }
    }
    for (size_t j = 0; j < seconds; ++j)
        if (!holdsWithin(second[j], x0, z0, x1, z1, bottom, top, cells)) return false;
    return true;
}

void LodHorizon::occludePlain(const LodHorizonTile& tile, int block) {
    const LodBlock& summary = tile.layout->blocks[size_t(block)];
    const double S = 32.0 * tile.cell, c = tile.cell;
    const double tx0 = tile.x0, tz0 = tile.z0, tx1 = tx0 + S, tz1 = tz0 + S;
    const double bx0 = tx0 + double(block % kLodBlocksPerSide * kLodBlockCells) * c;
    const double bz0 = tz0 + double(block / kLodBlocksPerSide * kLodBlockCells) * c;
    const double bx1 = bx0 + kLodBlockCells * c, bz1 = bz0 + kLodBlockCells * c;
    double a = 0, b = 0;
    if (!spanOf(bx0, bz0, bx1, bz1, a, b)) return;
    // The highest bottom of the edge walls a ray towards the block may come in over: on the sides
    // of the tile facing the camera, the cells between where the block's corner rays meet them.
    double sideBottom = -1e30;
    const double cx[2] = {bx0, bx1}, cz[2] = {bz0, bz1};
    auto side = [&](int edge, bool alongZ, double plane, double origin) {
        double lo = 1e30, hi = -1e30;
        for (double x : cx)
            for (double z : cz) {
                const double along = alongZ ? plane * z / x : plane * x / z;
                lo = std::min(lo, along), hi = std::max(hi, along);
            }
        const int first = std::clamp(int(std::floor((lo - origin) / c)), 0, 31);
        const int last = std::clamp(int(std::floor((hi - origin) / c)), 0, 31);
        for (int k = first; k <= last; ++k) sideBottom = std::max(sideBottom, double(tile.layout->edgeBottoms[size_t(edge * 32 + k)]));
    };
    if (tx0 > 0) side(0, true, tx0, tz0);
    if (tx1 < 0) side(1, true, tx1, tz0);
    if (tz0 > 0) side(2, false, tz0, tx0);
    if (tz1 < 0) side(3, false, tz1, tx0);
    if (sideBottom == -1e30) return;  // the camera over the tile
    const double enterBottom = sideBottom + tile.y - 0.05, lowest = double(summary.lowestTop) + tile.y;
    const double tileNear = nearestOf(tx0, tz0, tx1, tz1);
    const double k = bins_ / 4.0;
    // Bounds of each bin's range below that need no crossings: the least `from` and the most
    // `to` any bin of the block can have.
    const double fromLeast = enterBottom / tileNear;
    const double toMost = std::max(lowest <= 0 ? lowest / farthestOf(bx0, bz0, bx1, bz1) : lowest / nearestOf(bx0, bz0, bx1, bz1),
                                   fine ? rowsToMost(tile, summary, bx0, bz0, bx1, bz1) : -1e30);
    // Only the bins the block covers whole: every ray of them crosses the block.
    const int64_t first = int64_t(std::ceil(a * k)), end = int64_t(std::floor(b * k));
    Rows rows;
    for (int64_t i = first; i < end; ++i) {
        const size_t bin = size_t(((i % bins_) + bins_) % bins_), next = (bin + 1) % size_t(bins_);
        if (lo_[bin] < hi_[bin] && double(lo_[bin]) <= fromLeast && toMost <= double(hi_[bin])) continue;  // nothing to add
        double tileEnterMax = 0, blockEnterMax = 0, blockLeaveMin = 1e30;
        bool hit = true;
        for (size_t e : {bin, next}) {
            double enter = 0, leave = 0;
            hit = hit && crossing(edges_[e], tx0, tz0, tx1, tz1, enter, leave);
            tileEnterMax = std::max(tileEnterMax, enter);
            hit = hit && crossing(edges_[e], bx0, bz0, bx1, bz1, enter, leave);
            blockEnterMax = std::max(blockEnterMax, enter), blockLeaveMin = std::min(blockLeaveMin, leave);
        }
        if (!hit) continue;
        // Rays from `from` up enter the tile above the edge walls' bottoms; rays below `to` pass
        // under the block's lowest top within it, or under the lowest top of the cells they cross
        // in a row.
        const double from = enterBottom <= 0 ? enterBottom / tileEnterMax : enterBottom / tileNear;
        const double to = raisedTo(tile, block, bin, next, lowest, blockEnterMax, blockLeaveMin, rows);
        if (!(from < to)) continue;
        float& lo = lo_[bin];
        float& hi = hi_[bin];
        const float f = float(from), t = float(to);
        // Rounded inwards: a float range never claims more than the doubles.
        const float fu = std::nextafter(f, 1e30f), td = std::nextafter(t, -1e30f);
        if (lo >= hi) lo = fu, hi = td;
        else if (fu <= hi && td >= lo) lo = std::min(lo, fu), hi = std::max(hi, td);
        else if (td > hi) lo = fu, hi = td;
    }
}

void LodHorizon::cullPlain(std::vector<LodHorizonTile>& tiles, double nearest) {
    tests_.clear();
    occluders_.clear();
    tested_ = hidden_ = groupsTested_ = groupsHidden_ = 0;
    std::fill(lo_.begin(), lo_.end(), 0.0f);
    std::fill(hi_.begin(), hi_.end(), 0.0f);
    for (uint32_t t = 0; t < tiles.size(); ++t) {
        LodHorizonTile& tile = tiles[t];
        tile.shown = ~uint64_t(0);
        tile.groups.fill(~uint64_t(0));
        if (tile.layout == nullptr) continue;
        const double c = tile.cell, S = 32.0 * c;
        const bool occludes = tile.occludes && nearestOf(tile.x0, tile.z0, tile.x0 + S, tile.z0 + S) > nearest;
        listTile(tile, t, occludes);
    }
    std::sort(tests_.begin(), tests_.end());
    std::sort(occluders_.begin(), occluders_.end());
    size_t next = 0;
    for (const Item test : tests_) {
        // The ground wholly nearer than the box, and only that, raises the horizon first.
        // A block left out hides nothing more: its slopes already lie within the ranges.
        for (; next < occluders_.size() && (occluders_[next] >> 32) < (test >> 32); ++next) {
            const LodHorizonTile& occluder = tiles[size_t(occluders_[next] >> 7 & 0x1ffffff)];
            const int b = int(occluders_[next] & 127);
            if (occluder.shown >> b & 1u) occludePlain(occluder, b);
        }
        LodHorizonTile& tile = tiles[size_t(test >> 7 & 0x1ffffff)];
        const auto hidden = [this](double x0, double z0, double x1, double z1, double bottom, double top, const BoxCells& cells) {
            return hiddenBoxPlain(x0, z0, x1, z1, bottom, top, cells);
        };
        if ((test & 127) == 0) {
            double bottom = 0, top = 0;
            const int blocks = blocksExtent(*tile.layout, bottom, top);
            hideTile(tile, bottom, top, blocks, hidden);
            continue;
        }
        const uint32_t b = uint32_t(test & 127) - 1;
        if (!(tile.shown >> b & 1u)) continue;  // the whole tile is hidden
        if (!hideBlock(tile, b, hidden) && fine && groupBoxes) testGroups(tile, b, lodGroupsShown(tile.x0, tile.z0, 32.0 * tile.cell), hidden);
    }
}

// ---- The renderer ----

LodRenderer::LodRenderer(std::shared_ptr<const worldgen::OverworldGenerator> generator,
                         std::vector<worldgen::LodTrees> trees, PriorityPool& pool, BlockModels& models)
    : LodRenderer(surfaceOf(std::move(generator), std::move(trees), models), pool, models) {}

ShaderProgram LodRenderer::swapProgram(ShaderProgram program) {
    std::swap(program_, program);
    uViewProj_ = program_.uniformLocation("uViewProj");
    uOffset_ = program_.uniformLocation("uOffset");
    uCell_ = program_.uniformLocation("uCell");
    uFogColor_ = program_.uniformLocation("uFogColor");
    uFogRange_ = program_.uniformLocation("uFogRange");
    uEnvFog_ = program_.uniformLocation("uEnvFog");
    uHoleOrigin_ = program_.uniformLocation("uHoleOrigin");
    uHoleRadius2_ = program_.uniformLocation("uHoleRadius2");
    uTex_ = program_.uniformLocation("uTex");
    uLightmap_ = program_.uniformLocation("uLightmap");
    for (size_t i = 0; i < uGroundLayers_.size(); ++i)
        uGroundLayers_[i] = program_.uniformLocation(("uGroundLayers" + std::to_string(i)).c_str());
    return program;
}

LodRenderer::LodRenderer(std::shared_ptr<const worldgen::LodSurface> surface, PriorityPool& pool, BlockModels& models)
    : surface_(std::move(surface)), pool_(pool), models_(models), shared_(std::make_shared<Shared>()) {
    const auto& names = lodMaterialNames();
    for (size_t i = 0; i < kLodMaterialCount; ++i) materials_[i] = models_.textureLayer(std::string("zuriredev:block/") + names[i]);
    swapProgram(ShaderProgram("lod", shaderSource("lod", GL_VERTEX_SHADER), shaderSource("lod", GL_FRAGMENT_SHADER)));

    std::vector<uint32_t> indices(size_t(kLodMaxQuads) * 6);
    for (uint32_t q = 0; q < kLodMaxQuads; ++q) {
        const uint32_t v = 4 * q;
        const uint32_t six[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        std::copy(six, six + 6, indices.begin() + ptrdiff_t(q) * 6);
    }
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &elementBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
}

LodRenderer::~LodRenderer() {
    if (walk_.valid()) walk_.wait();  // a walk's exception goes with it
    shared_->generation.fetch_add(1);
    for (LodPage& page : pages_)
        if (page.buffer != 0) glDeleteBuffers(1, &page.buffer);
    if (elementBuffer_ != 0) glDeleteBuffers(1, &elementBuffer_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
}

void LodRenderer::configure(const LodOptions& options) {
    ++changes_;
    const int radius = std::clamp(options.chunkRadius, 64, 8192);
    const int detail = std::clamp(options.detail, 0, 2);
    if (options.enabled == enabled_ && radius == lodRadius_ && detail == detail_) return;
    if (detail == detail_) {
        enabled_ = options.enabled;
        lodRadius_ = radius;
    } else {
        shared_->generation.fetch_add(1);
        clear();
        enabled_ = options.enabled;
        lodRadius_ = radius;
        detail_ = detail;
        params_ = lodDetail(detail);
    }
    if (!enabled_) clear();
    levels_ = lodLevels(params_, lodRadius_);
}

void LodRenderer::viewFrom(float fovDegrees, int viewportHeight, double cameraY) {
    viewFov_ = fovDegrees, viewHeight_ = viewportHeight, viewY_ = cameraY;
}

LodScreenRule LodRenderer::screenRule() const {
    LodScreenRule rule;
    const double t = std::tan(std::clamp(double(viewFov_), 1.0, 179.0) * std::numbers::pi / 360.0);
    if (viewHeight_ > 0 && cellPixels > 0 && std::isfinite(viewY_) && std::isfinite(t))
        rule.pixelsPerRadian = double(viewHeight_) / 2.0 / t;
    rule.height = std::max(std::abs(viewY_ - kLodGroundLevel), kLodLeastHeight);
    rule.cellPixels = cellPixels;
    return rule;
}

void LodRenderer::clear() {
    ++changes_;
    for (LodPage& page : pages_) page.free = LodFreeRuns{{0, kLodPageVertices}};
    tiles_.clear();
    candidates_.clear();
    totalVertices_ = 0;
    tilesLoaded_ = 0;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->done.clear();
    shared_->buildMs.store(0);
    shared_->buildParts.store(0);
}

unsigned LodRenderer::activeWorkers() const { return pool_.activeWorkers(); }

void LodRenderer::submit(float priority, std::function<void()> job) {
    if (jobSink) jobSink(priority, std::move(job));
    else pool_.submit(priority, std::move(job));
}

void LodRenderer::update(double cameraX, double cameraZ, int viewDistance, double budgetMs) {
    const auto start = Clock::now();  // 1
    ++frame_;
    ++changes_;
    stats_.building = shared_->inFlight.load();
    if (!enabled_) {  // 2
        stats_.updateMs = millisecondsSince(start);
        return;
    }
    shared_->cameraX.exchange(cameraX);  // 3
    shared_->cameraZ.exchange(cameraZ);

    const double inner = double(viewDistance) * 16.0, outer = double(lodRadius_) * 16.0;  // 4
    candidates_.clear();
    selectLodTiles(cameraX, cameraZ, inner, outer, params_, levels_, screenRule(), candidates_);
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const LodCandidate& a, const LodCandidate& b) { return a.distance < b.distance; });

    for (const LodCandidate& c : candidates_) {  // 5
        if (auto it = tiles_.find(c.key); it != tiles_.end()) {
            it->second.lastUsed = frame_;
            continue;
        }
        if (shared_->inFlight.load() >= kLodInFlightLimit) break;
        const int top = std::min(levels_, c.key.level + 3);
        if (c.key.level < top) {
            const TileKey ancestor = c.key.ancestor(top);
            if (auto it = tiles_.find(ancestor); it != tiles_.end()) it->second.lastUsed = frame_;
            else request(ancestor, c.distance * 0.125 + 10000000.0);
        }
        request(c.key, c.distance + 100000000.0);
    }

    predict(cameraX, cameraZ, inner, outer);  // 6

    const auto applyStart = Clock::now();  // 7
    for (;;) {
        LodResult result;
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            if (shared_->done.empty()) break;
            result = std::move(shared_->done.back());
            shared_->done.pop_back();
        }
        if (result.generation == shared_->generation.load()) applyResult(std::move(result));
        if (millisecondsSince(applyStart) > budgetMs) break;
    }

    if (frame_ % 32 == 0) trim();  // 8

    stats_.building = shared_->inFlight.load();  // 9
    stats_.updateMs = millisecondsSince(start);
    stats_.buildParts = shared_->buildParts.load();
    stats_.buildMs = stats_.buildParts > 0 ? shared_->buildMs.load() / stats_.buildParts : 0.0;
    stats_.poolWorkers = int(activeWorkers());
}

void LodRenderer::predict(double cameraX, double cameraZ, double inner, double outer) {
    const int64_t now = clock ? clock() : steadyNanos();
    if (!hasSample_) {
        velocityX_ = velocityZ_ = 0;
        lastX_ = cameraX, lastZ_ = cameraZ, lastSampleNanos_ = now;
        hasSample_ = true;
        return;
    }
    const double dt = double(now - lastSampleNanos_) / 1e9;
    if (dt >= 0.5) {
        velocityX_ = velocityZ_ = 0;
        lastX_ = cameraX, lastZ_ = cameraZ, lastSampleNanos_ = now;
        return;
    }
    if (dt > 0.001) {
        const double k = std::min(4.0 * dt, 1.0);
        velocityX_ += ((cameraX - lastX_) / dt - velocityX_) * k;
        velocityZ_ += ((cameraZ - lastZ_) / dt - velocityZ_) * k;
    }
    lastX_ = cameraX, lastZ_ = cameraZ, lastSampleNanos_ = now;
    double ox = 2.0 * velocityX_, oz = 2.0 * velocityZ_;
    const double length = std::sqrt(ox * ox + oz * oz);
    if (length > 96.0) ox *= 96.0 / length, oz *= 96.0 / length;
    if (std::min(length, 96.0) <= 6.0) return;
    predicted_.clear();
    selectLodTiles(cameraX + ox, cameraZ + oz, inner, outer, params_, levels_, screenRule(), predicted_);
    for (const LodCandidate& c : predicted_) {
        if (shared_->inFlight.load() >= kLodInFlightLimit) break;
        if (!tiles_.contains(c.key)) request(c.key, c.distance + 150000000.0);
    }
}

void LodRenderer::request(const TileKey& key, double priority) {
    if (tiles_.contains(key)) return;
    ++changes_;
    LodTile tile;
    tile.key = key;
    tile.lastUsed = frame_;
    tiles_.emplace(key, tile);
    shared_->inFlight.fetch_add(1);

    const int c = params_.baseCell << key.level;
    const uint8_t mode = params_.exactCell >= c ? 3 : 2;
    auto build = std::make_shared<TileBuild>();
    build->key = key;
    build->generation = shared_->generation.load();
    build->cellSize = c;
    build->tileSize = 32.0 * double(c);
    build->originX = int(double(key.x) * build->tileSize);
    build->originZ = int(double(key.z) * build->tileSize);
    build->centreX = double(build->originX) + build->tileSize / 2;
    build->centreZ = double(build->originZ) + build->tileSize / 2;
    build->distance = std::hypot(shared_->cameraX.load() - build->centreX, shared_->cameraZ.load() - build->centreZ);
    build->grid.side = 35;
    build->grid.samples.assign(35 * 35, worldgen::LodSample{});
    const int parts = mode == 3 ? 1 : int(std::clamp(activeWorkers(), 1u, 8u));
    build->partsLeft.store(parts);
    for (int k = 0; k < parts; ++k) {
        const int first = 35 * k / parts, end = 35 * (k + 1) / parts;
        submit(float(priority), [surface = surface_, shared = shared_, build, materials = materials_, mode, first, end,
                                 grouped = !ungroupedMeshes,
                                 tops = unshadedTops ? LodTops::Unshaded : exactTops ? LodTops::Exact : LodTops::Joined] {
            runBuildPart(surface, shared, build, materials, mode, first, end, grouped, tops);
        });
    }
}

void LodRenderer::applyResult(LodResult result) {
    ++changes_;
    auto it = tiles_.find(result.key);
    if (it == tiles_.end() || it->second.ready) return;
    if (result.dropped) {
        tiles_.erase(it);
        return;
    }
    std::vector<LodFreeRuns> runs;
    runs.reserve(pages_.size());
    for (LodPage& page : pages_) runs.push_back(std::move(page.free));
    int page = -1;
    uint32_t first = 0;
    const bool placed = allocateLodRange(runs, uint32_t(std::min<size_t>(result.vertices.size(), UINT32_MAX)), page, first);
    for (size_t p = 0; p < runs.size(); ++p) {
        if (p == pages_.size()) {
            LodPage fresh;
            glGenBuffers(1, &fresh.buffer);
            glBindBuffer(GL_ARRAY_BUFFER, fresh.buffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kLodPageVertices) * GLsizeiptr(sizeof(LodVertex)), nullptr, GL_DYNAMIC_DRAW);
            pages_.push_back(fresh);
        }
        pages_[p].free = std::move(runs[p]);
    }
    if (!placed) {
        tiles_.erase(it);
        return;
    }
    LodTile& tile = it->second;
    tile.page = page;
    tile.offset = first;
    tile.vertexCount = uint32_t(result.vertices.size());
    tile.groupVertices = result.groupVertices;
    tile.layout = std::move(result.layout);
    glBindBuffer(GL_ARRAY_BUFFER, pages_[size_t(page)].buffer);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(first) * GLintptr(sizeof(LodVertex)),
                    GLsizeiptr(result.vertices.size() * sizeof(LodVertex)), result.vertices.data());
    tile.ready = true;
    tile.minY = result.minY;
    tile.maxY = result.maxY;
    totalVertices_ += tile.vertexCount;
    ++tilesLoaded_;
}

void LodRenderer::evict(LodTile& tile) {
    ++changes_;
    freeLodRange(pages_[size_t(tile.page)].free, tile.offset, tile.vertexCount);
    --tilesLoaded_;
    totalVertices_ -= tile.vertexCount;
    const TileKey key = tile.key;
    tiles_.erase(key);
}

void LodRenderer::trim() {
    auto over = [this] { return tiles_.size() > 6000 || totalVertices_ > 12000000; };
    if (!over()) return;
    std::vector<std::pair<int64_t, TileKey>> old;
    for (const auto& [key, tile] : tiles_)
        if (tile.ready && tile.lastUsed + 120 < frame_) old.emplace_back(tile.lastUsed, key);
    std::stable_sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [lastUsed, key] : old) {
        if (!over()) break;
        evict(tiles_.at(key));
    }
}

bool LodRenderer::selectionBuilt() const {
    if (inFlight() > 0 || candidates_.empty()) return false;
    return std::all_of(candidates_.begin(), candidates_.end(), [this](const LodCandidate& c) {
        const auto it = tiles_.find(c.key);
        return it != tiles_.end() && it->second.ready;
    });
}

void LodRenderer::buildDrawList() {
    ++changes_;
    drawList_.clear();
    auto readyTile = [this](const TileKey& key) -> LodTile* {
        auto it = tiles_.find(key);
        return it != tiles_.end() && it->second.ready ? &it->second : nullptr;
    };
    const int64_t listed = ++drawLists_;
    auto list = [this, listed](LodTile& tile, const TileKey& key, float lowering) {
        if (tile.listedIn == listed) return;
        tile.listedIn = listed;
        tile.lastDrawn = frame_;
        drawList_.push_back({&tile, key, lowering});
    };
    // A candidate without a ready tile or ancestor: its ready descendants, down to three levels.
    auto descend = [&](auto& self, const TileKey& key, int depth) -> void {
        if (key.level == 0 || depth == 0) return;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const TileKey child = key.child(i, j);
                if (LodTile* tile = readyTile(child)) {
                    tile->lastUsed = frame_;
                    list(*tile, child, 0.0f);
                } else {
                    self(self, child, depth - 1);
                }
            }
    };
    for (const LodCandidate& c : candidates_) {
        bool found = false;
        for (int level = c.key.level; level <= levels_ && !found; ++level) {
            const TileKey key = c.key.ancestor(level);
            if (LodTile* tile = readyTile(key)) {
                list(*tile, key, level == c.key.level ? 0.0f : 0.05f);
                found = true;
            }
        }
        if (!found) descend(descend, c.key, 3);
    }
    drawn_.clear();
    for (const DrawEntry& e : drawList_) drawn_.insert(e.key);
    std::erase_if(drawList_, [this](const DrawEntry& e) {
        for (int level = e.key.level + 1; level <= levels_; ++level)
            if (drawn_.contains(e.key.ancestor(level))) return true;
        return false;
    });
    std::stable_sort(drawList_.begin(), drawList_.end(),
                     [](const DrawEntry& a, const DrawEntry& b) { return a.tile->page < b.tile->page; });
}

LodRenderer::HorizonInputs LodRenderer::horizonInputs(const Matrix4f& view, float fovDegrees, float aspect, double cameraX,
                                                      double cameraY, double cameraZ, int viewDistance, int cameraChunkX,
                                                      int cameraChunkZ, int holeRadius2) const {
    HorizonInputs in;
    for (size_t k = 0; k < 16; ++k) in.floats[k] = std::bit_cast<uint32_t>(view.m[k]);
    in.floats[16] = std::bit_cast<uint32_t>(fovDegrees), in.floats[17] = std::bit_cast<uint32_t>(aspect);
    in.camera = {std::bit_cast<uint64_t>(cameraX), std::bit_cast<uint64_t>(cameraY), std::bit_cast<uint64_t>(cameraZ)};
    in.ints = {viewDistance, cameraChunkX, cameraChunkZ, holeRadius2};
    in.switches = {noHorizon, plainHorizon, fineHorizon, groupBoxes};
    in.changes = changes_;
    return in;
}

float LodRenderer::frameProjection(const Matrix4f& view, float fovDegrees, float aspect, int viewDistance,
                                   Matrix4f& viewProj, std::array<std::array<float, 4>, 6>& planes) const {
    // The projection and the frustum planes (row 3 plus and minus rows 0 to 2).
    const float near = std::max(2.0f, float(viewDistance) * 16.0f * 0.4f);
    const float far = float(lodRadius_) * 16.0f * 1.5f + 4096.0f;
    viewProj = Matrix4f::perspective(fovDegrees * float(std::numbers::pi / 180.0), aspect, near, far) * view;
    for (int p = 0; p < 6; ++p) {
        const int axis = p / 2;
        const float sign = p % 2 == 0 ? 1.0f : -1.0f;
        for (int k = 0; k < 4; ++k) planes[size_t(p)][size_t(k)] = viewProj.m[size_t(4 * k + 3)] + sign * viewProj.m[size_t(4 * k + axis)];
    }
    return near;
}

void LodRenderer::listHorizonTiles(const std::array<std::array<float, 4>, 6>& planes, float near, float fovDegrees,
                                   float aspect, double cameraX, double cameraY, double cameraZ, int cameraChunkX,
                                   int cameraChunkZ, int holeRadius2, bool hold) {
    horizonTiles_.clear();
    horizonEntries_.clear();
    walkLayouts_.clear();
    // The loaded chunks' circle around the camera's chunk, where the program cuts tiles away
    // (chunk (i, j) is cut when i * i + j * j <= holeRadius2): a tile reaching into the disc
    // around that chunk's middle holding every such chunk hides nothing.
    const double holeX = double(cameraChunkX) * 16.0 + 8.0 - cameraX, holeZ = double(cameraChunkZ) * 16.0 + 8.0 - cameraZ;
    const double holeReach = holeRadius2 < 0 ? -1.0 : (std::sqrt(double(holeRadius2)) + 1.0) * 16.0;
    for (size_t i = 0; i < drawList_.size(); ++i) {
        const DrawEntry& e = drawList_[i];
        const LodTile& tile = *e.tile;
        const double c = double(int64_t(params_.baseCell) << e.key.level), S = 32.0 * c;
        const double bx0 = double(e.key.x) * S - cameraX, bz0 = double(e.key.z) * S - cameraZ;
        const double lo[3] = {bx0, double(tile.minY) - cameraY - e.lowering, bz0};
        const double hi[3] = {bx0 + S, double(tile.maxY) - cameraY - e.lowering, bz0 + S};
        bool outside = false;
        for (const auto& plane : planes) {
            double d = plane[3];
            for (int a = 0; a < 3; ++a) d += double(plane[size_t(a)]) * (plane[size_t(a)] > 0 ? hi[a] : lo[a]);
            if (d < 0) {
                outside = true;
                break;
            }
        }
        if (outside) continue;
        LodHorizonTile h;
        h.x0 = bx0, h.z0 = bz0, h.cell = c, h.y = -cameraY - e.lowering;
        h.layout = noHorizon ? nullptr : tile.layout.get();
        if (hold && h.layout != nullptr) walkLayouts_.push_back(tile.layout);
        const double hx = std::max({bx0 - holeX, 0.0, holeX - bx0 - S}), hz = std::max({bz0 - holeZ, 0.0, holeZ - bz0 - S});
        h.occludes = std::sqrt(hx * hx + hz * hz) > holeReach;
        horizonTiles_.push_back(h);
        horizonEntries_.push_back(i);
    }
    // Ground nearer than the near plane may be clipped: at a horizontal distance d a point lies
    // at least d / sqrt(1 + tan^2 + (aspect tan)^2) in front of the camera in the view.
    const double t = std::tan(double(fovDegrees) * std::numbers::pi / 360.0), ta = t * double(aspect);
    horizonNearest_ = double(near) * std::sqrt(1 + t * t + ta * ta) * 1.01 + 1.0;
}

void LodRenderer::walkHorizon(bool plain) {
    if (plain) horizon_.cullPlain(horizonTiles_, horizonNearest_);
    else horizon_.cull(horizonTiles_, horizonNearest_);
}

void LodRenderer::waitForHorizon() {
    if (walk_.valid()) walk_.get();
}

double LodRenderer::waitForTile(size_t i) {
    LodHorizon::Progress& p = walkProgress_;
    if (p.walked.load() == UINT32_MAX) return 0;
    const auto start = Clock::now();
    p.sorted.wait(false);
    if (p.walked.load() != UINT32_MAX) {
        const uint32_t end = p.ends[i];
        p.wanted.store(end);
        for (uint32_t w = p.walked.load(); w < end; w = p.walked.load()) p.walked.wait(w);
    }
    return millisecondsSince(start);
}

void LodRenderer::startHorizon(const Matrix4f& view, float fovDegrees, float aspect, double cameraX, double cameraY,
                               double cameraZ, int viewDistance, int cameraChunkX, int cameraChunkZ, int holeRadius2) {
    waitForHorizon();
    if (!enabled_ || candidates_.empty()) return;
    const double listStart = threadCpuMs();
    Matrix4f viewProj;
    std::array<std::array<float, 4>, 6> planes{};
    const float near = frameProjection(view, fovDegrees, aspect, viewDistance, viewProj, planes);
    buildDrawList();
    listHorizonTiles(planes, near, fovDegrees, aspect, cameraX, cameraY, cameraZ, cameraChunkX, cameraChunkZ, holeRadius2,
                     true);
    walkInputs_ = horizonInputs(view, fovDegrees, aspect, cameraX, cameraY, cameraZ, viewDistance, cameraChunkX,
                                cameraChunkZ, holeRadius2);
    horizon_.fine = fineHorizon, horizon_.groupBoxes = groupBoxes;
    listCpuMs_ = threadCpuMs() - listStart;
    if (!walker_) walker_ = std::make_unique<TaskPool>(1);
    walkPlain_ = plainHorizon;
    walkProgress_.reset();
    // Until render has waited for its end, the walk alone writes the horizon, its tiles (render
    // reads a tile's masks once final) and walkCpuMs_.
    walk_ = walker_->submit([this, plain = plainHorizon] {
        const double walkStart = threadCpuMs();
        try {
            if (plain) horizon_.cullPlain(horizonTiles_, horizonNearest_);
            else horizon_.cull(horizonTiles_, horizonNearest_, &walkProgress_);
        } catch (...) {
            walkProgress_.finish();
            throw;
        }
        walkCpuMs_ = threadCpuMs() - walkStart;
        walkProgress_.finish();
    });
}

void LodRenderer::render(const Matrix4f& view, float fovDegrees, float aspect, double cameraX, double cameraY,
                         double cameraZ, int viewDistance, const std::array<float, 3>& fogColor,
                         const std::array<float, 2>& envFog, unsigned lightmapTexture, int fogStartChunks,
                         int cameraChunkX, int cameraChunkZ, int holeRadius2) {
    const auto start = Clock::now();  // 1
    stats_.tilesDrawn = 0;
    stats_.triangles = 0;
    stats_.levelsDrawn = 0;
    stats_.horizonMs = 0;
    stats_.horizonWaitMs = -1;
    stats_.blocksTested = stats_.blocksHidden = 0;
    lastDraws_.clear();
    stats_.tilesLoaded = tilesLoaded_;
    stats_.vertexMiB = double(totalVertices_) * 12.0 / 1048576.0;
    // A walk started early for this frame's inputs, with no change to the tiles since, is this
    // frame's; any other is waited for and left.
    const bool early = walk_.valid() && walkInputs_ == horizonInputs(view, fovDegrees, aspect, cameraX, cameraY, cameraZ,
                                                                     viewDistance, cameraChunkX, cameraChunkZ, holeRadius2);
    if (!early) waitForHorizon();
    if (!enabled_ || candidates_.empty()) {
        stats_.renderMs = millisecondsSince(start);
        return;
    }

    // 2: the projection and the frustum planes.
    Matrix4f viewProj;
    std::array<std::array<float, 4>, 6> planes{};
    const float near = frameProjection(view, fovDegrees, aspect, viewDistance, viewProj, planes);

    if (!early) buildDrawList();  // 3, 4, 5

    // 6: GL state.
    program_.use();
    models_.bindTextureArray(0);
    glUniform1i(uTex_, 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, lightmapTexture);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(uLightmap_, 2);
    // The layers of the ground stripes the program works out (kLodGroundBits).
    const LodMaterials& m = materials_;
    glUniform4f(uGroundLayers_[0], float(m[kLodGrassSide]), float(m[kLodDirt]), float(m[kLodSand]), float(m[kLodSandstone]));
    glUniform4f(uGroundLayers_[1], float(m[kLodTerracotta]), float(m[kLodSnow]), float(m[kLodGrassSnow]),
                float(m[kLodMyceliumSide]));
    glUniform4f(uGroundLayers_[2], float(m[kLodGravel]), float(m[kLodStone]), float(m[kLodDeepslate]), 0.0f);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, viewProj.m.data());
    glUniform3f(uFogColor_, fogColor[0], fogColor[1], fogColor[2]);
    const int fogStart = fogStartChunks < 0 ? viewDistance : fogStartChunks;
    glUniform2f(uFogRange_, float(fogStart) * 16.0f, float(fogEndChunks()) * 16.0f);
    glUniform2f(uEnvFog_, envFog[0], envFog[1]);
    glUniform2f(uHoleOrigin_, float(double(cameraChunkX) * 16.0 - cameraX), float(double(cameraChunkZ) * 16.0 - cameraZ));
    glUniform1f(uHoleRadius2_, holeRadius2 < 0 ? -1.0f : float(holeRadius2));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(vertexArray_);

    // 7: the tiles inside the frustum, and of them the blocks that nearer ground does not hide,
    // walked front to back on a horizon around the camera (here, or from startHorizon on).
    // A walk started early is drawn from as it goes: each tile once its masks are final (the
    // walk plainly, once it ends).
    if (early) {
        stats_.horizonWaitMs = walkPlain_ ? waitForTile(0) : 0.0;
    } else {
        const double horizonStart = threadCpuMs();
        listHorizonTiles(planes, near, fovDegrees, aspect, cameraX, cameraY, cameraZ, cameraChunkX, cameraChunkZ,
                         holeRadius2, false);
        horizon_.fine = fineHorizon, horizon_.groupBoxes = groupBoxes;
        walkHorizon(plainHorizon);
        stats_.horizonMs = threadCpuMs() - horizonStart;
        stats_.blocksTested = horizon_.tested(), stats_.blocksHidden = horizon_.hidden();
    }

    // 8: each tile's facing groups the camera can see and blocks not hidden, in one draw.
    int boundPage = -1;
    uint32_t levelMask = 0;
    for (size_t i = 0; i < horizonTiles_.size(); ++i) {
        const DrawEntry& e = drawList_[horizonEntries_[i]];
        const LodTile& tile = *e.tile;
        const double c = horizonTiles_[i].cell, S = 32.0 * c;
        const double bx0 = horizonTiles_[i].x0, bz0 = horizonTiles_[i].z0;
        if (tile.page != boundPage) {
            boundPage = tile.page;
            glBindBuffer(GL_ARRAY_BUFFER, pages_[size_t(tile.page)].buffer);
            glVertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, GLsizei(sizeof(LodVertex)), nullptr);
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(sizeof(LodVertex)), reinterpret_cast<const void*>(8));
        }
        const std::array<float, 3> offset{float(bx0), float(-cameraY - e.lowering), float(bz0)};
        glUniform3f(uOffset_, offset[0], offset[1], offset[2]);
        glUniform1f(uCell_, float(c));
        uint32_t grouped = 0;
        for (uint32_t n : tile.groupVertices) grouped += n;
        const uint8_t shown = grouped == tile.vertexCount && grouped > 0 ? lodGroupsShown(bx0, bz0, S) : 0;
        drawCounts_.clear();
        drawBases_.clear();
        auto range = [&](uint32_t first, uint32_t count) {
            if (count == 0) return;
            if (!lastDraws_.empty() && !drawBases_.empty() &&
                lastDraws_.back().firstVertex + lastDraws_.back().vertexCount == tile.offset + first) {
                lastDraws_.back().vertexCount += count;
                drawCounts_.back() += GLsizei(count / 4 * 6);
            } else {
                lastDraws_.push_back({tile.page, tile.offset + first, count, offset, float(c)});
                drawCounts_.push_back(GLsizei(count / 4 * 6));
                drawBases_.push_back(GLint(tile.offset + first));
            }
            stats_.triangles += count / 4 * 2;
        };
        if (shown == 0) {
            range(0, tile.vertexCount);
        } else {
            if (early && !walkPlain_) stats_.horizonWaitMs += waitForTile(i);
            uint32_t groupStart = 0;
            for (size_t g = 0; g < kLodFacingGroups; ++g) {
                if (shown >> g & 1u) {
                    const uint64_t blocksShown = horizonTiles_[i].groups[g];
                    if (tile.layout == nullptr || blocksShown == ~uint64_t(0)) {
                        range(groupStart, tile.groupVertices[g]);
                    } else {
                        uint32_t first = groupStart;
                        for (size_t b = 0; b < size_t(kLodBlocks); ++b) {
                            const uint32_t n = tile.layout->vertices[g * size_t(kLodBlocks) + b];
                            if (blocksShown >> b & 1u) range(first, n);
                            first += n;
                        }
                    }
                }
                groupStart += tile.groupVertices[g];
            }
        }
        if (!drawCounts_.empty()) {
            drawOffsets_.assign(drawCounts_.size(), nullptr);
            glMultiDrawElementsBaseVertex(GL_TRIANGLES, drawCounts_.data(), GL_UNSIGNED_INT, drawOffsets_.data(),
                                          GLsizei(drawCounts_.size()), drawBases_.data());
        }
        stats_.tilesDrawn += 1;
        levelMask |= 1u << std::min(e.key.level, 30);
    }

    if (early) {
        const auto waitStart = Clock::now();
        waitForHorizon();
        stats_.horizonWaitMs += millisecondsSince(waitStart);
        stats_.horizonMs = listCpuMs_ + walkCpuMs_;
        stats_.blocksTested = horizon_.tested(), stats_.blocksHidden = horizon_.hidden();
    }

    stats_.levelsDrawn = std::popcount(levelMask);  // 9
    glBindVertexArray(0);
    stats_.renderMs = millisecondsSince(start);
}

}  // namespace drovik
