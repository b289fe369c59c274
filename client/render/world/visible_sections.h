#pragma once
// Choosing the sections worth drawing in a frame: the frustum gather over every mesh, or the
// occlusion walk from the camera's section through the faces that sections' contents connect;
// then the columns drawn (WorldRenderer::isChunkVisible reads them) and the far-to-near order of
// the translucent layer.
//
// Free functions over the world renderer's mesh table and slot arrays, main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

// Six planes (a, b, c, d) in camera-relative coordinates; a point p is inside when
// a p.x + b p.y + c p.z + d >= 0 for all of them.
using FrustumPlanes = std::array<std::array<float, 4>, 6>;

struct VisibleSection {
    const SectionMesh* mesh = nullptr;
    float x = 0, y = 0, z = 0;  // the lowest corner minus the camera position
    float distanceSq = 0;       // to the section's centre
    int columnX = 0, columnZ = 0;
};

// Whether the box at the corner (x, y, z) of the given size lies wholly outside a plane, tested
// with the box corner farthest along each plane's normal, planes in order.
bool boxOutsideFrustum(const FrustumPlanes& planes, float x, float y, float z, float sizeX = 16, float sizeY = 16,
                       float sizeZ = 16);

// The column test of the world queries: false for columns that must not be drawn.
using ColumnDrawable = std::function<bool(int cx, int cz)>;

// Every mesh whose column centre lies within maxDistance horizontally, whose column is drawable
// and whose box touches the frustum, sorted near to far. Appends to `visible`.
void collectVisibleSections(const std::unordered_map<SectionKey, SectionMesh, SectionKeyHash>& meshes,
                            const ColumnDrawable& drawable, const Camera& camera, const FrustumPlanes& planes,
                            float maxDistance, std::vector<VisibleSection>& visible);

// The occlusion walk's state, kept between frames so that no frame clears the slots.
struct OcclusionWalk {
    struct Item {
        int slot = 0;
        int columnX = 0, columnZ = 0;
        uint8_t section = 0;
        uint8_t isStart = 0;
    };
    // The visit mark of the current walk. Unsigned, so that it wraps without overflow; on the wrap
    // every mark is cleared.
    uint32_t walkStamp = 0;
    std::vector<uint8_t> slotEntered;  // faces the walk entered the section through
    std::vector<uint8_t> slotPath;     // directions the walk moved in on its way to the section
    std::vector<Item> walkQueue;
};

// The slot arrays of the world renderer the walk reads and marks.
struct SlotArrays {
    const std::vector<SectionMesh*>& meshes;
    const std::vector<uint64_t>& connectivity;
    std::vector<uint32_t>& visits;
};

// The breadth-first walk from the camera's section (or from the top or bottom layer when the
// camera is above or below the world). Appends to `visible` in walk order.
void walkVisibleSections(OcclusionWalk& walk, const SlotArrays& slots, const ColumnDrawable& drawable,
                         const Camera& camera, const FrustumPlanes& planes, float maxDistance,
                         std::vector<VisibleSection>& visible);

// The columns of the visible sections, each once.
void collectVisibleColumns(const std::vector<VisibleSection>& visible,
                           std::unordered_set<ChunkPos, ChunkPosHash>& columns);
// The visible sections with translucent vertices, far to near: sorted by distance when the walk
// made the list, else the gather's order reversed.
void buildTranslucentOrder(const std::vector<VisibleSection>& visible, bool walked,
                           std::vector<const VisibleSection*>& order);

}  // namespace drovik
