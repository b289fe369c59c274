/*
 * Checks the item containers: a simple list of stacks, a single result slot and a compound that
 * joins two containers under one range of positions. The tests fill positions through item() or
 * items, which report nothing, and then call the method under test, so the recorded changes come
 * from that method alone. Changes collects those reports by container name and in order. Positions
 * outside a container lead to a spare stack, which the tests tell apart from the real ones by
 * address.
 */
#include "client/data/container.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/client/data/stack_checks.h"

namespace drovik {
namespace {

using stacktest::expectEmptyValue;

// A stack with every field set, the damage too.
ItemStack fullStack(int32_t count) {
    // 3 is the item id, which a later test reads back from a stack whose count has dropped to 0.
    ItemStack s = stacktest::stackWithEveryField(3, count);
    s.damage = 2;
    return s;
}

// The full stack's fields with that count.
void expectFields(const ItemStack& s, int32_t count) {
    stacktest::expectSameButCount(s, fullStack(count));
    EXPECT_EQ(s.count, count);
}


// setChanged calls, by part name, in order.
struct Changes {
    std::vector<std::string> calls;
    // The returned function keeps a pointer to this object and to name. The Changes object must
    // therefore outlive the containers using it, and name should be a string literal.
    std::function<void()> listener(const char* name) {
        return [this, name] { calls.push_back(name); };
    }
};

// Each row stores a stack at `at`, calls removeItem(n, count), and checks the stack returned, the
// one left at `at` and the reported changes. Position 27 of the compound is position 0 of its
// second part: taking 2 of 7 leaves 5, and both parts report. The result slot hands out its whole
// stack whatever the count, and reports nothing.
TEST(Containers, RemoveItemTable) {
    enum Kind { Simple, Result, Compound };
    struct Case {
        const char* name;
        Kind kind;
        int stored;  // the count at position `at` before (0: empty)
        // `at` and n differ only in the rows that ask for a position outside, where the stack at
        // `at` must stay as it was.
        int at, n, count;
        // A 0 in either field stands for an empty stack.
        int taken, left;
        std::vector<std::string> changes;
    };
    const Case cases[] = {
        {"more than there is takes all", Simple, 7, 0, 0, 100, 7, 0, {"a"}},
        {"part of the stack", Simple, 7, 4, 4, 3, 3, 4, {"a"}},
        {"a count of 0 takes nothing", Simple, 7, 0, 0, 0, 0, 7, {}},
        {"a negative count takes nothing", Simple, 7, 0, 0, -2, 0, 7, {}},
        {"an empty position", Simple, 0, 0, 0, 5, 0, 0, {}},
        {"position -1", Simple, 7, 0, -1, 5, 0, 7, {}},
        {"position size", Simple, 7, 0, 27, 5, 0, 7, {}},
        {"the result goes whole", Result, 4, 0, 0, 1, 4, 0, {}},
        {"the result whatever the count", Result, 4, 0, 0, 0, 4, 0, {}},
        {"the result only from position 0", Result, 4, 0, 1, 4, 0, 4, {}},
        {"an empty result", Result, 0, 0, 0, 4, 0, 0, {}},
        {"the compound's second part", Compound, 7, 27, 27, 2, 2, 5, {"a", "b"}},
        {"the compound's first part", Compound, 7, 26, 26, 7, 7, 0, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Changes changes;
        SimpleContainer a(27), b(27);
        ResultContainer result;
        a.changeListener = changes.listener("a");
        b.changeListener = changes.listener("b");
        result.changeListener = changes.listener("result");
        CompoundContainer compound(&a, &b);
        // The casts give all three branches one type, as the conditional operator finds none for
        // references to different derived classes.
        Container& container = c.kind == Simple ? static_cast<Container&>(a)
                               : c.kind == Result ? static_cast<Container&>(result)
                                                  : static_cast<Container&>(compound);
        if (c.stored > 0) container.item(c.at) = fullStack(c.stored);

        const ItemStack taken = container.removeItem(c.n, c.count);
        if (c.taken > 0) {
            expectFields(taken, c.taken);
        } else {
            EXPECT_TRUE(taken.isEmpty());
        }
        const ItemStack& stored = container.item(c.at);
        if (c.left > 0) {
            expectFields(stored, c.left);
        } else if (c.kind == Result) {
            expectEmptyValue(stored);  // the stack was moved out, an empty one left behind
        } else {
            // Only emptiness is checked, because a stack taken whole keeps its other fields.
            EXPECT_TRUE(stored.isEmpty());
        }
        EXPECT_EQ(changes.calls, c.changes);
    }
}

// Taking everything only lowers the count to 0. The id and name stay behind, so code must ask
// isEmpty() and not judge by the id.
TEST(Containers, StackTakenWholeKeepsItsFieldsWithCountZero) {
    SimpleContainer c(3);
    c.item(1) = fullStack(7);
    c.removeItem(1, 100);
    const ItemStack& left = c.item(1);
    EXPECT_TRUE(left.isEmpty());
    EXPECT_EQ(left.id, 3);
    EXPECT_EQ(left.customName, "Named");
}

TEST(Containers, PositionsOutsideReadTheResetSpareStack) {
    SimpleContainer c(4);
    for (int n : {-1, 4, 1000, INT32_MIN}) {
        SCOPED_TRACE(n);
        // The reference stays usable, but what it refers to is reset by the next access to a bad
        // position, so nothing can be kept there.
        ItemStack& spare = c.item(n);
        expectEmptyValue(spare);
        spare = fullStack(9);  // a write through it...
        // Uses a different bad position from n, which shows that they all share the one spare
        // stack.
        expectEmptyValue(c.item(n == -1 ? 4 : -1));  // ...is gone after the next bad access
        EXPECT_EQ(&c.item(n), &c.emptyStack());
    }
    // None of the writes above may have reached a real position.
    for (int n = 0; n < c.size(); ++n) EXPECT_TRUE(c.items[static_cast<size_t>(n)].isEmpty());

    // setItem and removeItem on such a position act on the spare stack only.
    Changes changes;
    c.changeListener = changes.listener("c");
    // setItem reports a change even though nothing was stored, while removeItem on the same
    // position does not, which leaves a single call.
    c.setItem(7, fullStack(5));
    EXPECT_TRUE(c.removeItem(7, 5).isEmpty());
    EXPECT_EQ(changes.calls, std::vector<std::string>{"c"});
    EXPECT_EQ(c.size(), 4);
}

TEST(Containers, SetItemCopiesEveryFieldAndReportsTheChange) {
    Changes changes;
    SimpleContainer c(2);
    c.changeListener = changes.listener("c");
    const ItemStack given = fullStack(12);
    c.setItem(1, given);
    expectFields(c.item(1), 12);
    expectFields(given, 12);
    EXPECT_EQ(changes.calls, std::vector<std::string>{"c"});
    // The argument refers to the very position being written, so its fields and count must survive
    // being assigned to themselves.
    c.setItem(1, c.item(1));  // the same stack written back
    expectFields(c.item(1), 12);
}

// The first half covers positions 0 to 26 and the second 27 to 53, and item() returns the half's
// own stack, not a copy.
TEST(Containers, CompoundOfTwoChestHalves) {
    Changes changes;
    SimpleContainer first(27), second(27);
    first.changeListener = changes.listener("first");
    second.changeListener = changes.listener("second");
    CompoundContainer both(&first, &second);
    EXPECT_EQ(both.size(), 54);
    EXPECT_EQ(&both.item(0), &first.items[0]);
    EXPECT_EQ(&both.item(26), &first.items[26]);
    EXPECT_EQ(&both.item(27), &second.items[0]);
    EXPECT_EQ(&both.item(53), &second.items[26]);
    // Outside: a negative position is first's spare stack, one past the end second's.
    EXPECT_EQ(&both.item(-1), &first.emptyStack());
    EXPECT_EQ(&both.item(54), &second.emptyStack());

    // 30 - 27 = 3, so the stack lands in the second half. Both halves report all the same, the
    // first one first.
    both.setItem(30, fullStack(3));
    expectFields(second.items[3], 3);
    EXPECT_EQ(changes.calls, (std::vector<std::string>{"first", "second"}));

    changes.calls.clear();
    both.clear();
    EXPECT_TRUE(second.items[3].isEmpty());
    EXPECT_EQ(changes.calls, (std::vector<std::string>{"first", "second"}));
}

TEST(Containers, ClearEmptiesEveryPositionAndReportsOnce) {
    Changes changes;
    SimpleContainer c(3);
    c.changeListener = changes.listener("c");
    for (int n = 0; n < 3; ++n) c.items[static_cast<size_t>(n)] = fullStack(n + 1);
    c.clear();
    // clear() leaves plain empty stacks, unlike removeItem, which keeps the fields with a count of
    // 0.
    for (const ItemStack& s : c.items) expectEmptyValue(s);
    EXPECT_EQ(changes.calls, std::vector<std::string>{"c"});
    // Without a listener, setChanged does nothing.
    SimpleContainer quiet(1);
    quiet.setChanged();
}

TEST(Containers, EveryContainerHoldsUpTo99AndCopiesItsStacksAndListener) {
    SimpleContainer simple(2);
    ResultContainer result;
    CompoundContainer compound(&simple, &result);
    // The casts give the list a single element type, which a braced list in a range for needs.
    for (const Container* c : {static_cast<const Container*>(&simple), static_cast<const Container*>(&result),
                               static_cast<const Container*>(&compound)})
        EXPECT_EQ(c->maxStackSize(), 99);
    EXPECT_EQ(result.size(), 1);
    // A negative size makes a container without positions.
    EXPECT_EQ(SimpleContainer(-3).size(), 0);

    int calls = 0;
    simple.changeListener = [&calls] { ++calls; };
    simple.items[0] = fullStack(5);
    // The copy has its own stacks, so changing its count leaves the original at 5. Its listener is
    // a copy of the same function, which holds calls by reference, so the copy's report still
    // raises the shared counter.
    SimpleContainer copy = simple;
    copy.items[0].count = 1;
    copy.setChanged();
    EXPECT_EQ(simple.items[0].count, 5);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace drovik
