#pragma once
// Slots: one position of a container as a menu shows it (where it is drawn, and the rules for
// putting items in and taking them out), and the player record every menu is built with. The
// click, drag and quick-move rules of the menus ask these operations how much may go in or come
// out; the stacks themselves always live in the containers. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "client/data/container.h"
#include "client/data/item_registry.h"

namespace drovik {

class Inventory;

// The player as a menu sees it.
struct MenuPlayer {
    // The player's inventory; may be null (no swaps, nothing given back).
    Inventory* inventory = nullptr;
    bool creative = false;
    // Throw clicks are allowed.
    bool canDrop = false;
    // Drops a stack into the world in front of the player; may be empty (the stack is then lost).
    std::function<void(const ItemStack&)> drop;
};

class Slot {
public:
    Container* container;  // not owned
    int32_t index;         // position in the container
    int32_t menuIndex = -1;  // position in the menu's slot list, set when the menu adds the slot
    int32_t x;  // left edge of the 16 x 16 item area, GUI pixels from the panel's left edge
    int32_t y;  // its top edge

    Slot(Container* slotContainer, int32_t slotIndex, int32_t slotX, int32_t slotY)
        : container(slotContainer), index(slotIndex), x(slotX), y(slotY) {}
    virtual ~Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // The stack the container holds at the slot's position, read or changed in place.
    ItemStack& stack() const { return container->item(index); }

    // Stores the stack in the container (which marks itself changed).
    virtual void set(ItemStack stack);
    // The form the player's actions use.
    virtual void setByAction(ItemStack stack);
    virtual bool mayPlace(const ItemStack& stack) const;
    virtual bool mayTake(const MenuPlayer& player) const;
    // The slot's own limit (the container's, 99, unless the class says otherwise).
    virtual int maxStackSize() const;
    virtual ItemStack remove(int count);
    // After the player took items out; marks the container changed.
    virtual void onTake(MenuPlayer& player, ItemStack& taken);
    // After a quick move took stacks out of a result or output slot; nothing here.
    virtual void onQuickMoved(const ItemStack& left, const ItemStack& before);
    // A hotbar swap moves `count` items out of the slot; nothing here.
    virtual void onSwapped(int count);
    // The GUI sprite drawn while the slot is empty; none here.
    virtual std::string emptyIcon() const;
    virtual bool isActive() const;
    // A copy of the slot's stack with the item maximum as count; empty for an empty slot.
    virtual ItemStack cloneStack() const;

    // The smaller of the item maximum and the slot's limit.
    int maxStackSizeFor(const ItemStack& stack) const;
    // Puts up to n items of the stack in and returns the rest.
    ItemStack insertStack(ItemStack stack, int n);
    // Takes up to min(count, limit) items out; true with them in `out` when something was taken.
    bool tryTake(int count, int limit, const MenuPlayer& player, ItemStack& out);
    // tryTake, then onTake with what was taken; the taken stack, or an empty one.
    ItemStack takeStack(int count, int limit, MenuPlayer& player);
};

// One of the four armour places of the player's inventory: one item, of its equipment slot only.
class ArmorSlot : public Slot {
public:
    ArmorSlot(Container* slotContainer, int32_t slotIndex, int32_t slotX, int32_t slotY, EquipmentSlot equipment,
              std::string sprite)
        : Slot(slotContainer, slotIndex, slotX, slotY), equipment_(equipment), sprite_(std::move(sprite)) {}

    bool mayPlace(const ItemStack& stack) const override;
    int maxStackSize() const override { return 1; }
    std::string emptyIcon() const override { return sprite_; }

private:
    EquipmentSlot equipment_;
    std::string sprite_;
};

class OffhandSlot : public Slot {
public:
    using Slot::Slot;
    std::string emptyIcon() const override { return "container/slot/shield"; }
};

// The result of a crafting grid laid out row by row, gridWidth a row: nothing may be put in, and
// taking the result consumes one item from every occupied cell of the grid's occupied rectangle.
class ResultSlot : public Slot {
public:
    ResultSlot(Container* result, int32_t slotIndex, int32_t slotX, int32_t slotY, Container* grid, int32_t gridWidth,
               int32_t gridHeight)
        : Slot(result, slotIndex, slotX, slotY), grid_(grid), gridWidth_(gridWidth), gridHeight_(gridHeight) {}

    bool mayPlace(const ItemStack&) const override { return false; }
    void onTake(MenuPlayer& player, ItemStack& taken) override;

private:
    Container* grid_;  // not owned
    int32_t gridWidth_;
    int32_t gridHeight_;
};

// What the published recipes make of a grid's first width x height positions (row by row); an
// empty stack for no match, and while no recipes are published.
ItemStack craftedResult(Container& grid, int32_t width, int32_t height);

}  // namespace drovik
