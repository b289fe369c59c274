// tickFurnace over 1000 lit furnaces, blast furnaces and smokers cooking (inputs of 64, fuel of
// 64 coal, a recipe manager of 300 cooking recipes whose matching ones lie at the end): the
// microseconds of one game tick of all of them. Goal: under 500 us (1 % of the 50 ms tick).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/data/recipes.h"
#include "client/world/furnace.h"

using namespace drovik;

// Times one game tick of 1000 loaded furnaces, repeated 3000 times, and prints the median and 99th
// percentile. It registers a small set of items, builds recipes that refer to them, fills the
// storages and then passes each one to tickFurnace with the same recipe manager. The items must be
// registered before the recipes and stacks, which use their ids.
int main() {
    auto registry = std::make_shared<ItemRegistry>();
    for (const char* name : {"air", "ore", "coal", "ingot"}) {
        ItemInfo info;
        info.name = name;
        info.burnTicks = std::string(name) == "coal" ? 1600 : 0;
        registry->addItem(info);
    }
    for (int i = 0; i < 300; ++i) {
        ItemInfo info;
        info.name = "filler_" + std::to_string(i);
        registry->addItem(info);
    }
    setItemRegistry(registry);
    const uint16_t ore = *registry->findItem("ore"), coal = *registry->findItem("coal"),
                   ingot = *registry->findItem("ingot");
    RecipeManager recipes;
    for (int i = 0; i < 300; ++i) {
        CookingRecipe r;
        r.id = "r" + std::to_string(i);
        r.type = CookingRecipeType(i % 3);
        // Recipes 297, 298 and 299 take ore and have types 0, 1 and 2, so each type has exactly
        // one match, behind 99 fillers of its own type.
        const bool real = i >= 297;
        r.ingredient = Ingredient({real ? ore : *registry->findItem("filler_" + std::to_string(i))});
        r.result = ItemStack(ingot, 1);
        r.cookingTime = 200;
        recipes.cooking.push_back(std::move(r));
    }
    std::vector<BlockStorage> furnaces;
    for (int i = 0; i < 1000; ++i) {
        BlockStorage s(StorageKind(7 + i % 3));
        // At 200 ticks an item, 64 ore would last 12 800 ticks, so the input does not run out
        // within the 3000 measured.
        s.container.items[0] = ItemStack(ore, 64);
        s.container.items[1] = ItemStack(coal, 64);
        furnaces.push_back(std::move(s));
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> us;
    for (int tick = 0; tick < 3000; ++tick) {
        const auto t = Clock::now();
        int lit = 0;
        for (BlockStorage& s : furnaces) lit += tickFurnace(s, &recipes).litNow;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
        // Checked after the time is taken, so printing never counts. A tick with nothing lit would
        // measure idle furnaces.
        if (lit == 0) std::printf("tick %d: nothing lit\n", tick);
    }
    std::sort(us.begin(), us.end());
    std::printf("tickFurnace over 1000 lit furnaces: %.1f us per game tick median, %.1f us at the 99th percentile "
                "(goal under 500 us)\n",
                us[us.size() / 2], us[us.size() * 99 / 100]);
    return 0;
}
