// Collision query figures for a player-sized box (0.6 x 1.8) walking through a cave: box tests,
// shape collection with axis clipping, the block under the feet, and eye ray casts.
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <vector>

#include "client/world/collision_queries.h"
#include "tests/client/world/world_kit.h"

using namespace drovik;
using Clock = std::chrono::steady_clock;

// Measures how many collision queries a second a World answers along a walk through a tunnel. The
// kit's registry, shapes and outlines go in first, then a stone block is built and carved, and
// each carved column adds one standing point to a path. The timing lambda runs a query over that
// path 2000 times, and each query's return value is added to a sum printed at the end, so the
// optimiser cannot drop the work.
int main() {
    worldtest::kitRegistry();
    setCollisionShapes(worldtest::kitCollisionShapes());
    setBlockOutlines(worldtest::kitOutlines());
    const Block stone = worldtest::kitState("stone"), slab = worldtest::kitState("oak_slab[type=bottom]");
    // 5 x 5 chunks of stone from y 0 to 40 with a winding tunnel 3 wide and 3 high at y 20.
    World world;
    DenseSection solid;
    solid.blocks.fill(stone);
    for (int cx = -2; cx <= 2; ++cx)
        for (int cz = -2; cz <= 2; ++cz) {
            auto c = std::make_shared<Chunk>();
            for (int s = 4; s < 7; ++s) c->sections[s] = DenseSection::pack(solid);
            world.chunks[{cx, cz}] = c;
        }
    std::vector<std::array<double, 3>> path;
    for (int x = -30; x < 30; ++x) {
        // Integer division bends the tunnel: z is 5 at x = -30, -10 at x = 0 and 4 at x = 29.
        int z = (x * x) / 60 - 10;
        for (int dz = -1; dz <= 1; ++dz)
            for (int y = 20; y < 23; ++y) world.setBlock(x, y, z + dz, 0);
        if (x % 7 == 0) world.setBlock(x, 20, z, slab);
        // Feet stand on the slab where there is one: x = 14 gives (14.5, 20.5), x = 15 gives y
        // 20.0.
        path.push_back({x + 0.5, 20.0 + (x % 7 == 0 ? 0.5 : 0.0), z + 0.5});
    }
    const int rounds = 2000;
    size_t sink = 0;
    auto time = [&](const char* name, auto&& query) {
        auto a = Clock::now();
        for (int r = 0; r < rounds; ++r)
            for (const auto& p : path) sink += query(p);
        double s = std::chrono::duration<double>(Clock::now() - a).count();
        std::printf("%-34s %12.0f queries/s\n", name, rounds * path.size() / s);
    };
    auto boxAt = [](const std::array<double, 3>& p) {
        return Aabb{p[0] - 0.3, p[1], p[2] - 0.3, p[0] + 0.3, p[1] + 1.8, p[2] + 0.3};
    };
    time("boxCollides (free)", [&](const auto& p) { return boxCollides(world, boxAt(p)); });
    time("boxCollides (touching walls)", [&](const auto& p) {
        Aabb b = boxAt(p);
        // Widens the box from 0.6 to 2.6 along x, so it reaches into the columns on both sides.
        b.minX -= 1.0;
        b.maxX += 1.0;
        return boxCollides(world, b);
    });
    GatheredShapes shapes;
    time("collect + clip a fall of 0.5", [&](const auto& p) {
        Aabb b = boxAt(p);
        b.minY -= 0.5;
        // The list is shared by all queries, so without this an earlier position's shapes would
        // clip this fall too.
        shapes.clear();
        collectCollisionShapes(world, b, shapes);
        double dy = -0.5;
        // Each shape gets the distance the previous ones left, against the box before the fall.
        for (const PlacedShape& s : shapes) dy = shapeCollide(s.shape, 1, boxAt(p), dy, s.x, s.y, s.z);
        return shapes.size() + (dy < 0);
    });
    time("closestCollidingBlock (feet)", [&](const auto& p) {
        double best = DBL_MAX;
        int x, y, z;
        bool found = false;
        Aabb feet{p[0] - 0.3, p[1] - 1e-6, p[2] - 0.3, p[0] + 0.3, p[1], p[2] + 0.3};
        closestCollidingBlock(world, feet, p[0], p[1], p[2], best, x, y, z, found);
        return size_t(found);
    });
    time("raycastBlock (eye, 5 blocks)", [&](const auto& p) {
        // The direction has length 1 (0.36 + 0.25 + 0.39), so 5.0 is a distance in blocks.
        const double o[3] = {p[0], p[1] + 1.62, p[2]}, d[3] = {0.6, -0.5, 0.6245};
        return size_t(raycastBlock(world, o, d, 5.0).has_value());
    });
    std::printf("(%zu)\n", sink);
    return 0;
}
