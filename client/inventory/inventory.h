#pragma once
// The player's inventory: 41 stack positions and the selected hotbar position.
//
//   0-8    hotbar            36 feet armour     38 chest armour    40 offhand
//   9-35   main storage      37 legs armour     39 head armour
//
// The "main" positions below are 0-35 (hotbar included). Items given to the player go to the
// selected position, then the offhand, then 0-35, and only where the same item already lies with
// room; new stacks start in the first empty main position; nothing is ever added to 36-39. A
// position holding more than its limit (a save or a server can leave one) neither gains nor loses
// items through these rules. Main thread only; nothing here fails loudly: out-of-range positions
// read and write the spare empty stack (see Container).
#include <array>
#include <cstdint>
#include <functional>

#include "client/data/container.h"

namespace drovik {

class Inventory : public Container {
public:
    static constexpr int kPositions = 41;
    static constexpr int kHotbar = 9;
    static constexpr int kMain = 36;
    static constexpr int kFeet = 36, kLegs = 37, kChest = 38, kHead = 39;
    static constexpr int kOffhand = 40;

    // The selected hotbar position 0-8 (the main hand), written directly by the game.
    int selected = 0;
    // Set while the player is in creative mode: add then reports success for what does not fit
    // and discards it.
    bool creative = false;
    std::array<ItemStack, kPositions> items;

    int size() const override { return kPositions; }
    ItemStack& item(int n) override {
        return static_cast<unsigned>(n) < static_cast<unsigned>(kPositions) ? items[static_cast<size_t>(n)]
                                                                            : emptyStack();
    }

    // Adds the stack anywhere (addToSlot with -1); the stack's count is lowered by what went in.
    bool add(ItemStack& stack) { return addToSlot(-1, stack); }
    // Adds the stack at position p (0-40), or anywhere for -1. A damaged stack of a damageable
    // item goes whole into p (replacing what lies there) or into the first empty main position.
    // Any other stack is filled in pass after pass while each pass places something. True when
    // everything went in; false with the rest left in the caller's stack (earlier passes may have
    // placed part of it) unless creative is set, which empties the stack and answers true.
    bool addToSlot(int position, ItemStack& stack);
    // Fills the position with room for the stack (slotWithRoomFor), else the first empty main
    // position; returns the count left (the stack's count when nothing had room).
    int fillAny(const ItemStack& stack);
    // Fills one position (empty, or holding the same item: this is not checked) up to the smaller
    // of the item maximum and 99; returns the count left. A position with no room, or one that does
    // not exist, takes nothing.
    int fillSlot(int position, const ItemStack& stack);
    // Gives a stack back to the player: what fits goes where add would put it, the rest is handed
    // whole to the callback (when set), and the stack keeps that rest.
    void addOrDrop(ItemStack& stack, const std::function<void(const ItemStack&)>& drop);
    // One item, or the whole stack, taken out of the selected position; empty when it is empty.
    ItemStack takeFromSelected(bool whole);
    // The first main position holding a non-empty stack of the same item; -1 when none.
    int findStack(const ItemStack& stack) const;
    // Pick-block of an item the inventory lacks (creative): selects freeHotbarSlot() and puts the
    // stack there; what was there moves to the first empty main position, or is lost when there is
    // none.
    void pickIntoHotbar(ItemStack&& stack);
    // Pick-block of a stack at position 9 or above: selects freeHotbarSlot() and exchanges the
    // whole stacks there and at n. Nothing happens for a position that does not exist.
    void pickFromSlot(int n);
    // The first empty hotbar position from selected upwards, wrapping after 8; selected when the
    // hotbar is full.
    int freeHotbarSlot() const;
    // Whether the stack can join the position's stack: same item, a stackable and undamaged one,
    // and a count below min(item maximum, 99).
    bool hasRoomFor(const ItemStack& positionStack, const ItemStack& stack) const;
    // The selected position, the offhand, then 0-35: the first with room for the stack; -1.
    int slotWithRoomFor(const ItemStack& stack) const;
    // The items of that id in the main positions and the offhand (armour is not counted).
    int countItem(uint16_t id) const;
    // The first empty main position; -1 when none.
    int firstEmptySlot() const;

private:
    // The stack at n, or an empty one for a position that does not exist.
    const ItemStack& at(int n) const;
    // How many of the stack position n can still take: the slot limit less its count (0 or less
    // when it is full or over-full).
    int roomAt(int n, const ItemStack& stack) const;
};

}  // namespace drovik
