#pragma once
// The base of every menu that shows stacks in slots: the player's inventory menu, the block and
// server menus and the creative picker. It owns its slots and the stack carried on the cursor, and
// turns each click of a container screen into the game's click rules: pickup, quick move, hotbar
// swap, clone, throw, drag and collect. On a server a click listener receives, after each click,
// the slots whose stacks changed. Main thread only; bad input (a slot index that does not exist,
// a button no rule knows) changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "client/inventory/slot.h"

namespace drovik {

// The click modes, numbered as the game's container-click packet numbers them.
enum class ClickType : uint8_t {
    Pickup = 0,      // button 0 left, 1 right
    QuickMove = 1,   // shift-click, button 0 or 1
    Swap = 2,        // button: the inventory position 0-8 or 40 to exchange with
    Clone = 3,       // creative pick
    Throw = 4,       // button 0 one item, 1 the whole stack
    Drag = 5,        // button: phase in bits 0-1, kind in bits 2-3
    CollectAll = 6,  // double click; button 0 scans from the first slot, others from the last
};

class ContainerMenu {
public:
    // Menu index of the pointer outside the window.
    static constexpr int kOutside = -999;

    using ChangedSlots = std::vector<std::pair<int, ItemStack>>;
    // Told after every accepted click: slot, button, type, the slots whose item, count or damage
    // changed (menu index and new stack), and the carried stack. Empty in a local world.
    std::function<void(int, int, ClickType, const ChangedSlots&, const ItemStack&)> clickListener;
    // Run first when the menu is closed; may be empty.
    std::function<void()> onRemoved;

    virtual ~ContainerMenu() = default;
    ContainerMenu(const ContainerMenu&) = delete;
    ContainerMenu& operator=(const ContainerMenu&) = delete;

    // Moves the slot's stack to the other part of the menu; a copy of the stack as it was, or an
    // empty stack when nothing moved.
    virtual ItemStack quickMove(int index) = 0;
    // Whether a collect click may take from the slot.
    virtual bool mayCollectFrom(const ItemStack& carried, const Slot& slot) const;
    // Whether a drag may put items into the slot.
    virtual bool mayDragTo(const Slot& slot) const;
    // A container of the menu changed; nothing here.
    virtual void slotsChanged(Container& container);
    // The menu closes: onRemoved, then the carried stack goes back to the player.
    virtual void removed();

    // One player action on a slot (a menu index, -999 outside, -1 no slot).
    void clicked(int slot, int button, ClickType type);

    // Whether a drag may drop the stack into the slot (null or empty: yes; else the same item with
    // room, the stack's own count left out when ignoreStackCount is set).
    static bool canMergeInto(const Slot* slot, const ItemStack& stack, bool ignoreStackCount);
    // The items a drag of this kind over slotCount slots (at least 1) puts into each.
    static int dragAmountPerSlot(int slotCount, int dragKind, const ItemStack& stack);
    static bool isValidDragType(int kind, const MenuPlayer& player);

    // Takes the slot over and sets its menu index; the slot.
    Slot* addSlot(std::unique_ptr<Slot> slot);
    // The 36 plain slots of the player's inventory: positions 9-35 in three rows from (x, y), then
    // the hotbar 0-8 at y + 58.
    void addPlayerInventorySlots(Container& inventory, int x, int y);
    // Merges the stack (changed in place) into the slots [begin, end), last first when reverse is
    // set: into the same items first, then into one empty slot per call. True when anything moved.
    bool mergeIntoRange(ItemStack& stack, int begin, int end, bool reverse);
    // Empties the container and gives its stacks back to the player.
    void clearContainer(Container& container);
    void resetDrag();

    const std::vector<std::unique_ptr<Slot>>& slots() const { return slots_; }
    int slotCount() const { return static_cast<int>(slots_.size()); }
    Slot& slot(int index) const { return *slots_[static_cast<size_t>(index)]; }
    const ItemStack& carried() const { return carried_; }
    void setCarried(ItemStack stack) { carried_ = std::move(stack); }
    MenuPlayer& player() { return player_; }
    const MenuPlayer& player() const { return player_; }
    int dragStatus() const { return dragStatus_; }
    int dragType() const { return dragType_; }
    const std::vector<int>& dragSlots() const { return dragSlots_; }

protected:
    explicit ContainerMenu(MenuPlayer player) : player_(std::move(player)) {}

    // Gives a stack back to the player's inventory; what does not fit is dropped.
    void giveBack(ItemStack& stack);
    // The end of a quick move of the menus that craft or cook: after `moved` told whether the
    // merge moved anything out of the slot, the slot is marked or emptied and, when its count
    // changed, told that the player took from it (a result slot then consumes its inputs and a
    // recomputed result may take the slot's place, so what was left of the old one is dropped when
    // dropRest is set). `before` when something moved, else an empty stack.
    ItemStack finishQuickMove(Slot& slot, const ItemStack& before, bool moved, bool dropRest);

private:
    void applyClick(int slot, int button, ClickType type);
    void outsideClick(int button);
    void pickupClick(Slot& slot, int button);
    void quickMoveClick(int index);
    void swapClick(Slot& slot, int button);
    void throwClick(Slot& slot, int button);
    void collectClick(Slot& slot, int button);
    void dragClick(int slot, int button);
    void drop(const ItemStack& stack) const;
    // The carried count raised by n, clamped to the 32-bit range.
    void addToCarried(int64_t n);

    MenuPlayer player_;
    std::vector<std::unique_ptr<Slot>> slots_;
    ItemStack carried_;
    int dragStatus_ = 0;
    int dragType_ = -1;
    std::vector<int> dragSlots_;
};

}  // namespace drovik
