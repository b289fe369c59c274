/*
 * Fills a five by nine window of palette slots from a longer item list, with the player's hotbar
 * as slots 45 to 53 beneath it.
 */
#include "client/screens/creative_picker_menu.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "client/inventory/inventory.h"

namespace drovik {

CreativePickerMenu::CreativePickerMenu(MenuPlayer player) : ContainerMenu(std::move(player)) {
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 9; ++c)
            addSlot(std::make_unique<CreativePaletteSlot>(&palette, r * 9 + c, 9 + 18 * c, 18 + 18 * r));
    // Read through this, since the parameter of the same name has been moved from.
    Container* hotbar = this->player().inventory ? static_cast<Container*>(this->player().inventory) : &noInventory_;
    for (int i = 0; i < 9; ++i) addSlot(std::make_unique<Slot>(hotbar, i, 9 + 18 * i, 112));
}

CreativePickerMenu::~CreativePickerMenu() = default;

void CreativePickerMenu::scrollTo(float position) {
    const int count = int(items.size());
    const int rows = (count + 8) / 9;
    // In single precision, widened, plus 0.5, truncated.
    const float scaled = float(rows - 5) * position;
    const double row = double(scaled) + 0.5;
    // With 100 items, 12 rows, position 0.5 gives 3.5 + 0.5, row 4. A list shorter than five rows
    // gives a negative product or zero and stays at row 0.
    firstRow = std::isfinite(row) && row > 0 ? int(std::min(row, double(rows))) : 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 9; ++c) {
            const int64_t i = (int64_t(firstRow) + r) * 9 + c;
            palette.items[size_t(r * 9 + c)] = i < count ? items[size_t(i)] : ItemStack();
        }
}

ItemStack CreativePickerMenu::quickMove(int index) {
    // Shift-click deletes a hotbar stack, while palette slots are left alone.
    if (index >= kPaletteSlots && index < slotCount() && !slot(index).stack().isEmpty()) slot(index).set(ItemStack());
    return ItemStack();
}

}  // namespace drovik
