// The container screen's pointer and key rules over a recording menu: presses and releases with
// and without a carried stack, on slots, panel space and outside; drags of each type entered in
// rendered frames; double clicks, the gather and the shift sweep; the swap, pick and drop keys
// and the inventory key; and the hovered entry across rebuilt layouts (under AddressSanitizer).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/app/core/key_bindings.h"
#include "tests/client/screens/container_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using namespace screentest;
using CT = ClickType;

constexpr int kShift = 1, kControl = 2;

class ContainerRules : public ScreenGlTest {
protected:
    void SetUp() override {
        ScreenGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeScreen(false);
    }
    void TearDown() override {
        screen.reset();
        menu.reset();
        ScreenGlTest::TearDown();
    }
    void makeScreen(bool creative) {
        screen.reset();
        menu.emplace(3, creative);
        screen.emplace(navigator(), services, *menu);
        screen->resize(427, 240);
    }
    // One frame with the mouse at (x, y) at time t.
    void frameAt(double x, double y, double t = 0) {
        gui().beginFrame(427, 240);
        screen->render(gui().g(), int(x), int(y), FrameTime{t, 1});
    }
    double sx(int slot) const { return slotX(*screen, menu->slot(slot)); }
    double sy(int slot) const { return slotY(*screen, menu->slot(slot)); }
    void bind(const char* name, InputKey key) { options.keyBindings.set(keyBindingIndex(name), key); }

    std::optional<TestMenu> menu;
    std::optional<RecordingScreen> screen;
};

// Where a press and its release happen.
enum class At { Slot0, PanelSpace, Outside };

TEST_F(ContainerRules, PressAndReleaseWithAndWithoutACarriedStack) {
    struct Case {
        const char* name;
        bool carried;
        bool shift;
        bool creative;
        At at;
        int button;
        std::vector<Click> onPress;
        std::vector<Click> onRelease;
    };
    const std::vector<Case> cases = {
        {"left on a slot", false, false, false, At::Slot0, 0, {{0, 0, CT::Pickup}}, {}},
        {"right on a slot", false, false, false, At::Slot0, 1, {{0, 1, CT::Pickup}}, {}},
        {"shift on a slot", false, true, false, At::Slot0, 0, {{0, 0, CT::QuickMove}}, {}},
        {"left outside: a throw", false, false, false, At::Outside, 0, {{-999, 0, CT::Throw}}, {}},
        {"right outside: b is 1", false, false, false, At::Outside, 1, {{-999, 1, CT::Throw}}, {}},
        {"panel space, nothing carried", false, false, false, At::PanelSpace, 0, {}, {}},
        {"middle in survival: nothing", false, false, false, At::Slot0, 2, {}, {}},
        {"middle in creative: clone", false, false, true, At::Slot0, 2, {{0, 0, CT::Clone}}, {}},
        {"carried, left on a slot", true, false, false, At::Slot0, 0, {}, {{0, 0, CT::Pickup}}},
        {"carried, shift on a slot", true, true, false, At::Slot0, 1, {}, {{0, 1, CT::QuickMove}}},
        {"carried, panel space", true, false, false, At::PanelSpace, 0, {}, {{-1, 0, CT::Pickup}}},
        {"carried, shift on panel space", true, true, false, At::PanelSpace, 0, {}, {{-1, 0, CT::QuickMove}}},
        {"carried, outside", true, false, false, At::Outside, 0, {}, {{-999, 0, CT::Pickup}}},
        {"carried, right outside", true, false, false, At::Outside, 1, {}, {{-999, 1, CT::Pickup}}},
        {"carried, shift outside: type 0", true, true, false, At::Outside, 0, {}, {{-999, 0, CT::Pickup}}},
        {"carried, middle in creative", true, false, true, At::Slot0, 2, {}, {{0, 0, CT::Clone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScreen(c.creative);
        navigator().shift = c.shift;
        if (c.carried) menu->setCarried(kitStack("stone", 5));
        menu->chest.setItem(0, kitStack("bucket", 3));
        double x = sx(0), y = sy(0);
        if (c.at == At::PanelSpace) x = screen->left + 2, y = screen->top + 2;
        if (c.at == At::Outside) x = 3, y = 3;
        EXPECT_TRUE(screen->mouseClicked(x, y, c.button));
        EXPECT_EQ(screen->clicks, c.onPress);
        screen->clicks.clear();
        screen->mouseReleased(x, y, c.button);
        EXPECT_EQ(screen->clicks, c.onRelease);
        EXPECT_FALSE(screen->dragging);
    }
}

TEST_F(ContainerRules, DragsCollectTheSlotsOfRenderedFramesAndEndInThreeStages) {
    struct Case {
        const char* name;
        int button;
        bool creative;
        int carried;
        std::vector<int> entered;  // the slots the mouse rests on, a frame each
        int mask;
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {"left over two", 0, false, 3, {0, 1}, 0, {0, 1}},
        {"left over three, the fourth refused", 0, false, 3, {0, 1, 2, 3}, 0, {0, 1, 2}},
        {"right over three of two", 1, false, 2, {0, 1, 2}, 4, {0, 1}},
        {"the pick button in creative: every slot", 2, true, 1, {0, 1, 2}, 8, {0, 1, 2}},
        {"a slot entered twice counts once", 0, false, 5, {0, 0, 1, 0}, 0, {0, 1}},
        {"a slot of another item is refused", 0, false, 5, {0, 4, 1}, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScreen(c.creative);
        menu->chest.setItem(4, kitStack("bucket", 1));
        menu->setCarried(kitStack("stone", c.carried));
        screen->mouseClicked(sx(c.entered[0]), sy(c.entered[0]), c.button);
        EXPECT_TRUE(screen->dragging);
        for (int slot : c.entered) frameAt(sx(slot), sy(slot));
        EXPECT_TRUE(screen->clicks.empty());
        screen->mouseReleased(sx(c.entered.back()), sy(c.entered.back()), c.button);
        std::vector<Click> want{{-999, c.mask, CT::Drag}};
        for (int slot : c.kept) want.push_back({slot, c.mask | 1, CT::Drag});
        want.push_back({-999, c.mask | 2, CT::Drag});
        EXPECT_EQ(screen->clicks, want);
        EXPECT_FALSE(screen->dragging);
    }

    // Another button released cancels the drag; the drag button's release then sends nothing.
    makeScreen(false);
    menu->setCarried(kitStack("stone", 4));
    screen->mouseClicked(sx(0), sy(0), 0);
    frameAt(sx(0), sy(0));
    frameAt(sx(1), sy(1));
    screen->mouseClicked(sx(1), sy(1), 1);
    screen->mouseReleased(sx(1), sy(1), 1);
    EXPECT_FALSE(screen->dragging);
    screen->mouseReleased(sx(1), sy(1), 0);
    EXPECT_TRUE(screen->clicks.empty());

    // The drag remainder: what the slots take of a split, the item's limit in a full slot.
    makeScreen(false);
    menu->chest.setItem(1, kitStack("stone", 62));
    menu->setCarried(kitStack("stone", 9));
    screen->mouseClicked(sx(0), sy(0), 0);
    frameAt(sx(0), sy(0));
    frameAt(sx(1), sy(1));
    frameAt(sx(2), sy(2));
    EXPECT_EQ(screen->dragRemainder, 9 - 3 - 2 - 3) << "3 each, the full slot takes 2";
}

TEST_F(ContainerRules, DoubleClicksGatherOrSweepTheSameContainer) {
    struct Case {
        const char* name;
        double secondAt;
        bool shift;
        bool reversed;
        std::vector<Click> onSecondRelease;
    };
    const std::vector<Case> cases = {
        {"249 ms: a gather", 1249, false, false, {{0, 0, CT::CollectAll}}},
        {"250 ms: none", 1250, false, false, {}},
        {"shift: the sweep in layout order", 1100, true, false,
         {{0, 0, CT::QuickMove}, {3, 0, CT::QuickMove}, {5, 0, CT::QuickMove}, {6, 0, CT::QuickMove}}},
        {"shift over a reversed layout", 1100, true, true,
         {{6, 0, CT::QuickMove}, {5, 0, CT::QuickMove}, {3, 0, CT::QuickMove}, {0, 0, CT::QuickMove}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScreen(false);
        screen->reversed = c.reversed;
        navigator().shift = c.shift;
        // Stone in chest slots 0, 3, 5 and a full 6; a bucket in 1; stone in the inventory (another
        // container).
        for (int i : {0, 3, 5}) menu->chest.setItem(i, kitStack("stone", 2));
        menu->chest.setItem(6, kitStack("stone", 64));
        menu->chest.setItem(1, kitStack("bucket", 2));
        menu->inventory().setItem(9, kitStack("stone", 7));
        const CT type = c.shift ? CT::QuickMove : CT::Pickup;
        screen->frameTime = 1000;
        screen->mouseClicked(sx(0), sy(0), 0);
        screen->mouseReleased(sx(0), sy(0), 0);
        screen->frameTime = c.secondAt;
        screen->mouseClicked(sx(0), sy(0), 0);
        EXPECT_EQ(screen->clicks, (std::vector<Click>{{0, 0, type}, {0, 0, type}}));
        screen->clicks.clear();
        screen->mouseReleased(sx(0), sy(0), 0);
        EXPECT_EQ(screen->clicks, c.onSecondRelease);
    }
    // Two presses on panel space: a double click, but no slot under the release.
    makeScreen(false);
    menu->setCarried(ItemStack());
    const double px = screen->left + 2, py = screen->top + 2;
    screen->mouseClicked(px, py, 0);
    screen->mouseReleased(px, py, 0);
    screen->mouseClicked(px, py, 0);
    EXPECT_TRUE(screen->doubleClick);
    screen->mouseReleased(px, py, 0);
    EXPECT_TRUE(screen->clicks.empty());
}

TEST_F(ContainerRules, KeysActOnTheHoveredSlot) {
    bind("key.pickItem", InputKey::keyboard(80));  // P: the pick key on the keyboard
    struct Case {
        const char* name;
        int key;
        int mods;
        int hoveredSlot;  // -1: none
        bool carried;
        bool taken;
        std::vector<Click> clicks;
    };
    const std::vector<Case> cases = {
        {"hotbar 3", 51, 0, 0, false, true, {{0, 2, CT::Swap}}},
        {"hotbar 9", 57, 0, 0, false, true, {{0, 8, CT::Swap}}},
        {"offhand", 70, 0, 0, false, true, {{0, 40, CT::Swap}}},
        {"hotbar over an empty slot", 51, 0, 2, false, true, {{2, 2, CT::Swap}}},
        {"hotbar while carrying", 51, 0, 0, true, false, {}},
        {"hotbar over nothing", 51, 0, -1, false, false, {}},
        {"pick", 80, 0, 0, false, false, {{0, 0, CT::Clone}}},
        {"drop one", 81, 0, 0, false, false, {{0, 0, CT::Throw}}},
        {"drop the stack with Control", 81, kControl, 0, false, false, {{0, 1, CT::Throw}}},
        {"drop while carrying", 81, 0, 0, true, false, {{0, 0, CT::Throw}}},
        {"drop over an empty slot", 81, 0, 2, false, false, {}},
        {"pick over nothing", 80, 0, -1, false, false, {}},
        {"a key bound to nothing", 90, kShift, 0, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScreen(false);
        menu->chest.setItem(0, kitStack("stone", 9));
        if (c.carried) menu->setCarried(kitStack("bucket", 1));
        screen->lastMouseX = c.hoveredSlot < 0 ? 2 : int(sx(c.hoveredSlot));
        screen->lastMouseY = c.hoveredSlot < 0 ? 2 : int(sy(c.hoveredSlot));
        EXPECT_EQ(screen->keyPressed(c.key, c.mods), c.taken);
        EXPECT_EQ(screen->clicks, c.clicks);
        EXPECT_EQ(navigator().closeRequests, 0);
    }

    // The inventory key closes with a stack carried: the menu's removed once, the stack back.
    makeScreen(false);
    int removed = 0;
    menu->onRemoved = [&removed] { ++removed; };
    menu->setCarried(kitStack("stone", 4));
    EXPECT_TRUE(screen->keyPressed(69, 0));
    EXPECT_TRUE(screen->keyPressed(69, 0));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(navigator().closeRequests, 1);
    EXPECT_TRUE(menu->carried().isEmpty());
    EXPECT_EQ(menu->inventory().countItem(kitItem("stone")), 4);

    // Names outside the 62 built-in bindings never match.
    bind("key.hotbar.1", InputKey::keyboard(49));
    EXPECT_TRUE(screen->isKeyBound("key.hotbar.1", 49));
    EXPECT_FALSE(screen->isKeyBound("key.hotbar.10", 49));
    EXPECT_FALSE(screen->isKeyBound("key.modded.thing", 49));
    bind("key.pickItem", InputKey::mouse(2));
    EXPECT_FALSE(screen->isKeyBound("key.pickItem", 2)) << "a mouse binding is no key";
    EXPECT_TRUE(screen->isPickItemButton(2));
    EXPECT_FALSE(screen->isPickItemButton(1));
    bind("key.drop", InputKey::unbound());
    EXPECT_FALSE(screen->isKeyBound("key.drop", -1)) << "an unbound binding matches no key";
}

// The hovered entry always points into the current layout: a press replaces it, the keys after
// it find the slot under the mouse in the new list (a stale pointer would be a use after free).
TEST_F(ContainerRules, KeysAfterAPressUseTheRebuiltLayout) {
    menu->chest.setItem(4, kitStack("stone", 3));
    menu->chest.setItem(7, kitStack("bucket", 2));
    bind("key.pickItem", InputKey::keyboard(80));
    frameAt(sx(4), sy(4));
    ASSERT_NE(screen->hovered, nullptr);
    EXPECT_EQ(screen->hovered->slot, &menu->slot(4));
    for (int round = 0; round < 3; ++round) {
        // A press and release on slot 7 over a reversed layout, then the keys over the plain
        // one with the mouse still there.
        screen->reversed = true;
        screen->mouseClicked(sx(7), sy(7), 0);
        screen->mouseReleased(sx(7), sy(7), 0);
        screen->reversed = false;
        screen->clicks.clear();
        EXPECT_TRUE(screen->keyPressed(51, 0));
        EXPECT_FALSE(screen->keyPressed(81, 0));
        EXPECT_FALSE(screen->keyPressed(80, 0));
        EXPECT_EQ(screen->clicks, (std::vector<Click>{{7, 2, CT::Swap}, {7, 0, CT::Throw}, {7, 0, CT::Clone}}));
        ASSERT_NE(screen->hovered, nullptr);
        EXPECT_EQ(screen->hovered->slot, &menu->slot(7));
        EXPECT_GE(screen->hovered, screen->positions.data());
        EXPECT_LT(screen->hovered, screen->positions.data() + screen->positions.size());
    }
}

// The highlight is drawn behind and in front of the slots only over an active slot.
TEST_F(ContainerRules, TheHighlightOnlyOverAnActiveSlot) {
    class Inactive : public Slot {
    public:
        using Slot::Slot;
        bool isActive() const override { return false; }
    };
    Slot* hidden = menu->addSlot(std::make_unique<Inactive>(&menu->chest, 5, 150, 2));
    const auto highlights = [&](const Slot& slot) {
        const DrawRecorder r = recordFrame(gui(), *screen, slotX(*screen, slot), slotY(*screen, slot));
        return std::make_pair(r.spriteIndex("container/slot_highlight_back"), r.spriteIndex("container/slot_highlight_front"));
    };
    const auto [back, front] = highlights(menu->slot(0));
    EXPECT_GE(back, 0);
    EXPECT_GT(front, back);
    EXPECT_EQ(highlights(*hidden), std::make_pair(-1L, -1L));
}

TEST_F(ContainerRules, HitBoxesAreOnePixelLargerAndTheFirstEntryWins) {
    const Slot& first = menu->slot(0);
    const double x0 = screen->left + first.x, y0 = screen->top + first.y;
    struct Case {
        double x, y;
        int slot;
    };
    for (const Case& c : std::vector<Case>{{x0 - 1, y0 - 1, 0},
                                           {x0 - 1.01, y0, -1},
                                           {x0 + 16.99, y0 + 16.99, 0},
                                           {x0 + 17, y0, 1},  // the next slot's box starts there
                                           {x0, y0 + 17, 9}}) {
        screen->refreshPositions();
        const SlotPosition* p = screen->slotAt(c.x, c.y);
        EXPECT_EQ(p ? p->slot->menuIndex : -1, c.slot) << c.x << "," << c.y;
    }
    // Overlapping boxes: the earlier entry of the layout.
    screen->positions = {{&menu->slot(1), first.x + 4, first.y}, {&menu->slot(0), first.x, first.y}};
    const SlotPosition* p = screen->slotAt(x0 + 8, y0 + 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->slot->menuIndex, 1) << "slot 1 comes first in the layout";
    // Outside the panel the id is -999 even over a slot's box.
    EXPECT_EQ(screen->slotIdAt(screen->left - 1, y0, nullptr), -999);
    EXPECT_EQ(screen->slotIdAt(screen->left + 1, screen->top + 1, nullptr), -1);
}

}  // namespace
}  // namespace drovik
