// Visible sections: the frustum gather and the occlusion walk over a 12-chunk view of layered
// terrain (solid rock up to the surface section, a cave network below, open air above), with the
// camera above ground and in a cave. Prints milliseconds per selection and the sections chosen.
#include <cmath>
#include <cstdio>
#include <deque>

#include "client/render/world/visible_sections.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;

namespace {

constexpr int kView = 12;

// A frustum looking along +z with a 70-degree opening both ways, in camera-relative coordinates.
FrustumPlanes forwardFrustum() {
    const float s = std::sin(35 * 3.14159265f / 180), c = std::cos(35 * 3.14159265f / 180);
    return {{{c, 0, s, 0}, {-c, 0, s, 0}, {0, c, s, 0}, {0, -c, s, 0}, {0, 0, 1, 0.05f}, {0, 0, -1, 400}}};
}

}  // namespace

int main() {
    std::vector<SectionMesh*> slotMeshes(kSlotCount, nullptr);
    std::vector<uint64_t> connectivity(kSlotCount, kUnmeshedConnectivity);
    std::vector<uint32_t> visits(kSlotCount, 0);
    std::unordered_map<SectionKey, SectionMesh, SectionKeyHash> meshes;
    // Sections 0..7 rock (a cave section every few columns, joined along x), 8 the surface, above
    // it air without meshes.
    for (int cx = -kView - 2; cx <= kView + 2; ++cx)
        for (int cz = -kView - 2; cz <= kView + 2; ++cz)
            for (int s = 0; s <= 8; ++s) {
                SectionMesh& m = meshes[{cx, cz, s}];
                m.layerCounts = {600, 0, s == 8 ? 40u : 0u};
                const bool cave = s == 3 && (cz % 3 == 0);
                const uint64_t conn = s == 8 ? kUnmeshedConnectivity : cave ? (1ull << 1 | 1ull << 6) : 0;
                const size_t slot = sectionSlot(cx, cz, s);
                slotMeshes[slot] = &m;
                connectivity[slot] = conn;
            }
    const float maxDistance = (kView + 2) * 16.0f;
    const FrustumPlanes planes = forwardFrustum();
    const auto drawable = [](int, int) { return true; };
    OcclusionWalk walk;
    std::vector<VisibleSection> visible;
    struct Camera3 {
        const char* name;
        double y;
    };
    for (const Camera3 place : {Camera3{"above ground", 90}, Camera3{"in a cave", -10}}) {
        Camera cam;
        cam.x = 8;
        cam.y = place.y;
        cam.z = 8;
        size_t gathered = 0, walked = 0;
        const double gatherMs = kit::best(20, [&] {
            visible.clear();
            collectVisibleSections(meshes, drawable, cam, planes, maxDistance, visible);
            gathered = visible.size();
        });
        const double walkMs = kit::best(20, [&] {
            visible.clear();
            walkVisibleSections(walk, SlotArrays{slotMeshes, connectivity, visits}, drawable, cam, planes, maxDistance, visible);
            walked = visible.size();
        });
        std::printf("%-13s gather %7.3f ms (%zu sections)   walk %7.3f ms (%zu sections, %zu visited)\n", place.name,
                    gatherMs, gathered, walkMs, walked, walk.walkQueue.size());
    }
    return 0;
}
