#pragma once
// What the container screen tests share: a recorder of what a screen draws (the drawing
// context's observer: one entry per blit, sprite, string, fill, scissor change and tooltip, in
// order), the kit's items published for a test (stone stacks to 64, bucket to 16, iron_sword to
// 1), a menu of a chest's rows over the player's inventory built directly, and a container screen
// over it that records every slotClicked (and may pass it on to the menu).
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/shared_tables.h"
#include "client/data/container.h"
#include "client/inventory/container_menu.h"
#include "client/inventory/creative_tabs.h"
#include "client/inventory/inventory.h"
#include "client/screens/container_screen.h"
#include "client/screens/inventory_screen.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"
#include "tests/client/data/recipe_test_support.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik::screentest {

// ---- the drawing recorder ----

class DrawRecorder : public DrawObserver {
public:
    std::vector<DrawCall> calls;
    void drawn(const DrawCall& call) override { calls.push_back(call); }

    std::vector<const DrawCall*> of(DrawCall::Kind kind) const {
        std::vector<const DrawCall*> out;
        for (const DrawCall& c : calls)
            if (c.kind == kind) out.push_back(&c);
        return out;
    }
    // The index of the first call that `match` accepts, or -1.
    long indexOf(const std::function<bool(const DrawCall&)>& match) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (match(calls[i])) return long(i);
        return -1;
    }
    long spriteIndex(const std::string& name) const {
        return indexOf([&](const DrawCall& c) { return c.kind == DrawCall::Sprite && c.text == name; });
    }
    const DrawCall* sprite(const std::string& name) const {
        const long i = spriteIndex(name);
        return i < 0 ? nullptr : &calls[size_t(i)];
    }
    const DrawCall* text(const std::string& value) const {
        const long i = indexOf([&](const DrawCall& c) { return c.kind == DrawCall::Text && c.text == value; });
        return i < 0 ? nullptr : &calls[size_t(i)];
    }
    std::vector<std::string> spriteNames() const {
        std::vector<std::string> names;
        for (const DrawCall* c : of(DrawCall::Sprite)) names.push_back(c->text);
        return names;
    }
    std::vector<const DrawCall*> blitsOf(const void* texture) const {
        std::vector<const DrawCall*> out;
        for (const DrawCall* c : of(DrawCall::Blit))
            if (c->texture == texture) out.push_back(c);
        return out;
    }
    void clear() { calls.clear(); }
};

// Sets the recorder on a drawing context for its life.
class Recording {
public:
    Recording(GuiGraphics& g, DrawRecorder& recorder) : g_(g) { g_.observer = &recorder; }
    ~Recording() { g_.observer = nullptr; }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

private:
    GuiGraphics& g_;
};

// ---- kit items ----

inline uint16_t kitItem(const char* name) { return recipetest::item(name); }
inline ItemStack kitStack(const char* name, int count) { return ItemStack(kitItem(name), count); }

// Publishes the kit's item registry for its life and puts the previous one back.
struct KitItemsPublished {
    std::shared_ptr<const ItemRegistry> previous = sharedItemRegistry();
    KitItemsPublished() { setItemRegistry(recipetest::kitItems().registry); }
    ~KitItemsPublished() { setItemRegistry(previous); }
};

// The kit's creative screen table (kit::kitCreativeScreenTable) over the kit's items, read once.
inline std::shared_ptr<const CreativeTabs> screenTabs() {
    static const std::shared_ptr<const CreativeTabs> tabs = [] {
        const std::filesystem::path folder = kit::freshFolder("creative-screen-tabs");
        kit::writeTextFile(folder / "creative-inventory.json", kit::kitCreativeScreenTable());
        std::string error;
        auto loaded = CreativeTabs::loadFromGameData(folder, *recipetest::kitItems().registry, error);
        if (!loaded) throw std::runtime_error(error);
        return loaded;
    }();
    return tabs;
}

// ---- a menu and a recording screen ----

// `rows` rows of 9 chest slots at (8 + 18c, 18 + 18r), then the player's 36 inventory slots at
// (8, rows x 18 + 31); a player who may drop, creative when asked, whose drops are recorded.
class TestMenu : public ContainerMenu {
public:
    explicit TestMenu(int rows = 3, bool creative = false)
        : ContainerMenu(playerOf(inventory_, creative, dropped)), chest(rows * 9), rows_(rows) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 9; ++c) addSlot(std::make_unique<Slot>(&chest, r * 9 + c, 8 + 18 * c, 18 + 18 * r));
        addPlayerInventorySlots(inventory_, 8, rows * 18 + 31);
    }
    ItemStack quickMove(int) override { return ItemStack(); }
    Inventory& inventory() { return inventory_; }
    int rows() const { return rows_; }

    std::vector<ItemStack> dropped;
    SimpleContainer chest;

private:
    static MenuPlayer playerOf(Inventory& inventory, bool creative, std::vector<ItemStack>& dropped) {
        MenuPlayer p;
        p.inventory = &inventory;
        p.creative = creative;
        p.canDrop = true;
        p.drop = [&dropped](const ItemStack& s) { dropped.push_back(s); };
        return p;
    }
    Inventory inventory_;
    int rows_;
};

struct Click {
    int slot;
    int button;
    ClickType type;
    bool operator==(const Click&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Click& c) {
    return out << "(" << c.slot << ", " << c.button << ", " << int(c.type) << ")";
}

// A container screen over a TestMenu whose slotClicked is recorded (and passed to the menu when
// `forward` is set). Each rebuild of its layout is a new list, in the menu's order, or in reverse
// order when `reversed` is set.
class RecordingScreen : public ContainerScreen {
public:
    RecordingScreen(ScreenNavigator& navigator, ScreenServices& services, TestMenu& menu)
        : ContainerScreen(navigator, services, 176, menu.rows() * 18 + 114), menu_(menu) {}

    ContainerMenu& menu() override { return menu_; }
    std::vector<SlotPosition> slotPositions() override {
        ++rebuilds;
        std::vector<SlotPosition> list = menuSlotPositions(menu_);
        if (reversed) std::reverse(list.begin(), list.end());
        return list;
    }
    void renderBackground(GuiGraphics&, int, int) override { order.push_back("background"); }
    void renderLabels(GuiGraphics&, int, int) override { order.push_back("labels"); }
    void slotClicked(const SlotPosition* entry, int slotId, int button, ClickType type) override {
        clicks.push_back({slotId, button, type});
        if (forward) ContainerScreen::slotClicked(entry, slotId, button, type);
    }

    std::vector<Click> clicks;
    std::vector<std::string> order;
    bool forward = false;
    bool reversed = false;
    int rebuilds = 0;

private:
    TestMenu& menu_;
};

// ---- the fixtures ----

// One frame of a screen, recorded, with the mouse at (x, y) at time t.
inline DrawRecorder recordFrame(uitest::GuiHarness& gui, Screen& screen, double x, double y, double t = 0) {
    DrawRecorder recorder;
    gui.beginFrame(screen.width, screen.height);
    {
        Recording r(gui.g(), recorder);
        screen.render(gui.g(), int(x), int(y), FrameTime{t, 1});
    }
    gui.renderer().endFrame();
    return recorder;
}

// What a screen test draws with: the GUI harness of 427 x 240 (the demo sprites, the test font),
// a UI context over its font with its translation table, a recording navigator.
struct ScreenKit {
    explicit ScreenKit(int scale = 1) : gui(427, 240, scale), context(gui.font()), navigator(context) {}
    uitest::GuiHarness gui;
    uitest::FakeUiContext context;
    uitest::RecordingNavigator navigator;
};

// Screens over menus built directly, on the GL harness, with the kit's items published.
class ScreenGlTest : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        kit.emplace();
        services.options = &options;
    }
    // The drawing objects go while the context lives; a subclass drops its screens first.
    void TearDown() override {
        kit.reset();
        GlTest::TearDown();
    }
    uitest::GuiHarness& gui() { return kit->gui; }
    uitest::FakeUiContext& context() { return kit->context; }
    uitest::RecordingNavigator& navigator() { return kit->navigator; }

    KitItemsPublished published;
    std::optional<ScreenKit> kit;
    GameOptions options;
    ScreenServices services;
};

// Screens over the session harness's session of a flat world in `gameMode` (not loaded).
class SessionScreenTest : public sessiontest::SessionTest {
protected:
    explicit SessionScreenTest(int32_t mode = 0) : gameMode(mode) {}
    void SetUp() override {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startFlat(gameMode);
        services.session = session.get();
        kit.emplace();
    }
    void TearDown() override {
        kit.reset();
        SessionTest::TearDown();
    }
    uitest::GuiHarness& gui() { return kit->gui; }
    uitest::FakeUiContext& context() { return kit->context; }
    uitest::RecordingNavigator& navigator() { return kit->navigator; }
    // One recorded frame of a screen with the mouse at (x, y) at time t.
    DrawRecorder frame(Screen& screen, double x, double y, double t = 0) { return recordFrame(gui(), screen, x, y, t); }

    int32_t gameMode;
    std::optional<ScreenKit> kit;
};

// Screen coordinates of the centre of a menu slot on a screen.
inline double slotX(const ContainerScreen& s, const Slot& slot) { return s.left + slot.x + 8; }
inline double slotY(const ContainerScreen& s, const Slot& slot) { return s.top + slot.y + 8; }

}  // namespace drovik::screentest
