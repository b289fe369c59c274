// Allocations of the recipes: none while a grid is matched, and memory in proportion to the input
// when 100,000 recipes name one list of 65,535 items. Counted through the sanitizer's allocator
// hooks where there is one, else by replacing operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/client/data/recipe_test_support.h"

#include "platform/sanitizers.h"

namespace {

// Counted on every thread while on: the tests run nothing else meanwhile.
std::atomic<bool> gCounting{false};
// gAllocations counts calls. gLive and gPeak hold bytes and are signed, because freeing a block
// made before counting began takes gLive below zero.
std::atomic<size_t> gAllocations{0};
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

// Adds the block to the live bytes and raises the peak if needed. fetch_add returns the value
// before the addition, so size is added once more to get the new total.
void noteAllocation(size_t size) {
    if (!gCounting.load(std::memory_order_relaxed)) return;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const int64_t live = gLive.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange loads the current peak into `peak`, so the loop ends as soon as another
    // thread has stored one at least as high.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}
void noteFree(size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gLive.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
}

}  // namespace

#if DROVIK_ASAN
#include <sanitizer/allocator_interface.h>

namespace {
void onMalloc(const volatile void*, size_t size) { noteAllocation(size); }
// The hook gets only the pointer, so the size is asked from the allocator while the block still
// exists.
void onFree(const volatile void* p) {
    if (p) noteFree(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}
bool installHooks() {
    // The static makes this happen once per process although both tests call it. A second pair of
    // hooks would count each block twice.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}
}  // namespace
#else
#include <malloc.h>
// A request for 0 bytes still has to return a valid pointer, hence the 1. The usable size is
// noted, not the requested one, because delete can look up only that, and the two must cancel out.
// The standard array forms of new and delete end up here too.
void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocation(malloc_usable_size(p));
    return p;
}
void operator delete(void* p) noexcept {
    // The size has to be read before free(), after which the pointer may no longer be used.
    if (p) noteFree(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
namespace {
// Replacing the operators takes effect at link time, so there is nothing to install.
bool installHooks() { return true; }
}  // namespace
#endif

namespace drovik {
namespace {

using recipetest::grid3;
using recipetest::item;

// Counts for the length of a scope. The counters are zeroed before counting is switched on, and
// since they are global, only one such object may exist at a time.
struct Counting {
    Counting() {
        gAllocations = 0;
        gLive = 0;
        gPeak = 0;
        gCounting = true;
    }
    ~Counting() { gCounting = false; }
};

TEST(RecipeAllocations, MatchingAllocatesNothing) {
    ASSERT_TRUE(installHooks());
    std::string error;
    auto m = RecipeManager::loadFromGameData(recipetest::kitItems().data, kit::freshFolder("alloc-cache"),
                                             *recipetest::kitItems().registry, error);
    ASSERT_TRUE(m) << error;
    const CraftingInput chest = grid3({"oak_planks", "oak_planks", "oak_planks", "oak_planks", "", "oak_planks",
                                       "oak_planks", "oak_planks", "oak_planks"});
    const CraftingInput miss = grid3({"oak_planks", "coal", "", "", "", "", "", "", "stick"});
    const CraftingInput shapeless = grid3({"", "", "", "", "oak_log", "", "", "", ""});
    const CraftingInput transmute = grid3({"iron_helmet", "", "", "", "", "", "", "", "iron_ingot"});
    // Results go into plain arrays and are checked after the scope, so that nothing the test
    // framework allocates is counted.
    size_t allocations[4];
    bool found[4];
    {
        Counting counting;
        const CraftingInput* inputs[4] = {&chest, &miss, &shapeless, &transmute};
        for (int i = 0; i < 4; ++i) {
            // The counter runs on across the four inputs, so each one's share is the difference
            // from its value just before.
            const size_t before = gAllocations;
            // The crafted result is made and dropped within this statement, so an allocation for
            // building it would count as well.
            found[i] = m->craft(*inputs[i]).has_value();
            allocations[i] = gAllocations - before;
        }
    }
    EXPECT_TRUE(found[0]);
    EXPECT_FALSE(found[1]);
    EXPECT_TRUE(found[2]);
    EXPECT_TRUE(found[3]);
    EXPECT_EQ(allocations[0], 0u) << "shaped hit";
    EXPECT_EQ(allocations[1], 0u) << "miss through every kind";
    EXPECT_EQ(allocations[2], 0u) << "shapeless";
    EXPECT_EQ(allocations[3], 0u) << "transmute";
}

TEST(RecipeAllocations, LargeSharedTagCostsAPointerPerCell) {
    ASSERT_TRUE(installHooks());
    // 65,535 items (the key's count) and one list holding every one of them in all nine cells of
    // 100,000 recipes.
    std::vector<uint16_t> all(65535);
    // Items 0 to 65534 at two bytes each make one list of 131,070 bytes, close to 128 KiB.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
    const Ingredient everything(all);
    const RecipeCacheKey key{1, 2, 3, 4, 65535, true};
    const std::filesystem::path file = kit::freshFolder("alloc-large") / "recipes.cache";
    {
        RecipeManager m;
        ShapedRecipe r;
        r.width = r.height = 3;
        r.cells.assign(9, everything);
        r.ingredientCount = 9;
        r.symmetric = true;
        r.result = ItemStack(1, 1);
        m.shaped.assign(100000, r);
        // Each recipe gets an id of its own, so the ids cannot be shared the way the item list is.
        for (size_t i = 0; i < m.shaped.size(); ++i) m.shaped[i].id = "r" + std::to_string(i);
        RecipeManager::writeCache(file, key, m);
    }
    const uintmax_t size = std::filesystem::file_size(file);
    // 6 MiB over 100,000 recipes is about 62 bytes each, which leaves room for the list once but
    // not once per recipe.
    EXPECT_LT(size, uintmax_t{6} << 20);

    int64_t peak = 0;
    // Declared outside the counting scope, as the recipes are still needed for the checks after
    // it.
    RecipeManager read;
    bool ok = false;
    {
        Counting counting;
        ok = RecipeManager::readCache(file, key, read);
        peak = gPeak;
    }
    ASSERT_TRUE(ok);
    ASSERT_EQ(read.shaped.size(), 100000u);
    // Compares the two cells furthest apart, the first of the first recipe and the last of the
    // last, so sharing within one recipe only would fail.
    EXPECT_TRUE(read.shaped.front().cells[0].sharesStorage(read.shaped.back().cells[8]));
    // Without sharing the lists would take 100,000 x 9 x 128 KiB, about 110 GiB.
    EXPECT_LT(peak, int64_t{256} << 20) << "peak " << peak << " bytes";
    // The cast is needed because int64_t is plain long on some platforms, while %lld expects long
    // long.
    std::printf("cache %ju bytes, peak while reading %lld bytes\n", size, static_cast<long long>(peak));
}

}  // namespace
}  // namespace drovik
