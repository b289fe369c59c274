/*
 * Runs one furnace tick over a block's storage and turns finished recipes into experience points.
 * A tick ages the burn first and looks up the recipe for the input once; then it cooks, cools down
 * or lights new fuel. Cooking and lighting both ask furnaceOutputAccepts before they change
 * anything, so a blocked output costs neither input nor fuel. Finished items are counted per
 * recipe id, and takeSmeltingExperience pays out and empties such a map of counts.
 */
#include "client/world/furnace.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/data/container.h"
#include "client/data/item_registry.h"
#include "client/data/item_stack.h"

namespace drovik {

namespace {

constexpr int kInput = 0, kFuel = 1, kOutput = 2;

// The fuel slot after one item of it is burnt: the use remainder replaces the last item of a fuel
// that has one (nothing when the remainder names no known item); else the count drops by one.
void useOneFuel(ItemStack& fuel) {
    const std::string& remainder = fuel.info().useRemainder;
    if (!remainder.empty() && fuel.count == 1) {
        const std::optional<uint16_t> id = itemRegistry().findItem(remainder);
        fuel = id ? ItemStack(*id, 1) : ItemStack();
        return;
    }
    fuel.count -= 1;
    if (fuel.count <= 0) fuel = ItemStack();
}

}  // namespace

CookingRecipeType cookingRecipeType(StorageKind kind) {
    if (kind == StorageKind::BlastFurnace) return CookingRecipeType::Blasting;
    if (kind == StorageKind::Smoker) return CookingRecipeType::Smoking;
    return CookingRecipeType::Smelting;
}

bool furnaceOutputAccepts(const CookingRecipe* recipe, Container& furnace) {
    if (!recipe) return false;
    if (furnace.item(kInput).isEmpty() || recipe->result.isEmpty()) return false;
    const ItemStack& output = furnace.item(kOutput);
    if (output.isEmpty()) return true;
    if (!sameItem(output, recipe->result)) return false;
    // Added in 64 bits, so that a huge saved count cannot wrap to a negative sum and pass. With a
    // maximum of 64, 63 + 1 fits and 64 + 1 does not.
    return int64_t(output.count) + int64_t(recipe->result.count) <= int64_t(output.maxStackSize());
}

FurnaceTickResult tickFurnace(BlockStorage& s, const RecipeManager* recipes) {
    Container& slots = s.container;
    // 1, 2. A changed or removed input loses its progress.
    const bool wasLit = s.lit > 0;
    const ItemStack& input = slots.item(kInput);
    const int32_t inputId = input.isEmpty() ? 0 : int32_t(input.id);
    // A lastInput of -1 leaves the progress alone: that tick only records the id. An empty slot
    // counts as id 0, so taking the input out resets too.
    if (s.lastInput != -1 && s.lastInput != inputId && s.cook != 0) s.cook = 0;
    s.lastInput = inputId;
    // 3-5.
    if (s.lit > 0) s.lit -= 1;
    const int32_t step = s.kind == StorageKind::Furnace ? 1 : 2;
    const CookingRecipe* recipe =
        input.isEmpty() || !recipes ? nullptr : recipes->findCookingRecipe(cookingRecipeType(s.kind), input);

    // 11. One item done.
    auto finish = [&] {
        // Runs only after furnaceOutputAccepts has passed, so `recipe` is not null and the output
        // is empty or holds the same item.
        s.cook = 0;
        s.cookTotal = recipe->cookingTime;
        ItemStack& output = slots.item(kOutput);
        if (!output.isEmpty())
            output.count = int32_t(std::min<int64_t>(int64_t(output.count) + recipe->result.count,
                                                     std::numeric_limits<int32_t>::max()));
        else
            output = recipe->result;
        ItemStack& in = slots.item(kInput);
        in.count -= 1;
        if (in.count <= 0) in = ItemStack();
        int32_t& made = s.used[recipe->id];
        if (made < std::numeric_limits<int32_t>::max()) made += 1;
    };
    // 8. The cooking step.
    auto cookStep = [&] {
        if (!furnaceOutputAccepts(recipe, slots)) {
            // A blocked step throws the progress away instead of pausing it.
            s.cook = 0;
            return;
        }
        s.cook = int32_t(std::min<int64_t>(int64_t(s.cook) + step, std::numeric_limits<int32_t>::max()));
        if (s.cook >= s.cookTotal) finish();
    };

    if (s.lit > 0) {
        // 6. Burning.
        if (recipe) s.cookTotal = recipe->cookingTime;
        cookStep();
    } else if (slots.item(kInput).isEmpty() || slots.item(kFuel).isEmpty()) {
        // 9. Cooling down.
        if (s.cook > 0) s.cook = std::clamp(s.cook - 2, 0, std::max(s.cookTotal, 0));
    } else {
        // 7, 10. Lighting the next fuel item.
        if (recipe) s.cookTotal = recipe->cookingTime;
        // Tested before the fuel is touched, so nothing is burnt for an item that could not be
        // finished.
        if (!furnaceOutputAccepts(recipe, slots)) {
            s.cook = 0;
        } else {
            ItemStack& fuel = slots.item(kFuel);
            // Read before useOneFuel changes the slot. The lighting tick cooks as well: a burn of
            // 3 gives steps at lit 3, 2 and 1.
            const int32_t burn = fuelBurnTicks(fuel, s.kind);
            s.lit = s.litTotal = burn;
            if (burn <= 0) {
                s.cook = 0;
            } else {
                useOneFuel(fuel);
                cookStep();
            }
        }
    }
    // 12.
    const bool litNow = s.lit > 0;
    return {litNow != wasLit, litNow};
}

int32_t takeSmeltingExperience(std::map<std::string, int32_t>& used, const RecipeManager* recipes, float u) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t total = 0;
    for (const auto& [id, count] : used) {
        float experience = 0.0f;
        if (recipes)
            for (const CookingRecipe& r : recipes->cooking)
                if (r.id == id) {
                    experience = r.experience;
                    break;
                }
        const float product = float(count) * experience;
        // A saved count is outside input: points never go below 0 nor past the int range.
        if (!(product > 0.0f)) continue;
        const double whole = std::floor(double(product));
        // Capped before the cast, which is undefined for a double outside the int64_t range. For 5
        // results worth 0.7 each the product is about 3.5: a `u` of 0.2 gives 4 points, 0.8 gives
        // 3.
        int64_t points = whole >= double(kMax) ? kMax : int64_t(whole);
        if (double(product) - whole > double(u) && points < kMax) points += 1;
        total = std::min(total + points, kMax);
    }
    // Emptied even when no recipe matched, so the same results are never paid twice.
    used.clear();
    return int32_t(total);
}

}  // namespace drovik
