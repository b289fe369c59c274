#include "client/app/core/shared_tables.h"

#include <mutex>
#include <utility>

namespace drovik {
namespace {

// One published table behind its own mutex. The mutex is held only while the pointer is copied
// or swapped; the table a publication replaces is released after the lock is let go.
template <class T>
class Slot {
public:
    std::shared_ptr<const T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::shared_ptr<const T> value) {
        {
            std::lock_guard lock(mutex_);
            value_.swap(value);
        }
        // `value` now holds the previous table, released here outside the lock.
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> value_;
};

Slot<CreativeTabs>& creativeTabsSlot() {
    static Slot<CreativeTabs> slot;
    return slot;
}
Slot<ItemRegistry>& itemRegistrySlot() {
    static Slot<ItemRegistry> slot;
    return slot;
}
// Made once and never freed: the detached recipe-loading thread may publish during exit, after
// static objects are gone.
Slot<RecipeManager>& recipeSlot() {
    static Slot<RecipeManager>* slot = new Slot<RecipeManager>;
    return *slot;
}

}  // namespace

std::shared_ptr<const CreativeTabs> sharedCreativeTabs() { return creativeTabsSlot().get(); }
void setCreativeTabs(std::shared_ptr<const CreativeTabs> tabs) { creativeTabsSlot().set(std::move(tabs)); }

std::shared_ptr<const ItemRegistry> sharedItemRegistry() { return itemRegistrySlot().get(); }
bool itemRegistryReady() { return itemRegistrySlot().get() != nullptr; }
void setItemRegistry(std::shared_ptr<const ItemRegistry> registry) { itemRegistrySlot().set(std::move(registry)); }

std::shared_ptr<const RecipeManager> recipeManager() { return recipeSlot().get(); }
void setRecipeManager(std::shared_ptr<const RecipeManager> recipes) { recipeSlot().set(std::move(recipes)); }

}  // namespace drovik
