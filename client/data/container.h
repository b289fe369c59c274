#pragma once
// Containers: a fixed number of numbered item-stack positions. Every storage place of the game is
// one: the player inventory, crafting grids and their result, chests, barrels, shulker boxes,
// furnaces and the other block and server containers, and a double chest seen as one container
// made of two. Slots and menus never hold stacks themselves; they read and write through this
// interface.
//
// A position outside 0 .. size - 1 is never an error: item() gives the container's spare empty
// stack, reset to empty at every such access, so a write through it is lost at the next one, and
// setItem or removeItem on such a position act on that spare stack. Main thread only.
#include <functional>
#include <vector>

#include "client/data/item_stack.h"

namespace drovik {

// Every container's own limit of items in one position (the item's own maximum applies as well
// wherever a rule takes the smaller of both).
inline constexpr int kContainerMaxStack = 99;

class Container {
public:
    virtual ~Container() = default;

    virtual int size() const = 0;
    // The stack at position n, to be read or changed in place.
    virtual ItemStack& item(int n) = 0;
    // Copies every field of the stack into position n, then calls setChanged.
    virtual void setItem(int n, const ItemStack& stack);
    // Takes up to `count` items out of position n: a copy of the stack with the number taken, the
    // stored count lowered by as much (a stack taken whole keeps its other fields with count 0).
    // setChanged is called when something was taken; nothing changes for an empty position or a
    // count not above 0, and the result is then empty.
    virtual ItemStack removeItem(int n, int count);
    // 99 (not 64) for every container.
    virtual int maxStackSize() const { return kContainerMaxStack; }
    // Tells the owner that the contents changed; does nothing here.
    virtual void setChanged() {}
    // Empties every position, then calls setChanged once.
    virtual void clear();

    // Resets the container's spare empty stack and returns it: what item() gives for a position
    // that does not exist.
    ItemStack& emptyStack() {
        spare_ = ItemStack();
        return spare_;
    }

protected:
    Container() = default;
    Container(const Container&) = default;
    Container& operator=(const Container&) = default;

private:
    ItemStack spare_;
};

// A vector of stacks whose length the owner fixes at construction, with a change listener.
// Copying a container copies its stacks and its listener.
class SimpleContainer : public Container {
public:
    // Runs on every setChanged; may be empty. The owner installs it (a crafting grid's listener
    // recomputes the result; storage blocks and server menus install their own).
    std::function<void()> changeListener;
    // One stack per position. Code that reads the vector directly takes emptyStack() for a
    // position past its end.
    std::vector<ItemStack> items;

    // `positions` empty stacks (none for a negative number).
    explicit SimpleContainer(int positions = 0) : items(positions > 0 ? static_cast<size_t>(positions) : 0) {}

    int size() const override { return static_cast<int>(items.size()); }
    ItemStack& item(int n) override {
        return static_cast<unsigned>(n) < items.size() ? items[static_cast<size_t>(n)] : emptyStack();
    }
    void setChanged() override {
        if (changeListener) changeListener();
    }
};

// The result of a crafting grid: taking from it always takes the whole stack of position 0,
// whatever count is asked for, and does not call setChanged; any other position gives nothing.
class ResultContainer : public SimpleContainer {
public:
    explicit ResultContainer(int positions = 1) : SimpleContainer(positions) {}

    ItemStack removeItem(int n, int count) override;
};

// Two containers seen as one (a double chest: first the half with the lower position numbers).
// The parts are not owned and must outlive the compound. A position below first's size is
// first's, any other is second's (so a negative one reaches first's spare stack and one past the
// end second's); setChanged reaches first, then second.
class CompoundContainer : public Container {
public:
    Container* first;
    Container* second;

    CompoundContainer(Container* firstPart, Container* secondPart) : first(firstPart), second(secondPart) {}

    int size() const override { return first->size() + second->size(); }
    ItemStack& item(int n) override {
        const int split = first->size();
        return n < split ? first->item(n) : second->item(n - split);
    }
    void setChanged() override {
        first->setChanged();
        second->setChanged();
    }
};

}  // namespace drovik
