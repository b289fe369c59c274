// Path search: goal test, the node budget and the nearest explored cell, step costs, clearance,
// water, floors, unloaded chunks, and routes over random small grids checked move by move
// against an exhaustive search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "client/entity/mob_path.h"
#include "client/world/collision_queries.h"
#include "tests/client/entity/mob_kit.h"
#include "tests/kit/guards.h"

namespace drovik::mobtest {
namespace {

struct MobPath : MobFixture {
    Block stone = 0;
    void SetUp() override {
        MobFixture::SetUp();
        stone = S("stone");
        addChunks(world, -2, -2, 2, 2, stone, 60, 63);  // stand at y 64
    }
    void put(int x, int y, int z, const char* state) { ASSERT_TRUE(world.setBlock(x, y, z, S(state))); }
    void column(int x, int z, int y0, int y1, const char* state) {
        for (int y = y0; y <= y1; ++y) put(x, y, z, state);
    }
};

// A copy whose chunks can be changed without touching the original's.
World copyOf(const World& w) {
    World out;
    for (const auto& [pos, chunk] : w.chunks) out.chunks[pos] = std::make_shared<Chunk>(*chunk);
    return out;
}

bool contains(const std::vector<PathCell>& route, PathCell c) {
    for (const PathCell& r : route)
        if (r == c) return true;
    return false;
}

TEST_F(MobPath, StartBesideTheGoalGivesAnEmptyRoute) {
    PathSearchStats stats;
    EXPECT_TRUE(findPath(world, {0, 64, 0}, {1, 65, -1}, 1.95f, 200, false, &stats).empty());
    EXPECT_EQ(stats.expanded, 1);
    EXPECT_TRUE(findPath(world, {0, 64, 0}, {30, 64, 0}, 1.95f, 0, false, &stats).empty());  // no budget
    EXPECT_EQ(stats.expanded, 0);
}

TEST_F(MobPath, OpenGroundGoesStraightToTheGoalRegion) {
    PathSearchStats stats;
    const auto route = findPath(world, {0, 64, 0}, {6, 64, 0}, 1.95f, 200, false, &stats);
    const std::vector<PathCell> expected = {{1, 64, 0}, {2, 64, 0}, {3, 64, 0}, {4, 64, 0}, {5, 64, 0}};
    EXPECT_EQ(route, expected);
    EXPECT_EQ(stats.cost, 5.0f);
    EXPECT_EQ(stats.expanded, 6);
}

TEST_F(MobPath, AWalledOffGoalLeadsToTheNearestExploredCell) {
    // A ring wall three high around the goal (20, 64, 0): too high to jump.
    for (int x = 18; x <= 22; ++x)
        for (int z = -2; z <= 2; ++z)
            if (x == 18 || x == 22 || z == -2 || z == 2) column(x, z, 64, 66, "stone");
    PathSearchStats stats;
    const auto route = findPath(world, {0, 64, 0}, {20, 64, 0}, 1.95f, 200, false, &stats);
    EXPECT_EQ(stats.expanded, 200);
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.back(), (PathCell{17, 64, 0}));  // estimate 3.3, found before its equals at z = +-3
    EXPECT_EQ(route.size(), 17u);
    // 260 expansions change nothing: no cell nearer by the estimate is reachable.
    EXPECT_EQ(findPath(world, {0, 64, 0}, {20, 64, 0}, 1.95f, 260, false, &stats), route);
    EXPECT_EQ(stats.expanded, 260);
}

TEST_F(MobPath, StepsCostOneJumpsOnePointEightDropsOnePlusSixTenthsABlock) {
    struct Case {
        const char* what;
        int pillar;  // stone blocks at x = 0 from y 64 up (the start stands on top)
        int step;    // stone blocks at x = 1 from y 64 up
        PathCell goal;
        std::vector<PathCell> route;  // empty: the goal region is never reached
        float cost;
    };
    const Case cases[] = {
        {"jump", 0, 1, {2, 65, 0}, {{1, 65, 0}}, 1.8f},
        {"drop of one", 1, 0, {2, 64, 0}, {{1, 64, 0}}, 1.6f},
        {"drop of three", 3, 0, {2, 64, 0}, {{1, 64, 0}}, 2.8f},
        {"drop of four", 4, 0, {2, 64, 0}, {}, 0.0f},  // the plateau has no other way down
        {"two blocks up", 0, 2, {2, 66, 0}, {}, 0.0f},
    };
    for (const Case& c : cases) {
        const World saved = copyOf(world);
        if (c.pillar) {
            for (int x = -1; x <= 0; ++x)
                for (int z = -1; z <= 1; ++z) column(x, z, 64, 63 + c.pillar, "stone");  // a plateau
            for (int z = -1; z <= 1; ++z) column(-2, z, 64, 63 + c.pillar + 2, "stone");  // walls behind
            column(-1, -2, 64, 63 + c.pillar + 2, "stone");
            column(0, -2, 64, 63 + c.pillar + 2, "stone");
            column(-1, 2, 64, 63 + c.pillar + 2, "stone");
            column(0, 2, 64, 63 + c.pillar + 2, "stone");
        }
        if (c.step) column(1, 0, 64, 63 + c.step, "stone");
        PathSearchStats stats;
        const PathCell start{0, 64 + c.pillar, 0};
        const auto route = findPath(world, start, c.goal, 1.95f, 200, false, &stats);
        if (c.pillar == 4) {
            EXPECT_TRUE(route.empty());
        }
        if (c.route.empty()) {
            // Never taken: whatever the search explored, nothing reached the goal region.
            for (const PathCell& r : route)
                EXPECT_FALSE(std::abs(r.x - c.goal.x) < 2 && std::abs(r.y - c.goal.y) < 2 && std::abs(r.z - c.goal.z) < 2)
                    << c.what;
        } else {
            EXPECT_EQ(route, c.route) << c.what;
            EXPECT_FLOAT_EQ(stats.cost, c.cost) << c.what;
        }
        world = copyOf(saved);
    }
}

TEST_F(MobPath, ClearanceFollowsTheHeight) {
    struct Case {
        float height;
        int freeCells;  // air cells above the floor at x = 1, under a stone ceiling
        bool through;
    };
    const Case cases[] = {
        {0.5f, 1, false}, {0.5f, 2, true}, {1.9f, 2, true}, {2.0f, 2, true},
        {2.0001f, 2, false}, {2.9f, 2, false}, {2.9f, 3, true},
    };
    for (const Case& c : cases) {
        const World saved = copyOf(world);
        // A corridor along x: walls at z = +-1, a ceiling over x = 1.
        for (int x = -3; x <= 6; ++x) {
            column(x, -1, 64, 68, "stone");
            column(x, 1, 64, 68, "stone");
        }
        put(1, 64 + c.freeCells, 0, "stone");
        put(-3, 64, 0, "stone");  // the corridor's back wall
        put(-3, 65, 0, "stone");
        put(-3, 66, 0, "stone");
        PathSearchStats stats;
        const auto route = findPath(world, {0, 64, 0}, {3, 64, 0}, c.height, 200, false, &stats);
        EXPECT_EQ(contains(route, {1, 64, 0}), c.through) << c.height << " " << c.freeCells;
        EXPECT_EQ(!route.empty() && route.back() == (PathCell{2, 64, 0}), c.through) << c.height << " " << c.freeCells;
        world = copyOf(saved);
    }
}

// A height no mob can have (a damaged record) counts as the tallest entity's: the search ends, and
// asks for that box's headroom (the fake table's ender dragon, 8 blocks; 64 without a table).
TEST_F(MobPath, AHugeHeightIsTheTallestEntitysHeight) {
    struct Case {
        float height;
        int freeCells;
        bool table, through;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{1e30f, 8, true, true},  {1e30f, 7, true, false},  {inf, 8, true, true},
                          {std::numeric_limits<float>::max(), 7, true, false}, {1e30f, 64, false, true},
                          {1e30f, 63, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.freeCells));
        const World saved = copyOf(world);
        for (int x = -3; x <= 6; ++x) {
            column(x, -1, 64, 64 + c.freeCells, "stone");
            column(x, 1, 64, 64 + c.freeCells, "stone");
        }
        put(1, 64 + c.freeCells, 0, "stone");
        column(-3, 0, 64, 64 + c.freeCells, "stone");
        if (!c.table) setEntityBoxSizes({});
        const auto search = [&] {
            const auto route = findPath(world, {0, 64, 0}, {3, 64, 0}, c.height, 200, false, nullptr);
            EXPECT_EQ(contains(route, {1, 64, 0}), c.through);
        };
        // In a child first, which is stopped if it hangs; then here, for the expectation.
        ASSERT_TRUE(kit::returnsWithin(60, search));
        search();
        setEntityBoxSizes(kFakeBoxes);
        world = copyOf(saved);
    }
}

TEST_F(MobPath, ShallowWaterCostsThreeAndDeepWaterIsOnlyForSwimmers) {
    put(1, 64, 0, "water");
    PathSearchStats stats;
    auto route = findPath(world, {0, 64, 0}, {2, 64, 0}, 1.95f, 200, false, &stats);
    EXPECT_EQ(route, (std::vector<PathCell>{{1, 64, 0}}));
    EXPECT_EQ(stats.cost, 3.0f);

    put(1, 65, 0, "water");  // now over a walker's head
    route = findPath(world, {0, 64, 0}, {2, 64, 0}, 1.95f, 200, false, &stats);
    // Around it instead; of the two equal ways the one pushed first (+z before -z).
    EXPECT_EQ(route, (std::vector<PathCell>{{0, 64, 1}, {1, 64, 1}}));
    EXPECT_EQ(stats.cost, 2.0f);
    route = findPath(world, {0, 64, 0}, {2, 64, 0}, 1.95f, 200, true, &stats);
    EXPECT_EQ(route, (std::vector<PathCell>{{1, 64, 0}}));
    EXPECT_EQ(stats.cost, 3.0f);
}

TEST_F(MobPath, FloorsAndHeadroomByBlockKind) {
    struct Floor {
        const char* below;
        bool floor;
        bool floorForSwimmers;
    };
    const Floor floors[] = {
        {"stone", true, true},
        {"magma_block", true, true},      // solid, though a hazard
        {"oak_slab", true, true},         // not solid, but it carries a mob
        {"cactus", false, false},         // a hazard that is not solid
        {"fire", false, false},
        {"lava", false, false},
        {"lava[level=3]", false, false},
        {"air", false, false},
        {"short_grass", false, false},    // replaceable
        {"water", false, true},
        {"oak_slab[waterlogged=true]", false, true},
    };
    ASSERT_FALSE(isSolidBlock(S("oak_slab")));
    ASSERT_FALSE(isSolidBlock(S("cactus")));
    for (const Floor& f : floors) {
        put(5, 64, 5, f.below);
        EXPECT_EQ(hasFloorAt(world, 5, 65, 5, false), f.floor) << f.below;
        EXPECT_EQ(hasFloorAt(world, 5, 65, 5, true), f.floorForSwimmers) << f.below;
    }

    struct Room {
        std::vector<std::pair<int, const char*>> cells;  // y offset from 64 and state
        int count;
        bool walker, swimmer;
    };
    const Room rooms[] = {
        {{}, 2, true, true},
        {{{1, "stone"}}, 1, true, true},
        {{{1, "stone"}}, 2, false, false},
        {{{0, "fire"}}, 2, false, false},
        {{{1, "cactus"}}, 2, false, false},
        {{{2, "stone"}}, 2, true, true},
        {{{2, "stone"}}, 3, false, false},
        {{{0, "water"}}, 2, true, true},
        {{{0, "water"}, {1, "water"}}, 2, false, true},
        {{{0, "water"}, {1, "water"}}, 0, false, true},  // a count below 1 tests one cell
        {{{1, "water"}}, 2, true, true},
        {{{0, "lava"}}, 2, false, false},
    };
    for (const Room& r : rooms) {
        const World saved = copyOf(world);
        for (const auto& [dy, state] : r.cells) put(7, 64 + dy, 7, state);
        EXPECT_EQ(hasHeadroom(world, 7, 64, 7, r.count, false), r.walker) << r.cells.size() << " " << r.count;
        EXPECT_EQ(hasHeadroom(world, 7, 64, 7, r.count, true), r.swimmer) << r.cells.size() << " " << r.count;
        world = copyOf(saved);
    }
}

TEST_F(MobPath, HazardsAndSlabsAsFloorsShapeTheRoute) {
    // A one-wide causeway over a pit: slab, magma and cactus cells in turn.
    for (int x = 1; x <= 5; ++x)
        for (int z = -3; z <= 3; ++z) column(x, z, 60, 63, "air");
    column(-1, 0, 64, 66, "stone");  // the start cell is walled in but for the causeway
    column(0, -1, 64, 66, "stone");
    column(0, 1, 64, 66, "stone");
    for (int x = 1; x <= 5; ++x) put(x, 63, 0, x == 3 ? "cactus" : x == 2 ? "magma_block" : "oak_slab");
    PathSearchStats stats;
    auto route = findPath(world, {0, 64, 0}, {6, 64, 0}, 1.95f, 400, false, &stats);
    EXPECT_FALSE(contains(route, {3, 64, 0}));  // the cactus is no floor; the route ends before it
    EXPECT_EQ(route.back(), (PathCell{2, 64, 0}));

    put(3, 63, 0, "oak_slab");
    route = findPath(world, {0, 64, 0}, {6, 64, 0}, 1.95f, 400, false, &stats);
    EXPECT_EQ(route, (std::vector<PathCell>{{1, 64, 0}, {2, 64, 0}, {3, 64, 0}, {4, 64, 0}, {5, 64, 0}}));
}

TEST_F(MobPath, NeighboursInUnloadedChunksAreNeverOffered) {
    // A stone bridge leads out of the loaded area; its far part lies in a chunk that is not loaded.
    for (int cz = -2; cz <= 2; ++cz) world.chunks.erase({2, cz});
    for (int x = 28; x <= 40; ++x) world.setBlock(x, 63, 0, stone);
    PathSearchStats stats;
    const auto route = findPath(world, {28, 64, 0}, {40, 64, 0}, 1.95f, 200, false, &stats);
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.back(), (PathCell{31, 64, 0}));
    for (const PathCell& c : route) EXPECT_TRUE(world.hasChunkAt(c.x, c.z));
}

TEST_F(MobPath, SearchesAtTheEndsOfTheCoordinateRangeStayInside) {
    // Chunks holding the last and the first block columns of the int32 range.
    const int32_t east = std::numeric_limits<int32_t>::max() >> 4, west = std::numeric_limits<int32_t>::min() >> 4;
    World edge;
    addChunks(edge, east, 0, east, 0, stone, 60, 63);
    addChunks(edge, west, 0, west, 0, stone, 60, 63);
    const int32_t last = std::numeric_limits<int32_t>::max(), first = std::numeric_limits<int32_t>::min();
    PathSearchStats stats;
    auto route = findPath(edge, {last - 3, 64, 2}, {last, 64, 14}, 1.95f, 260, false, &stats);
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.back().z, 13);
    for (const PathCell& c : route) EXPECT_GE(c.x, last - 15);
    route = findPath(edge, {first + 3, 64, 2}, {first, 64, 14}, 1.95f, 260, false, &stats);
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.back().z, 13);
    for (const PathCell& c : route) EXPECT_LE(c.x, first + 15);
}

// ---- random grids ----

// The move rules as a player would state them, for checking routes step by step.
bool legalMove(const World& w, PathCell a, PathCell b, int32_t clearance, bool swimmer) {
    if (std::abs(b.x - a.x) + std::abs(b.z - a.z) != 1 || !w.hasChunkAt(b.x, b.z)) return false;
    const int dy = b.y - a.y;
    auto room = [&](int y) { return hasHeadroom(w, b.x, y, b.z, clearance, swimmer); };
    auto floor = [&](int y) { return hasFloorAt(w, b.x, y, b.z, swimmer); };
    if (dy == 0) return room(a.y) && floor(a.y);
    if (dy == 1)  // a jump: blocked ahead, room above the mob's head, room and floor one up
        return !room(a.y) && hasHeadroom(w, a.x, a.y + clearance, a.z, 1, swimmer) && room(b.y) && floor(b.y);
    if (dy >= -3 && dy <= -1) {  // a drop: open all the way down, the first floor found at b
        for (int k = 0; k <= -dy; ++k)
            if (!room(a.y - k)) return false;
        for (int k = 0; k < -dy; ++k)
            if (floor(a.y - k)) return false;
        return floor(b.y);
    }
    return false;
}

bool inGoalRegion(PathCell c, PathCell goal) {
    return std::abs(c.x - goal.x) < 2 && std::abs(c.y - goal.y) < 2 && std::abs(c.z - goal.z) < 2;
}

bool goalReachable(const World& w, PathCell start, PathCell goal, int32_t clearance, bool swimmer) {
    auto key = [](PathCell c) { return std::make_tuple(c.x, c.y, c.z); };
    std::set<std::tuple<int, int, int>> seen{key(start)};
    std::deque<PathCell> queue{start};
    while (!queue.empty()) {
        const PathCell c = queue.front();
        queue.pop_front();
        if (inGoalRegion(c, goal)) return true;
        for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            for (int dy = -3; dy <= 1; ++dy) {
                const PathCell n{c.x + dx, c.y + dy, c.z + dz};
                if (!seen.count(key(n)) && legalMove(w, c, n, clearance, swimmer)) {
                    seen.insert(key(n));
                    queue.push_back(n);
                }
            }
    }
    return false;
}

TEST_F(MobPath, RoutesOnRandomGridsAreLegalAndReachWhatAnExhaustiveSearchReaches) {
    world.chunks.clear();
    const char* decor[] = {"water", "cactus", "oak_slab", "fire", "magma_block", "short_grass"};
    int reachedGoals = 0, unreachable = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return static_cast<int>(rng() % n); };
        // One chunk, written as dense sections and packed once.
        std::vector<DenseSection> dense(kSectionsPerChunk);
        auto set = [&](int x, int y, int z, Block b) { dense[sectionIndexOf(y)][sectionCellIndex(x, y & 15, z)] = b; };
        int top[12][12];
        for (int x = 0; x < 12; ++x)
            for (int z = 0; z < 12; ++z) {
                top[x][z] = 60 + pick(5);
                for (int y = 56; y <= top[x][z]; ++y) set(x, y, z, stone);
                const int roll = pick(20);
                if (roll < 2) {  // a wall
                    for (int y = top[x][z] + 1; y <= top[x][z] + 3; ++y) set(x, y, z, stone);
                } else if (roll < 8) {
                    set(x, top[x][z] + 1, z, S(decor[pick(6)]));
                    if (roll == 7) set(x, top[x][z] + 2, z, S("water"));
                } else if (roll == 8) {
                    set(x, top[x][z] + 3, z, stone);  // a low ceiling
                }
            }
        World w;
        auto chunk = std::make_shared<Chunk>();
        for (int i = 0; i < kSectionsPerChunk; ++i) chunk->sections[i] = DenseSection::pack(dense[i]);
        w.chunks[{0, 0}] = chunk;
        const float height = seed % 3 == 0 ? 2.9f : 1.8f;
        const int32_t clearance = height > 2 ? 3 : 2;
        const bool swimmer = seed % 4 == 0;
        auto standable = [&](PathCell c) {
            return hasHeadroom(w, c.x, c.y, c.z, clearance, swimmer) && hasFloorAt(w, c.x, c.y, c.z, swimmer);
        };
        auto randomStandable = [&] {
            for (;;) {
                const int x = pick(12), z = pick(12);
                const PathCell c{x, top[x][z] + 1, z};
                if (standable(c)) return c;
            }
        };
        const PathCell start = randomStandable();
        const PathCell goal = randomStandable();

        for (int32_t budget : {200, 100000}) {
            const auto route = findPath(w, start, goal, height, budget, swimmer);
            PathCell at = start;
            for (const PathCell& c : route) {
                EXPECT_TRUE(legalMove(w, at, c, clearance, swimmer))
                    << "seed " << seed << " step " << at.x << "," << at.y << "," << at.z << " -> " << c.x << "," << c.y
                    << "," << c.z;
                at = c;
            }
            if (budget == 100000) {
                const bool reachable = goalReachable(w, start, goal, clearance, swimmer);
                EXPECT_EQ(inGoalRegion(at, goal), reachable) << "seed " << seed;
                (reachable ? reachedGoals : unreachable)++;
            }
        }
    }
    // The grids give both kinds of goals.
    EXPECT_GT(reachedGoals, 10);
    EXPECT_GT(unreachable, 2);
}

}  // namespace
}  // namespace drovik::mobtest
