// The hand renderer on Mesa: the first-person hand's tick (rising, the change of item, the
// attack cooldown of the item's attack speed, a count change), the swing and its progress
// between ticks, the arm's skin, and a program that does not link.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/render/hand_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

// Items 1 to 4: the kit's iron sword (attack speed -2.4), a diamond, a heavy axe (-3.9), a stick.
std::shared_ptr<ItemRegistry> handItems() {
    auto items = std::make_shared<ItemRegistry>();
    // The order of this list sets the ids: air takes 0 and the rest 1 to 4, which the constants
    // below repeat. A row added in the middle would shift them. Spelling out the first std::pair
    // fixes the type for the braced rows after it.
    for (auto [name, speed] : {std::pair{"air", 0.0f}, {"iron_sword", -2.4f}, {"diamond", 0.0f}, {"heavy_axe", -3.9f},
                               {"stick", 0.0f}}) {
        ItemInfo info;
        info.name = name;
        info.attackSpeed = speed;
        items->addItem(info);
    }
    return items;
}
constexpr uint16_t kSword = 1, kDiamond = 2, kAxe = 3, kStick = 4;

class HandRendererGl : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        folder = kit::freshFolder("hand");
        resources = std::make_unique<ResourceManager>(folder / "assets", ResourceSourceList{});
        // The registry is shared by the whole process, so the current one is saved before it is
        // replaced, and TearDown puts it back for later tests.
        previousItems = sharedItemRegistry();
        setItemRegistry(handItems());
    }
    void TearDown() override {
        setItemRegistry(previousItems);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        gltest::GlTest::TearDown();
    }
    // Writes a skin of one colour, different from the renderer's flat (198, 146, 110), so that a
    // single pixel tells which of the two was used.
    void skin(int w, int h) const {
        kit::writeTextFile(folder / "assets/zuriredev/textures/entity/player/wide/steve.png",
                           kit::pngBytes(kit::solidImage(w, h, {10, 20, 30, 255})));
    }
    // The two null pointers stand where the models and icons would go; the tests here tick the
    // hand and look at its skin but draw no item.
    HandRenderer make() { return HandRenderer(*resources, nullptr, nullptr); }
    // equip after each of `ticks` ticks holding `held`.
    static std::vector<float> equips(HandRenderer& hand, const ItemStack& held, int ticks) {
        std::vector<float> out;
        for (int i = 0; i < ticks; ++i) {
            // The view angles stay at 0, so the hand's easing towards the view plays no part in
            // these values.
            hand.tick(held, 0, 0);
            out.push_back(hand.equip);
        }
        return out;
    }
    static void expectNear(const std::vector<float>& got, const std::vector<float>& want) {
        // The sizes must agree before the loop indexes both. An ASSERT inside a helper returns
        // from the helper only, and the calling test goes on.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "tick " << i + 1;
    }

    std::filesystem::path folder;
    std::unique_ptr<ResourceManager> resources;
    std::shared_ptr<const ItemRegistry> previousItems;
};

TEST_F(HandRendererGl, EmptyHandsRiseFromTheStart) {
    HandRenderer hand = make();
    EXPECT_EQ(hand.attackTicker, 100);
    // The hand starts at 0 and rises by at most 0.4 a tick, so the third step is just the 0.2 that
    // is left.
    expectNear(equips(hand, ItemStack(), 4), {0.4f, 0.8f, 1.0f, 1.0f});
    // The ticker goes up by one each tick from its starting 100.
    EXPECT_EQ(hand.attackTicker, 104);
    // prevEquip is the value before the latest tick, here that of the third.
    EXPECT_FLOAT_EQ(hand.prevEquip, 1.0f);
}

TEST_F(HandRendererGl, AnotherItemLowersTheHandAndIsShownAtTheBottom) {
    HandRenderer hand = make();
    const ItemStack sword(kSword, 1), diamond(kDiamond, 1);
    equips(hand, sword, 4);  // shown while the hand is still low, then up
    ASSERT_EQ(hand.shownStack.id, kSword);
    ASSERT_FLOAT_EQ(hand.equip, 1.0f);
    // While the held item differs from the shown one the hand heads for 0: 1.0, 0.6, 0.2, then a
    // last step cut to 0.2. The shown stack changes near the bottom, so the sword is still in view
    // at 0.2 and the diamond takes over at 0.
    expectNear(equips(hand, diamond, 2), {0.6f, 0.2f});
    EXPECT_EQ(hand.shownStack.id, kSword);
    expectNear(equips(hand, diamond, 1), {0.0f});
    EXPECT_EQ(hand.shownStack.id, kDiamond);
    expectNear(equips(hand, diamond, 3), {0.4f, 0.8f, 1.0f});
}

TEST_F(HandRendererGl, TheAttackCooldownOfTheItem) {
    struct Case {
        const char* what;
        uint16_t item;
        std::vector<float> equips;  // after the attack: ((ticker + 0.5) / cooldown)^3, 0.4 a tick at most
    };
    // The cap at 1 matches a cooldown that has run out: from then on the hand is simply up.
    auto cube = [](double r) { return float(std::pow(std::min(r, 1.0), 3)); };
    // Both cooldowns fit 20 / (4 + attack speed): 20 / 1.6 = 12.5 and 20 / 0.1 = 200. The ticker
    // rises before it is used, so tick 3 aims at (3.5 / 12.5)^3 = 0.022. Ticks 1 and 2 aim lower
    // still, but the limit of 0.4 a tick holds them at 0.6 and 0.2. At tick 12 the ratio is 12.5 /
    // 12.5 and the hand is fully up.
    const Case cases[] = {
        {"attack speed -2.4: a cooldown of 12.5 ticks",
         kSword,
         {0.6f, 0.2f, cube(3.5 / 12.5), cube(4.5 / 12.5), cube(5.5 / 12.5), cube(6.5 / 12.5), cube(7.5 / 12.5),
          cube(8.5 / 12.5), cube(9.5 / 12.5), cube(10.5 / 12.5), cube(11.5 / 12.5), 1.0f}},
        {"attack speed -3.9: 200 ticks", kAxe, {0.6f, 0.2f, cube(3.5 / 200), cube(4.5 / 200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandRenderer hand = make();
        const ItemStack held(c.item, 1);
        // The starting 100 would not do for the axe: with its 200 ticks the first target would be
        // (101.5 / 200)^3, about 0.13, and the assertion that the hand is up would fail.
        hand.attackTicker = 1000;  // long after the last attack: the hand comes fully up
        equips(hand, held, 4);
        ASSERT_FLOAT_EQ(hand.equip, 1.0f);
        // Setting the field to 0 puts the hand in the state just after an attack.
        hand.attackTicker = 0;
        expectNear(equips(hand, held, int(c.equips.size())), c.equips);
        EXPECT_EQ(hand.shownStack.id, c.item);  // refreshed from the held stack below 0.1
    }
}

TEST_F(HandRendererGl, OnlyTheItemDecidesWhetherTheStacksMatch) {
    HandRenderer hand = make();
    equips(hand, ItemStack(kStick, 1), 4);
    // One stick and five sticks match, so the hand does not dip. The shown stack is copied near
    // the bottom only, which is why its count stays 1.
    expectNear(equips(hand, ItemStack(kStick, 5), 2), {1.0f, 1.0f});
    EXPECT_EQ(hand.shownStack.count, 1) << "the shown stack stays while the hand is up";
}

TEST_F(HandRendererGl, TheSwingsSixTicks) {
    HandRenderer hand = make();
    auto progress = [&](int ticks) {
        std::vector<float> out;
        for (int i = 0; i < ticks; ++i) {
            hand.tick(ItemStack(), 0, 0);
            out.push_back(hand.swingValue);
        }
        return out;
    };
    hand.swing();
    hand.swing();  // twice before a tick: one swing
    // A swing starts with swingTick at -1, so the first tick brings it to 0 and the value is
    // swingTick / 6. The seventh tick reaches 6, which ends the swing and sets the value back to
    // 0.
    expectNear(progress(7), {0, 1 / 6.0f, 2 / 6.0f, 3 / 6.0f, 4 / 6.0f, 5 / 6.0f, 0});
    EXPECT_FALSE(hand.swinging);

    // Called one, two and three ticks after the start it is ignored.
    for (int after : {1, 2, 3}) {
        SCOPED_TRACE(after);
        HandRenderer h = make();
        h.swing();
        for (int i = 0; i < after; ++i) h.tick(ItemStack(), 0, 0);
        h.swing();
        // After n ticks swingTick is n - 1. A restart would have put it back to -1, so 0, 1 and 2
        // show that the second call changed nothing.
        EXPECT_EQ(h.swingTick, after - 1);
    }
    // Four ticks after: restarted.
    hand.swing();
    // The first swing has ended, so the call above starts a new one at -1. Four ticks bring it to
    // 3, half of the six, and from there a call restarts it.
    for (int i = 0; i < 4; ++i) hand.tick(ItemStack(), 0, 0);
    hand.swing();
    EXPECT_EQ(hand.swingTick, -1);
    expectNear(progress(2), {0, 1 / 6.0f});
}

TEST_F(HandRendererGl, TheSwingBetweenTicksAndTheEasedView) {
    HandRenderer hand = make();
    hand.prevSwing = 5 / 6.0f;
    hand.swingValue = 0;  // the swing has just ended
    // A value below the previous one means the swing wrapped, so the end counts as 1: 5/6 + 0.5 *
    // 1/6 = 0.917. Plain interpolation towards 0 would give 0.417 and run the arm backwards.
    EXPECT_NEAR(hand.swingProgress(0.5f), 5 / 6.0f + 0.5f / 6.0f, 1e-6);
    hand.prevSwing = 1 / 6.0f;
    hand.swingValue = 2 / 6.0f;
    EXPECT_NEAR(hand.swingProgress(0.25f), 1 / 6.0f + 0.25f / 6.0f, 1e-6);

    HandRenderer view = make();
    view.tick(ItemStack(), 40, -20);  // the first tick starts where the view is
    EXPECT_FLOAT_EQ(view.handYaw, 40);
    EXPECT_FLOAT_EQ(view.prevHandPitch, -20);
    // The hand covers half the remaining way each tick: 40 + (80 - 40) / 2 = 60 and -20 + 20 / 2 =
    // -10. prevHandYaw keeps the 40 from before, to interpolate from.
    view.tick(ItemStack(), 80, 0);
    EXPECT_FLOAT_EQ(view.handYaw, 60);
    EXPECT_FLOAT_EQ(view.handPitch, -10);
    EXPECT_FLOAT_EQ(view.prevHandYaw, 40);
}

TEST_F(HandRendererGl, TheArmsSkin) {
    struct Case {
        int w, h;  // 0: no skin file
        bool used;
    };
    // 64 x 32 and 64 x 64 are accepted. Other sizes, even the larger 128 x 128, give the flat
    // colour just as a missing file does.
    for (const Case& c : {Case{64, 32, true}, Case{64, 64, true}, Case{32, 32, false}, Case{128, 128, false},
                          Case{0, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // Removes the skin of the case before; otherwise the row without a file would still find
        // the 128 x 128 one.
        std::filesystem::remove_all(folder / "assets");
        if (c.w) skin(c.w, c.h);
        HandRenderer hand = make();
        const Texture& t = hand.handTexture();
        const gltest::TexImage image = gltest::readTexImage(GL_TEXTURE_2D, t.id(), 0);
        // The flat texture is 64 x 64 as well, so for that skin size the dimensions prove nothing
        // and the first pixel below has to decide.
        EXPECT_EQ(image.width, c.used ? c.w : 64);
        EXPECT_EQ(image.height, c.used ? c.h : 64);
        // The range begin() + 4 below needs at least one whole pixel.
        ASSERT_GE(image.pixels.size(), 4u);
        const std::vector<uint8_t> want = c.used ? std::vector<uint8_t>{10, 20, 30, 255} : std::vector<uint8_t>{198, 146, 110, 255};
        EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 4), want);
    }
}

TEST_F(HandRendererGl, AProgramThatDoesNotLinkLeavesNothingBehind) {
    gltest::GlSpy spy;
    spy.wrapAll();
    // Makes the next link report failure with this text as its log, which must turn up in the
    // exception after the program's name.
    spy.failLink("error: the hand does not link");
    try {
        // When a constructor throws, the object's own destructor does not run, so the shaders and
        // the program made so far must be released on the way out.
        HandRenderer hand = make();
        FAIL() << "the renderer was built";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "shader 'hand' failed to link: error: the hand does not link");
    }
    // No buffer may exist yet: the program has to be linked before the renderer makes its first
    // one.
    EXPECT_TRUE(spy.made("buffer").empty());
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

}  // namespace
}  // namespace drovik
