#pragma once
#include <cstdint>

namespace drovik {

// The kind of a storage block, which fixes the size of the container it gets.
enum class StorageKind : int32_t {
    None = 0,
    Chest = 1,
    EnderChest = 2,
    Barrel = 3,
    ShulkerBox = 4,
    Hopper = 5,
    Dispenser = 6,  // also the dropper
    Furnace = 7,
    BlastFurnace = 8,
    Smoker = 9,
};

}  // namespace drovik
