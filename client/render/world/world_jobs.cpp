// The world renderer's chunk, light and mesh jobs and the per-frame update that moves their
// results onto the main thread.
//
// Jobs capture immutable inputs (section, light and biome pointers) when they are submitted and
// append their results under resultMutex; everything else here runs on the main thread. Stale
// results are recognised by the light stamps, the mesh stamps and the chunk versions.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/log.h"
#include "client/app/core/saturate.h"
#include "client/render/blocks/block_models.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/world/world_renderer.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"

namespace drovik {

namespace {

using Clock = std::chrono::steady_clock;

int64_t nanosSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

bool sameLight(const std::shared_ptr<const NibbleArray>& a, uint8_t au, const std::shared_ptr<const NibbleArray>& b,
               uint8_t bu) {
    if (a && b) return a == b || a->bytes == b->bytes;
    if (!a && !b) return au == bu;
    return false;
}

}  // namespace

const std::vector<ChunkOffset>& chunkOrderTable() {
    static const std::vector<ChunkOffset> table = [] {
        std::vector<ChunkOffset> out;
        for (int dz = -48; dz <= 48; ++dz)
            for (int dx = -48; dx <= 48; ++dx)
                if (dx * dx + dz * dz <= 48 * 48) out.push_back({dx, dz, dx * dx + dz * dz});
        std::stable_sort(out.begin(), out.end(),
                         [](const ChunkOffset& a, const ChunkOffset& b) { return a.distance2 < b.distance2; });
        return out;
    }();
    return table;
}

bool firstAreaNeeds(int dx, int dz, int radius) {
    if (radius < 0) return false;
    // The nearest chunk of the 5 x 5 around (dx, dz) to the centre, within the radius.
    const int64_t nx = std::max<int64_t>(0, std::abs(int64_t(dx)) - 2), nz = std::max<int64_t>(0, std::abs(int64_t(dz)) - 2);
    return nx * nx + nz * nz <= int64_t(radius) * radius;
}

namespace {

// The squared distance in chunks of a result's section from the centre, saturated at INT32_MAX
// as the renderer's distance2 is.
int resultDistance2(const MeshResult& result, int centreX, int centreZ) {
    const int64_t dx = int64_t(result.key.x) - centreX, dz = int64_t(result.key.z) - centreZ;
    const int64_t d = dx * dx + dz * dz;
    return d > INT32_MAX ? INT32_MAX : int(d);
}

}  // namespace

void orderNearestFirst(std::deque<MeshResult>& results, int centreX, int centreZ) {
    const size_t n = results.size();
    if (n < 2) return;
    const auto distance = [centreX, centreZ](const MeshResult& r) { return resultDistance2(r, centreX, centreZ); };
    // The run at the front that is in order already.
    size_t ordered = 1;
    for (int last = distance(results[0]); ordered < n; ++ordered) {
        const int d = distance(results[ordered]);
        if (d < last) break;
        last = d;
    }
    if (ordered == n) return;
    // The keys of what follows (or of all, when that run is the shorter part: after the centre
    // moved), by distance and then by place, which makes std::sort a stable sort.
    const size_t from = ordered < n - ordered ? 0 : ordered;
    std::vector<uint64_t> keys;
    keys.reserve(n - from);
    for (size_t i = from; i < n; ++i) keys.push_back(uint64_t(distance(results[i])) << 32 | uint64_t(i - from));
    std::sort(keys.begin(), keys.end());
    if (from == 0) {
        // The whole queue put in that order in place, one cycle of the permutation at a time
        // (place p takes the result at the place its key names); a key's place bits are cleared
        // once its place is filled.
        constexpr uint64_t kPlace = 0xFFFFFFFFu;
        for (size_t p = 0; p < n; ++p) {
            if ((keys[p] & kPlace) == p) continue;
            if (keys[p] == ~uint64_t(0)) continue;
            MeshResult held = std::move(results[p]);
            size_t q = p;
            for (;;) {
                const size_t source = size_t(keys[q] & kPlace);
                keys[q] = ~uint64_t(0);
                if (source == p) {
                    results[q] = std::move(held);
                    break;
                }
                results[q] = std::move(results[source]);
                q = source;
            }
        }
        return;
    }
    // The rest taken out in its order, then merged into the run from the side that moves fewer
    // of the run's results: each result of the run beyond the rest's nearest distance moves back
    // by the rest's count, or each up to its farthest moves to the front. A result of the run
    // goes before those of the rest of its distance.
    const size_t count = keys.size();
    std::vector<MeshResult> rest;
    rest.reserve(count);
    for (const uint64_t key : keys) rest.push_back(std::move(results[ordered + size_t(key & 0xFFFFFFFFu)]));
    const auto restDistance = [&keys](size_t j) { return int(keys[j] >> 32); };
    const auto after = [&](int d) {  // the results of the run of distance d or nearer
        size_t low = 0, high = ordered;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (distance(results[middle]) <= d) low = middle + 1;
            else high = middle;
        }
        return low;
    };
    const size_t first = after(restDistance(0)), end = after(restDistance(count - 1));
    if (ordered - first <= end) {
        // From the back, into the places the rest left.
        size_t k = n, i = ordered, j = count;
        while (j > 0) {
            if (i > first && distance(results[i - 1]) > restDistance(j - 1)) results[--k] = std::move(results[--i]);
            else results[--k] = std::move(rest[--j]);
        }
    } else {
        // From the front, into as many new places there.
        results.erase(results.begin() + std::ptrdiff_t(ordered), results.end());
        results.insert(results.begin(), count, MeshResult{});
        size_t k = 0, i = count, j = 0;
        while (j < count) {
            if (i < count + end && distance(results[i]) <= restDistance(j)) results[k++] = std::move(results[i++]);
            else results[k++] = std::move(rest[j++]);
        }
    }
}

void snapshotLightInput(LightInput& input, const World& world, int chunkX, int chunkZ) {
    input = LightInput{};
    input.hasSky = true;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
            const Chunk* chunk = world.findChunk(ChunkPos{chunkX + dx, chunkZ + dz});
            if (!chunk) continue;
            for (int s = 0; s < kSectionsPerChunk; ++s) input.at(dx, dz, s) = chunk->sections[size_t(s)];
        }
}

uint64_t textureArrayBytes(int layers, int size) {
    if (layers <= 0) return 0;
    if (size < 2) return uint64_t(layers) * 4;
    int levels = 1;
    while ((size >> levels) > 0) ++levels;  // floor(log2 size) + 1
    levels = std::min(levels, 5);
    uint64_t perLayer = 0;
    for (int i = 0; i < levels; ++i) {
        uint64_t edge = uint64_t(std::max(size >> i, 1));
        perLayer += edge * edge * 4;
    }
    return perLayer * uint64_t(layers);
}

// The constructor with block models makes the world pass too: it is with the pass's objects in
// world_frame.cpp.

int WorldRenderer::distance2(int x, int z) const {
    int64_t dx = int64_t(x) - centerChunkX.load(std::memory_order_relaxed);
    int64_t dz = int64_t(z) - centerChunkZ.load(std::memory_order_relaxed);
    int64_t d = dx * dx + dz * dz;
    return d > INT32_MAX ? INT32_MAX : int(d);
}

void WorldRenderer::submitJob(float priority, std::function<void()> job) {
    if (jobSink) {
        jobSink(priority, std::move(job));
        return;
    }
    if (!pool) throw std::logic_error("world renderer has no chunk pool");
    pool->submit(priority, std::move(job));
}

void WorldRenderer::submitJobAt(float offset, ChunkPos pos, std::function<void()> job) {
    if (jobSink || queuedOrder || !pool) {
        submitJob(offset + float(distance2(pos.x, pos.z)), std::move(job));
        return;
    }
    pool->submitAt(offset, pos.x, pos.z, std::move(job));
}

bool WorldRenderer::withinLoadRadius(ChunkPos pos) const {
    int64_t v = int64_t(viewDistance.load(std::memory_order_relaxed)) + 3;
    int64_t dx = int64_t(pos.x) - centerChunkX.load(std::memory_order_relaxed);
    int64_t dz = int64_t(pos.z) - centerChunkZ.load(std::memory_order_relaxed);
    return dx * dx + dz * dz <= v * v || inZoomSet(pos, true);
}

// ---- Per-frame update ----

namespace {

// The chunk of a block position, saturated: NaN is chunk 0, and a position beyond 2^25 blocks
// (past the world's 30,000,000) counts as 2^25, so that the chunks round it keep their block
// coordinates well inside int.
int chunkOfPosition(double v) {
    constexpr double kFar = 33554432.0;
    return floorToInt(std::clamp(v, -kFar, kFar)) >> 4;
}

}  // namespace

void WorldRenderer::update(double x, double z, int distance, double budgetMs, double nearBudgetMs) {
    if (lods && lodSettings.enabled) lods->update(x, z, distance, budgetMs * 0.5);  // 1
    const int cx = chunkOfPosition(x);
    const int cz = chunkOfPosition(z);
    centerChunkX.exchange(cx);
    centerChunkZ.exchange(cz);
    viewDistance.exchange(distance);
    if (pool && !queuedOrder) pool->setCentre(cx, cz);

    const bool coneChanged = updateZoomCone(cx, cz, distance);
    const bool loadDue = cx != lastCenterX || cz != lastCenterZ || distance != lastViewDistance || coneChanged ||
                         firstAreaRadius != lastFirstAreaRadius;
    lastCenterX = cx;
    lastCenterZ = cz;
    lastViewDistance = distance;
    lastFirstAreaRadius = firstAreaRadius;
    const int64_t r = int64_t(distance) + 3;

    std::vector<ChunkResult> chunks;
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        chunks.swap(chunkResults);
    }
    for (ChunkResult& result : chunks) {
        pendingChunks.erase(result.pos);
        if (result.failed) failedChunks.insert(result.pos);
        if (!result.chunk) continue;
        int64_t dx = int64_t(result.pos.x) - cx, dz = int64_t(result.pos.z) - cz;
        if (dx * dx + dz * dz > r * r && !inZoomSet(result.pos, true)) continue;
        installChunk(result.pos, std::move(result.chunk));
    }

    if (remote) {
        std::vector<ChunkResult> remoteIn;
        std::vector<std::pair<ChunkPos, ChunkLightPatch>> lightIn;
        std::vector<ChunkPos> unloadsIn;
        {
            std::lock_guard<std::mutex> lock(remoteMutex);
            remoteIn.swap(remoteChunks);
            lightIn.swap(remoteLight);
            unloadsIn.swap(remoteUnloads);
        }
        const auto farAway = [cx, cz](ChunkPos pos) {
            return std::max(std::abs(int64_t(pos.x) - cx), std::abs(int64_t(pos.z) - cz)) > kRemoteKeepDistance;
        };
        const uint64_t droppedBefore = remoteChunksDropped;
        for (ChunkResult& entry : remoteIn) {
            if (entry.chunk) {
                if (remoteCentreKnown && farAway(entry.pos)) {
                    unloadChunk(entry.pos, false);  // an older chunk there goes as well
                    ++remoteChunksDropped;
                    continue;
                }
                installChunk(entry.pos, std::move(entry.chunk));
                continue;
            }
            std::vector<ChunkPos> all;
            all.reserve(world.chunks.size());
            for (const auto& [pos, chunk] : world.chunks) all.push_back(pos);
            for (ChunkPos pos : all) unloadChunk(pos, false);
        }
        for (ChunkPos pos : unloadsIn) unloadChunk(pos, false);
        if (remoteCentreKnown && (loadDue || !lastRemoteCentreKnown)) {
            std::vector<ChunkPos> leaving;
            for (const auto& [pos, chunk] : world.chunks)
                if (farAway(pos)) leaving.push_back(pos);
            for (ChunkPos pos : leaving) unloadChunk(pos, false);
            remoteChunksDropped += leaving.size();
        }
        if (world.chunks.size() > kRemoteChunkCap) {
            // Before the server has placed the player, or a server that sends chunks faster than
            // anyone walks: the farthest from the centre go, the nearest kRemoteChunkCap stay.
            std::vector<std::pair<int64_t, ChunkPos>> byDistance;
            byDistance.reserve(world.chunks.size());
            for (const auto& [pos, chunk] : world.chunks) {
                const int64_t dx = int64_t(pos.x) - cx, dz = int64_t(pos.z) - cz;
                byDistance.emplace_back(dx * dx + dz * dz, pos);
            }
            std::nth_element(byDistance.begin(), byDistance.begin() + std::ptrdiff_t(kRemoteChunkCap), byDistance.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = kRemoteChunkCap; i < byDistance.size(); ++i) unloadChunk(byDistance[i].second, false);
            remoteChunksDropped += byDistance.size() - kRemoteChunkCap;
        }
        lastRemoteCentreKnown = remoteCentreKnown;
        if (droppedBefore == 0 && remoteChunksDropped > 0)
            log::logMessage("the server sent chunks far from the player: %llu dropped (kept: within %d chunks, at most %zu)\n",
                            static_cast<unsigned long long>(remoteChunksDropped), kRemoteKeepDistance, kRemoteChunkCap);
        for (const auto& [pos, patch] : lightIn) applyRemoteLight(pos, patch);
        // A new centre or distance moves neighbours out of the distance: chunks that waited for
        // them are meshed now.
        if (loadDue) {
            std::vector<ChunkPos> waiting;
            for (const auto& [pos, chunk] : world.chunks)
                if (chunk && chunk->light && chunkMeshable(pos)) waiting.push_back(pos);
            for (ChunkPos pos : waiting) meshChunk(pos);
        }
    }

    std::vector<LightResult> lights;
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        lights.swap(lightResults);
    }
    for (LightResult& result : lights) applyLightResult(std::move(result));

    if (loadDue && !remote) {
        for (const ChunkOffset& entry : chunkOrderTable()) {
            if (entry.distance2 > r * r) break;
            ChunkPos pos{cx + entry.dx, cz + entry.dz};
            if (world.findChunk(pos) || pendingChunks.count(pos) || failedChunks.count(pos)) continue;
            // While the world loads, the chunks the spawn area needs drawn come first, alone.
            if (firstAreaRadius >= 0 && !firstAreaNeeds(entry.dx, entry.dz, firstAreaRadius)) continue;
            requestChunk(pos);
        }
        for (const ZoomChunk& entry : zoomChunks) {
            if (world.findChunk(entry.pos) || pendingChunks.count(entry.pos) || failedChunks.count(entry.pos)) continue;
            requestChunk(entry.pos, float(entry.distance2));
        }

        std::vector<ChunkPos> leaving;
        for (const auto& [pos, chunk] : world.chunks) {
            int64_t dx = int64_t(pos.x) - cx, dz = int64_t(pos.z) - cz;
            if (dx * dx + dz * dz > r * r && !inZoomSet(pos, true)) leaving.push_back(pos);
        }
        for (ChunkPos pos : leaving) unloadChunk(pos, true);
        chunkCache.trim(ChunkPos{cx, cz});
        if (cutoutLeaves.load(std::memory_order_relaxed)) checkLeafDistance();
    }

    if (frameCount % 90 == 0) startMeshShrink();

    // The buffer's upkeep goes first, inside the upload budget: pieces until half the budget is
    // spent, never more than one step in all. A result that needs room the upkeep has not made
    // yet stays queued, and the ones behind it too.
    const auto uploadStart = Clock::now();
    const auto spent = [&uploadStart] { return std::chrono::duration<double, std::milli>(Clock::now() - uploadStart).count(); };
    releaseRetiredStores(kStoreReleaseBytes, false);
    stats.movedBytes = 0;
    for (;;) {
        const uint64_t moved = stepMeshBuffer(kMeshMovePieceBytes);
        stats.movedBytes += moved;
        if (moved == 0 || meshMove == MeshMove::None || stats.movedBytes + kMeshMovePieceBytes > kMeshMoveStepBytes) break;
        if (spent() >= budgetMs * 0.5) break;
    }
    int uploaded = 0;
    uint64_t uploadedBytes = 0;
    if (!queuedOrder) {
        // The nearest sections' results first, those of a distance in the order they came. The
        // queue is ordered outside the lock (the workers' results meanwhile go to the empty one
        // swapped in, and join at the back); mostly only the new ones at its end move.
        {
            std::lock_guard<std::mutex> lock(resultMutex);
            meshResults.swap(meshOrderScratch);
        }
        orderNearestFirst(meshOrderScratch, cx, cz);
        std::lock_guard<std::mutex> lock(resultMutex);
        for (MeshResult& late : meshResults) meshOrderScratch.push_back(std::move(late));
        meshResults.clear();
        meshResults.swap(meshOrderScratch);
    }
    // The sections within kNearUploadRadius chunks go within the larger of the two budgets, so
    // the holes near the viewer close as soon as their meshes are there; the rest within budgetMs.
    const double nearBudget = flatUploadBudget ? budgetMs : std::max(budgetMs, nearBudgetMs);
    for (;;) {
        MeshResult result;
        {
            std::lock_guard<std::mutex> lock(resultMutex);
            if (meshResults.empty() || waitsForMeshMove(meshResults.front())) break;
            // After the first: none that would pass the frame's bytes, or end beyond its budget
            // at the rate the uploads have gone so far.
            const MeshResult& next = meshResults.front();
            const uint64_t bytes = next.vertices.size() * sizeof(SectionVertex);
            const double limit = distance2(next.key.x, next.key.z) <= kNearUploadRadius * kNearUploadRadius ? nearBudget : budgetMs;
            if (uploaded > 0 && (uploadedBytes + bytes > kMeshUploadStepBytes ||
                                 spent() + uploadMsPerByte * double(bytes) >= limit))
                break;
            result = std::move(meshResults.front());
            meshResults.pop_front();
        }
        const uint64_t bytes = result.vertices.size() * sizeof(SectionVertex);
        const double before = spent();
        applyMeshResult(std::move(result));
        // Results of at least 16 KiB teach the rate (smaller ones are mostly the fixed costs).
        if (bytes >= 16384) {
            const double rate = (spent() - before) / double(bytes);
            uploadMsPerByte = uploadMsPerByte == 0 ? rate : uploadMsPerByte * 0.875 + rate * 0.125;
        }
        uploadedBytes += bytes;
        ++uploaded;
        if (spent() >= nearBudget) break;
    }
    stats.uploadMilliseconds = spent();
    stats.uploadedBytes = uploadedBytes;

    stats.loadedChunks = int(world.chunks.size());
    stats.meshCount = int(meshes.size());
    stats.meshQuads = meshQuads;
    stats.meshBytes = meshBytes;
    if (frameCount % 20 == 0) {
        stats.blockDataBytes = world.memoryBytes();
        stats.cachedChunks = chunkCache.count();
        stats.cacheBytes = chunkCache.byteTotal();
    }
    stats.textureBytes = models ? textureArrayBytes(models->textureArrayLayers(), models->textureSize()) : 0;
    stats.jobsWaiting = pool ? int(pool->queuedJobs()) : 0;
    stats.jobsInFlight = chunkJobsInFlight.load() + meshJobsInFlight.load() + lightJobsInFlight.load();
    for (size_t i = 0; i < 5; ++i)
        stats.timings[i] = {double(timingNanos[i].load()) / 1e6, timingJobs[i].load()};
    stats.meshesUploaded = uploaded;
    ++frameCount;
}

void WorldRenderer::unloadChunk(ChunkPos pos, bool cache) {
    dropChunkRenderState(pos);
    auto it = world.chunks.find(pos);
    if (it == world.chunks.end()) return;
    std::shared_ptr<Chunk> chunk = std::move(it->second);
    world.chunks.erase(it);
    if (!cache || !chunk) return;
    chunkCache.put(pos, std::move(chunk));
    submitJob(1e9f, [this, pos] { chunkCache.compress(pos); });
}

// ---- Remote lists ----

void WorldRenderer::queueRemoteChunk(ChunkPos pos, std::shared_ptr<Chunk> chunk) {
    std::lock_guard<std::mutex> lock(remoteMutex);
    remoteChunks.push_back({pos, std::move(chunk)});
}

void WorldRenderer::queueRemoteLight(ChunkPos pos, const ChunkLightPatch& patch) {
    std::lock_guard<std::mutex> lock(remoteMutex);
    remoteLight.emplace_back(pos, patch);
}

void WorldRenderer::queueRemoteClear() {
    std::lock_guard<std::mutex> lock(remoteMutex);
    remoteChunks.push_back({ChunkPos{}, nullptr});
}

void WorldRenderer::queueChunkUnload(ChunkPos pos) {
    std::lock_guard<std::mutex> lock(remoteMutex);
    remoteUnloads.push_back(pos);
}

// ---- Options ----

void WorldRenderer::configureLods(const LodOptions& options) {
    lodSettings = options;
    // Far terrain is the overworld's land: a nether or end generator shows none.
    if (options.enabled && generator && worldgen::dimensionOf(generator->settings) == 0 && !remote) {
        lodSettings.enabled = lodAllowed;
        if (!lodSettings.enabled) {
            if (lods) lods->configure(lodSettings);
            return;
        }
        if (!lods) {
            if (!pool || !models) return;  // the mesh storage alone draws no far terrain
            std::vector<worldgen::LodTrees> trees;
            if (decorator) trees = decorator->lodTrees();
            lods = std::make_unique<LodRenderer>(generator, std::move(trees), *pool, *models);
            lods->jobSink = jobSink;
        }
        lods->configure(lodSettings);
        return;
    }
    lodSettings.enabled = false;
    if (lods) lods->configure(lodSettings);
}

void WorldRenderer::setMipmapLevels(int levels) {
    levels = std::clamp(levels, 0, 4);
    if (levels == mipmapLevels) return;
    mipmapLevels = levels;
    if (models) models->setMipmapLevels(levels);
}

void WorldRenderer::setAmbientOcclusion(bool on) {
    if (ambientOcclusion.load(std::memory_order_relaxed) == on) return;
    ambientOcclusion.store(on, std::memory_order_relaxed);
    remeshAll();
}

void WorldRenderer::setCutoutLeaves(bool on) {
    if (cutoutLeaves.load(std::memory_order_relaxed) == on) return;
    cutoutLeaves.store(on, std::memory_order_relaxed);
    remeshAll();
}

void WorldRenderer::remeshAll() {
    std::vector<SectionKey> keys(knownSections.begin(), knownSections.end());
    for (const SectionKey& key : keys) requestSectionMesh(key);
}

void WorldRenderer::checkLeafDistance() {
    if (!cutoutLeaves.load(std::memory_order_relaxed)) return;
    std::vector<std::pair<SectionKey, int>> due;
    for (const auto& [key, mesh] : meshes) {
        if (!mesh.leavesDependent || pendingMeshes.count(key)) continue;
        int d2 = distance2(key.x, key.z);
        if ((mesh.far && d2 <= 36) || (!mesh.far && d2 > 64)) due.emplace_back(key, d2);
    }
    for (const auto& [key, d2] : due) requestSectionMesh(key);
}

// ---- Chunks ----

WorldRenderer::DimensionData WorldRenderer::decorationOf(std::shared_ptr<const worldgen::OverworldGenerator> g) {
    DimensionData data;
    data.generator = std::move(g);
    if (!data.generator) return data;
    const int32_t dimension = worldgen::dimensionOf(data.generator->settings);
    auto populator = std::make_shared<const worldgen::ChunkPopulator>(data.generator, dimension);
    if (dimension == 0) {
        data.decorator = std::move(populator);
    } else {
        data.decorateHook = [populator](Chunk& chunk, int x, int z, const worldgen::ChunkExtras& extras) {
            populator->populate(chunk, x, z, extras);
        };
    }
    return data;
}

void WorldRenderer::setGenerator(std::shared_ptr<const worldgen::OverworldGenerator> g) {
    DimensionData data = decorationOf(std::move(g));
    generator = std::move(data.generator);
    decorator = std::move(data.decorator);
    decorateHook = std::move(data.decorateHook);
    failedChunks.clear();
}

void WorldRenderer::requestChunk(ChunkPos pos) { queueChunk(pos, std::nullopt); }

void WorldRenderer::requestChunk(ChunkPos pos, float priority) { queueChunk(pos, priority); }

void WorldRenderer::queueChunk(ChunkPos pos, std::optional<float> priority) {
    pendingChunks.insert(pos);
    chunkJobsInFlight.fetch_add(1);
    if (priority) submitJob(*priority, [this, pos] { chunkJob(pos); });
    else submitJobAt(0.0f, pos, [this, pos] { chunkJob(pos); });
}

void WorldRenderer::chunkJob(ChunkPos pos) {
    std::shared_ptr<Chunk> chunk;
    bool failed = false;
    if (withinLoadRadius(pos)) {
        // A generator, decorator or edit that throws costs this chunk only: it stays ungenerated
        // and the pool goes on.
        std::string failure;
        try {
            chunk = makeChunk(pos);
        } catch (const std::exception& e) {
            failure = e.what();
            failed = true;
        } catch (...) {
            failure = "an unknown exception";
            failed = true;
        }
        if (failed) {
            log::logMessage("chunk %d, %d could not be generated (%s): it is left out\n", pos.x, pos.z, failure.c_str());
            chunk.reset();
        }
    }
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        chunkResults.push_back({pos, std::move(chunk), failed});
    }
    chunkJobsInFlight.fetch_sub(1);
}

std::shared_ptr<Chunk> WorldRenderer::makeChunk(ChunkPos pos) {
    std::shared_ptr<Chunk> chunk = chunkCache.take(pos);
    if (!chunk && generator) {
        worldgen::ChunkExtras extras;
        auto start = Clock::now();
        chunk = generator->generateChunk(pos.x, pos.z, &extras);
        timingNanos[kTimingTerrain].fetch_add(nanosSince(start));
        timingJobs[kTimingTerrain].fetch_add(1);
        start = Clock::now();
        if (decorateHook) decorateHook(*chunk, pos.x, pos.z, extras);
        else if (decorator) decorator->populate(*chunk, pos.x, pos.z, extras);
        timingNanos[kTimingDecoration].fetch_add(nanosSince(start));
        timingJobs[kTimingDecoration].fetch_add(1);
    } else if (!chunk) {
        chunk = fallbackTerrain.makeChunk(pos.x, pos.z);
    }
    if (chunk && worldEdits) worldEdits->applyTo(pos, chunk->sections);
    return chunk;
}

void WorldRenderer::installChunk(ChunkPos pos, std::shared_ptr<Chunk> chunk) {
    const bool carriesLight = chunk && chunk->light != nullptr;
    world.chunks[pos] = std::move(chunk);
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
            ChunkPos around{pos.x + dx, pos.z + dz};
            requestLight(around, false);
            if (!carriesLight || !world.findChunk(around)) continue;
            // A neighbour meshed while this chunk was missing drew air here: it is meshed again.
            if ((dx != 0 || dz != 0) && edgeChunks.count(around)) remeshEdgeChunk(around);
            else if (chunkMeshable(around)) meshChunk(around);
        }
}

bool WorldRenderer::chunkMeshable(ChunkPos pos) const {
    if (!remote) return isChunkLit(pos);
    const Chunk* self = world.findChunk(pos);
    if (!self || !self->light) return false;
    // A server sends the chunks within its distance and no more: a neighbour it has not sent
    // that lies outside the view distance is meshed as an unloaded chunk (air, no light) instead
    // of being waited for. One within the distance may still come.
    const int64_t v = viewDistance.load(std::memory_order_relaxed);
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
            const ChunkPos around{pos.x + dx, pos.z + dz};
            if (const Chunk* chunk = world.findChunk(around)) {
                if (!chunk->light) return false;
            } else if (int64_t(distance2(around.x, around.z)) <= v * v) {
                return false;
            }
        }
    return true;
}

void WorldRenderer::remeshEdgeChunk(ChunkPos pos) {
    bool whole = true;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) whole = whole && world.findChunk(ChunkPos{pos.x + dx, pos.z + dz});
    if (whole) edgeChunks.erase(pos);
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        const SectionKey key{pos.x, pos.z, s};
        if (knownSections.count(key)) requestSectionMesh(key);
    }
    meshChunk(pos);  // sections that were empty and are not known yet
}

bool WorldRenderer::isChunkLit(ChunkPos pos) const {
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
            const Chunk* chunk = world.findChunk(ChunkPos{pos.x + dx, pos.z + dz});
            if (!chunk || !chunk->light) return false;
        }
    return true;
}

void WorldRenderer::dropChunkRenderState(ChunkPos pos) {
    edgeChunks.erase(pos);
    for (int s = 0; s < kSlotSections; ++s) {
        SectionKey key{pos.x, pos.z, s};
        knownSections.erase(key);
        pendingMeshes.erase(key);
        meshStamps.erase(key);
        setSlot(key, nullptr, kUnmeshedConnectivity);
        if (auto it = meshes.find(key); it != meshes.end()) {
            freeMesh(it->second);
            meshes.erase(it);
        }
    }
    chunkVersions.erase(pos);
    lightStamps.erase(pos);
    pendingLight.erase(pos);
}

// ---- Light ----

void WorldRenderer::requestLight(ChunkPos pos, bool urgent) {
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
            if (!world.findChunk(ChunkPos{pos.x + dx, pos.z + dz})) return;
    if (!urgent && (world.findChunk(pos)->light || pendingLight.count(pos))) return;

    pendingLight.insert(pos);
    const int stamp = ++lightStamps[pos];
    lightJobsInFlight.fetch_add(1);

    auto input = std::make_shared<LightInput>();
    snapshotLightInput(*input, world, pos.x, pos.z);
    input->hasSky = skyLight;
    auto job = [this, pos, stamp, input] {
        const auto start = Clock::now();
        std::shared_ptr<const ChunkLight> light = computeChunkLight(*input);
        timingNanos[kTimingLight].fetch_add(nanosSince(start));
        timingJobs[kTimingLight].fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(resultMutex);
            lightResults.push_back({pos, stamp, std::move(light)});
        }
        lightJobsInFlight.fetch_sub(1);
    };
    // Urgent light (a block edit's) goes before everything else; other light just before the
    // chunks and meshes at its distance.
    if (urgent) submitJob(float(distance2(pos.x, pos.z)) - 1000000.0f, std::move(job));
    else submitJobAt(-0.5f, pos, std::move(job));
}

void WorldRenderer::applyLightResult(LightResult result) {
    pendingLight.erase(result.pos);
    auto stamp = lightStamps.find(result.pos);
    if (stamp == lightStamps.end() || stamp->second != result.stamp) return;
    Chunk* chunk = world.findChunk(result.pos);
    if (!chunk) return;

    std::shared_ptr<const ChunkLight> old = std::move(chunk->light);
    chunk->light = std::move(result.light);
    const ChunkPos pos = result.pos;

    if (!old) {
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                ChunkPos around{pos.x + dx, pos.z + dz};
                if (world.findChunk(around) && chunkMeshable(around)) meshChunk(around);
            }
        return;
    }
    static const ChunkLight kNoLight{};
    const ChunkLight& now = chunk->light ? *chunk->light : kNoLight;
    for (int i = 0; i < kSectionsPerChunk; ++i) {
        const bool same = sameLight(old->sky[size_t(i)], old->skyUniform[size_t(i)], now.sky[size_t(i)],
                                    now.skyUniform[size_t(i)]) &&
                          sameLight(old->block[size_t(i)], old->blockUniform[size_t(i)], now.block[size_t(i)],
                                    now.blockUniform[size_t(i)]);
        if (same) continue;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                for (int s = i - 1; s <= i + 1; ++s) {
                    if (s < 0 || s >= kSectionsPerChunk) continue;
                    SectionKey key{pos.x + dx, pos.z + dz, s};
                    if (knownSections.count(key)) requestSectionMesh(key, -1000.0f);
                }
    }
}

void WorldRenderer::applyRemoteLight(ChunkPos pos, const ChunkLightPatch& patch) {
    Chunk* chunk = world.findChunk(pos);
    if (!chunk) return;
    auto light = std::make_shared<ChunkLight>(chunk->light ? *chunk->light : ChunkLight{});
    for (size_t i = 0; i < size_t(kSectionsPerChunk); ++i) {
        if (patch.skyFlags[i] != 0) {
            light->sky[i] = patch.skyFlags[i] == 1 ? patch.sky[i] : nullptr;
            light->skyUniform[i] = 0;
        }
        if (patch.blockFlags[i] != 0) {
            light->block[i] = patch.blockFlags[i] == 1 ? patch.block[i] : nullptr;
            light->blockUniform[i] = 0;
        }
    }
    pendingLight.erase(pos);
    const int stamp = ++lightStamps[pos];
    applyLightResult({pos, stamp, std::move(light)});
}

// ---- Meshes ----

void WorldRenderer::meshChunk(ChunkPos pos) {
    const Chunk* chunk = world.findChunk(pos);
    if (!chunk) return;
    if (remote)
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx)
                if (!world.findChunk(ChunkPos{pos.x + dx, pos.z + dz})) edgeChunks.insert(pos);
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        if (!chunk->sections[size_t(s)]) continue;
        SectionKey key{pos.x, pos.z, s};
        if (knownSections.insert(key).second) requestSectionMesh(key);
    }
}

void WorldRenderer::requestSectionMesh(const SectionKey& key) { queueSectionMesh(key, std::nullopt); }

void WorldRenderer::requestSectionMesh(const SectionKey& key, float priority) { queueSectionMesh(key, priority); }

void WorldRenderer::queueSectionMesh(const SectionKey& key, std::optional<float> priority) {
    const int stamp = ++meshStamps[key];
    meshJobsInFlight.fetch_add(1);
    pendingMeshes.insert(key);
    const int version = versionOf(ChunkPos{key.x, key.z});
    auto snapshot = std::make_shared<MeshSnapshot>(snapshotSections(world, key.x, key.section, key.z));
    auto job = [this, key, stamp, version, snapshot] { meshJob(key, stamp, version, *snapshot); };
    if (priority) submitJob(*priority, std::move(job));
    else submitJobAt(0.0f, ChunkPos{key.x, key.z}, std::move(job));
}

void WorldRenderer::buildSectionMesh(MeshResult& result, const MeshSnapshot& snapshot, const SectionKey& key, bool far,
                                     bool timed) {
    auto start = Clock::now();
    const MeshOptions options{ambientOcclusion.load(std::memory_order_relaxed),
                              cutoutLeaves.load(std::memory_order_relaxed), far};
    SectionGeometry geometry = meshSection(snapshot, *models, key.x * 16, (key.section - 4) * 16, key.z * 16, options);
    if (timed) {
        timingNanos[kTimingMeshBuild].fetch_add(nanosSince(start));
        timingJobs[kTimingMeshBuild].fetch_add(1);
        start = Clock::now();
    }
    sectionMeshUpload(result, geometry);
    result.far = far ? 1 : 0;
    result.leavesDependent = geometry.leavesDependent ? 1 : 0;
    result.faceConnectivity = geometry.faceConnectivity;
    recycleSectionGeometry(std::move(geometry));
    if (timed) {
        timingNanos[kTimingMeshPack].fetch_add(nanosSince(start));
        timingJobs[kTimingMeshPack].fetch_add(1);
    }
}

void WorldRenderer::meshJob(SectionKey key, int stamp, int version, const MeshSnapshot& snapshot) {
    MeshResult result;
    if (withinLoadRadius(ChunkPos{key.x, key.z}) && models)
        buildSectionMesh(result, snapshot, key, distance2(key.x, key.z) > 36, true);
    result.key = key;
    result.chunkVersion = version;
    result.stamp = stamp;
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        meshResults.push_back(std::move(result));
    }
    meshJobsInFlight.fetch_sub(1);
}

}  // namespace drovik
