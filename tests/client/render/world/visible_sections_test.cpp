// Visible sections on hand-built slot arrays: the frustum gather, the occlusion walk (closed cave,
// a solid section hiding what lies behind it, seeds above and below the world, the camera's
// section outside the frustum, the stamp wrap) and the derived columns and translucent orders.
#include "client/render/world/visible_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <tuple>

namespace drovik {
namespace {

// Planes that let everything through.
constexpr FrustumPlanes kOpen = {{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}};

// Only camera-relative x >= limit is inside.
FrustumPlanes eastOf(float limit) {
    FrustumPlanes p = kOpen;
    p[2] = {1, 0, 0, -limit};
    return p;
}

using CellKey = std::tuple<int, int, int>;

// The world renderer's slot arrays, filled by hand.
struct Slots {
    std::vector<SectionMesh*> meshes = std::vector<SectionMesh*>(kSlotCount, nullptr);
    std::vector<uint64_t> connectivity = std::vector<uint64_t>(kSlotCount, kUnmeshedConnectivity);
    std::vector<uint32_t> visits = std::vector<uint32_t>(kSlotCount, 0);
    std::deque<SectionMesh> records;
    std::map<const SectionMesh*, CellKey> keys;
    OcclusionWalk walk;

    SectionMesh* put(int cx, int cz, int s, uint64_t conn, uint32_t translucent = 0) {
        SectionMesh& m = records.emplace_back();
        m.layerCounts = {6, 0, translucent};
        const size_t slot = sectionSlot(cx, cz, s);
        meshes[slot] = &m;
        connectivity[slot] = conn;
        keys[&m] = {cx, cz, s};
        return &m;
    }
    std::vector<CellKey> run(const Camera& cam, const FrustumPlanes& planes, float maxDistance,
                         const ColumnDrawable& drawable = [](int, int) { return true; }) {
        std::vector<VisibleSection> visible;
        walkVisibleSections(walk, SlotArrays{meshes, connectivity, visits}, drawable, cam, planes, maxDistance, visible);
        std::vector<CellKey> out;
        for (const VisibleSection& v : visible) out.push_back(keys.at(v.mesh));
        return out;
    }
    bool visited(int cx, int cz, int s) const { return visits[sectionSlot(cx, cz, s)] == walk.walkStamp; }
};

Camera at(double x, double y, double z) {
    Camera c;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

// Connectivity with every face joined to every other (a cave inside the section).
constexpr uint64_t kOpenInside = kUnmeshedConnectivity;

TEST(OcclusionWalk, ClosedCaveStopsAtItsWalls) {
    Slots slots;
    slots.put(0, 0, 4, kOpenInside);  // the cave around the camera
    const int around[6][3] = {{-1, 0, 4}, {1, 0, 4}, {0, 0, 3}, {0, 0, 5}, {0, -1, 4}, {0, 1, 4}};
    for (const auto& n : around) slots.put(n[0], n[1], n[2], 0);  // solid rock
    slots.put(2, 0, 4, kOpenInside);  // inside the frustum and the distance, but behind the rock
    const auto seen = slots.run(at(8, 8, 8), kOpen, 96);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], CellKey(0, 0, 4));  // the camera's section comes first
    std::set<CellKey> walls(seen.begin() + 1, seen.end());
    for (const auto& n : around) EXPECT_TRUE(walls.contains(CellKey(n[0], n[1], n[2])));
    EXPECT_FALSE(slots.visited(2, 0, 4));
    EXPECT_FALSE(slots.visited(0, 0, 6));

    // The gather knows no walls: it takes all eight, near to far.
    std::unordered_map<SectionKey, SectionMesh, SectionKeyHash> meshes;
    for (const auto& [mesh, key] : slots.keys) meshes[{std::get<0>(key), std::get<1>(key), std::get<2>(key)}] = *mesh;
    std::vector<VisibleSection> gathered;
    collectVisibleSections(meshes, [](int, int) { return true; }, at(8, 8, 8), kOpen, 96, gathered);
    ASSERT_EQ(gathered.size(), 8u);
    EXPECT_EQ(gathered.front().distanceSq, 0.0f);
    EXPECT_EQ(gathered.back().distanceSq, 32.0f * 32.0f);
    EXPECT_TRUE(std::is_sorted(gathered.begin(), gathered.end(),
                               [](const auto& a, const auto& b) { return a.distanceSq < b.distanceSq; }));
}

TEST(OcclusionWalk, SolidSectionHidesWhatLiesBehindIt) {
    Slots slots;
    slots.put(1, 0, 4, 0);            // one solid section east of the camera, in open air
    slots.put(2, 0, 4, kOpenInside);  // straight behind it
    slots.put(2, 2, 4, kOpenInside);  // off to the side: reachable around the solid one
    const auto seen = slots.run(at(8, 8, 8), kOpen, 64);
    EXPECT_NE(std::find(seen.begin(), seen.end(), CellKey(1, 0, 4)), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), CellKey(2, 2, 4)), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), CellKey(2, 0, 4)), seen.end());
    // The walk never turned back: the section behind was reached by no path at all.
    EXPECT_FALSE(slots.visited(2, 0, 4));
}

TEST(OcclusionWalk, SeedsAboveAndBelowTheWorld) {
    {
        Slots slots;
        slots.put(1, 0, 23, kOpenInside);
        slots.put(0, 0, 23, kOpenInside);
        slots.put(3, 0, 23, kOpenInside);   // column centre 48 away: beyond the distance
        slots.put(-1, 0, 23, kOpenInside);  // outside the frustum
        slots.put(0, 0, 20, kOpenInside);   // reached moving down
        slots.put(1, 1, 23, kOpenInside);
        const auto seen = slots.run(at(8, 400, 8), eastOf(-5), 40);
        const std::vector<CellKey> expected = {{0, 0, 23}, {1, 0, 23}, {1, 1, 23}, {0, 0, 20}};
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(slots.walk.slotEntered[sectionSlot(-1, 0, 23)], 0);  // marked by a neighbour, never entered
        EXPECT_FALSE(slots.visited(3, 0, 23));
    }
    {
        Slots slots;
        slots.put(0, 0, 0, kOpenInside);
        slots.put(0, 0, 2, kOpenInside);
        slots.put(0, 0, 2 + 1, 0);
        slots.put(0, 0, 5, kOpenInside);  // above a solid section: reached round it, up and then across
        slots.put(0, 2, 0, kOpenInside);  // a bottom column beyond the distance
        const auto seen = slots.run(at(8, -100, 8), kOpen, 20);
        const std::vector<CellKey> expected = {{0, 0, 0}, {0, 0, 2}, {0, 0, 3}, {0, 0, 5}};
        EXPECT_EQ(seen, expected);
        EXPECT_FALSE(slots.visited(0, 2, 0));
    }
}

TEST(OcclusionWalk, CameraSectionOutsideTheFrustumIsWalkedNotDrawn) {
    Slots slots;
    slots.put(0, 0, 4, kOpenInside);
    slots.put(1, 0, 4, kOpenInside);
    slots.put(-1, 0, 4, kOpenInside);
    // Inside only from 20 blocks east of the camera: its own section fails, the east one passes.
    const auto seen = slots.run(at(8, 8, 8), eastOf(20), 64);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], CellKey(1, 0, 4));
    EXPECT_EQ(std::find(seen.begin(), seen.end(), CellKey(0, 0, 4)), seen.end());
    // The west neighbour failed the test: marked, entered through no face, never drawn.
    EXPECT_TRUE(slots.visited(-1, 0, 4));
    EXPECT_EQ(slots.walk.slotEntered[sectionSlot(-1, 0, 4)], 0);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), CellKey(-1, 0, 4)), seen.end());
    // A column the world queries hide is walked through but not drawn.
    const auto hidden = slots.run(at(8, 8, 8), eastOf(20), 64, [](int cx, int) { return cx != 1; });
    EXPECT_EQ(std::find(hidden.begin(), hidden.end(), CellKey(1, 0, 4)), hidden.end());
}

TEST(OcclusionWalk, StampWrapClearsOldMarks) {
    Slots slots;
    slots.put(0, 0, 4, kOpenInside);
    slots.put(1, 0, 4, kOpenInside);
    EXPECT_EQ(slots.run(at(8, 8, 8), kOpen, 16).size(), 2u);
    EXPECT_EQ(slots.walk.walkStamp, 1u);
    // A stale mark equal to the stamp after the wrap must not count as visited.
    slots.walk.walkStamp = 0xFFFFFFFFu;
    slots.visits[sectionSlot(1, 0, 4)] = 1;
    slots.visits[sectionSlot(50, 50, 10)] = 77;
    EXPECT_EQ(slots.run(at(8, 8, 8), kOpen, 16).size(), 2u);
    EXPECT_EQ(slots.walk.walkStamp, 1u);
    EXPECT_EQ(slots.visits[sectionSlot(50, 50, 10)], 0u);
}

TEST(VisibleSections, GatherFiltersAndDerivedLists) {
    std::unordered_map<SectionKey, SectionMesh, SectionKeyHash> meshes;
    auto add = [&](int x, int z, int s, uint32_t translucent) { meshes[{x, z, s}].layerCounts = {1, 0, translucent}; };
    add(0, 0, 4, 3);
    add(0, 0, 8, 0);
    add(2, 0, 4, 5);
    add(-3, 0, 4, 1);  // outside the frustum
    add(0, 3, 4, 1);   // hidden by the column test
    add(3, 3, 4, 1);   // 48 x sqrt 2 away horizontally: beyond the distance, whatever its height
    add(0, 0, 23, 2);  // far above, but within the horizontal distance
    const Camera cam = at(8.5, 8, 8.5);
    std::vector<VisibleSection> visible;
    collectVisibleSections(meshes, [](int, int cz) { return cz != 3; }, cam, eastOf(-20), 50, visible);
    ASSERT_EQ(visible.size(), 4u);
    EXPECT_FLOAT_EQ(visible[0].x, -8.5f);
    EXPECT_FLOAT_EQ(visible[0].y, -8.0f);
    EXPECT_FLOAT_EQ(visible[0].distanceSq, 0.25f + 0 + 0.25f);
    EXPECT_EQ(visible[1].mesh, &meshes.at({2, 0, 4}));  // 31.5 blocks from the centre
    EXPECT_EQ(visible[2].mesh, &meshes.at({0, 0, 8}));  // 64 blocks straight up
    EXPECT_EQ(visible[3].mesh, &meshes.at({0, 0, 23}));

    std::unordered_set<ChunkPos, ChunkPosHash> columns = {{9, 9}};
    collectVisibleColumns(visible, columns);
    EXPECT_EQ(columns, (std::unordered_set<ChunkPos, ChunkPosHash>{{0, 0}, {2, 0}}));

    // The gather's near-to-far order reversed; the walk's order sorted far to near.
    std::vector<const VisibleSection*> order;
    buildTranslucentOrder(visible, false, order);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &visible[3]);
    EXPECT_EQ(order[1], &visible[1]);
    EXPECT_EQ(order[2], &visible[0]);
    std::vector<VisibleSection> walked = {visible[2], visible[0], visible[1], visible[3]};
    buildTranslucentOrder(walked, true, order);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &walked[3]);
    EXPECT_EQ(order[1], &walked[2]);
    EXPECT_EQ(order[2], &walked[1]);
}

}  // namespace
}  // namespace drovik
