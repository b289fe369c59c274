/*
 * Builds the slot layout for one kind of menu and carries out its quick moves. The constructor
 * adds the container's slots first and the player's inventory slots after them, so
 * containerSlotCount_ is the border that quickMove and setSlotFromServer test indices against.
 * Slot subclasses hold the placing and taking rules; some point back to the menu and ask its
 * callbacks and properties at each use. A local crafting menu works on its own grid, whose change
 * listener recomputes the result, while a server's crafting window only shows what it is sent. The
 * name lookups at the end do not depend on a menu object.
 */
#include "client/inventory/remote_menu.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "client/app/core/text.h"
#include "client/inventory/inventory.h"

namespace drovik {

namespace {

// Enchanting item: one at a time.
class OneItemSlot : public Slot {
public:
    using Slot::Slot;
    // insertStack takes the smaller of this and the item maximum, so from a stack of 5 offered to
    // an empty slot one goes in and 4 come back.
    int maxStackSize() const override { return 1; }
};

// No shulker box inside a shulker box.
class ShulkerSlot : public Slot {
public:
    using Slot::Slot;
    // The suffix test also covers prefixed names such as "red_shulker_box".
    bool mayPlace(const ItemStack& stack) const override { return !endsWith(stack.info().name, "shulker_box"); }
};

// A result only the server fills.
class ResultOnlySlot : public Slot {
public:
    using Slot::Slot;
    // Refusing every stack also affects taking: Slot::tryTake then fails when its limit is below
    // the stack's count.
    bool mayPlace(const ItemStack&) const override { return false; }
};

// The anvil's output. It reads cost and level through the menu at each test, so a new property
// value counts at once without touching the slot.
class AnvilResultSlot : public Slot {
public:
    AnvilResultSlot(Container* c, int32_t i, int32_t sx, int32_t sy, const RemoteMenu* menu)
        : Slot(c, i, sx, sy), menu_(menu) {}
    bool mayPlace(const ItemStack&) const override { return false; }
    // Creative players always; others while the repair cost is above 0 and within their level.
    bool mayTake(const MenuPlayer& player) const override {
        if (player.creative) return true;
        // An empty std::function throws when called, so without a level source the take is refused
        // before the call.
        if (!menu_->experienceLevel) return false;
        // With a cost of 5, level 4 is refused and level 5 allowed; a cost of 0 is refused at any
        // level.
        const int cost = menu_->properties[0];
        return cost > 0 && menu_->experienceLevel() >= cost;
    }

private:
    const RemoteMenu* menu_;
};

// A furnace's output: nothing goes in, and taking from it is reported through the menu's
// outputTaken.
class FurnaceOutputSlot : public Slot {
public:
    FurnaceOutputSlot(Container* c, int32_t i, int32_t sx, int32_t sy, const RemoteMenu* menu)
        : Slot(c, i, sx, sy), menu_(menu) {}
    bool mayPlace(const ItemStack&) const override { return false; }
    // This replaces Slot::onTake, so it has to mark the container changed itself before it reports
    // the take.
    void onTake(MenuPlayer&, ItemStack&) override {
        container->setChanged();
        if (menu_->outputTaken) menu_->outputTaken();
    }

private:
    const RemoteMenu* menu_;
};

// The fuel place of the three furnace kinds. The fuel test belongs to the menu and may be
// installed after the slot is built.
class FuelSlot : public Slot {
public:
    FuelSlot(Container* c, int32_t i, int32_t sx, int32_t sy, const RemoteMenu* menu) : Slot(c, i, sx, sy), menu_(menu) {}
    // Fuel, or an empty bucket while the slot holds none.
    bool mayPlace(const ItemStack& stack) const override {
        // With no fuel test installed every stack is accepted.
        if (!menu_->isFuel || menu_->isFuel(stack)) return true;
        if (stack.info().name == "bucket") return this->stack().info().name != "bucket";
        return false;
    }

private:
    const RemoteMenu* menu_;
};

class LapisSlot : public Slot {
public:
    using Slot::Slot;
    bool mayPlace(const ItemStack& stack) const override {
        return !stack.isEmpty() && stack.info().name == "lapis_lazuli";
    }
};

// Must equal the number of slots the constructor adds for the kind before the inventory. A
// mismatch would shift the border used by quick moves and by setSlotFromServer. Generic with 3
// rows gives 27.
int containerSlotsOf(RemoteMenuKind kind, int rows) {
    switch (kind) {
    case RemoteMenuKind::Generic: return 9 * rows;
    case RemoteMenuKind::ShulkerBox: return 27;
    case RemoteMenuKind::Dispenser: return 9;
    case RemoteMenuKind::Hopper: return 5;
    case RemoteMenuKind::Furnace:
    case RemoteMenuKind::BlastFurnace:
    case RemoteMenuKind::Smoker: return 3;
    case RemoteMenuKind::Crafting: return 10;
    case RemoteMenuKind::Anvil: return 3;
    case RemoteMenuKind::Enchantment: return 2;
    case RemoteMenuKind::Merchant: return 3;
    }
    // Reached by a value outside the enumeration, whose menu then has inventory slots only.
    return 0;
}

bool isFurnaceKind(RemoteMenuKind kind) {
    return kind == RemoteMenuKind::Furnace || kind == RemoteMenuKind::BlastFurnace || kind == RemoteMenuKind::Smoker;
}

// A range test that relies on Merchant being the highest value; a kind numbered above it would get
// no container until this changes.
bool knownKind(RemoteMenuKind kind) {
    return static_cast<int32_t>(kind) >= 0 && static_cast<int32_t>(kind) <= static_cast<int32_t>(RemoteMenuKind::Merchant);
}

}  // namespace

// The FuelSlot, FurnaceOutputSlot and AnvilResultSlot objects and the grid listener keep this
// menu's address, so the menu must stay where it was built. Its callbacks may be set afterwards,
// because they are looked up when a slot is used.
RemoteMenu::RemoteMenu(MenuPlayer player, RemoteMenuKind kind, int rows, int windowId, Container* container,
                       bool localCrafting)
    : ContainerMenu(std::move(player)), kind_(kind), rows_(rows), windowId_(windowId) {
    containerSlotCount_ = containerSlotsOf(kind, std::max(rows, 0));
    localCrafting_ = kind == RemoteMenuKind::Crafting && localCrafting;
    // Local crafting ignores a passed container and leaves container_ null, since its slots lie
    // over craftGrid_ and craftResult_.
    if (!localCrafting_ && knownKind(kind)) {
        if (container != nullptr) {
            container_ = container;
        } else {
            // One empty stack for each container slot, so that every index used below exists.
            ownContainer_.items.assign(static_cast<size_t>(containerSlotCount_), ItemStack());
            container_ = &ownContainer_;
        }
    }
    Container* c = container_;
    auto plain = [&](Container* on, int index, int x, int y) { addSlot(std::make_unique<Slot>(on, index, x, y)); };
    int inventoryX = 8, inventoryY = 84;
    switch (kind) {
    case RemoteMenuKind::Generic:
        for (int r = 0; r < std::max(rows, 0); ++r)
            for (int col = 0; col < 9; ++col) plain(c, 9 * r + col, 8 + 18 * col, 18 + 18 * r);
        // Keeps the inventory below the last row: 3 rows put it at 31 + 54 = 85, and the last
        // chest row starts at 18 + 36 = 54.
        inventoryY = 31 + 18 * std::max(rows, 0);
        break;
    case RemoteMenuKind::ShulkerBox:
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 9; ++col)
                addSlot(std::make_unique<ShulkerSlot>(c, 9 * r + col, 8 + 18 * col, 18 + 18 * r));
        break;
    case RemoteMenuKind::Dispenser:
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) plain(c, 3 * r + col, 62 + 18 * col, 17 + 18 * r);
        break;
    case RemoteMenuKind::Hopper:
        for (int i = 0; i < 5; ++i) plain(c, i, 44 + 18 * i, 20);
        inventoryY = 51;
        break;
    case RemoteMenuKind::Furnace:
    case RemoteMenuKind::BlastFurnace:
    case RemoteMenuKind::Smoker:
        plain(c, 0, 56, 17);
        addSlot(std::make_unique<FuelSlot>(c, 1, 56, 53, this));
        addSlot(std::make_unique<FurnaceOutputSlot>(c, 2, 116, 35, this));
        break;
    case RemoteMenuKind::Crafting:
        if (localCrafting_) {
            // The result slot gets the grid as well, because taking the result consumes
            // ingredients from it.
            addSlot(std::make_unique<ResultSlot>(&craftResult_, 0, 124, 35, &craftGrid_, 3, 3));
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col) plain(&craftGrid_, 3 * r + col, 30 + 18 * col, 17 + 18 * r);
            installGridListener();
        } else {
            // Here one container holds the result at 0 and the grid at 1-9, while the local grid
            // is a container of its own counted from 0. Row 1, column 2 is position 6 here and 5
            // there; the menu slot is 6 in both.
            addSlot(std::make_unique<ResultOnlySlot>(c, 0, 124, 35));
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col) plain(c, 1 + 3 * r + col, 30 + 18 * col, 17 + 18 * r);
        }
        break;
    case RemoteMenuKind::Anvil:
        plain(c, 0, 27, 47);
        plain(c, 1, 76, 47);
        addSlot(std::make_unique<AnvilResultSlot>(c, 2, 134, 47, this));
        break;
    case RemoteMenuKind::Enchantment:
        addSlot(std::make_unique<OneItemSlot>(c, 0, 15, 47));
        addSlot(std::make_unique<LapisSlot>(c, 1, 35, 47));
        break;
    case RemoteMenuKind::Merchant:
        plain(c, 0, 136, 37);
        plain(c, 1, 162, 37);
        addSlot(std::make_unique<ResultOnlySlot>(c, 2, 220, 37));
        inventoryX = 108;
        break;
    }
    // The parameter has been moved into the base class and hides the accessor of the same name,
    // hence this->player().
    Container* inventory = this->player().inventory;
    // The inventory slots are added even without an inventory, so menu indices stay the same; they
    // then show empty stacks owned by the menu.
    if (inventory == nullptr) {
        noInventory_.items.assign(Inventory::kMain, ItemStack());
        inventory = &noInventory_;
    }
    addPlayerInventorySlots(*inventory, inventoryX, inventoryY);
}

// The listener captures this, so it is dropped before the grid and the other members are
// destroyed.
RemoteMenu::~RemoteMenu() { craftGrid_.changeListener = nullptr; }

void RemoteMenu::installGridListener() {
    craftGrid_.changeListener = [this] {
        if (localCrafting_) updateCraftingResult();
    };
}

// The returned position lets the caller tell an inventory slot from a container slot. In a hopper
// window n = 4 returns -1, while n = 5 returns the position behind the first inventory slot.
int RemoteMenu::setSlotFromServer(int n, ItemStack stack) {
    if (n < 0 || n >= slotCount()) return -1;
    Slot& s = slot(n);
    s.set(std::move(stack));
    return n >= containerSlotCount_ ? s.index : -1;
}

// Returns the stack as it was before the move, or an empty one when nothing moved. Furnaces take
// the local path as soon as either item test is installed; otherwise the plain ranges below apply.
ItemStack RemoteMenu::quickMove(int index) {
    if (index < 0 || index >= slotCount()) return ItemStack();
    if (localCrafting_ || (isFurnaceKind(kind_) && (isFuel || isCookable))) return quickMoveLocal(index);
    Slot& s = slot(index);
    ItemStack& stack = s.stack();
    if (stack.isEmpty()) return ItemStack();
    // stack refers to the container's own item and shrinks during the merge, so the old value has
    // to be copied first.
    const ItemStack before = stack;
    const int n = containerSlotCount_;
    // Ranges exclude their end. A crafting window starts at 1 to leave out the result, and a
    // furnace stops before 2 to leave out the output.
    bool moved;
    if (index < n)
        moved = mergeIntoRange(stack, n, slotCount(), true);
    else if (kind_ == RemoteMenuKind::Crafting)
        moved = mergeIntoRange(stack, 1, n, false);
    else if (isFurnaceKind(kind_))
        moved = mergeIntoRange(stack, 0, 2, false);
    else
        moved = mergeIntoRange(stack, 0, n, false);
    if (!moved) return ItemStack();
    // The merge changed the stack in place, so a remainder still has to be announced to the
    // container. An emptied one is replaced by a plain empty stack.
    if (!s.stack().isEmpty())
        s.container->setChanged();
    else
        s.set(ItemStack());
    return before;
}

// Works with fixed indices. Crafting has the result at 0, the grid at 1-9 and the inventory at
// 10-45, split at 37; a furnace has input 0, fuel 1, output 2 and the inventory at 3-38, split at
// 30.
ItemStack RemoteMenu::quickMoveLocal(int index) {
    Slot& s = slot(index);
    ItemStack& stack = s.stack();
    if (stack.isEmpty()) return ItemStack();
    const ItemStack before = stack;
    bool moved = false;
    // What was left of a taken crafting result: the craft is done, so it goes to the player's feet.
    const bool dropRest = localCrafting_ && index == 0;
    if (localCrafting_) {
        if (index == 0) {
            moved = mergeIntoRange(stack, 10, 46, true);
            // With no room for any of the result, it stays in its slot and the move ends before
            // anything is reported as taken.
            if (!moved) return ItemStack();
            s.onQuickMoved(stack, before);
        } else if (index >= 10) {
            moved = mergeIntoRange(stack, 1, 10, false);
            // When nothing fits the grid, the stack changes sides within the inventory: slot 40
            // goes to 10-36, slot 12 to 37-45.
            if (!moved) moved = index >= 37 ? mergeIntoRange(stack, 10, 37, false) : mergeIntoRange(stack, 37, 46, false);
        } else {
            moved = mergeIntoRange(stack, 10, 46, false);
        }
    } else {
        if (index == 2) {
            moved = mergeIntoRange(stack, 3, 39, true);
            if (!moved) return ItemStack();
            s.onQuickMoved(stack, before);
        } else if (index < 2) {
            // The cooking test comes before the fuel test, so a stack passing both is offered to
            // the input alone, even when that is full.
            moved = mergeIntoRange(stack, 3, 39, false);
        } else if (isCookable && isCookable(stack)) {
            moved = mergeIntoRange(stack, 0, 1, false);
        } else if (isFuel && isFuel(stack)) {
            moved = mergeIntoRange(stack, 1, 2, false);
        } else {
            moved = index >= 30 ? mergeIntoRange(stack, 3, 30, false) : mergeIntoRange(stack, 30, 39, false);
        }
    }
    return finishQuickMove(s, before, moved, dropRest);
}

void RemoteMenu::slotsChanged(Container&) {
    if (localCrafting_) updateCraftingResult();
}

void RemoteMenu::updateCraftingResult() {
    // Stops a nested call if working out the result triggers another change notice.
    if (updatingResult_) return;
    updatingResult_ = true;
    // Written straight into the items rather than through Slot::set, so storing the result does
    // not itself mark the container changed.
    craftResult_.items[0] = craftedResult(craftGrid_, 3, 3);
    updatingResult_ = false;
}

// The result is cleared first and the listener is off while the grid empties; otherwise each
// removed ingredient could fill the result again. The listener is put back so that the menu can be
// used again.
void RemoteMenu::removed() {
    ContainerMenu::removed();
    if (!localCrafting_) return;
    craftResult_.items[0] = ItemStack();
    craftGrid_.changeListener = nullptr;
    clearContainer(craftGrid_);
    installGridListener();
}

int RemoteMenu::panelHeight() const {
    switch (kind_) {
    // Grows in step with the inventory's offset in the constructor, 18 pixels a row: 3 rows give
    // 168. Change both together.
    case RemoteMenuKind::Generic: return 114 + 18 * rows_;
    case RemoteMenuKind::ShulkerBox: return 167;
    case RemoteMenuKind::Hopper: return 133;
    default: return 166;
    }
}

// On failure kind keeps its old value, so the caller must check the return value. rows is nonzero
// only for the generic_9x names.
bool remoteMenuKindFor(const std::string& name, RemoteMenuKind& kind, int& rows) {
    rows = 0;
    // "generic_9x3" has 11 characters and its last digit gives 3 rows. "generic_3x3" is just as
    // long but fails the prefix and is found in the table below.
    if (name.size() == 11 && name.compare(0, 10, "generic_9x") == 0 && name[10] >= '1' && name[10] <= '6') {
        kind = RemoteMenuKind::Generic;
        rows = name[10] - '0';
        return true;
    }
    static const std::pair<const char*, RemoteMenuKind> kNames[] = {
        {"generic_3x3", RemoteMenuKind::Dispenser}, {"shulker_box", RemoteMenuKind::ShulkerBox},
        {"hopper", RemoteMenuKind::Hopper},         {"furnace", RemoteMenuKind::Furnace},
        {"blast_furnace", RemoteMenuKind::BlastFurnace}, {"smoker", RemoteMenuKind::Smoker},
        {"crafting", RemoteMenuKind::Crafting},     {"anvil", RemoteMenuKind::Anvil},
        {"enchantment", RemoteMenuKind::Enchantment}, {"merchant", RemoteMenuKind::Merchant},
    };
    for (const auto& [text, k] : kNames)
        if (name == text) {
            kind = k;
            return true;
        }
    return false;
}

// The suffix tests take in variants such as "exposed_copper_chest"; the other names must match
// exactly.
StorageKind storageKindFor(std::string_view name) {
    if (name == "chest" || name == "trapped_chest" || endsWith(name, "copper_chest")) return StorageKind::Chest;
    if (name == "ender_chest") return StorageKind::EnderChest;
    if (name == "barrel") return StorageKind::Barrel;
    if (endsWith(name, "shulker_box")) return StorageKind::ShulkerBox;
    if (name == "hopper") return StorageKind::Hopper;
    if (name == "dispenser" || name == "dropper") return StorageKind::Dispenser;
    if (name == "furnace") return StorageKind::Furnace;
    if (name == "blast_furnace") return StorageKind::BlastFurnace;
    if (name == "smoker") return StorageKind::Smoker;
    return StorageKind::None;
}

}  // namespace drovik
