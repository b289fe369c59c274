// The flood of a carried light through a cube of the world: a bucket queue per level, so every
// cell is settled once at the highest level that reaches it, without sorting.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "client/data/block_registry.h"
#include "client/world/world.h"

namespace drovik {

namespace {

constexpr uint8_t kUnknown = 0xFF;

// The cube's chunk columns, looked up once; a null entry is an unloaded column.
struct CubeColumns {
    int chunkX0 = 0, chunkZ0 = 0, width = 0;
    std::vector<const Chunk*> chunks;

    CubeColumns(const World& world, int x0, int z0, int size) {
        chunkX0 = x0 >> 4;
        chunkZ0 = z0 >> 4;
        width = ((x0 + size - 1) >> 4) - chunkX0 + 1;
        const int depth = ((z0 + size - 1) >> 4) - chunkZ0 + 1;
        chunks.resize(size_t(width) * size_t(depth));
        for (int dz = 0; dz < depth; ++dz)
            for (int dx = 0; dx < width; ++dx)
                chunks[size_t(dz) * size_t(width) + size_t(dx)] = world.findChunk(ChunkPos{chunkX0 + dx, chunkZ0 + dz});
    }
    Block at(int x, int y, int z) const {
        if (!validWorldY(y)) return 0;
        const Chunk* chunk = chunks[size_t((z >> 4) - chunkZ0) * size_t(width) + size_t((x >> 4) - chunkX0)];
        if (!chunk) return 0;
        const SectionData* section = chunk->sections[sectionIndexOf(y)].get();
        return section ? section->get(x & 15, y & 15, z & 15) : Block(0);
    }
};

}  // namespace

void World::floodLight(int x, int y, int z, int level, int size, std::vector<uint8_t>& out) const {
    floodLight(x, y, z, level, size, out, blockRegistry());
}

void World::floodLight(int x, int y, int z, int level, int size, std::vector<uint8_t>& out,
                       const BlockRegistry& registry) const {
    const size_t side = size > 0 ? size_t(size) : 0;
    const size_t cells = side * side * side;
    out.assign(cells, 0);
    if (size <= 0 || level <= 0) return;
    level = std::min(level, 15);
    const int h = size / 2;
    const int x0 = x - h, y0 = y - h, z0 = z - h;
    const CubeColumns columns(*this, x0, z0, size);

    // The cost of entering each cell, looked up on first need.
    thread_local std::vector<uint8_t> cost;
    thread_local std::array<std::vector<uint32_t>, 16> buckets;
    cost.assign(cells, kUnknown);
    for (auto& bucket : buckets) bucket.clear();
    auto costOf = [&](uint32_t c, int lx, int ly, int lz) {
        uint8_t& k = cost[c];
        if (k == kUnknown) {
            const uint8_t dampening = registry.stateInfo(columns.at(x0 + lx, y0 + ly, z0 + lz)).dampening;
            k = uint8_t(std::clamp<int>(dampening, 1, 15));
        }
        return int(k);
    };

    const uint32_t start = uint32_t((size_t(h) * side + size_t(h)) * side + size_t(h));
    out[start] = uint8_t(level);
    buckets[size_t(level)].push_back(start);
    const uint32_t strideY = uint32_t(side), strideZ = uint32_t(side * side);
    for (int L = level; L >= 2; --L) {
        std::vector<uint32_t>& bucket = buckets[size_t(L)];
        // Entering a cell costs at least one level, so nothing joins this bucket while it is walked.
        for (size_t i = 0; i < bucket.size(); ++i) {
            const uint32_t c = bucket[i];
            if (out[c] != L) continue;  // raised since it was queued: settled from a higher level
            const int lx = int(c % strideY), ly = int(c / strideY % strideY), lz = int(c / strideZ);
            auto spread = [&](uint32_t n, int nx, int ny, int nz) {
                const int m = L - costOf(n, nx, ny, nz);
                if (out[n] < m) {
                    out[n] = uint8_t(m);
                    buckets[size_t(m)].push_back(n);
                }
            };
            if (lx > 0) spread(c - 1, lx - 1, ly, lz);
            if (lx + 1 < size) spread(c + 1, lx + 1, ly, lz);
            if (ly > 0) spread(c - strideY, lx, ly - 1, lz);
            if (ly + 1 < size) spread(c + strideY, lx, ly + 1, lz);
            if (lz > 0) spread(c - strideZ, lx, ly, lz - 1);
            if (lz + 1 < size) spread(c + strideZ, lx, ly, lz + 1);
        }
    }
}

}  // namespace drovik
