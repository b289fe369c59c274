#pragma once
// The item stack: the value that carries items through containers, entities, packets and saves.
// A stack names its item by id only; everything else about the item comes from the registry.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/storage_kind.h"
#include "client/app/core/tooltip_line.h"
#include "client/data/item_registry.h"

namespace drovik {

class Language;
struct NbtTag;

struct ItemStack {
    uint16_t id = 0;  // 0 = no item
    int32_t count = 0;
    int32_t damage = 0;
    std::string customName;
    std::string components;  // the stack's item components as text, kept verbatim
    std::string variant;
    bool charged = false;
    int32_t dyeColor = -1;  // 0xRRGGBB, -1 = none

    ItemStack() = default;
    ItemStack(uint16_t itemId, int32_t itemCount) : id(itemId), count(itemCount) {}
    ItemStack(const ItemStack&) = default;
    ItemStack& operator=(const ItemStack&) = default;
    // Takes over the three texts, leaving the source's empty; the numbers and flag are copied.
    ItemStack(ItemStack&& other) noexcept;
    ItemStack& operator=(ItemStack&& other) noexcept;

    bool isEmpty() const { return id == 0 || count <= 0; }
    // Removes up to n items and returns them; the count drops even when the result is empty.
    ItemStack split(int32_t n);
    // A copy with the count replaced (any count); the empty stack for an empty stack.
    ItemStack copyWithCount(int32_t n) const;
    // The item's record in the published registry (record 0 for an unknown id).
    const ItemInfo& info() const;
    // The item maximum: the registry's maximum stack size of the item, counted as at least 1 (the
    // data does not bound it, and a maximum of 0 would let no rule that moves items end). Every
    // rule that counts items into a stack uses this, together with its container's own limit.
    int32_t maxStackSize() const;
    // Whether the item wears out (its maximum damage is above 0).
    bool isDamageable() const { return info().maxDamage > 0; }
    // 0xRRGGBB from green (undamaged) to red (worn out); white for an item without durability.
    uint32_t durabilityBarColor() const;
    // 0 to 13 GUI pixels.
    int32_t durabilityBarWidth() const;
};

// Whether two stacks hold the same item: item ids, damage values, custom names and components
// agree (the variant, the flag and the colour are not compared). Counts are not compared either.
bool sameItem(const ItemStack& a, const ItemStack& b);


// Ticks of fuel in a furnace; half of it in a blast furnace or smoker.
int32_t fuelBurnTicks(const ItemStack& stack, StorageKind kind);

// The compound of save files: "id", "count", "damage" and the texts that are not empty.
NbtTag itemStackToNbt(const ItemStack& stack);
// The empty stack when the published registry does not hold the named item. The count is held
// to the item's stack size (a count of 0 or less stays empty), the damage to 0..its durability.
ItemStack itemStackFromNbt(const NbtTag& tag);
// A compact object text {"id":"...","count":n,"components":...}; empty when it names no item.
std::optional<ItemStack> itemStackFromJson(const std::string& text, const ItemRegistry& registry);
// The raw text of one top-level member of an object text; empty when there is none.
std::string objectFieldText(const std::string& text, const std::string& key);

std::string itemDisplayName(const ItemStack& stack, const Language& language);
std::vector<TooltipLine> itemTooltipLines(const ItemStack& stack, const Language& language, bool advanced,
                                          const std::vector<TooltipLine>& extraLines);

// The value rounded to hundredths without trailing zeros or point: 7.0 "7", 1.6 "1.6", -2.4 "-2.4".
std::string shortDecimal(double value);

}  // namespace drovik
