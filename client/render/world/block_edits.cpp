// Block changes of a loaded world, re-meshed within the call (or batched and flushed together),
// the dimension change that empties the renderer without destroying it, and the light the player
// carries.
#include <algorithm>
#include <utility>
#include <vector>

#include "client/render/blocks/block_models.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/world/world_renderer.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"

namespace drovik {

TouchedSections touchedSections(int x, int y, int z) {
    TouchedSections touched;
    const int cx = x >> 4, cz = z >> 4, sy = (y + 64) >> 4;
    auto add = [&](int kx, int kz, int ks) { touched.keys[size_t(touched.count++)] = SectionKey{kx, kz, ks}; };
    add(cx, cz, sy);
    if ((x & 15) == 15) add(cx + 1, cz, sy);
    else if ((x & 15) == 0) add(cx - 1, cz, sy);
    if ((z & 15) == 15) add(cx, cz + 1, sy);
    else if ((z & 15) == 0) add(cx, cz - 1, sy);
    if ((y & 15) == 15) add(cx, cz, sy + 1);
    else if ((y & 15) == 0) add(cx, cz, sy - 1);
    return touched;
}

bool WorldRenderer::setBlock(int x, int y, int z, Block state) {
    // Writing the state a block already has is no change: callers skip their follow-ups on false.
    if (!validWorldY(y) || world.findChunk(ChunkPos::ofBlock(x, z)) == nullptr || world.getBlock(x, y, z) == state)
        return false;
    if (!world.setBlock(x, y, z, state)) return false;
    if (worldEdits) worldEdits->record(x, y, z, state);
    ++blockChangeCount;

    const TouchedSections touched = touchedSections(x, y, z);
    for (const SectionKey& key : touched) ++chunkVersions[ChunkPos{key.x, key.z}];
    const int cx = x >> 4, cz = z >> 4;
    if (editBatchDepth <= 0) {
        for (const SectionKey& key : touched) remeshSectionNow(key);
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) requestLight(ChunkPos{cx + dx, cz + dz}, true);
        return true;
    }
    for (const SectionKey& key : touched)
        if (batchedSectionSet_.insert(key).second) batchedSections.push_back(key);
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) batchedLight.insert(ChunkPos{cx + dx, cz + dz});
    return true;
}

void WorldRenderer::flushBlockEdits() {
    if (editBatchDepth > 0 && --editBatchDepth > 0) return;
    editBatchDepth = 0;
    std::vector<SectionKey> sections = std::move(batchedSections);
    batchedSections.clear();
    batchedSectionSet_.clear();
    ChunkSet light = std::move(batchedLight);
    batchedLight.clear();
    for (const SectionKey& key : sections) remeshSectionNow(key);
    for (ChunkPos pos : light) requestLight(pos, true);
}

void WorldRenderer::remeshSectionNow(const SectionKey& key) {
    if (key.section < 0 || key.section >= kSectionsPerChunk) return;
    const ChunkPos pos{key.x, key.z};
    const Chunk* chunk = world.findChunk(pos);
    if (chunk == nullptr || !chunkMeshable(pos)) return;

    MeshResult result;
    result.key = key;
    result.chunkVersion = versionOf(pos);
    result.stamp = ++meshStamps[key];  // a job still running for the section is stale now
    if (chunk->sections[size_t(key.section)] && models)
        buildSectionMesh(result, snapshotSections(world, key.x, key.section, key.z), key, isFarSection(key), false);
    knownSections.insert(key);
    applyMeshResult(std::move(result));
}

void WorldRenderer::changeDimension(DimensionData&& data) {
    // Queued jobs go unrun; the running ones finish before anything they read is replaced.
    if (pool) {
        pool->clear();
        pool->waitIdle();
    }
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        chunkResults.clear();
        lightResults.clear();
        meshResults.clear();
    }
    std::vector<ChunkPos> loaded;
    loaded.reserve(world.chunks.size());
    for (const auto& [pos, chunk] : world.chunks) loaded.push_back(pos);
    for (ChunkPos pos : loaded) {
        dropChunkRenderState(pos);
        world.chunks.erase(pos);
    }

    pendingChunks.clear();
    // The old generator's failures say nothing of the new one's chunks.
    failedChunks.clear();
    pendingLight.clear();
    lightStamps.clear();
    chunkVersions.clear();
    knownSections.clear();
    pendingMeshes.clear();
    meshStamps.clear();
    chunkCache.clear();
    batchedSections.clear();
    batchedSectionSet_.clear();
    batchedLight.clear();
    editBatchDepth = 0;
    chunkJobsInFlight.store(0);
    meshJobsInFlight.store(0);
    lightJobsInFlight.store(0);
    readyCache_ = ReadyCache{};

    generator = std::move(data.generator);
    decorator = std::move(data.decorator);
    decorateHook = std::move(data.decorateHook);
    worldEdits = std::move(data.worldEdits);
    skyLight = data.skyLight;
    lodAllowed = data.lodAllowed;
    // The discarded jobs held far-terrain builds it still counts as in flight, and its tiles are
    // the old generator's land.
    lods.reset();
    lodSettings.enabled = false;

    lastCenterX = 1073741824;
    lastCenterZ = 1073741824;
}

void WorldRenderer::updateDynamicLight(int x, int y, int z, int level) {
    if (level <= 0) {
        dynamicLightLevel = 0;
        return;
    }
    level = std::min(level, 15);
    if (level == dynamicLightLevel && dynamicLightOrigin == std::array<int, 3>{x, y, z} &&
        blockChangeCount == dynamicLightChangeStamp && ++dynamicLightReuses <= 29)
        return;

    dynamicLightChangeStamp = blockChangeCount;
    dynamicLightReuses = 0;
    dynamicLightOrigin = {x, y, z};
    dynamicLightLevel = level;
    if (models) world.floodLight(x, y, z, level, 32, dynamicLightVolume, models->registry());
    else world.floodLight(x, y, z, level, 32, dynamicLightVolume);
    for (uint8_t& cell : dynamicLightVolume) cell = uint8_t(cell * 17);
    if (!pass || pass->dynamicLightTexture == 0) return;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, pass->dynamicLightTexture);
    // Rows of 32 bytes: the default unpack alignment of 4 holds.
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 32, 32, 32, GL_RED, GL_UNSIGNED_BYTE, dynamicLightVolume.data());
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace drovik
