// The zoom cone (chunks beyond the render distance along the view while a zoom is up) and what
// the rest of the client asks the world renderer about the world.
#include <algorithm>
#include <cmath>

#include "client/app/core/log.h"
#include "client/render/world/world_renderer.h"
#include "client/worldgen/generator.h"

namespace drovik {

namespace {

constexpr double kDegrees = 57.29577951308232;  // 180 / pi

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. The cast needs a finite
// value within int's range, which the callers below ensure.
int roundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

// ---- Zoom cone ----

void WorldRenderer::setViewer(double x, double z, float dirX, float dirZ, float halfAngleDegrees, int reachChunks) {
    viewerX = x;
    viewerZ = z;
    // Only the horizontal part of the view counts. A view straight up or down has almost no length
    // here and would divide by about zero, so it falls back to +z, as does a NaN or infinite one.
    float len = std::sqrt(dirX * dirX + dirZ * dirZ);
    viewDir = len < 0.0001f || !std::isfinite(len) ? std::array<float, 2>{0.0f, 1.0f}
                                                   : std::array<float, 2>{dirX / len, dirZ / len};
    zoomHalfAngle = std::isfinite(halfAngleDegrees) ? halfAngleDegrees : 0.0f;
    zoomReach = reachChunks;
}

// Rebuilds the cone sets only when the rounded key differs from the last one, and returns whether
// it did. The direction goes in steps of 3 degrees and the half-angle in whole degrees, so small
// turns of the view keep the sets.
bool WorldRenderer::updateZoomCone(int cx, int cz, int v) {
    // Widened so that v + 1 cannot overflow. With v = 10 a reach of 11 is no zoom, while 12 is.
    const bool up = int64_t(v) + 1 < zoomReach;
    ZoomKey key{false, cx, cz, 0, 0, 0};
    if (up) {
        double angle = std::atan2(double(viewDir[1]), double(viewDir[0])) * kDegrees;
        // The half-angle is clamped before the cast: a caller's huge value must not overflow it.
        key = {true, cx, cz, roundHalfAway(angle / 3.0), zoomReach,
               roundHalfAway(std::clamp(double(zoomHalfAngle), -1e6, 1e6))};
    }
    if (key == zoomKey) return false;
    const bool wasUp = zoomKey.active;
    zoomActiveReach = up ? zoomReach : 0;
    zoomKey = key;

    // Both sets are filled while still private to this call and published at the end, so a reader
    // never sees a half-built one.
    auto cone = std::make_shared<ChunkSet>();
    auto keep = std::make_shared<ChunkSet>();
    zoomChunks.clear();
    if (up) {
        const int r = zoomReach;
        const int64_t v2 = int64_t(v) * v;
        const int64_t outer = (int64_t(r) + 1) * (int64_t(r) + 1);
        for (int dz = -r; dz <= r; ++dz)
            for (int dx = -r; dx <= r; ++dx) {
                // The break leaves only the inner loop, but the set never shrinks, so once it is
                // full each later row ends at its first column.
                if (cone->size() >= 2000) break;
                int64_t d2 = int64_t(dx) * dx + int64_t(dz) * dz;
                if (!(v2 < d2 && d2 <= outer)) continue;
                // The vector from the viewer to the column's centre, in blocks.
                double gx = double(cx + dx) * 16 + 8 - viewerX;
                double gz = double(cz + dz) * 16 + 8 - viewerZ;
                double len = std::sqrt(gx * gx + gz * gz);
                if (len < 1) continue;
                // Rounding can push the cosine slightly past 1, where acos would return NaN.
                double c = std::clamp((gx * viewDir[0] + gz * viewDir[1]) / len, -1.0, 1.0);
                double between = std::acos(c) * kDegrees;
                // 11.5 blocks is just over half a column's diagonal (about 11.3), so a column
                // counts as soon as its edge may reach into the cone. At 115 blocks it adds about
                // 5.7 degrees: with a half-angle of 10, centres up to 15.7 degrees off the view
                // are taken.
                if (std::atan2(11.5, len) * kDegrees + zoomHalfAngle >= between) cone->insert(ChunkPos{cx + dx, cz + dz});
            }
        // The keep set is the cone widened by two columns on every side, so a lone column gives 25
        // entries.
        for (const ChunkPos& p : *cone)
            for (int oz = -2; oz <= 2; ++oz)
                for (int ox = -2; ox <= 2; ++ox) keep->insert(ChunkPos{p.x + ox, p.z + oz});
        // Cone columns within v + 3 chunks stay in the cone but are not listed in zoomChunks: for
        // v = 10 only squared distances above 169 are.
        const int64_t beyond = (int64_t(v) + 3) * (int64_t(v) + 3);
        for (const ChunkPos& p : *cone) {
            int64_t d2 = (int64_t(p.x) - cx) * (p.x - cx) + (int64_t(p.z) - cz) * (p.z - cz);
            if (d2 > beyond) zoomChunks.push_back({p, int(d2)});
        }
        std::sort(zoomChunks.begin(), zoomChunks.end(),
                  [](const ZoomChunk& a, const ZoomChunk& b) { return a.distance2 < b.distance2; });
    }
    // Taken before the move below, which leaves `cone` null.
    const size_t coneSize = cone->size();
    {
        std::lock_guard<std::mutex> lock(zoomMutex);
        zoomCone = std::move(cone);
        zoomKeep = std::move(keep);
    }
    if (up && !wasUp)
        log::logTagged(log::Info, "zoom", "a zoom is up: a cone of %zu chunks beyond the render distance (reach %d chunks, %.0f "
                           "degrees either side), %zu chunks to make",
                   coneSize, zoomReach, double(zoomHalfAngle), zoomChunks.size());
    else if (!up && wasUp)
        log::logTagged(log::Info, "zoom", "the zoom is down: its chunks go to the cache");
    return true;
}

// The lock covers only the copy of the pointer. That copy keeps the set alive during the lookup
// even if updateZoomCone replaces it meanwhile. Before the first update there is no set and the
// answer is false.
bool WorldRenderer::inZoomSet(ChunkPos pos, bool keep) const {
    std::shared_ptr<const ChunkSet> set;
    {
        std::lock_guard<std::mutex> lock(zoomMutex);
        set = keep ? zoomKeep : zoomCone;
    }
    return set && set->count(pos) != 0;
}

// ---- Chunk presence and readiness ----

bool WorldRenderer::hasChunk(int x, int z) const {
    // Beyond the view distance a loaded column is reported as absent unless it lies in the zoom
    // cone. A distance of 0 or less sets no limit.
    const int v = viewDistance.load(std::memory_order_relaxed);
    if (v > 0 && int64_t(distance2(x, z)) > int64_t(v) * v && !inZoomSet(ChunkPos{x, z}, false)) return false;
    return world.findChunk(ChunkPos{x, z}) != nullptr;
}

// 0: neither loaded nor pending, 1: pending, 2: loaded without light data, 3: with light data but
// not yet lit, 4: lit.
int WorldRenderer::chunkState(ChunkPos pos) const {
    const Chunk* chunk = world.findChunk(pos);
    if (chunk) {
        if (!chunk->light) return 2;
        return isChunkLit(pos) ? 4 : 3;
    }
    return pendingChunks.count(pos) ? 1 : 0;
}

float WorldRenderer::loadedFraction(int radius) const {
    const int64_t r2 = int64_t(radius) * radius;
    const int cx = centerChunkX.load(std::memory_order_relaxed), cz = centerChunkZ.load(std::memory_order_relaxed);
    int walked = 0, ready = 0;
    for (const ChunkOffset& entry : chunkOrderTable()) {
        // Stopping at the first entry outside the radius relies on the table being sorted by
        // ascending distance; the other walks here do too.
        if (entry.distance2 > r2) break;
        ++walked;
        ChunkPos pos{cx + entry.dx, cz + entry.dz};
        if (world.findChunk(pos) && isChunkLit(pos)) ++ready;
    }
    return walked == 0 ? 1.0f : float(ready) / float(walked);
}

float WorldRenderer::sentFraction(int radius) const {
    const int64_t r2 = int64_t(radius) * radius;
    const int cx = centerChunkX.load(std::memory_order_relaxed), cz = centerChunkZ.load(std::memory_order_relaxed);
    int sent = 0, ready = 0;
    for (const ChunkOffset& entry : chunkOrderTable()) {
        if (entry.distance2 > r2) break;
        const ChunkPos pos{cx + entry.dx, cz + entry.dz};
        if (!world.findChunk(pos)) continue;
        ++sent;
        if (chunkMeshable(pos) || isChunkMeshed(pos)) ++ready;
    }
    // Only loaded columns are in the divisor, and with none the result is 0, where loadedFraction
    // gives 1 for an empty walk.
    return sent == 0 ? 0.0f : float(ready) / float(sent);
}

float WorldRenderer::drawnFraction(int radius) const {
    const int64_t r2 = int64_t(radius) * radius;
    const int cx = centerChunkX.load(std::memory_order_relaxed), cz = centerChunkZ.load(std::memory_order_relaxed);
    int walked = 0, drawn = 0;
    for (const ChunkOffset& entry : chunkOrderTable()) {
        if (entry.distance2 > r2) break;
        ++walked;
        ChunkPos pos{cx + entry.dx, cz + entry.dz};
        if (world.findChunk(pos) && isChunkLit(pos) && isChunkMeshed(pos)) ++drawn;
    }
    return walked == 0 ? 1.0f : float(drawn) / float(walked);
}

WorldRenderer::NearStages WorldRenderer::nearStages(int radius) const {
    NearStages out;
    const int64_t r2 = int64_t(radius) * radius;
    const int cx = centerChunkX.load(std::memory_order_relaxed), cz = centerChunkZ.load(std::memory_order_relaxed);
    for (const ChunkOffset& entry : chunkOrderTable()) {
        if (entry.distance2 > r2) break;
        ++out.chunks;
        const ChunkPos pos{cx + entry.dx, cz + entry.dz};
        // Each column is counted at the first stage it lacks, so the three counts never overlap
        // and the remainder of `chunks` is fully meshed.
        if (!world.findChunk(pos)) ++out.notLoaded;
        else if (!isChunkLit(pos)) ++out.notLit;
        else if (!isChunkMeshed(pos)) ++out.notMeshed;
    }
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        out.resultsWaiting = int(meshResults.size());
    }
    return out;
}

bool WorldRenderer::isChunkMeshed(ChunkPos pos) const {
    const Chunk* chunk = world.findChunk(pos);
    if (!chunk) return false;
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        if (!chunk->sections[size_t(s)]) continue;
        SectionKey key{pos.x, pos.z, s};
        if (meshes.count(key)) continue;
        // A section without a mesh still counts as done when it is known and no mesh is pending
        // for it. One that has a mesh counts even while a newer one is pending, unlike in
        // isSectionMeshed.
        if (knownSections.count(key) && !pendingMeshes.count(key)) continue;
        return false;
    }
    return true;
}

int WorldRenderer::readyRadius(int radius) {
    const int cx = centerChunkX.load(std::memory_order_relaxed), cz = centerChunkZ.load(std::memory_order_relaxed);
    // One computed value serves five calls with the same centre and radius, as `uses` starts at 1,
    // so it can lag behind the meshes by a few calls.
    if (readyCache_.centerX == cx && readyCache_.centerZ == cz && readyCache_.radius == radius &&
        readyCache_.uses < 5) {
        ++readyCache_.uses;
        return readyCache_.value;
    }
    const int64_t r2 = int64_t(radius) * radius;
    int value = int(std::min<int64_t>(r2, INT32_MAX));
    for (const ChunkOffset& entry : chunkOrderTable()) {
        if (entry.distance2 > r2) break;
        if (!isChunkMeshed(ChunkPos{cx + entry.dx, cz + entry.dz})) {
            // The result is a squared distance within which every column is meshed. If the nearest
            // unmeshed column is at offset (3, 4), it is 24; if it is the centre itself, -1.
            value = entry.distance2 - 1;
            break;
        }
    }
    readyCache_ = {cx, cz, radius, 1, value};
    return value;
}

bool WorldRenderer::columnDrawable(int x, int z) const {
    const int64_t d2 = distance2(x, z);
    if (zoomActiveReach > 0) {
        // During a zoom, columns up to two chunks past the view distance stay drawable besides the
        // cone: with 10 the limit is a squared distance of 144.
        const int64_t lim = lastViewDistance < 0 ? 2 : int64_t(lastViewDistance) + 2;
        return d2 <= lim * lim || inZoomSet(ChunkPos{x, z}, false);
    }
    // Far terrain draws beyond the view distance.
    if (lods && lodSettings.enabled) {
        const int64_t r = std::max(lastViewDistance, 0);
        return d2 <= r * r;
    }
    return true;
}

bool WorldRenderer::isSectionMeshed(int blockX, int blockY, int blockZ) const {
    const ChunkPos pos = ChunkPos::ofBlock(blockX, blockZ);
    const Chunk* chunk = world.findChunk(pos);
    if (!chunk) return false;
    // Sections count from y = -64, so y = 70 is in section 134 >> 4 = 8. Heights outside the world
    // take the lowest or highest section.
    const int s = std::clamp((int64_t(blockY) + 64) >> 4, int64_t(0), int64_t(23));
    if (!chunk->sections[size_t(s)]) return true;
    SectionKey key{pos.x, pos.z, s};
    if (!knownSections.count(key)) return false;
    return !pendingMeshes.count(key);
}

bool WorldRenderer::isFarSection(const SectionKey& key) const { return distance2(key.x, key.z) > 36; }

bool WorldRenderer::isChunkVisible(int x, int z) const {
    if (!hasChunk(x, z)) return false;
    if (visibleColumns.count(ChunkPos{x, z})) return true;
    if (!frustumSet) return false;
    const double minX = double(x) * 16 - cameraPos[0], maxX = minX + 16;
    const double minY = -64.0 - cameraPos[1], maxY = 320.0 - cameraPos[1];
    const double minZ = double(z) * 16 - cameraPos[2], maxZ = minZ + 16;
    for (const auto& plane : frustum) {
        // Picks the box corner farthest along the plane's normal. If even that one lies behind the
        // plane, the whole column is outside. A column that passes all planes may still lie just
        // outside near a frustum edge.
        const double px = plane[0] >= 0 ? maxX : minX;
        const double py = plane[1] >= 0 ? maxY : minY;
        const double pz = plane[2] >= 0 ? maxZ : minZ;
        if (plane[0] * px + plane[1] * py + plane[2] * pz + plane[3] < 0) return false;
    }
    return true;
}

// ---- Light ----

void WorldRenderer::storedLight(int x, int y, int z, int& sky, int& block) const {
    // Full sky light and no block light is the answer for missing or unlit columns at any height,
    // and for positions above the world.
    sky = 15;
    block = 0;
    const Chunk* chunk = world.findChunk(ChunkPos::ofBlock(x, z));
    if (!chunk || !chunk->light) return;
    if (y > 319) return;
    if (y < -64) {
        sky = 0;
        return;
    }
    // The mask also maps negative coordinates into the column: -1 becomes 15.
    sky = chunk->light->skyAt(x & 15, y, z & 15);
    block = chunk->light->blockAt(x & 15, y, z & 15);
}

void WorldRenderer::lightAt(int x, int y, int z, int& sky, int& block) const {
    storedLight(x, y, z, sky, block);
    if (dynamicLightLevel <= 0 || dynamicLightVolume.size() < 32768) return;
    // The volume spans 32 blocks per axis, from 16 below its origin to 15 above, so the origin
    // itself has index 16 on each.
    const int64_t lx = int64_t(x) - dynamicLightOrigin[0] + 16;
    const int64_t ly = int64_t(y) - dynamicLightOrigin[1] + 16;
    const int64_t lz = int64_t(z) - dynamicLightOrigin[2] + 16;
    if (lx < 0 || lx > 31 || ly < 0 || ly > 31 || lz < 0 || lz > 31) return;
    // x runs fastest, then y, then z. Stored bytes are levels times 17, so 255 reads as 15. The
    // maximum lets the dynamic light brighten a block but never dim it.
    block = std::max(block, int(dynamicLightVolume[size_t((lz * 32 + ly) * 32 + lx)] / 17));
}

// ---- Terrain ----

int WorldRenderer::surfaceHeight(int blockX, int blockZ) const {
    return generator ? generator->surfaceHeight(blockX, blockZ) : fallbackTerrain.height(blockX, blockZ);
}

std::array<double, 3> WorldRenderer::spawnPoint() const {
    return generator ? generator->findSpawn() : fallbackTerrain.findSpawn();
}

}  // namespace drovik
