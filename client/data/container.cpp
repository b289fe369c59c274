/*
 * Builds the default editing operations on the virtual item(), so a container kind that supplies
 * its positions gets them, with setChanged reporting changes.
 */
#include "client/data/container.h"

#include <algorithm>
#include <utility>

namespace drovik {

void Container::setItem(int n, const ItemStack& stack) {
    item(n) = stack;
    setChanged();
}

ItemStack Container::removeItem(int n, int count) {
    ItemStack& stored = item(n);
    if (stored.isEmpty() || count <= 0) return ItemStack();
    // With 64 stored, asking for 10 leaves 54, and asking for 100 takes 64.
    const int32_t k = std::min(count, stored.count);
    ItemStack taken = stored.copyWithCount(k);
    stored.count -= k;
    if (!taken.isEmpty()) setChanged();
    return taken;
}

void Container::clear() {
    for (int n = 0, end = size(); n < end; ++n) item(n) = ItemStack();
    setChanged();
}

ItemStack ResultContainer::removeItem(int n, int /*count*/) {
    if (n != 0) return ItemStack();
    ItemStack& stored = item(0);
    if (stored.isEmpty()) return ItemStack();
    ItemStack taken = std::move(stored);
    // Moving may leave the count behind, so the position is emptied explicitly.
    stored = ItemStack();
    return taken;
}

}  // namespace drovik
