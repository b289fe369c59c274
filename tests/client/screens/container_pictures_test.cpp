// The panels only a server opens (anvil, enchanting table, merchant) drawn over menus built
// directly with the demo tree's pictures and sprites, read back from the framebuffer on Mesa: each
// shows its panel, its slots and the sprites its state asks for in their demo colours.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/data/trade_offers.h"
#include "client/inventory/remote_menu.h"
#include "client/screens/remote_container_screen.h"
#include "tests/client/screens/container_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tools/demo/demo_containers.h"

namespace drovik {
namespace {

using namespace screentest;

uint32_t packed(const std::array<uint8_t, 4>& c) {
    return (uint32_t{c[0]} << 24) | (uint32_t{c[1]} << 16) | (uint32_t{c[2]} << 8) | c[3];
}
uint32_t sprite(const char* name) { return packed(demo::containerSpriteColour(name)); }

class ContainerPictures : public ScreenGlTest {
protected:
    void SetUp() override {
        ScreenGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const auto& [path, bytes] : demo::demoContainerFiles()) kit::writeTextFile(gui().assetsRoot() / path, bytes);
    }
    void TearDown() override {
        screen.reset();
        menu.reset();
        ScreenGlTest::TearDown();
    }
    RemoteContainerScreen& open(RemoteMenuKind kind) {
        screen.reset();
        MenuPlayer player;
        player.inventory = &inventory;
        menu.emplace(player, kind, 0, 1, nullptr, false);
        screen.emplace(navigator(), services, *menu, "Box");
        screen->resize(427, 240);
        return *screen;
    }
    // The frame's pixels; `at` reads one GUI pixel as 0xRRGGBBAA.
    std::vector<uint8_t> draw() {
        uitest::DrawTarget target(427, 240);
        gui().beginFrame(427, 240);
        screen->render(gui().g(), 0, 0, FrameTime{0, 1});
        gui().renderer().endFrame();
        return target.pixels();
    }
    static uint32_t at(const std::vector<uint8_t>& pixels, int x, int y) { return uitest::DrawTarget::rgba(pixels, 427, x, y); }

    Inventory inventory;
    std::optional<RemoteMenu> menu;
    std::optional<RemoteContainerScreen> screen;
};

TEST_F(ContainerPictures, TheAnvilEnchantingTableAndMerchantPanels) {
    const uint32_t panel = packed(demo::kPanelColour), slot = packed(demo::kSlotColour);

    // The anvil with a sword and no result: the field, the cross, the empty material slot.
    RemoteContainerScreen& anvil = open(RemoteMenuKind::Anvil);
    menu->slot(0).set(kitStack("iron_sword", 1));
    std::vector<uint8_t> p = draw();
    const int l = anvil.left, t = anvil.top;
    EXPECT_EQ(at(p, l + 150, t + 10), panel);
    EXPECT_EQ(at(p, l + 84, t + 55), slot) << "the material slot";
    EXPECT_EQ(at(p, l + 100, t + 34), sprite("container/anvil/text_field"));
    EXPECT_EQ(at(p, l + 113, t + 55), sprite("container/anvil/error"));
    EXPECT_EQ(at(p, l + 16, t + 128), slot) << "an inventory slot";

    // The enchanting table: a payable row, a missing one and one beyond the player's level.
    RemoteContainerScreen& table = open(RemoteMenuKind::Enchantment);
    menu->slot(1).set(kitStack("lapis_lazuli", 3));
    menu->properties[0] = 3, menu->properties[1] = 0, menu->properties[2] = 20;
    menu->experienceLevel = [] { return 10; };
    p = draw();
    const int el = table.left, et = table.top;
    const auto rowY = [&](int i) { return et + 14 + 19 * i; };
    EXPECT_EQ(at(p, el + 60 + 60, rowY(0) + 10), sprite("container/enchanting_table/enchantment_slot"));
    EXPECT_EQ(at(p, el + 61 + 8, rowY(0) + 1 + 8), sprite("container/enchanting_table/level_1"));
    EXPECT_EQ(at(p, el + 60 + 60, rowY(1) + 10), sprite("container/enchanting_table/enchantment_slot_disabled"));
    EXPECT_EQ(at(p, el + 60 + 60, rowY(2) + 10), sprite("container/enchanting_table/enchantment_slot_disabled"));
    EXPECT_EQ(at(p, el + 61 + 8, rowY(2) + 1 + 8), sprite("container/enchanting_table/level_3_disabled"));
    EXPECT_EQ(at(p, el + 23, et + 55), slot) << "the item slot";

    // The merchant: the arrows, the disabled scroller and the experience bar of level 2 at 40.
    RemoteContainerScreen& merchant = open(RemoteMenuKind::Merchant);
    for (int i = 0; i < 3; ++i) {
        net::TradeOffer offer;
        offer.firstCost = kitStack("diamond", 2);
        offer.result = kitStack("stone", 1);
        offer.outOfStock = i == 1;
        menu->offers.offers.push_back(offer);
    }
    menu->offers.level = 2;
    menu->offers.experience = 40;
    menu->offers.regularVillager = true;
    p = draw();
    const int ml = merchant.left, mt = merchant.top;
    EXPECT_EQ(merchant.panelWidth, 276);
    EXPECT_EQ(at(p, ml + 200, mt + 70), panel);
    EXPECT_EQ(at(p, ml + 62, mt + 18 + 10), sprite("container/villager/trade_arrow"));
    EXPECT_EQ(at(p, ml + 62, mt + 38 + 10), sprite("container/villager/trade_arrow_out_of_stock"));
    EXPECT_EQ(at(p, ml + 97, mt + 31), sprite("container/villager/scroller_disabled"));
    EXPECT_EQ(at(p, ml + 136 + 25, mt + 18), sprite("container/villager/experience_bar_current"));
    EXPECT_EQ(at(p, ml + 136 + 50, mt + 18), sprite("container/villager/experience_bar_current")) << "column 51";
    EXPECT_EQ(at(p, ml + 136 + 51, mt + 18), sprite("container/villager/experience_bar_background"));
    EXPECT_EQ(at(p, ml + 144, mt + 45), slot) << "the first price slot";
    EXPECT_EQ(at(p, ml + 116, mt + 92), slot) << "the inventory from x 108";
}

}  // namespace
}  // namespace drovik
