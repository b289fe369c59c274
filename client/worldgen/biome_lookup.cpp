/*
 * Answers which biome a block has, for one chunk at a time. prepare() has to run first: it keeps
 * pointers to the source and workspace, which must outlive the lookups, copies the chunk's own
 * quart columns into a table and samples the ring around them. biome() maps a block to a quart
 * cell through the zoom memo and reads that table, while containsAny() tests a bit set gathered
 * from it.
 */
#include "client/worldgen/biome_lookup.h"

#include <algorithm>

namespace drovik::worldgen {

bool BiomeLookup::containsAny(const BiomeIdSet&) const { return true; }

void ChunkBiomeLookup::prepare(const BiomeSource& source, BiomeSource::Workspace& workspace, int32_t cx, int32_t cz,
                               std::span<const uint8_t, kChunkQuartBiomes> chunkBiomes) {
    source_ = &source;
    workspace_ = &workspace;
    // The window starts one quart before the chunk, with unsigned arithmetic so that the
    // subtraction wraps instead of overflowing. Blocks 32 to 47 of chunk 2 zoom to cells 7 to 12,
    // exactly the six columns from 8 - 1.
    quartX0_ = static_cast<int32_t>(static_cast<uint32_t>(quartToBlock(cx)) - 1u);
    quartZ0_ = static_cast<int32_t>(static_cast<uint32_t>(quartToBlock(cz)) - 1u);
    zoomCells_.reset(source.zoomSeed, quartX0_, quartZ0_);
    cache_.fill(255);
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
            std::copy_n(chunkBiomes.data() + chunkQuartIndex(z, x, 0), kQuartLevels, &cell(z + 1, x + 1, 0));
    biomeSet_ = {};
    if (source.fixedBiome != kNoBiome) {
        // The ring stays unknown: biome() answers a fixed source before reading the table.
        addBiome(biomeSet_, source.fixedBiome);
        return;
    }
    for (int zi = 0; zi < kWindow; ++zi) {
        for (int xi = 0; xi < kWindow; ++xi) {
            if (zi >= 1 && zi <= 4 && xi >= 1 && xi <= 4) continue;
            const auto qx = static_cast<int32_t>(static_cast<uint32_t>(quartX0_) + static_cast<uint32_t>(xi));
            const auto qz = static_cast<int32_t>(static_cast<uint32_t>(quartZ0_) + static_cast<uint32_t>(zi));
            for (int level = 0; level < kQuartLevels; ++level) {
                cell(zi, xi, level) =
                    static_cast<uint8_t>(source.biomeAtQuart(workspace, qx, level + kQuartMinY, qz) & 0xFF);
            }
        }
    }
    // A cell without a biome sets bit 255, which no registry id uses, since those end at 254.
    for (uint8_t b : cache_) addBiome(biomeSet_, b);
}

uint16_t ChunkBiomeLookup::biome(int32_t x, int32_t y, int32_t z) {
    if (source_->fixedBiome != kNoBiome) return source_->fixedBiome;
    const QuartPos q = zoomCells_.cell(x, y, z);
    // Block y -64 can zoom to quart -17 and block 319 to quart 80, one step outside the table at
    // either end.
    const int32_t qy = std::clamp(q.y, kQuartMinY, kQuartMaxY);
    const uint32_t xi = static_cast<uint32_t>(q.x) - static_cast<uint32_t>(quartX0_);
    const uint32_t zi = static_cast<uint32_t>(q.z) - static_cast<uint32_t>(quartZ0_);
    // A cell before the window wraps to a huge unsigned number, so one comparison per axis catches
    // both sides.
    if (xi > kWindow - 1 || zi > kWindow - 1) return source_->biomeAtQuart(*workspace_, q.x, qy, q.z);
    uint8_t& slot = cell(static_cast<int>(zi), static_cast<int>(xi), qy - kQuartMinY);
    if (slot != 255) return slot;
    slot = static_cast<uint8_t>(source_->biomeAtQuart(*workspace_, q.x, qy, q.z) & 0xFF);
    return slot;
}

bool ChunkBiomeLookup::containsAny(const BiomeIdSet& set) const {
    for (size_t i = 0; i < set.size(); ++i)
        if ((set[i] & biomeSet_[i]) != 0) return true;
    return false;
}

}  // namespace drovik::worldgen
