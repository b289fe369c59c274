// The session's HUD through the GUI renderer, its quads recorded as they reach the vertex buffer
// (the demo sprites, one texture each): what is drawn before ready, with the GUI hidden, through
// the spyglass, per game mode; the hearts, their rows and blinks, the armour, food and air rows,
// the experience bar and level; the burning, portal and spyglass overlays against python3's
// formulas; the dragon's bar; the held item's name; and a pack without the fire picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "client/data/item_registry.h"
#include "client/entity/mobs.h"
#include "client/render/item_icons.h"
#include "client/render/player_preview.h"
#include "tests/kit/kit_entity_models.h"
#include "tests/kit/kit_textures.h"
#include "client/session/hud_rules.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/widget_test_support.h"
#include "tools/demo/demo_hud.h"

namespace drovik {
namespace {

using namespace sessiontest;
using uitest::RecordedQuad;

constexpr int kW = 320, kH = 240;

// python3's answers to hud_oracle.py requests, one line each.
std::vector<std::string> oracle(const std::vector<std::string>& requests) {
    std::string in;
    for (const std::string& r : requests) in += r + "\n";
    std::istringstream out(runPython("hud_oracle.py", in));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
}

std::vector<std::array<int, 4>> parseRects(const std::string& text) {
    std::vector<std::array<int, 4>> out;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, ';');) {
        std::array<int, 4> r{};
        std::istringstream p(piece);
        if (p >> r[0] >> r[1] >> r[2] >> r[3]) out.push_back(r);
    }
    return out;
}

TEST(HudRules, TheShakeFireAndSpyglassFormulasMatchPython) {
    std::vector<std::string> requests;
    for (int tick = 0; tick < 100; ++tick)
        for (int k = 1; k <= 10; ++k) requests.push_back("shake " + std::to_string(tick) + " " + std::to_string(k));
    const std::array<std::array<int, 2>, 3> sizes = {{{427, 240}, {320, 240}, {200, 300}}};
    for (const auto& [w, h] : sizes) {
        requests.push_back("fire " + std::to_string(w) + " " + std::to_string(h) + " 70");
        requests.push_back("mask " + std::to_string(w) + " " + std::to_string(h));
    }
    const std::vector<std::string> answers = oracle(requests);
    ASSERT_EQ(answers.size(), requests.size()) << "no answer from python3";
    size_t a = 0;
    for (int tick = 0; tick < 100; ++tick)
        for (int k = 1; k <= 10; ++k, ++a) ASSERT_EQ(std::to_string(hudShake(tick, k)), answers[a]) << tick << " " << k;
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        std::vector<std::array<int, 4>> fire;
        for (const HudRect& r : fireRectangles(w, h, 70)) fire.push_back(r);
        EXPECT_EQ(fire, parseRects(answers[a++]));
        EXPECT_EQ(fire.size(), 2u);
        EXPECT_EQ(spyglassMask(w, h), parseRects(answers[a++]));
    }
    EXPECT_EQ(portalTint(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(portalTint(0.5f), (uint32_t(int((0.25f * 0.8f + 0.2f) * 255.0f)) << 24) | 0xFFFFFFu);
}

TEST(HudRules, TheAirRow) {
    struct Case {
        std::optional<int> test;
        int air;
        bool inWater;
        int full, count;
    };
    for (const Case& c : {Case{{}, 300, false, 0, 0}, Case{{}, 300, true, 10, 10}, Case{{}, 299, false, 10, 10},
                          Case{{}, 1, false, 0, 1}, Case{{}, -5, false, 0, 0}, Case{150, 300, false, 5, 5},
                          Case{-21, 10, true, 0, 0}, Case{-20, 300, false, 0, 0}, Case{300, 10, false, 0, 0},
                          Case{400, 10, true, 10, 10}}) {
        SCOPED_TRACE(std::to_string(c.test.value_or(9999)) + " " + std::to_string(c.air));
        const AirRow row = airRow(c.test, c.air, c.inWater);
        EXPECT_EQ(row.full, c.full);
        EXPECT_EQ(row.count, c.count);
    }
}

class SessionHud : public SessionTest {
protected:
    std::optional<uitest::GuiHarness> gui;
    std::optional<gltest::GlSpy> spy;
    std::optional<uitest::QuadRecorder> recorder;

    void TearDown() override {
        // The GUI's GL objects go before the context does.
        recorder.reset();
        spy.reset();
        gui.reset();
        SessionTest::TearDown();
    }
    void startGui() {
        gui.emplace(kW, kH);
        spy.emplace();
        spy->wrap<glScissor>();
        recorder.emplace(*spy);
    }
    // One HUD frame; what reached the buffer.
    void hud(GameSession& s, bool chatOpen = false) {
        recorder->clear();
        spy->clearCalls();
        gui->beginFrame(kW, kH);
        s.renderHud(gui->g(), kW, kH, chatOpen);
        gui->renderer().flush();
    }
    std::vector<RecordedQuad> sprite(const std::string& name) { return recorder->quadsOf(gui->spriteTexture(name)); }
    size_t count(const std::string& name) { return sprite(name).size(); }
};

TEST_F(SessionHud, BeforeReadyOnlyTheFontIsStored) {
    GameSession& s = startFlat();
    startGui();
    ASSERT_FALSE(s.ready);
    s.hudFont = nullptr;
    hud(s);
    EXPECT_EQ(s.hudFont, &gui->font());
    EXPECT_TRUE(recorder->quads().empty());
}

TEST_F(SessionHud, WhatEachModeHiddenGuiAndTheSpyglassDraw) {
    GameSession& s = playFlat();
    startGui();
    hud(s);  // survival
    EXPECT_EQ(count("hud/crosshair"), 1u);
    ASSERT_EQ(count("hud/hotbar"), 1u);
    EXPECT_EQ(sprite("hud/hotbar")[0].x0, kW / 2 - 91);
    EXPECT_EQ(sprite("hud/hotbar")[0].y0, kH - 22);
    EXPECT_EQ(count("hud/heart/container"), 10u);
    EXPECT_EQ(count("hud/food_empty"), 10u);
    EXPECT_EQ(count("hud/experience_bar_background"), 1u);
    EXPECT_EQ(count("hud/air"), 0u);  // full air out of water
    // Third person: no crosshair.
    s.perspective = 1;
    hud(s);
    EXPECT_EQ(count("hud/crosshair"), 0u);
    s.perspective = 0;
    // Creative: the hotbar without the bars; spectator: neither.
    s.setGameMode(1);
    hud(s);
    EXPECT_EQ(count("hud/hotbar"), 1u);
    EXPECT_EQ(count("hud/heart/container"), 0u);
    s.setGameMode(3);
    hud(s);
    EXPECT_EQ(count("hud/hotbar"), 0u);
    EXPECT_EQ(count("hud/food_empty"), 0u);
    s.setGameMode(0);
    // The GUI hidden: the burning overlay stays, the crosshair, hotbar and bars go.
    s.hideGui = true;
    s.onFireTicks = 20;
    hud(s);
    EXPECT_EQ(count("hud/crosshair") + count("hud/hotbar") + count("hud/heart/container"), 0u);
    const GLuint fire = gui->textures().get("block/fire_1.png").id();
    EXPECT_EQ(recorder->quadsOf(fire).size(), 2u);
    s.hideGui = false;
    s.onFireTicks = 0;
    // The spyglass: black bars beside the square and, without the scope picture in the session's
    // packs (the fixture has none), the circular mask's rows; nothing else.
    s.zooming = true;
    hud(s);
    EXPECT_EQ(count("hud/crosshair") + count("hud/hotbar") + count("hud/heart/container"), 0u);
    std::vector<std::array<int, 4>> fills = spyglassBars(kW, kH);
    ASSERT_EQ(fills.size(), 2u);  // left and right
    for (const auto& r : spyglassMask(kW, kH)) fills.push_back(r);
    const std::vector<RecordedQuad> black = recorder->quadsOf(gui->white());
    ASSERT_EQ(black.size(), fills.size());
    for (size_t i = 0; i < fills.size(); ++i) {
        EXPECT_EQ((std::array<int, 4>{int(black[i].x0), int(black[i].y0), int(black[i].x1), int(black[i].y1)}), fills[i]);
        EXPECT_EQ(black[i].argb, 0xFF000000u);
    }
    s.zooming = false;
}

TEST_F(SessionHud, HeartsRowsArmourBlinksAndTheLowHealthShake) {
    GameSession& s = playFlat();
    startGui();
    double now = 5000;
    s.hudClock = [&now] { return now; };
    s.tickCount = 40;
    const int left = kW / 2 - 91, bottom = kH - 39;
    // Health 7 of 20: hearts 0..2 full, 3 half.
    s.health = 7;
    hud(s);
    std::vector<RecordedQuad> full = sprite("hud/heart/full"), half = sprite("hud/heart/half");
    ASSERT_EQ(full.size(), 3u);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].x0, left + 3 * 8);
    EXPECT_EQ(half[0].y0, bottom);
    // Drawn last heart first: heart 2 before 1 before 0.
    EXPECT_EQ(full[0].x0, left + 16);
    EXPECT_EQ(full[2].x0, left);
    // Maximum 40: 20 containers in two rows 10 apart; armour 10 higher than with one row.
    auto registry = std::make_shared<ItemRegistry>(*s.items);
    ItemInfo plate;
    plate.name = "test_plate";
    plate.armor = 5;
    plate.armorSlot = EquipmentSlot::Chest;
    const uint16_t plateId = registry->addItem(plate);
    s.items = registry;
    s.inventory.items[38] = ItemStack(plateId, 1);
    EXPECT_FLOAT_EQ(s.armorPoints(), 5);
    hud(s);
    ASSERT_EQ(count("hud/armor_full"), 2u);  // j = 1, 3 below 5
    EXPECT_EQ(count("hud/armor_half"), 1u);  // j = 5
    EXPECT_EQ(count("hud/armor_empty"), 7u);
    EXPECT_EQ(sprite("hud/armor_half")[0].y0, bottom - 10);
    s.maxHealth = 40;
    s.health = 40;
    hud(s);
    const std::vector<RecordedQuad> containers = sprite("hud/heart/container");
    ASSERT_EQ(containers.size(), 20u);
    EXPECT_EQ(containers[0].y0, bottom - 10);  // heart 19 in the second row
    EXPECT_EQ(containers[19].y0, bottom);
    EXPECT_EQ(sprite("hud/armor_half")[0].y0, bottom - 10 - 10);
    s.maxHealth = 20;
    s.inventory.items[38] = ItemStack();

    // A hit while invulnerable: a 20-tick blink showing the health before it until 1000 ms.
    s.health = 20;
    now += 1001;
    hud(s);
    ASSERT_EQ(s.displayedHealth, 20);
    s.health = 12;
    s.invulnerableTicks = 10;
    now += 10;
    hud(s);
    EXPECT_EQ(s.healthBlinkUntil, 60);
    EXPECT_EQ(s.displayedHealth, 20);
    // (60 - 40) / 3 = 6 is even: not blinking this tick; at tick 43 (17 / 3 = 5) it is.
    EXPECT_EQ(count("hud/heart/container_blinking"), 0u);
    s.tickCount = 43;
    hud(s);
    EXPECT_EQ(count("hud/heart/container_blinking"), 10u);
    EXPECT_EQ(count("hud/heart/full_blinking"), 10u);  // the 20 shown before
    EXPECT_EQ(count("hud/heart/full"), 6u);            // the 12 of now
    now += 1001;
    hud(s);
    EXPECT_EQ(s.displayedHealth, 12);
    // A heal while invulnerable: 10 ticks.
    s.health = 14;
    hud(s);
    EXPECT_EQ(s.healthBlinkUntil, 43 + 10);
    s.invulnerableTicks = 0;

    // Health 4: each heart moves down by the mix's lowest bit, tick by tick as python3 says.
    s.health = 4;
    std::vector<std::string> requests;
    for (int tick = 0; tick < 100; ++tick)
        for (int i = 0; i < 10; ++i) requests.push_back("shake " + std::to_string(tick) + " " + std::to_string(i + 1));
    const std::vector<std::string> answers = oracle(requests);
    ASSERT_EQ(answers.size(), requests.size());
    s.healthBlinkUntil = 0;
    for (int tick = 0; tick < 100; ++tick) {
        s.tickCount = tick;
        hud(s);
        const std::vector<RecordedQuad> c = sprite("hud/heart/container");
        ASSERT_EQ(c.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            const int shake = int(std::stoull(answers[size_t(tick * 10 + i)]) & 1);
            ASSERT_EQ(c[size_t(9 - i)].y0, bottom + shake) << "tick " << tick << " heart " << i;
        }
    }
}

TEST_F(SessionHud, FoodAirExperienceAndTheLevel) {
    GameSession& s = playFlat();
    startGui();
    // Food 0 with no saturation shakes every tick (3 x 0 + 1 = 1).
    s.foodLevel = 0, s.saturation = 0;
    s.tickCount = 7;
    hud(s);
    const std::vector<RecordedQuad> food = sprite("hud/food_empty");
    ASSERT_EQ(food.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(food[size_t(k)].x0, kW / 2 + 82 - 8 * k);
        EXPECT_EQ(food[size_t(k)].y0, kH - 39 + int(hudShake(7, k + 1) % 3) - 1);
    }
    s.foodLevel = 13, s.saturation = 1;
    hud(s);
    EXPECT_EQ(count("hud/food_full"), 6u);
    EXPECT_EQ(count("hud/food_half"), 1u);
    EXPECT_EQ(sprite("hud/food_half")[0].x0, kW / 2 + 82 - 8 * 6);
    // Air 299: ten bubbles; air 1: one bursting.
    s.air = 299;
    hud(s);
    EXPECT_EQ(count("hud/air"), 10u);
    s.air = 1;
    hud(s);
    EXPECT_EQ(count("hud/air"), 0u);
    ASSERT_EQ(count("hud/air_bursting"), 1u);
    EXPECT_EQ(sprite("hud/air_bursting")[0].y0, kH - 49);
    s.air = 300;
    // Progress 1.0: 183 clipped to the 182-pixel sprite by the scissor.
    s.xpProgress = 1.0f;
    s.xpLevel = 5;
    hud(s);
    const auto scissors = spy->calls("glScissor");
    ASSERT_FALSE(scissors.empty());
    EXPECT_EQ(scissors.back().arg(2), 182);  // width at GUI scale 1
    EXPECT_EQ(scissors.back().arg(3), 5);
    // Any progress (from a save, a command): within the bar, NaN and below 0 an empty bar.
    const size_t withBar = scissors.size();
    s.xpProgress = 0;
    hud(s);
    const size_t withoutBar = spy->calls("glScissor").size();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& [progress, width] : std::vector<std::pair<float, int>>{
             {1e30f, 182}, {inf, 182}, {0.5f, 91}, {0.004f, 0}, {-1e30f, 0}, {-inf, 0}, {nan, 0}, {-nan, 0}}) {
        SCOPED_TRACE(progress);
        s.xpProgress = progress;
        hud(s);
        const auto bars = spy->calls("glScissor");
        ASSERT_EQ(bars.size(), width ? withBar : withoutBar);
        if (width) EXPECT_EQ(bars.back().arg(2), width);
    }
    s.xpProgress = 1.0f;
    hud(s);
    // The level: four black copies around it, then the green one.
    std::vector<RecordedQuad> glyphs = recorder->quadsOf(gui->fontTexture());
    ASSERT_EQ(glyphs.size(), 5u);  // "5", five times
    const float tx = float((kW - 6) / 2), ty = float(kH - 35);
    const std::array<std::array<float, 2>, 5> places = {{{tx + 1, ty}, {tx - 1, ty}, {tx, ty + 1}, {tx, ty - 1}, {tx, ty}}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(glyphs[i].x0, places[i][0]);
        EXPECT_EQ(glyphs[i].y0, places[i][1]);
        EXPECT_EQ(glyphs[i].argb, i < 4 ? 0xFF000000u : 0xFF80FF20u);
    }
}

TEST_F(SessionHud, TheOverlaysTheDragonBarAndTheHeldItemsName) {
    GameSession& s = playFlat();
    startGui();
    options.fov = 70;
    // Burning: two quads where python3's formulas put them, the second frame at tick 1.
    s.onFireTicks = 5;
    s.tickCount = 1;
    s.partialTick = 0.5;
    hud(s);
    const GLuint fire = gui->textures().get("block/fire_1.png").id();
    const std::vector<RecordedQuad> flames = recorder->quadsOf(fire);
    const std::vector<std::array<int, 4>> model = parseRects(oracle({"fire 320 240 70"}).at(0));
    ASSERT_EQ(flames.size(), 2u);
    ASSERT_EQ(model.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(flames[k].x0, model[k][0]);
        EXPECT_EQ(flames[k].y0, model[k][1]);
        EXPECT_EQ(flames[k].width(), model[k][2]);
        EXPECT_EQ(flames[k].height(), model[k][3]);
        EXPECT_EQ(flames[k].argb, 0xE5FFFFFFu);
        EXPECT_FLOAT_EQ(flames[k].v0, 0.5f);  // frame 1 of 2
    }
    s.onFireTicks = 0;
    // The portal: half strength gives alpha trunc((0.25 x 0.8 + 0.2) x 255) over the screen.
    s.previousPortalEffect = 0.4f, s.portalEffect = 0.6f;
    hud(s);
    const std::vector<RecordedQuad> portal = recorder->quadsOf(gui->textures().get("block/nether_portal.png").id());
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(portal[0].argb, portalTint(0.5f));
    EXPECT_EQ(portal[0].width(), kW);
    s.previousPortalEffect = s.portalEffect = 0;
    // The dragon's bar in the End: its progress clipped to health / maximum.
    s.mobs = std::make_unique<Mobs>(MobHooks{}, 7);
    Mob dragon;
    dragon.definition = lookupMobDefinition("ender_dragon");
    ASSERT_TRUE(dragon.definition);
    dragon.health = dragon.definition->maxHealth / 4;
    s.mobs->mobs.push_back(dragon);
    hud(s);
    EXPECT_EQ(count("boss_bar/pink_background"), 0u) << "only in the End";
    s.dimension = 2;
    hud(s);
    ASSERT_EQ(count("boss_bar/pink_progress"), 1u);
    const auto scissors = spy->calls("glScissor");
    ASSERT_FALSE(scissors.empty());
    EXPECT_EQ(scissors.front().arg(2), int(0.25f * 182));
    s.dimension = 0;
    s.mobs.reset();

    // The held item's name: alpha from the ticks, rarity colour, "\u00a7o" for a custom name,
    // the background only without backgroundForChatOnly.
    const uint16_t stone = s.items->findItem("stone").value();
    s.lastHeldItem = ItemStack(stone, 1);
    s.heldItemNameTicks = 5;
    options.backgroundForChatOnly = false;
    options.textBackgroundOpacity = 0.5;
    hud(s);
    const std::vector<RecordedQuad> bands = recorder->quadsOf(gui->white());
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].argb, uint32_t(128 * 127 / 255) << 24);
    EXPECT_EQ(bands[0].y0, kH - 59 - 2);
    const std::vector<RecordedQuad> text = recorder->quadsOf(gui->fontTexture());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back().argb, 0x80FFFFFFu);  // no shadow colour at the end: the text itself
    options.backgroundForChatOnly = true;
    s.lastHeldItem.customName = "Named";
    s.setGameMode(1);
    hud(s);
    EXPECT_TRUE(recorder->quadsOf(gui->white()).empty());
    const std::vector<RecordedQuad> named = recorder->quadsOf(gui->fontTexture());
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.back().y0, kH - 45);
    s.setGameMode(0);
}

// The nine hotbar stacks and the offhand's through the item icons: each icon 16 x 16 at its
// slot, the offhand's left of the bar, the count of a stack of 64 right-aligned at its slot.
TEST_F(SessionHud, TheHotbarAndOffhandStacks) {
    GameSession& s = playFlat();
    ASSERT_TRUE(s.itemIcons);
    startGui();
    const uint16_t stone = s.items->findItem("stone").value();
    hud(s);
    EXPECT_TRUE(recorder->quadsOf(s.itemIcons->atlas().id()).empty()) << "an empty hotbar";
    s.inventory.items[0] = ItemStack(stone, 64);
    s.inventory.items[4] = ItemStack(stone, 1);
    s.inventory.items[8] = ItemStack(stone, 2);
    s.inventory.items[40] = ItemStack(stone, 1);
    hud(s);
    const std::vector<RecordedQuad> icons = recorder->quadsOf(s.itemIcons->atlas().id());
    ASSERT_EQ(icons.size(), 4u);
    const int cx = kW / 2;
    const std::vector<std::array<int, 2>> want{{cx - 117, kH - 19}, {cx - 88, kH - 19}, {cx - 88 + 80, kH - 19},
                                               {cx - 88 + 160, kH - 19}};
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ((std::array<int, 2>{int(icons[i].x0), int(icons[i].y0)}), want[i]) << i;
        EXPECT_EQ(icons[i].width(), 16);
        EXPECT_EQ(icons[i].height(), 16);
    }
    EXPECT_EQ(count("hud/hotbar_offhand_left"), 1u);
    // "64" and "2": two glyphs and one, each with its shadow; the 1s carry no count.
    const std::vector<RecordedQuad> glyphs = recorder->quadsOf(gui->fontTexture());
    ASSERT_EQ(glyphs.size(), 6u);
    EXPECT_EQ(glyphs[2].x0, cx - 88 + 17 - gui->font().width("64"));  // the 6, after both shadows
    EXPECT_EQ(glyphs[2].y0, kH - 19 + 9);
}

// The chat on the HUD: a message said before the first HUD frame is lost (the log wraps by
// the HUD's font); later ones are drawn, and the GUI hidden keeps them only while the chat is
// open. The client tick ages the lines.
TEST_F(SessionHud, TheChatLines) {
    GameSession& s = playFlat();
    startGui();
    s.hudFont = nullptr;
    s.addChatMessage("lost");
    EXPECT_TRUE(s.chatLog.lines.empty());
    hud(s);
    s.addChatMessage("\u00a7ckept");
    ASSERT_EQ(s.chatLog.lines.size(), 1u);
    EXPECT_EQ(chat, (std::vector<std::string>{"lost", "\u00a7ckept"}));
    auto redGlyphs = [&] {
        size_t n = 0;
        for (const RecordedQuad& q : recorder->quadsOf(gui->fontTexture())) n += q.argb == 0xFFFF5555u;
        return n;
    };
    hud(s);
    EXPECT_EQ(redGlyphs(), 4u);
    s.hideGui = true;
    hud(s);
    EXPECT_EQ(redGlyphs(), 0u);
    hud(s, true);
    EXPECT_EQ(redGlyphs(), 4u);
    s.hideGui = false;
    const int32_t before = s.chatLog.tickCount;
    s.clientTick(0.1);  // two client ticks
    EXPECT_EQ(s.chatLog.tickCount, before + 2);
}

// The inventory's figure: none without the player model; at GUI scale 3 a 49 x 70 rectangle is
// rendered into a 147 x 210 picture under "drovik:player_preview", drawn over the rectangle.
TEST_F(SessionHud, ThePlayerPreview) {
    fixtureOptions.writable = true;  // the test writes into its fixture
    GameSession& s = playFlat();
    s.playerModel.reset();
    gui.emplace(kW, kH, 3);
    spy.emplace();
    recorder.emplace(*spy);
    auto preview = [&] {
        recorder->clear();
        gui->beginFrame(kW, kH);
        s.drawPlayerPreview(gui->g(), 10, 20, 59, 90, 30, 100, 40);
        gui->renderer().flush();
    };
    preview();
    EXPECT_TRUE(recorder->quads().empty());
    kit::writeEntityModels(fixture.root, {{"zuriredev:player#main", kit::entityModelJson(kit::kitHumanoid(false))}});
    kit::writeTextFile(fixture.assets / "zuriredev/textures/entity/player/wide/steve.png",
                       kit::pngBytes(kit::solidImage(64, 64, {200, 30, 30, 255})));
    std::string error;
    s.playerModel = loadPlayerModel(*resources, fixture.root, error);
    ASSERT_TRUE(s.playerModel) << error;
    preview();
    const Texture& picture = gui->textures().get("drovik:player_preview");
    EXPECT_EQ(picture.width(), 147);
    EXPECT_EQ(picture.height(), 210);
    const std::vector<RecordedQuad> drawn = recorder->quadsOf(picture.id());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ((std::array<float, 4>{drawn[0].x0, drawn[0].y0, drawn[0].x1, drawn[0].y1}),
              (std::array<float, 4>{10, 20, 59, 90}));
    EXPECT_EQ((std::array<float, 4>{drawn[0].u0, drawn[0].v0, drawn[0].u1, drawn[0].v1}),
              (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(drawn[0].argb, 0xFFFFFFFFu);
}

TEST_F(SessionHud, APackWithoutTheFirePictureDrawsTheRestWhileBurning) {
    GameSession& s = playFlat();
    startGui();
    std::filesystem::remove(gui->assetsRoot() / "zuriredev/textures/block/fire_1.png");
    LogCapture log;
    s.onFireTicks = 20;
    hud(s);
    EXPECT_EQ(count("hud/hotbar"), 1u);
    EXPECT_EQ(count("hud/heart/full"), 10u);
    hud(s);
    size_t lines = 0;
    for (const auto& line : log.lines()) lines += line.text.find("fire_1.png") != std::string::npos;
    EXPECT_EQ(lines, 1u) << "logged once";
    // Nothing of the missing-texture pattern was drawn as fire.
    EXPECT_EQ(recorder->quadsOf(gui->textures().get("block/fire_1.png").id()).size(), 0u);
}

TEST(HudRules, TheLoadingMapColours) {
    const uint32_t want[] = {0xFF000000u, 0xFF545454u, 0xFF21C600u, 0xFFFFE0A0u, 0xFFFFFFFFu};
    for (int state = 0; state < 5; ++state) EXPECT_EQ(loadingMapColour(state), want[state]) << state;
}

// The loading map: 35 x 35 squares centred on the player's chunk (floor before the shift), each
// in its chunk's load state colour; the title at cy - 61; the bar's fill rounded from the
// smoothed progress and clamped.
TEST_F(SessionHud, TheLoadingMapTitleAndBar) {
    GameSession& s = startFlat();
    startGui();
    stand(-0.5, 70, 40.5);  // chunk -1 2 (a truncation would give chunk 0)
    frame(0.05);
    runJobs();
    frame(0.05);
    ASSERT_FALSE(s.ready);
    auto draw = [&](float progress) {
        s.loadProgressShown = progress;
        recorder->clear();
        gui->beginFrame(kW, kH);
        s.drawLoadingProgress(gui->g(), kW, kH, 0.05f);
        gui->renderer().flush();
    };
    draw(0.999f);
    const int cx = kW / 2, cy = kH / 2;
    std::map<std::pair<int, int>, uint32_t> squares;
    std::vector<RecordedQuad> bars, title;
    for (const RecordedQuad& q : recorder->quads()) {
        if (q.texture == gui->fontTexture()) title.push_back(q);
        else if (q.width() == 2 && q.height() == 2) squares[{int(q.x0), int(q.y0)}] = q.argb;
        else if (q.y0 == cy - 49 && q.y1 == cy - 47) bars.push_back(q);
    }
    ASSERT_EQ(squares.size(), 35u * 35u);
    std::set<uint32_t> seen;
    for (int i = 0; i < 35; ++i)
        for (int j = 0; j < 35; ++j) {
            const uint32_t want = loadingMapColour(s.worldRenderer.chunkState(ChunkPos{-1 - 17 + i, 2 - 17 + j}));
            EXPECT_EQ((squares[{cx - 35 + 2 * i, cy - 35 + 2 * j}]), want) << i << " " << j;
            seen.insert(want);
        }
    EXPECT_GE(seen.size(), 2u) << "part of the area is loaded";
    std::vector<RecordedQuad> text;
    for (const RecordedQuad& q : title)
        if (q.argb == 0xFFFFFFFFu) text.push_back(q);  // not the shadow
    ASSERT_FALSE(text.empty());
    const std::string key = "multiplayer.downloadingTerrain";
    const std::string words = services.language ? services.language->translate(key) : key;
    EXPECT_EQ(text.front().x0, float(cx - gui->font().width(words) / 2));
    EXPECT_EQ(text.front().y0, float(cy - 61));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].argb, 0xFF000000u);
    EXPECT_EQ(bars[0].width(), 200);
    EXPECT_EQ(bars[1].argb, 0xFF00FF00u);
    EXPECT_EQ(bars[1].x0, float(cx - 100));
    EXPECT_EQ(bars[1].width(), 200) << "round(199.8)";
    for (const auto& [progress, width] : {std::pair{-0.5f, 0}, std::pair{0.5f, 100}, std::pair{2.0f, 200}}) {
        draw(progress);
        std::vector<float> green;
        for (const RecordedQuad& q : recorder->quads())
            if (q.argb == 0xFF00FF00u && q.y0 == cy - 49) green.push_back(q.width());
        EXPECT_EQ(green, width ? std::vector<float>{float(width)} : std::vector<float>{}) << progress;
    }
}

// A w x h RGBA8 framebuffer, bound while it lives (the window's again after).
class ColourTarget {
public:
    ColourTarget(int w, int h) {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    }
    ~ColourTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteTextures(1, &colour_);
        glDeleteFramebuffers(1, &fbo_);
    }
    ColourTarget(const ColourTarget&) = delete;
    ColourTarget& operator=(const ColourTarget&) = delete;
    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

private:
    GLuint fbo_ = 0, colour_ = 0;
};

// On Mesa, into a 640 x 480 framebuffer cleared to a known colour at GUI scale 2 with the demo
// font: the survival HUD's hotbar, selection, hearts, food and experience bar at python3's
// points in the demo sprites' colours, the level's green inside its box, and the debug overlay's
// 0x90505050 band blended over the clear colour.
TEST_F(SessionHud, OnMesaTheHudAndTheOverlaysBandSitWherePythonPutsThem) {
    GameSession& s = playFlat();
    s.health = 7, s.maxHealth = 20, s.foodLevel = 13, s.xpLevel = 5, s.xpProgress = 0.5f;
    s.lastHealth = s.displayedHealth = 7;  // no blink
    s.debugScreen = true;
    constexpr int kFw = 640, kFh = 480;
    gui.emplace(kFw / 2, kFh / 2, 2, true);
    const ColourTarget target(kFw, kFh);
    ASSERT_TRUE(target.complete());
    glViewport(0, 0, kFw, kFh);
    const std::array<int, 3> clear{51, 102, 153};
    glClearColor(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gui->beginFrame(kFw / 2, kFh / 2);
    s.renderHud(gui->g(), kFw / 2, kFh / 2, false);
    gui->renderer().flush();
    const std::vector<uint8_t> pixels = gltest::readPixels(0, 0, kFw, kFh);
    auto at = [&](int x, int y) {  // y from the top, as python3 counts
        const size_t i = (size_t(kFh - 1 - y) * kFw + size_t(x)) * 4;
        return std::array<int, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    auto near = [](const std::array<int, 3>& p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    };

    std::istringstream model(runPython("../app/hud_pixels.py", "640 480 2 7 13 5 0.5\n"));
    int places = 0;
    std::array<int, 4> box{};
    for (std::string line; std::getline(model, line);) {
        std::istringstream in(line);
        std::string first, sprite;
        int y = 0;
        in >> first;
        if (first == "box") {
            in >> box[0] >> box[1] >> box[2] >> box[3];
            continue;
        }
        in >> y >> sprite;
        const int x = std::stoi(first);
        const std::array<uint8_t, 4> want = demo::hudSpriteColour(sprite);
        const std::array<int, 3> got = at(x, y);
        EXPECT_TRUE(near(got, want[0], want[1], want[2])) << sprite << " at " << x << "," << y << ": " << got[0] << " "
                                                         << got[1] << " " << got[2];
        ++places;
    }
    EXPECT_EQ(places, 40) << "no answer from python3";
    int green = 0;
    for (int y = box[1]; y < box[3]; ++y)
        for (int x = box[0]; x < box[2]; ++x) green += near(at(x, y), 0x80, 0xFF, 0x20);
    EXPECT_GT(green, 8);
    // GUI (1, 5): inside the first line's band, left of its text.
    const double a = 0x90 / 255.0;
    const std::array<int, 3> band = at(3, 11);
    EXPECT_TRUE(near(band, int(std::lround(0x50 * a + clear[0] * (1 - a))), int(std::lround(0x50 * a + clear[1] * (1 - a))),
                     int(std::lround(0x50 * a + clear[2] * (1 - a)))))
        << band[0] << " " << band[1] << " " << band[2];
}

// On Mesa at GUI scale 2 with the demo sprites and font: the HUD with a full hotbar, hearts,
// food, a part-filled experience bar and the 45-player list is the same picture pixel for pixel
// drawn from the sprite atlas (the fills from its white block, the list's heads packed beside
// the sprites, the bar cut instead of scissored) as from a texture a sprite, in a fraction of
// the draws. (The debug overlay's bands are fills like the list's; its lines name the process's
// memory, which the two pictures do not share.)
TEST_F(SessionHud, TheSpriteAtlasDrawsTheSamePixelsInAFewDraws) {
    GameSession& s = playFlat();
    s.health = 7, s.maxHealth = 20, s.foodLevel = 13, s.xpLevel = 5, s.xpProgress = 0.45f;
    s.lastHealth = s.displayedHealth = 7;  // no blink
    if (s.items)
        for (int slot = 0; slot < 9; ++slot)
            if (const auto id = s.items->findItem(slot % 2 ? "stone" : "diamond_sword"))
                s.inventory.items[size_t(slot)] = ItemStack(*id, slot % 2 ? 64 : 1);
    s.multiplayerConnected = true;
    s.remotePlayerList = testPlayerList();
    window.hold(258);
    constexpr int kFw = 854, kFh = 480;
    auto picture = [&](bool atlas, size_t& draws) {
        gui.emplace(kFw / 2, kFh / 2, 2, true);
        gui->g().setCachedTextRuns(true);
        gui->g().setSpriteAtlas(atlas);
        const ColourTarget target(kFw, kFh);
        EXPECT_TRUE(target.complete());
        gltest::GlSpy counter;
        counter.wrap<glDrawElements>();
        // The second frame draws with every sprite, head and text run already made.
        for (int frame = 0; frame < 2; ++frame) {
            counter.clearCalls();
            glViewport(0, 0, kFw, kFh);
            glClearColor(0.2f, 0.4f, 0.6f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            gui->beginFrame(kFw / 2, kFh / 2);
            s.renderHud(gui->g(), kFw / 2, kFh / 2, false);
            gui->renderer().flush();
        }
        draws = counter.count("glDrawElements");
        std::vector<uint8_t> pixels = gltest::readPixels(0, 0, kFw, kFh);
        gui.reset();
        return pixels;
    };
    size_t ownDraws = 0, atlasDraws = 0;
    const std::vector<uint8_t> own = picture(false, ownDraws);
    const std::vector<uint8_t> packed = picture(true, atlasDraws);
    ASSERT_EQ(own.size(), packed.size());
    size_t differing = 0, drawn = 0;
    for (size_t i = 0; i < own.size(); i += 4) {
        differing += !std::equal(own.begin() + std::ptrdiff_t(i), own.begin() + std::ptrdiff_t(i + 3), packed.begin() + std::ptrdiff_t(i));
        drawn += own[i] != 51 || own[i + 1] != 102 || own[i + 2] != 153;
    }
    EXPECT_EQ(differing, 0u) << "pixels that differ of " << own.size() / 4;
    EXPECT_GT(drawn, size_t(kFw * kFh / 10)) << "the HUD drew little";
    EXPECT_GT(ownDraws, 40u);
    EXPECT_LT(atlasDraws, 12u) << "against " << ownDraws;
    s.multiplayerConnected = false;
    window.release(258);
}

// Health from a server that is no number changes nothing, and health past the hearts' range is
// held within 0 .. maxHealth: the hearts count whole points of it (NaN there was undefined).
TEST_F(SessionHud, HealthFromAServerBeyondTheHearts) {
    GameSession& s = playFlat();
    startGui();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float health, saturation;
        float expected;
        size_t fullHearts;
    };
    const Case cases[] = {
        {7.0f, 1.0f, 7.0f, 3}, {nan, 1.0f, 7.0f, 3},   {inf, 1.0f, 7.0f, 3},      {-inf, 1.0f, 7.0f, 3},
        {8.0f, nan, 7.0f, 3},  {1e30f, 1.0f, 20.0f, 10}, {21.5f, 1.0f, 20.0f, 10}, {-1e30f, 1.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " " << c.saturation);
        s.healthFromServer(c.health, 20, c.saturation);
        EXPECT_EQ(s.health, c.expected);
        s.lastHealth = s.displayedHealth = int(std::ceil(c.expected));  // no blink
        hud(s);
        EXPECT_EQ(count("hud/heart/full"), c.fullHearts);
    }
}

}  // namespace
}  // namespace drovik
