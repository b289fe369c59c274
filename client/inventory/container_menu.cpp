/*
 * Turns clicks on menu slots into moves of stacks between the slots, the cursor and the player's
 * inventory. clicked refuses slot indices that do not exist, and applyClick picks the rule by
 * click type; with a listener set, the slots are copied before the click and compared after it.
 * The rules ask the slot for permission through mayTake and mayPlace, and tell it through onTake
 * when items leave. A drag spans several clicks, which share dragStatus_, dragType_ and
 * dragSlots_; until its end phase it only gathers slots, and a click of another type cancels it.
 */
#include "client/inventory/container_menu.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "client/app/core/saturate.h"
#include "client/inventory/inventory.h"

namespace drovik {

namespace {

// A count beyond the 32-bit range stops at the nearest end instead of wrapping to the other sign.
int32_t clampCount(int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)); }

// Whether a listener is told about the slot: emptied, or item, count or damage changed.
bool reportedChange(const ItemStack& before, const ItemStack& now) {
    // Two empty stacks are equal here, whatever id or damage they still carry.
    if (now.isEmpty()) return !before.isEmpty();
    return now.id != before.id || now.count != before.count || now.damage != before.damage;
}

}  // namespace

bool ContainerMenu::mayCollectFrom(const ItemStack&, const Slot&) const { return true; }

bool ContainerMenu::mayDragTo(const Slot&) const { return true; }

void ContainerMenu::slotsChanged(Container&) {}

void ContainerMenu::removed() {
    if (onRemoved) onRemoved();
    if (!carried_.isEmpty()) giveBack(carried_);
    // Clearing the cursor keeps a second call from giving the same stack back again.
    carried_ = ItemStack();
}

void ContainerMenu::giveBack(ItemStack& stack) {
    if (stack.isEmpty() || player_.inventory == nullptr) return;
    // The callback receives what the inventory could not hold and passes it to the player's drop
    // handler.
    player_.inventory->addOrDrop(stack, [this](const ItemStack& rest) {
        if (!rest.isEmpty()) drop(rest);
    });
}

ItemStack ContainerMenu::finishQuickMove(Slot& slot, const ItemStack& before, bool moved, bool dropRest) {
    if (!moved) return ItemStack();
    if (!slot.stack().isEmpty())
        slot.container->setChanged();
    else
        slot.setByAction(ItemStack());
    // An unchanged count means that nothing was taken, so the slot is not told. The empty result
    // also ends the repetition in quickMoveClick.
    if (slot.stack().count == before.count) return ItemStack();
    ItemStack left = slot.stack();
    slot.onTake(player_, left);
    if (dropRest && !left.isEmpty()) drop(left);
    return before;
}

void ContainerMenu::drop(const ItemStack& stack) const {
    if (player_.drop) player_.drop(stack);
}

void ContainerMenu::addToCarried(int64_t n) { carried_.count = clampCount(int64_t{carried_.count} + n); }

void ContainerMenu::clicked(int slot, int button, ClickType type) {
    // -999 and -1 pass, while -2 or an index equal to slotCount() is refused before the listener
    // could hear of it.
    if (slot != kOutside && (slot < -1 || slot >= slotCount())) return;
    if (!clickListener) {
        applyClick(slot, button, type);
        return;
    }
    // Full copies are needed because the click changes the stacks in place.
    std::vector<ItemStack> snapshot;
    snapshot.reserve(slots_.size());
    for (const auto& s : slots_) snapshot.push_back(s->stack());
    applyClick(slot, button, type);
    ChangedSlots changed;
    // The second bound keeps the comparison inside the snapshot should the click have added slots.
    for (size_t n = 0; n < slots_.size() && n < snapshot.size(); ++n) {
        const ItemStack& now = slots_[n]->stack();
        if (reportedChange(snapshot[n], now)) changed.emplace_back(static_cast<int>(n), now);
    }
    // Called even when no slot changed, then with an empty list. The carried stack is the one left
    // after the click.
    clickListener(slot, button, type, changed, carried_);
}

void ContainerMenu::applyClick(int slot, int button, ClickType type) {
    if (type == ClickType::Drag) {
        dragClick(slot, button);
        return;
    }
    // The click that interrupts a drag is used up by cancelling it; its own rule does not run.
    if (dragStatus_ != 0) {
        resetDrag();
        return;
    }
    switch (type) {
    case ClickType::Pickup:
    case ClickType::QuickMove:
        if (button != 0 && button != 1) return;
        if (slot == kOutside) {
            outsideClick(button);
        } else if (slot >= 0) {
            if (type == ClickType::QuickMove)
                quickMoveClick(slot);
            else
                pickupClick(this->slot(slot), button);
        }
        return;
    case ClickType::Swap:
        // The inventory is checked here because swapClick dereferences it without a test of its
        // own.
        if (player_.inventory != nullptr && ((button >= 0 && button <= 8) || button == Inventory::kOffhand) && slot >= 0)
            swapClick(this->slot(slot), button);
        return;
    case ClickType::Clone:
        if (player_.creative && carried_.isEmpty() && slot >= 0 && !this->slot(slot).stack().isEmpty())
            carried_ = this->slot(slot).cloneStack();
        return;
    case ClickType::Throw:
        if (carried_.isEmpty() && slot >= 0) throwClick(this->slot(slot), button);
        return;
    case ClickType::CollectAll:
        if (slot >= 0) collectClick(this->slot(slot), button);
        return;
    default:
        return;
    }
}

void ContainerMenu::outsideClick(int button) {
    if (carried_.isEmpty()) return;
    if (button == 0) {
        drop(carried_);
        carried_ = ItemStack();
    } else {
        // Any button but the left one lets a single item go and keeps the rest on the cursor.
        const ItemStack one = carried_.split(1);
        drop(one);
    }
}

void ContainerMenu::pickupClick(Slot& slot, int button) {
    // A copy, since taking or inserting changes the slot while the old content is still needed
    // below.
    const ItemStack s = slot.stack();
    if (s.isEmpty()) {
        // insertStack returns what did not go in, and that becomes the carried stack.
        if (!carried_.isEmpty()) carried_ = slot.insertStack(carried_, button == 0 ? carried_.count : 1);
    } else if (slot.mayTake(player_)) {
        // With an empty cursor, a left click on 7 items asks for all 7 and a right click for 7 - 3
        // = 4.
        if (carried_.isEmpty()) {
            // The larger half for the right button, without overflowing at the largest count.
            const int n = button == 0 ? s.count : s.count - s.count / 2;
            ItemStack taken;
            if (slot.tryTake(n, INT32_MAX, player_, taken)) {
                carried_ = std::move(taken);
                slot.onTake(player_, carried_);
            }
        } else if (slot.mayPlace(carried_)) {
            if (sameItem(s, carried_)) {
                carried_ = slot.insertStack(carried_, button == 0 ? carried_.count : 1);
            } else if (carried_.count <= slot.maxStackSizeFor(carried_)) {
                ItemStack old = std::move(carried_);
                carried_ = s;
                slot.setByAction(std::move(old));
            }
        } else if (sameItem(s, carried_)) {
            // The room left on the cursor: 60 carried of at most 64 leaves 4.
            const int64_t limit = int64_t{carried_.maxStackSize()} - carried_.count;
            ItemStack taken;
            if (slot.tryTake(s.count, clampCount(limit), player_, taken)) {
                addToCarried(taken.count);
                slot.onTake(player_, taken);
            }
        }
    }
    // Reached on each path, including those that moved nothing.
    slot.container->setChanged();
}

void ContainerMenu::quickMoveClick(int index) {
    Slot& slot = this->slot(index);
    if (!slot.mayTake(player_)) return;
    // Repeats while the slot shows the same item again, as a crafting result does once its inputs
    // are used. quickMove must return an empty stack when nothing moved, or the loop would not
    // end.
    ItemStack moved = quickMove(index);
    while (!moved.isEmpty() && slot.stack().id == moved.id) moved = quickMove(index);
}

void ContainerMenu::swapClick(Slot& slot, int b) {
    Inventory& inventory = *player_.inventory;
    // The slot shows the very position it would be swapped with: exchanging a stack with itself
    // changes nothing (and splitting an over-full stack "into" it would make items).
    if (slot.container == &inventory && slot.index == b) return;
    // Both sides are copied first, because each branch overwrites one of them before it has
    // finished with the other.
    const ItemStack i = inventory.item(b);
    const ItemStack s = slot.stack();
    if (i.isEmpty()) {
        if (!s.isEmpty() && slot.mayTake(player_)) {
            inventory.setItem(b, s);
            slot.onSwapped(s.count);
            slot.setByAction(ItemStack());
            // onTake may change the stack it is given, so it gets a copy of its own.
            ItemStack taken = s;
            slot.onTake(player_, taken);
        }
        return;
    }
    if (s.isEmpty()) {
        if (!slot.mayPlace(i)) return;
        // With 64 in the hotbar and a slot limit of 16, 16 go into the slot and 48 stay where they
        // were.
        const int k = std::min(i.maxStackSize(), slot.maxStackSize());
        if (i.count > k) {
            slot.setByAction(inventory.item(b).split(k));
            // The split changed the stack directly, without setItem, so the inventory has to be
            // told separately.
            inventory.setChanged();
        } else {
            inventory.setItem(b, ItemStack());
            slot.setByAction(i);
        }
        return;
    }
    // Both sides hold items, so the slot must allow its own stack to leave and the other one to
    // enter.
    if (!slot.mayTake(player_) || !slot.mayPlace(i)) return;
    ItemStack taken = s;
    const int k = slot.maxStackSizeFor(i);
    // Part of the hotbar stack stays at its position, which leaves no place there for the slot's
    // old stack. That one is added to the inventory as a whole, and what does not fit is dropped.
    if (i.count > k) {
        slot.setByAction(inventory.item(b).split(k));
        inventory.setChanged();
        slot.onTake(player_, taken);
        ItemStack rest = s;
        inventory.add(rest);
        if (!rest.isEmpty()) drop(rest);
    } else {
        inventory.setItem(b, s);
        slot.setByAction(i);
        slot.onTake(player_, taken);
    }
}

void ContainerMenu::throwClick(Slot& slot, int button) {
    // Fixed before the first take, so the repeats below ask for the same number again.
    const int n = button == 0 ? 1 : slot.stack().count;
    if (!player_.canDrop) return;
    ItemStack t = slot.takeStack(n, INT32_MAX, player_);
    if (!t.isEmpty()) drop(t);
    if (button != 1) return;
    // Goes on for a slot that refills with the same item, and stops when the item changes, nothing
    // comes out or the player may no longer drop.
    while (!t.isEmpty() && slot.stack().id == t.id && player_.canDrop) {
        t = slot.takeStack(n, INT32_MAX, player_);
        if (!t.isEmpty()) drop(t);
    }
}

void ContainerMenu::collectClick(Slot& clicked, int button) {
    if (carried_.isEmpty()) return;
    // Collecting needs a clicked slot that is empty or may not be taken from.
    if (!clicked.stack().isEmpty() && clicked.mayTake(player_)) return;
    const int count = slotCount();
    // The first pass leaves full stacks alone and the second takes from them too. With 10 carried
    // and slots of 64 and 20, the first pass brings 20 for a total of 30, then the second takes
    // the missing 34.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < count && carried_.count < carried_.maxStackSize(); ++k) {
            Slot& t = slot(button == 0 ? k : count - 1 - k);
            const ItemStack& held = t.stack();
            if (held.isEmpty()) continue;
            if (pass == 0 && held.count >= held.maxStackSize()) continue;
            if (!canMergeInto(&t, carried_, true) || !t.mayTake(player_) || !mayCollectFrom(carried_, t)) continue;
            // The room on the cursor is the limit, so collecting does not push the carried stack
            // past its maximum.
            const ItemStack taken = t.takeStack(t.stack().count, carried_.maxStackSize() - carried_.count, player_);
            addToCarried(taken.isEmpty() ? 0 : taken.count);
        }
    }
}

void ContainerMenu::dragClick(int slot, int button) {
    // For a right-button drag, button 4 starts it (phase 0, kind 1), 5 adds a slot and 6 ends it.
    const int phase = button & 3;
    const int kind = (button >> 2) & 3;
    const int previous = dragStatus_;
    dragStatus_ = phase;
    // Allowed are a phase equal to the stored status and the step from 1 to 2. A second start
    // during a drag therefore cancels it instead of beginning anew.
    if (!(previous == 1 && phase == 2) && phase != previous) {
        resetDrag();
        return;
    }
    if (carried_.isEmpty()) {
        resetDrag();
        return;
    }
    if (phase == 0) {
        dragType_ = kind;
        if (isValidDragType(kind, player_)) {
            // Starting moves the status straight to 1, so the next click may add a slot or end the
            // drag.
            dragStatus_ = 1;
            dragSlots_.clear();
        } else {
            resetDrag();
        }
        return;
    }
    if (phase == 1) {
        if (slot < 0 || slot >= slotCount()) return;
        Slot& s = this->slot(slot);
        // Each slot must be able to get at least one item: with 3 carried, a fourth slot is
        // refused unless this is the creative drag. The search keeps a slot from being listed
        // twice.
        if (canMergeInto(&s, carried_, true) && s.mayPlace(carried_) &&
            (dragType_ == 2 || carried_.count > static_cast<int>(dragSlots_.size())) && mayDragTo(s) &&
            std::find(dragSlots_.begin(), dragSlots_.end(), slot) == dragSlots_.end())
            dragSlots_.push_back(slot);
        return;
    }
    if (phase != 2) {
        resetDrag();
        return;
    }
    if (dragSlots_.empty()) {
        dragStatus_ = 0;
        return;
    }
    // A drag over one slot acts as a plain click there, with kind 0 as the left button and 1 as
    // the right. The drag state is cleared first.
    if (dragSlots_.size() == 1) {
        const int only = dragSlots_.front();
        dragSlots_.clear();
        dragStatus_ = 0;
        if (dragType_ == 0 || dragType_ == 1) pickupClick(this->slot(only), dragType_);
        return;
    }
    const ItemStack m = carried_;
    const int collected = static_cast<int>(dragSlots_.size());
    // The share is fixed before the loop: 10 items over 3 slots with kind 0 give 3 each, and 1
    // stays on the cursor.
    const int perSlot = dragAmountPerSlot(collected, dragType_, m);
    int64_t left = carried_.count;
    for (const int index : dragSlots_) {
        Slot& t = this->slot(index);
        // Checked again because the slots may have changed since they were added. carried_ keeps
        // its full count during the loop; left tracks what remains.
        if (!canMergeInto(&t, carried_, true) || !t.mayPlace(carried_) ||
            !(dragType_ == 2 || carried_.count >= collected) || !mayDragTo(t))
            continue;
        const int64_t e = t.stack().isEmpty() ? 0 : t.stack().count;
        // n is the slot's new total and not the amount added. With 63 held, a share of 3 and a
        // limit of 64 it is 64, which uses up one item.
        int64_t n = std::min({e + perSlot, int64_t{m.maxStackSize()}, int64_t{t.maxStackSize()}});
        // Only the creative full-stack drag may place more than the cursor holds.
        if (dragType_ != 2) n = std::min(n, e + std::max<int64_t>(left, 0));
        // A slot gets at least one item or nothing: a drag never takes from a slot.
        if (n <= e) continue;
        left -= n - e;
        t.setByAction(m.copyWithCount(static_cast<int32_t>(n)));
    }
    // A creative full-stack drag can leave a count at or below 0: an empty cursor.
    carried_ = m.copyWithCount(clampCount(left));
    resetDrag();
}

bool ContainerMenu::canMergeInto(const Slot* slot, const ItemStack& stack, bool ignoreStackCount) {
    if (slot == nullptr || slot->stack().isEmpty()) return true;
    const ItemStack& held = slot->stack();
    if (!sameItem(held, stack)) return false;
    // Summed in 64 bits so that two large counts cannot overflow. With ignoreStackCount a slot
    // that is exactly full still passes, and a drag then places nothing in it.
    const int64_t total = int64_t{held.count} + (ignoreStackCount ? 0 : stack.count);
    return total <= stack.maxStackSize();
}

int ContainerMenu::dragAmountPerSlot(int slotCount, int dragKind, const ItemStack& stack) {
    switch (dragKind) {
    case 0:
        return floorToInt(static_cast<double>(std::floor(static_cast<float>(stack.count) / static_cast<float>(slotCount))));
    case 1:
        return 1;
    case 2:
        return stack.maxStackSize();
    default:
        return stack.count;
    }
}

bool ContainerMenu::isValidDragType(int kind, const MenuPlayer& player) {
    return kind == 0 || kind == 1 || (kind == 2 && player.creative);
}

Slot* ContainerMenu::addSlot(std::unique_ptr<Slot> slot) {
    // Set before the slot is appended, so the index equals its position in slots_.
    slot->menuIndex = slotCount();
    slots_.push_back(std::move(slot));
    // The pointer stays valid when the vector grows, since the vector holds owning pointers and
    // not the slots themselves.
    return slots_.back().get();
}

void ContainerMenu::addPlayerInventorySlots(Container& inventory, int x, int y) {
    // Row 1, column 2 is inventory position 20 at (x + 36, y + 18). These slots come before the
    // hotbar in menu order although their inventory positions are higher.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 9; ++c) addSlot(std::make_unique<Slot>(&inventory, 9 + 9 * r + c, x + 18 * c, y + 18 * r));
    for (int i = 0; i < 9; ++i) addSlot(std::make_unique<Slot>(&inventory, i, x + 18 * i, y + 58));
}

bool ContainerMenu::mergeIntoRange(ItemStack& stack, int begin, int end, bool reverse) {
    // A range reaching outside the menu is cut to the slots that exist.
    begin = std::max(begin, 0);
    end = std::min(end, slotCount());
    if (begin >= end) return false;
    const int span = end - begin;
    auto at = [&](int k) -> Slot& { return slot(reverse ? end - 1 - k : begin + k); };
    bool moved = false;
    const int64_t itemMax = stack.maxStackSize();
    // Items that do not stack, and damaged ones, skip merging and can only go into an empty slot.
    if (itemMax > 1 && !(stack.isDamageable() && stack.damage > 0)) {
        for (int k = 0; k < span && !stack.isEmpty(); ++k) {
            Slot& t = at(k);
            ItemStack& held = t.stack();
            // The stack being moved may lie in the range itself: it never merges into itself.
            if (&held == &stack || held.isEmpty() || !sameItem(held, stack)) continue;
            const int64_t limit = std::min<int64_t>(itemMax, t.maxStackSize());
            // With 40 held, 30 to move and a limit of 64, the sum of 70 is too large: the slot
            // takes 24 and 6 stay in the stack.
            const int64_t j = int64_t{held.count} + stack.count;
            if (j <= limit) {
                held.count = static_cast<int32_t>(j);
                stack.count = 0;
            } else if (held.count < limit) {
                stack.count -= static_cast<int32_t>(limit - held.count);
                held.count = static_cast<int32_t>(limit);
            } else {
                continue;
            }
            // The held stack was changed through a reference, so the container has to be told
            // here.
            t.container->setChanged();
            moved = true;
        }
    }
    if (!stack.isEmpty()) {
        for (int k = 0; k < span; ++k) {
            Slot& t = at(k);
            if (!t.stack().isEmpty() || !t.mayPlace(stack)) continue;
            // A stack of 64 for a slot that holds 16 places 16 and leaves 48 with the caller.
            const int64_t n = std::min({int64_t{stack.count}, int64_t{t.maxStackSize()}, itemMax});
            if (n < 1) break;
            ItemStack placed = stack.copyWithCount(static_cast<int32_t>(n));
            stack.count -= static_cast<int32_t>(n);
            t.setByAction(std::move(placed));
            t.container->setChanged();
            moved = true;
            break;
        }
    }
    return moved;
}

void ContainerMenu::clearContainer(Container& container) {
    for (int n = 0, size = container.size(); n < size; ++n) {
        // The stack is taken out and its position emptied before it is given back, so it is not in
        // two places at once.
        ItemStack moved = std::move(container.item(n));
        container.item(n) = ItemStack();
        if (!moved.isEmpty()) giveBack(moved);
    }
}

void ContainerMenu::resetDrag() {
    // dragType_ keeps its last value; dragClick reads it only in the phases after a start, which
    // sets it anew.
    dragStatus_ = 0;
    dragSlots_.clear();
}

}  // namespace drovik
