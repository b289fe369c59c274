#pragma once
// Process-wide tables that their loaders publish once they are built, for screens and loaders on
// any thread. A reader gets a share of ownership: a later publication replaces the slot's
// table but never frees one that a reader still holds.
#include <memory>

namespace drovik {

class CreativeTabs;
class ItemRegistry;
class RecipeManager;

// Creative inventory tabs; empty until the item loader publishes them.
std::shared_ptr<const CreativeTabs> sharedCreativeTabs();
void setCreativeTabs(std::shared_ptr<const CreativeTabs> tabs);

// The item registry; empty until it is first built or published.
std::shared_ptr<const ItemRegistry> sharedItemRegistry();
bool itemRegistryReady();
void setItemRegistry(std::shared_ptr<const ItemRegistry> registry);

// The recipes; empty until the recipe-loading thread has published them. The slot is never
// destroyed, so that thread may still publish while the process ends.
std::shared_ptr<const RecipeManager> recipeManager();
void setRecipeManager(std::shared_ptr<const RecipeManager> recipes);

}  // namespace drovik
