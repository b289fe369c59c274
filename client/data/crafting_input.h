#pragma once
// A crafting grid cut down to the rectangle of its occupied cells, the form in which the recipes
// are asked what a grid makes. The menus build it from their grid slots; the result slot builds it
// again to find the slots a craft consumes.
#include <cstdint>
#include <vector>

#include "client/data/item_stack.h"

namespace drovik {

struct CraftingInput {
    int32_t width = 0;     // columns of the smallest rectangle holding every occupied cell
    int32_t height = 0;    // rows of that rectangle
    int32_t left = 0;      // grid column of its first column
    int32_t top = 0;       // grid row of its first row
    int32_t occupied = 0;  // number of occupied cells
    // Copies of the grid's stacks inside the rectangle, row by row, empty ones included.
    std::vector<ItemStack> items;

    // The grid's stacks row by row, `gridWidth` a row; a cell the vector does not reach counts as
    // empty. A grid with no occupied cell (item id 0 or count not above 0 everywhere) gives the
    // empty input. The grid slot of items entry (r, c) is left + c + (top + r) * gridWidth.
    static CraftingInput fromGrid(int gridWidth, int gridHeight, const std::vector<ItemStack>& grid);
};

}  // namespace drovik
