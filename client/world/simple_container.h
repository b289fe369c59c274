#pragma once
// A fixed number of item slots, as block storages hold them. Reading a slot the container does
// not have gives an empty stack; writing one is lost.
#include <cstddef>
#include <vector>

#include "client/data/item_stack.h"

namespace drovik {

class SimpleContainer {
public:
    explicit SimpleContainer(size_t size = 0) : slots_(size) {}

    size_t size() const { return slots_.size(); }
    // The slot, or the spare empty stack for an index outside the container.
    ItemStack& slot(size_t index) { return index < slots_.size() ? slots_[index] : emptyStack(); }
    const ItemStack& slot(size_t index) const { return index < slots_.size() ? slots_[index] : empty_; }
    // Resets the container's own spare empty stack and returns it.
    ItemStack& emptyStack() {
        spare_ = ItemStack();
        return spare_;
    }

private:
    std::vector<ItemStack> slots_;
    ItemStack spare_;
    inline static const ItemStack empty_{};
};

}  // namespace drovik
