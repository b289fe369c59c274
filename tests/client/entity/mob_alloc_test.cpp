// Steady state without allocation: route searches in a reused workspace, and the ticks of a busy
// scene of path-following mobs once they are warmed up. Allocations are counted on the test's
// own thread: through the sanitizer's allocator hooks where there is one (so that the rest of
// the program keeps the sanitizer's own operator new), else by replacing operator new.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "client/entity/mob_path.h"
#include "tests/client/entity/mob_tick_kit.h"

#include "platform/sanitizers.h"

namespace {

thread_local bool tCounting = false;
thread_local size_t tAllocations = 0;

void noteAllocation() {
    if (tCounting) ++tAllocations;
}

}  // namespace

#if DROVIK_ASAN
#include <sanitizer/allocator_interface.h>

namespace {
void onMalloc(const volatile void*, size_t) { noteAllocation(); }
void onFree(const volatile void*) {}
bool installHooks() { return __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0; }
}  // namespace
#else
// Without a sanitizer: the plain operator new counts (the array, nothrow and sized forms of the
// standard library go through these two).
void* operator new(size_t size) {
    noteAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
namespace {
bool installHooks() { return true; }
}  // namespace
#endif

namespace drovik::mobtest {
namespace {

// The allocations f makes on this thread.
template <class F>
size_t allocationsDuring(F&& f) {
    static const bool installed = installHooks();
    EXPECT_TRUE(installed) << "no allocator hook";
    tAllocations = 0;
    tCounting = true;
    f();
    tCounting = false;
    return tAllocations;
}

struct MobAlloc : MobTickFixture {
    void SetUp() override {
        MobTickFixture::SetUp();
        // Walls and pillars to go round, a pool and a pit with a step out of it.
        for (int i = 0; i < 8; ++i) {
            const int x = -26 + 9 * i, z = (i % 3) * 12 - 20;
            place(x, 64, z, x + (i % 2 ? 7 : 0), 66, z + (i % 2 ? 0 : 7), "stone");
        }
        place(4, 63, 20, 8, 63, 24, "water");
        place(-12, 61, 4, -9, 63, 7, "air");
        place(-12, 61, 8, -12, 62, 8, "stone");
    }
};

TEST_F(MobAlloc, ReusedWorkspaceFindsWhatAFreshOneFindsAndStopsAllocating) {
    struct Case {
        PathCell start, goal;
        float height;
        int32_t budget;
        bool swimmer;
    };
    // Large and small searches mixed, so that the workspace is reused after bigger and after
    // smaller ones: straight, round walls, into the pit and out, across water, unreachable
    // within the budget, tall mobs, and no budget at all.
    const Case cases[] = {
        {{0, 64, 0}, {30, 64, 30}, 1.95f, 260, false}, {{0, 64, 0}, {3, 64, 0}, 0.9f, 200, false},
        {{-20, 64, -30}, {-20, 64, 10}, 2.9f, 400, false}, {{-8, 64, 5}, {-11, 61, 5}, 1.95f, 200, false},
        {{-11, 61, 5}, {-5, 64, 12}, 1.95f, 200, false},  {{2, 64, 22}, {10, 64, 22}, 0.7f, 200, true},
        {{2, 64, 22}, {10, 64, 22}, 0.7f, 200, false},    {{0, 64, 0}, {0, 90, 0}, 1.95f, 260, false},
        {{-30, 64, -30}, {45, 64, 45}, 1.95f, 1500, false}, {{5, 64, 5}, {5, 64, 5}, 1.95f, 200, false},
        {{5, 64, 5}, {20, 64, 5}, 1.95f, 0, false},
    };
    PathWorkspace space;
    std::vector<PathCell> route(7, PathCell{99, 99, 99});  // left over from an earlier search
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            PathSearchStats fresh, reused;
            const std::vector<PathCell> expected =
                findPath(world, c.start, c.goal, c.height, c.budget, c.swimmer, &fresh);
            findPath(space, world, c.start, c.goal, c.height, c.budget, c.swimmer, route, &reused);
            const auto where = ::testing::Message() << "round " << round << " goal " << c.goal.x << "," << c.goal.y
                                                    << "," << c.goal.z << " budget " << c.budget;
            EXPECT_EQ(route, expected) << where;
            EXPECT_EQ(reused.expanded, fresh.expanded) << where;
            EXPECT_EQ(reused.cost, fresh.cost) << where;
        }
    // The cases cover long routes, cut-off searches and empty routes.
    PathSearchStats stats;
    findPath(space, world, cases[8].start, cases[8].goal, 1.95f, 1500, false, route, &stats);
    EXPECT_GT(route.size(), 60u);

    // Every search again, now that the workspace and the route have held the largest of them.
    size_t searches = 0;
    const size_t allocations = allocationsDuring([&] {
        for (int round = 0; round < 3; ++round)
            for (const Case& c : cases) {
                findPath(space, world, c.start, c.goal, c.height, c.budget, c.swimmer, route, &stats);
                ++searches;
            }
    });
    EXPECT_EQ(allocations, 0u) << "over " << searches << " searches";
}

TEST_F(MobAlloc, BusySceneTicksWithoutAllocatingOnceWarm) {
    // Hooks that only count: a hook of the session is the session's to keep cheap. The sounds
    // are left out, their names being the one thing the tick builds.
    int damages = 0, lights = 0;
    MobHooks hooks;
    hooks.damagePlayer = [&](float, double, double, float) { ++damages; };
    hooks.surfaceHeight = [](int32_t, int32_t) { return 63; };
    hooks.lightAt = [&](int32_t, int32_t, int32_t, int32_t& sky, int32_t& block) {
        ++lights;
        sky = 0;
        block = 0;
    };
    Mobs mobs(std::move(hooks), 3810);
    const char* kinds[] = {"pig", "cow", "zombie", "sheep", "chicken", "skeleton", "spider", "zombie"};
    for (int i = 0; i < 48; ++i)
        mobs.spawn(kinds[i % 8], -28.5 + (i * 37 % 70), 64, -28.5 + (i * 53 % 70), true);
    ctx.chunkLoaded = [](int32_t cx, int32_t cz) { return cx >= -2 && cx <= 2 && cz >= -2 && cz <= 2; };
    ctx.viewDistance = 4;

    int searches = 0;
    auto run = [&](int from, int to) {
        for (int t = from; t < to; ++t) {
            // The player walks a square, so that the chasers keep searching.
            const int leg = (t / 150) % 4;
            const double step = (t % 150) * 0.1;
            putPlayer(leg == 0 ? -7.5 + step : leg == 2 ? 7.5 - step : leg == 1 ? 7.5 : -7.5, 64,
                      leg == 1 ? -7.5 + step : leg == 3 ? 7.5 - step : leg == 0 ? -7.5 : 7.5);
            mobs.tick(ctx);
            searches += 3 - mobs.pathBudget;
        }
    };
    run(0, 600);  // warm-up: every mob has searched with the budgets it uses
    const size_t warmMobs = mobs.mobs.size();
    searches = 0;
    const size_t allocations = allocationsDuring([&] { run(600, 800); });
    EXPECT_EQ(allocations, 0u) << "over 200 ticks with " << searches << " searches";
    EXPECT_GT(searches, 100);  // the searches did run while counting
    EXPECT_EQ(mobs.mobs.size(), warmMobs);
    EXPECT_GT(lights, 0);
}

}  // namespace
}  // namespace drovik::mobtest
