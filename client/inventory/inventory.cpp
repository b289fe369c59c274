/*
 * Places, finds and takes out stacks in the player's fixed array of positions. Adding follows one
 * path: slotWithRoomFor or firstEmptySlot chooses a position, roomAt says how much it can take,
 * and fillSlot writes it. fillAny does this once, addToSlot repeats it while items still go in,
 * and addOrDrop cuts a stack into parts that fit. The two pick methods first move the selection
 * and then put a stack there.
 */
#include "client/inventory/inventory.h"

#include <algorithm>
#include <utility>

namespace drovik {

namespace {

// One comparison covers both ends, since a negative n becomes a huge unsigned value: -1 turns into
// 4294967295. end must not be negative.
bool inRange(int n, int end) { return static_cast<unsigned>(n) < static_cast<unsigned>(end); }

}  // namespace

const ItemStack& Inventory::at(int n) const {
    static const ItemStack kNone;
    return inRange(n, kPositions) ? items[static_cast<size_t>(n)] : kNone;
}

// With a limit of 64, a position holding 60 has room for 4 and one holding 70 gives -6, so callers
// must test for 0 or less. An empty position has no item of its own, so the incoming stack's
// maximum applies.
int Inventory::roomAt(int n, const ItemStack& stack) const {
    const ItemStack& here = at(n);
    if (here.isEmpty()) return std::min(stack.maxStackSize(), maxStackSize());
    return std::min(here.maxStackSize(), maxStackSize()) - here.count;
}

bool Inventory::hasRoomFor(const ItemStack& positionStack, const ItemStack& stack) const {
    if (positionStack.isEmpty() || !sameItem(positionStack, stack)) return false;
    const int32_t itemMax = positionStack.maxStackSize();
    if (itemMax <= 1 || (positionStack.isDamageable() && positionStack.damage > 0)) return false;
    return positionStack.count < std::min(itemMax, maxStackSize());
}

int Inventory::slotWithRoomFor(const ItemStack& stack) const {
    // selected is written from outside this class, so it is read through at(), which gives an
    // out-of-range value the empty stack.
    if (hasRoomFor(at(selected), stack)) return selected;
    if (hasRoomFor(items[kOffhand], stack)) return kOffhand;
    for (int n = 0; n < kMain; ++n)
        if (hasRoomFor(items[static_cast<size_t>(n)], stack)) return n;
    return -1;
}

int Inventory::firstEmptySlot() const {
    for (int n = 0; n < kMain; ++n)
        if (items[static_cast<size_t>(n)].isEmpty()) return n;
    return -1;
}

int Inventory::fillSlot(int position, const ItemStack& stack) {
    const int left = stack.count;
    if (!inRange(position, kPositions)) return left;
    // An over-full position has no room (not a negative one that would take items out).
    const int k = std::min(left, roomAt(position, stack));
    if (k <= 0) return left;
    ItemStack& here = items[static_cast<size_t>(position)];
    if (here.isEmpty()) {
        // Copying the whole stack carries over its other data; only the count is then cut to what
        // fits.
        here = stack;
        here.count = k;
    } else {
        here.count += k;
    }
    return left - k;
}

int Inventory::fillAny(const ItemStack& stack) {
    int position = slotWithRoomFor(stack);
    if (position < 0) position = firstEmptySlot();
    if (position < 0) return stack.count;
    return fillSlot(position, stack);
}

bool Inventory::addToSlot(int position, ItemStack& stack) {
    if (stack.isEmpty()) return false;
    if (stack.damage > 0 && stack.isDamageable()) {
        // A worn tool never joins another stack: it goes whole into one position.
        const int target = position == -1 ? firstEmptySlot() : inRange(position, kPositions) ? position : -1;
        if (target < 0) {
            if (!creative) return false;
            stack.count = 0;
            return true;
        }
        items[static_cast<size_t>(target)] = std::move(stack);
        stack = ItemStack();
        return true;
    }
    // Each pass fills one position. With a limit of 64 and an empty inventory, 70 items put 64 in
    // position 0, then 6 in position 1. The comparison with before ends the loop when a pass
    // places nothing.
    int before;
    do {
        before = stack.count;
        stack.count = position == -1 ? fillAny(stack) : fillSlot(position, stack);
    } while (!stack.isEmpty() && stack.count < before);
    if (stack.count <= 0) return true;
    if (!creative) return false;
    stack.count = 0;
    return true;
}

// Only parts that fit reach addToSlot, so its creative discard never applies here: even in
// creative mode the rest goes to the callback.
void Inventory::addOrDrop(ItemStack& stack, const std::function<void(const ItemStack&)>& drop) {
    while (!stack.isEmpty()) {
        int position = slotWithRoomFor(stack);
        if (position < 0) position = firstEmptySlot();
        // The slot limit (not the bare item maximum, which the data may set above 99) bounds the
        // part, so every part goes in whole; each pass places at least one item.
        const int k = position < 0 ? 0 : std::min(stack.count, roomAt(position, stack));
        if (k <= 0) {
            if (drop) drop(stack);
            return;
        }
        ItemStack part = stack.copyWithCount(k);
        stack.count -= k;
        addToSlot(position, part);
    }
}

ItemStack Inventory::takeFromSelected(bool whole) {
    const ItemStack& held = at(selected);
    return removeItem(selected, whole ? held.count : 1);
}

int Inventory::findStack(const ItemStack& stack) const {
    for (int n = 0; n < kMain; ++n) {
        const ItemStack& here = items[static_cast<size_t>(n)];
        if (!here.isEmpty() && sameItem(here, stack)) return n;
    }
    return -1;
}

int Inventory::freeHotbarSlot() const {
    // Brings any selected value into 0-8 before the scan; -1 becomes 8, where a plain remainder
    // would stay negative.
    const int start = (selected % kHotbar + kHotbar) % kHotbar;
    for (int k = 0; k < kHotbar; ++k) {
        const int n = (start + k) % kHotbar;
        if (items[static_cast<size_t>(n)].isEmpty()) return n;
    }
    return selected;
}

void Inventory::pickIntoHotbar(ItemStack&& stack) {
    selected = freeHotbarSlot();
    ItemStack& held = item(selected);
    if (!held.isEmpty()) {
        // A non-empty held stack means the hotbar is full, so a free position found here lies in
        // main storage. The old stack must be copied there before held is overwritten.
        const int free = firstEmptySlot();
        if (free >= 0) items[static_cast<size_t>(free)] = held;
    }
    held = std::move(stack);
}

void Inventory::pickFromSlot(int n) {
    if (!inRange(n, kPositions)) return;
    selected = freeHotbarSlot();
    // If the hotbar had an empty position, the exchange leaves position n empty.
    std::swap(item(selected), items[static_cast<size_t>(n)]);
}

int Inventory::countItem(uint16_t id) const {
    // Summed in 64 bits so that huge counts cannot overflow, then capped at INT32_MAX.
    int64_t total = 0;
    auto count = [&](const ItemStack& s) {
        if (!s.isEmpty() && s.id == id) total += s.count;
    };
    for (int n = 0; n < kMain; ++n) count(items[static_cast<size_t>(n)]);
    count(items[kOffhand]);
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

}  // namespace drovik
