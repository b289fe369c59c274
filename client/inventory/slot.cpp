/*
 * Moves items between a container and the player one slot at a time, and works out and pays for
 * crafting results. insertStack and takeStack build on the virtual rules mayPlace, mayTake and
 * maxStackSize, so a subclass changes behaviour by overriding those. Player actions store through
 * setByAction, which ends in set and the container's setItem. craftedResult and ResultSlot::onTake
 * read the grid in the same way, so the cells consumed belong to the rectangle that was matched.
 */
#include "client/inventory/slot.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/crafting_input.h"
#include "client/data/recipes.h"

namespace drovik {

void Slot::set(ItemStack stack) { container->setItem(index, stack); }

void Slot::setByAction(ItemStack stack) { set(std::move(stack)); }

bool Slot::mayPlace(const ItemStack&) const { return true; }

bool Slot::mayTake(const MenuPlayer&) const { return true; }

int Slot::maxStackSize() const { return container->maxStackSize(); }

ItemStack Slot::remove(int count) { return container->removeItem(index, count); }

void Slot::onTake(MenuPlayer&, ItemStack&) { container->setChanged(); }

void Slot::onQuickMoved(const ItemStack&, const ItemStack&) {}

void Slot::onSwapped(int) {}

std::string Slot::emptyIcon() const { return {}; }

bool Slot::isActive() const { return true; }

ItemStack Slot::cloneStack() const {
    const ItemStack& current = stack();
    return current.isEmpty() ? ItemStack() : current.copyWithCount(current.maxStackSize());
}

int Slot::maxStackSizeFor(const ItemStack& stack) const { return std::min(stack.maxStackSize(), maxStackSize()); }

// Slot with 60 of an item limited to 64, offered 10 with n = 10: room is 4, the slot becomes 64
// and 6 are returned. A refused stack comes back unchanged.
ItemStack Slot::insertStack(ItemStack stack, int n) {
    if (stack.isEmpty() || !mayPlace(stack)) return stack;
    const ItemStack& current = this->stack();
    // An empty position holds nothing, whatever count it carries.
    const int64_t held = current.isEmpty() ? 0 : current.count;
    // Can be negative when the slot holds more than its limit; k is then below 1 and nothing
    // moves.
    const int64_t room = int64_t{maxStackSizeFor(stack)} - held;
    const int64_t k = std::min({int64_t{n}, int64_t{stack.count}, room});
    if (k < 1) return stack;
    if (!current.isEmpty()) {
        if (!sameItem(current, stack)) return stack;
        // Works on a copy, so the container learns of the change through setByAction.
        ItemStack merged = current;
        merged.count = static_cast<int32_t>(held + k);
        stack.count -= static_cast<int32_t>(k);
        setByAction(std::move(merged));
    } else {
        ItemStack placed = stack.copyWithCount(static_cast<int32_t>(k));
        stack.count -= static_cast<int32_t>(k);
        setByAction(std::move(placed));
    }
    return stack;
}

bool Slot::tryTake(int count, int limit, const MenuPlayer& player, ItemStack& out) {
    if (!mayTake(player)) return false;
    // A slot that would not take its own stack back, such as a result, cannot be split by the
    // limit: 4 items with a limit of 2 are refused.
    if (!mayPlace(stack()) && limit < stack().count) return false;
    ItemStack taken = remove(std::min(count, limit));
    if (taken.isEmpty()) return false;
    // Stores a plain empty stack through the action path, so an override of setByAction also sees
    // the slot become empty.
    if (stack().isEmpty()) setByAction(ItemStack());
    out = std::move(taken);
    return true;
}

ItemStack Slot::takeStack(int count, int limit, MenuPlayer& player) {
    ItemStack taken;
    if (!tryTake(count, limit, player, taken)) return ItemStack();
    onTake(player, taken);
    return taken;
}

bool ArmorSlot::mayPlace(const ItemStack& stack) const {
    return !stack.isEmpty() && stack.info().equipSlot == equipment_;
}

namespace {

// Copies of the grid's first width x height stacks; positions it lacks read as empty.
std::vector<ItemStack> gridStacks(Container& grid, int32_t width, int32_t height) {
    // A negative width or height counts as 0 and gives an empty list.
    const int cells = std::max(0, width) * std::max(0, height);
    std::vector<ItemStack> list;
    for (int n = 0; n < cells; ++n) list.push_back(n < grid.size() ? grid.item(n) : ItemStack());
    return list;
}

}  // namespace

ItemStack craftedResult(Container& grid, int32_t width, int32_t height) {
    const auto recipes = recipeManager();
    if (!recipes) return ItemStack();
    auto crafted = recipes->craft(CraftingInput::fromGrid(width, height, gridStacks(grid, width, height)));
    return crafted ? std::move(*crafted) : ItemStack();
}

// input's top and left locate the occupied rectangle in the grid. They are fixed before the loop,
// so cells that run empty do not shift it.
void ResultSlot::onTake(MenuPlayer&, ItemStack&) {
    const CraftingInput input = CraftingInput::fromGrid(gridWidth_, gridHeight_, gridStacks(*grid_, gridWidth_, gridHeight_));
    for (int row = 0; row < input.height; ++row)
        for (int column = 0; column < input.width; ++column) {
            // In a 3 x 3 grid with top and left both 1, row 1, column 0 of the input is cell 2 * 3
            // + 1 = 7.
            const int cell = (input.top + row) * gridWidth_ + input.left + column;
            if (!grid_->item(cell).isEmpty()) grid_->removeItem(cell, 1);
        }
}

}  // namespace drovik
