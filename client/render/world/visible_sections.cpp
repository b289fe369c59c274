/*
 * Builds the list of sections to draw in one of two ways, then derives two more lists from it. The
 * gather tests each mesh in the table and sorts what it keeps; the walk spreads from slot to slot
 * and tests only the sections it reaches. Both work in camera-relative corners and share the same
 * distance and frustum tests. The walk marks slots with a stamp that changes per call, so its
 * arrays carry over between calls. The column set and the translucent order read the finished
 * list, so they come after it.
 */
#include "client/render/world/visible_sections.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drovik {
namespace {

// One index numbers faces and directions alike, and `j ^ 1` is the opposite one: 2 is down, 3 is
// up. The bits of `slotEntered`, `slotPath` and the connectivity use the same numbering.
constexpr int kDx[6] = {-1, 1, 0, 0, 0, 0};
constexpr int kDy[6] = {0, 0, -1, 1, 0, 0};
constexpr int kDz[6] = {0, 0, 0, 0, -1, 1};
constexpr uint8_t kUp = 1 << 3;
constexpr uint8_t kDown = 1 << 2;

// floor(v) as an int, saturated at the int range.
int floorToInt(double v) {
    const double f = std::floor(v);
    // Written negated so that NaN also ends here; converting it, or a value outside the int range,
    // would be undefined.
    if (!(f > double(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (f >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(f);
}

double columnDistanceSq(int cx, int cz, const Camera& camera) {
    const double dx = 16.0 * cx + 8 - camera.x;
    const double dz = 16.0 * cz + 8 - camera.z;
    return dx * dx + dz * dz;
}

struct Corner {
    float x, y, z;
};

Corner cornerOf(int cx, int cz, int s, const Camera& camera) {
    // Subtracts in double and narrows afterwards, which keeps precision far from the origin.
    // Section 0 starts at y = 16 * (0 - 4) = -64.
    return {float(16.0 * cx - camera.x), float(16.0 * (s - 4) - camera.y), float(16.0 * cz - camera.z)};
}

VisibleSection makeVisible(const SectionMesh* mesh, Corner c, int cx, int cz) {
    VisibleSection v;
    v.mesh = mesh;
    v.x = c.x;
    v.y = c.y;
    v.z = c.z;
    v.distanceSq = (c.x + 8) * (c.x + 8) + (c.y + 8) * (c.y + 8) + (c.z + 8) * (c.z + 8);
    v.columnX = cx;
    v.columnZ = cz;
    return v;
}

}  // namespace

bool boxOutsideFrustum(const FrustumPlanes& planes, float x, float y, float z, float sizeX, float sizeY, float sizeZ) {
    for (const auto& p : planes) {
        // If even this corner is behind the plane, the whole box is. For plane (-1, 0, 0, 10) and
        // x = 12 the result is -12 + 10 = -2: outside. A box that straddles several planes beyond
        // the frustum's edge can still pass.
        const float px = p[0] >= 0 ? x + sizeX : x;
        const float py = p[1] >= 0 ? y + sizeY : y;
        const float pz = p[2] >= 0 ? z + sizeZ : z;
        if (p[0] * px + p[1] * py + p[2] * pz + p[3] < 0) return true;
    }
    return false;
}

void collectVisibleSections(const std::unordered_map<SectionKey, SectionMesh, SectionKeyHash>& meshes,
                            const ColumnDrawable& drawable, const Camera& camera, const FrustumPlanes& planes,
                            float maxDistance, std::vector<VisibleSection>& visible) {
    const double maxSq = double(maxDistance) * double(maxDistance);
    // Entries already in the list keep their place; only the appended part is sorted.
    const size_t first = visible.size();
    for (const auto& [key, mesh] : meshes) {
        const double gx = 16.0 * key.x - camera.x;
        const double gz = 16.0 * key.z - camera.z;
        if (maxSq < (gx + 8) * (gx + 8) + (gz + 8) * (gz + 8)) continue;
        if (!drawable(key.x, key.z)) continue;
        const Corner c = cornerOf(key.x, key.z, key.section, camera);
        if (boxOutsideFrustum(planes, c.x, c.y, c.z)) continue;
        visible.push_back(makeVisible(&mesh, c, key.x, key.z));
    }
    std::sort(visible.begin() + std::ptrdiff_t(first), visible.end(),
              [](const VisibleSection& a, const VisibleSection& b) { return a.distanceSq < b.distanceSq; });
}

void walkVisibleSections(OcclusionWalk& walk, const SlotArrays& slots, const ColumnDrawable& drawable,
                         const Camera& camera, const FrustumPlanes& planes, float maxDistance,
                         std::vector<VisibleSection>& visible) {
    // 1. The stamp; on the wrap every old mark goes.
    const uint32_t old = walk.walkStamp;
    // Stamp 0 is left out because cleared slots hold it: after 4294967295 the sum wraps to 0, and
    // the walk uses 1.
    walk.walkStamp = old + 1;
    if (old == std::numeric_limits<uint32_t>::max()) {
        std::fill(slots.visits.begin(), slots.visits.end(), 0u);
        walk.walkStamp = 1;
    }
    const uint32_t stamp = walk.walkStamp;
    walk.walkQueue.clear();
    if (walk.slotEntered.size() != slots.visits.size()) {
        walk.slotEntered.assign(slots.visits.size(), 0);
        walk.slotPath.assign(slots.visits.size(), 0);
    }
    const double maxSq = double(maxDistance) * double(maxDistance);

    // 2. and 3. The camera's section, or the layer above or below the world.
    const int scx = floorToInt(camera.x) >> 4;
    const int scz = floorToInt(camera.z) >> 4;
    if (camera.y < 320 && camera.y >= -64) {
        const int s = std::clamp((floorToInt(camera.y) + 64) >> 4, 0, 23);
        const size_t slot = sectionSlot(scx, scz, s);
        slots.visits[slot] = stamp;
        walk.slotEntered[slot] = 0;
        walk.slotPath[slot] = 0;
        walk.walkQueue.push_back({int(slot), scx, scz, uint8_t(s), 1});
    } else {
        const bool above = camera.y >= 320;
        const int s = above ? 23 : 0;
        // For a distance of 100 this is 7; the loops add one more column on each side, and the
        // distance test trims the square to a circle.
        const int c = int(std::ceil(double(maxDistance) / 16.0));
        struct Seed {
            int cx, cz;
            double distanceSq;
        };
        std::vector<Seed> seeds;
        for (int cx = scx - c - 1; cx <= scx + c + 1; ++cx) {
            for (int cz = scz - c - 1; cz <= scz + c + 1; ++cz) {
                const double d = columnDistanceSq(cx, cz, camera);
                if (d > maxSq) continue;
                const Corner corner = cornerOf(cx, cz, s, camera);
                if (boxOutsideFrustum(planes, corner.x, corner.y, corner.z)) continue;
                seeds.push_back({cx, cz, d});
            }
        }
        std::sort(seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) { return a.distanceSq < b.distanceSq; });
        for (const Seed& seed : seeds) {
            const size_t slot = sectionSlot(seed.cx, seed.cz, s);
            slots.visits[slot] = stamp;
            // A seed counts as entered through its outer face, with the move into the world
            // already on its path, so the walk cannot leave through that face again.
            walk.slotEntered[slot] = above ? kUp : kDown;
            walk.slotPath[slot] = above ? kDown : kUp;
            walk.walkQueue.push_back({int(slot), seed.cx, seed.cz, uint8_t(s), 0});
        }
    }

    // 4. The walk; items appended on the way are taken too.
    for (size_t next = 0; next < walk.walkQueue.size(); ++next) {
        // A copy, since pushing neighbours below may reallocate the queue.
        const OcclusionWalk::Item item = walk.walkQueue[next];
        const size_t slot = size_t(item.slot);
        const int s = item.section;
        // A missing mesh or an undrawable column only keeps the section out of the list; the walk
        // still passes through it.
        if (const SectionMesh* mesh = slots.meshes[slot]; mesh != nullptr && drawable(item.columnX, item.columnZ)) {
            const Corner corner = cornerOf(item.columnX, item.columnZ, s, camera);
            // Only the start was queued without a frustum test. Its neighbours are visited even
            // when it is outside.
            if (!(item.isStart && boxOutsideFrustum(planes, corner.x, corner.y, corner.z))) {
                visible.push_back(makeVisible(mesh, corner, item.columnX, item.columnZ));
            }
        }
        unsigned directions = 63;
        if (!item.isStart) {
            directions = 0;
            const uint64_t connectivity = slots.connectivity[slot];
            for (int i = 0; i < 6; ++i) {
                // Bits 6 * i to 6 * i + 5 hold the exits reachable from face i, so entry through
                // face 2 reads bits 12 to 17. Faces merged in before the item's turn count; later
                // ones have no effect, as a slot is queued once.
                if (walk.slotEntered[slot] >> i & 1) directions |= unsigned(connectivity >> (6 * i)) & 63u;
            }
        }
        const uint8_t path = walk.slotPath[slot];
        for (int j = 0; j < 6; ++j) {
            // Never turns back against a direction on the path: with up (3) set, down (2) is
            // removed.
            if (path >> (j ^ 1) & 1) directions &= ~(1u << j);
        }
        for (int j = 0; j < 6; ++j) {
            if (!(directions >> j & 1)) continue;
            const int ns = s + kDy[j];
            // Must precede `sectionSlot`, which is given only layers 0 to 23.
            if (ns < 0 || ns > 23) continue;
            const int ncx = item.columnX + kDx[j];
            const int ncz = item.columnZ + kDz[j];
            if (columnDistanceSq(ncx, ncz, camera) > maxSq) continue;
            // Moving towards +x (1) enters the neighbour through its -x face (0).
            const uint8_t entered = uint8_t(1u << (j ^ 1));
            const uint8_t newPath = uint8_t(path | 1u << j);
            const size_t nslot = sectionSlot(ncx, ncz, ns);
            if (slots.visits[nslot] == stamp) {
                walk.slotEntered[nslot] |= entered;
                // Keeps only the directions common to the routes met so far, so that one route's
                // detour does not block an exit another route allows.
                walk.slotPath[nslot] &= newPath;
                continue;
            }
            // Marked before the frustum test, so a rejected section is tested once and never
            // queued.
            slots.visits[nslot] = stamp;
            const Corner corner = cornerOf(ncx, ncz, ns, camera);
            if (boxOutsideFrustum(planes, corner.x, corner.y, corner.z)) {
                walk.slotEntered[nslot] = 0;
                continue;
            }
            walk.slotEntered[nslot] = entered;
            walk.slotPath[nslot] = newPath;
            walk.walkQueue.push_back({int(nslot), ncx, ncz, uint8_t(ns), 0});
        }
    }
}

void collectVisibleColumns(const std::vector<VisibleSection>& visible,
                           std::unordered_set<ChunkPos, ChunkPosHash>& columns) {
    columns.clear();
    for (const VisibleSection& v : visible) columns.insert(ChunkPos{v.columnX, v.columnZ});
}

void buildTranslucentOrder(const std::vector<VisibleSection>& visible, bool walked,
                           std::vector<const VisibleSection*>& order) {
    order.clear();
    for (const VisibleSection& v : visible) {
        // The pointers refer to elements of `visible`, so that list must not grow or be reordered
        // while `order` is in use.
        if (v.mesh != nullptr && v.mesh->layerCounts[2] > 0) order.push_back(&v);
    }
    // Walk order follows the number of steps, not distance, so it needs a sort. The gather's list
    // is already ascending if it started empty: 4, 9, 25 becomes 25, 9, 4.
    if (walked) {
        std::sort(order.begin(), order.end(),
                  [](const VisibleSection* a, const VisibleSection* b) { return a->distanceSq > b->distanceSq; });
    } else {
        std::reverse(order.begin(), order.end());
    }
}

}  // namespace drovik
