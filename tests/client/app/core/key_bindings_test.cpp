// Key bindings: the built-in table, the options entries, mods' bindings, conflicts and the order
// of the key binds screen.
#include "client/app/core/key_bindings.h"

#include "client/app/core/options_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

namespace drovik {
namespace {

// The built-in table as "index name category kind:code order", one row per line.
constexpr const char* kExpectedTable = R"(0 key.jump 0 0:32 0
1 key.sneak 0 0:340 0
2 key.sprint 0 0:341 0
3 key.left 0 0:65 0
4 key.right 0 0:68 0
5 key.back 0 0:83 0
6 key.forward 0 0:87 0
7 key.advancements 1 0:76 0
8 key.quickActions 1 0:71 0
9 key.screenshot 1 0:291 0
10 key.smoothCamera 1 0:-1 0
11 key.fullscreen 1 0:300 0
12 key.toggleGui 1 0:290 0
13 key.togglePerspective 1 0:294 0
14 key.toggleSpectatorShaderEffects 1 0:293 0
15 key.friends 2 0:79 0
16 key.playerlist 2 0:258 0
17 key.chat 2 0:84 0
18 key.command 2 0:47 0
19 key.socialInteractions 2 0:80 0
20 key.attack 3 1:0 0
21 key.pickItem 3 1:2 0
22 key.use 3 1:1 0
23 key.drop 4 0:81 0
24 key.hotbar.1 4 0:49 0
25 key.hotbar.2 4 0:50 0
26 key.hotbar.3 4 0:51 0
27 key.hotbar.4 4 0:52 0
28 key.hotbar.5 4 0:53 0
29 key.hotbar.6 4 0:54 0
30 key.hotbar.7 4 0:55 0
31 key.hotbar.8 4 0:56 0
32 key.hotbar.9 4 0:57 0
33 key.inventory 4 0:69 0
34 key.swapOffhand 4 0:70 0
35 key.loadToolbarActivator 5 0:88 0
36 key.saveToolbarActivator 5 0:67 0
37 key.spectatorOutlines 6 0:-1 0
38 key.spectatorHotbar 6 1:2 0
39 key.debug.overlay 7 0:292 -2
40 key.debug.modifier 7 0:292 -1
41 key.debug.clearChat 7 0:68 0
42 key.debug.copyRecreateCommand 7 0:73 0
43 key.debug.copyLocation 7 0:67 0
44 key.debug.spectate 7 0:78 0
45 key.debug.crash 7 0:67 0
46 key.debug.debugOptions 7 0:295 0
47 key.debug.dumpDynamicTextures 7 0:83 0
48 key.debug.dumpVersion 7 0:86 0
49 key.debug.switchGameMode 7 0:293 0
50 key.debug.reloadChunk 7 0:65 0
51 key.debug.reloadResourcePacks 7 0:84 0
52 key.debug.showAdvancedTooltips 7 0:72 0
53 key.debug.showChunkBorders 7 0:71 0
54 key.debug.showHitboxes 7 0:66 0
55 key.debug.profiling 7 0:76 0
56 key.debug.improvedTransparency 7 0:88 0
57 key.debug.focusPause 7 0:80 0
58 key.debug.profilingChart 7 0:49 1
59 key.debug.fpsCharts 7 0:50 2
60 key.debug.networkCharts 7 0:51 3
61 key.debug.lightmapTexture 7 0:52 4
)";

// Mods' bindings are shared by the whole process, so the list is emptied before and after each
// test. A leftover would shift the counts and indexes that the next test expects.
class KeyBindingsTest : public ::testing::Test {
protected:
    void SetUp() override { setModKeyBindings({}); }
    void TearDown() override { setModKeyBindings({}); }
};

// Stands in for the translation, so rows sort by their binding names and the expected order can be
// read off the table.
std::string identity(const std::string& text) { return text; }

TEST_F(KeyBindingsTest, BuiltInTable) {
    std::ostringstream table;
    // Writes the table in the form of kExpectedTable and compares it as a whole, so a changed
    // name, key, category, order or position shows as a differing line. Positions matter because
    // bindings are addressed by index.
    for (size_t i = 0; i < kDefaultKeyBindings.size(); ++i) {
        const KeyBindingDef& row = kDefaultKeyBindings[i];
        table << i << ' ' << row.name << ' ' << row.category << ' ' << row.defaultKey.kind << ':'
              << row.defaultKey.code << ' ' << row.order << '\n';
        // Built-in rows have no heading text of their own; mods' rows do, as ModBindings shows.
        EXPECT_EQ(row.categoryText, nullptr);
        // Compares addresses: keyBindingAt must hand out the row in the table itself, not a copy.
        EXPECT_EQ(&keyBindingAt(i), &row);
        // This also fails if two built-in rows share a name, since a lookup gives one index for
        // both.
        EXPECT_EQ(keyBindingIndex(row.name), i);
    }
    EXPECT_EQ(table.str(), kExpectedTable);
    EXPECT_EQ(keyBindingCount(), 62u);
}

TEST_F(KeyBindingsTest, CategoryNames) {
    EXPECT_STREQ(keyCategoryName(0), "key.category.zuriredev.movement");
    EXPECT_STREQ(keyCategoryName(4), "key.category.zuriredev.inventory");
    EXPECT_STREQ(keyCategoryName(7), "key.category.zuriredev.debug");
    // 8 is the category of mods' rows, which bring their own heading. It and the numbers out of
    // range give an empty string, not null, so the result can be used as text unchecked.
    EXPECT_STREQ(keyCategoryName(8), "");
    EXPECT_STREQ(keyCategoryName(-1), "");
    EXPECT_STREQ(keyCategoryName(99), "");
}

TEST_F(KeyBindingsTest, FreshListIsAtDefaults) {
    KeyBindings keys;
    EXPECT_EQ(keys.size(), 62u);
    EXPECT_FALSE(keys.anyChanged());
    // Rows that are unbound by default, such as key.smoothCamera, count as being at their default
    // too.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(keys.isDefault(i));
    // The number of built-in rows, 62, stands for not found. Names must match exactly, case
    // included.
    EXPECT_EQ(keyBindingIndex("key.nothing"), 62u);
    EXPECT_EQ(keyBindingIndex(""), 62u);
    EXPECT_EQ(keyBindingIndex("KEY.JUMP"), 62u);
}

TEST_F(KeyBindingsTest, OptionsEntries) {
    KeyBindings keys;
    OptionsFile file;
    // Writes an entry for each binding, unchanged ones too. The entry's name is "key_" before the
    // binding's name, and an unbound binding is written as key.keyboard.unknown.
    keys.save(file);
    EXPECT_EQ(file.entries().size(), 62u);
    EXPECT_EQ(file.getString("key_key.jump", ""), "key.keyboard.space");
    EXPECT_EQ(file.getString("key_key.attack", ""), "key.mouse.left");
    EXPECT_EQ(file.getString("key_key.use", ""), "key.mouse.right");
    EXPECT_EQ(file.getString("key_key.smoothCamera", ""), "key.keyboard.unknown");
    EXPECT_EQ(file.getString("key_key.spectatorOutlines", ""), "key.keyboard.unknown");
    EXPECT_EQ(file.getString("key_key.debug.overlay", ""), "key.keyboard.f3");

    KeyBindings loaded;
    // This binding is unbound by default, so it gets a key first. Otherwise the check after the
    // load could not tell an applied "unknown" from an ignored one.
    loaded.set(keyBindingIndex("key.smoothCamera"), InputKey::keyboard(65));
    loaded.load(file);
    EXPECT_TRUE(loaded[keyBindingIndex("key.smoothCamera")].isUnbound());
    EXPECT_EQ(loaded, keys);
}

TEST_F(KeyBindingsTest, BadEntriesKeepThePreviousKey) {
    // Of these entries only key.mouse.5 and key.keyboard.unknown are applied. An unlisted key,
    // mouse button 9, an empty value and an upper-case name are refused, and key_key.gone matches
    // no binding.
    OptionsFile file = OptionsFile::parse(
        "key_key.jump:key.keyboard.nothing\n"
        "key_key.sneak:key.mouse.9\n"
        "key_key.sprint:\n"
        "key_key.left:KEY.KEYBOARD.B\n"
        "key_key.right:key.mouse.5\n"
        "key_key.back:key.keyboard.unknown\n"
        "key_key.gone:key.keyboard.z\n");
    KeyBindings keys;
    // 74 differs from the default of 32, so the check below shows that a bad entry leaves the key
    // held before the load instead of resetting it.
    keys.set(keyBindingIndex("key.jump"), InputKey::keyboard(74));
    keys.load(file);
    EXPECT_EQ(keys[keyBindingIndex("key.jump")], InputKey::keyboard(74));
    EXPECT_EQ(keys[keyBindingIndex("key.sneak")], InputKey::keyboard(340));
    EXPECT_EQ(keys[keyBindingIndex("key.sprint")], InputKey::keyboard(341));
    EXPECT_EQ(keys[keyBindingIndex("key.left")], InputKey::keyboard(65));
    // Mouse names count from 1 and codes from 0, so key.mouse.5 has code 4.
    EXPECT_EQ(keys[keyBindingIndex("key.right")], InputKey::mouse(4));
    // "unknown" is a valid key name that unbinds, so it replaces the default of 83.
    EXPECT_TRUE(keys[keyBindingIndex("key.back")].isUnbound());
    EXPECT_EQ(keys.size(), 62u);
}

TEST_F(KeyBindingsTest, ResetOneAndAll) {
    KeyBindings keys;
    const size_t jump = keyBindingIndex("key.jump");
    const size_t drop = keyBindingIndex("key.drop");
    keys.set(jump, InputKey::keyboard(66));
    keys.set(drop, InputKey::mouse(3));
    EXPECT_TRUE(keys.anyChanged());
    EXPECT_FALSE(keys.isDefault(jump));
    keys.resetToDefault(jump);
    EXPECT_TRUE(keys.isDefault(jump));
    // key.drop is still changed, so resetting one row must not clear the state of the whole list.
    EXPECT_TRUE(keys.anyChanged());
    keys.resetAll();
    EXPECT_FALSE(keys.anyChanged());
}

TEST_F(KeyBindingsTest, Conflicts) {
    KeyBindings keys;
    const size_t jump = keyBindingIndex("key.jump");
    const size_t left = keyBindingIndex("key.left");
    const size_t reload = keyBindingIndex("key.debug.reloadChunk");
    const size_t overlay = keyBindingIndex("key.debug.overlay");
    const size_t modifier = keyBindingIndex("key.debug.modifier");
    // Shared defaults are not reported while both keep them.
    EXPECT_TRUE(keys.conflicts(overlay).empty());
    // key.left shares 65 with key.debug.reloadChunk, and key.pickItem shares mouse button 2 with
    // key.spectatorHotbar, all by default.
    EXPECT_TRUE(keys.conflicts(left).empty());
    EXPECT_TRUE(keys.conflicts(keyBindingIndex("key.pickItem")).empty());

    keys.set(jump, InputKey::keyboard(65));
    // Jump is changed and now holds 65, so it conflicts with both bindings on that key. Those two
    // keep their defaults and therefore list jump but not each other. The results come in index
    // order: 3, then 50.
    EXPECT_EQ(keys.conflicts(jump), (std::vector<size_t>{left, reload}));
    EXPECT_EQ(keys.conflicts(left), (std::vector<size_t>{jump}));
    EXPECT_EQ(keys.conflicts(reload), (std::vector<size_t>{jump}));
    EXPECT_TRUE(keys.conflicts(overlay).empty());

    // Once one of two bindings with a common key changed, each lists the other.
    keys.set(modifier, InputKey::keyboard(65));
    keys.set(overlay, InputKey::keyboard(65));
    // The indexes are 0, 3, 40 and 50. Left and reload still have their defaults, but overlay is
    // changed, and one changed side is enough.
    EXPECT_EQ(keys.conflicts(overlay), (std::vector<size_t>{jump, left, modifier, reload}));

    // A mouse button and a key with the same code do not conflict.
    keys.resetAll();
    // After the reset key.left holds keyboard code 65 again, so only the kind of input keeps the
    // two apart.
    keys.set(jump, InputKey::mouse(65));
    EXPECT_TRUE(keys.conflicts(jump).empty());
}

TEST_F(KeyBindingsTest, UnboundBindingsNeverConflict) {
    KeyBindings keys;
    const size_t smooth = keyBindingIndex("key.smoothCamera");
    const size_t jump = keyBindingIndex("key.jump");
    // Jump is now changed and shares the unbound state with key.smoothCamera. The rule for changed
    // keys alone would report the pair, so unbound bindings need an exception of their own.
    keys.set(jump, InputKey::unbound());
    EXPECT_TRUE(keys.conflicts(smooth).empty());
    EXPECT_TRUE(keys.conflicts(jump).empty());
}

TEST_F(KeyBindingsTest, ModBindings) {
    // Four bindings go in and three are kept, 62 + 3 = 65: a name from the built-in table is
    // skipped, while two registered rows of one name both stay.
    setModKeyBindings({{"key.jump", "Ignored", InputKey::keyboard(90)},
                       {"key.mymod.fly", "My Mod", InputKey::keyboard(86)},
                       {"key.mymod.zoom", "My Mod", InputKey::mouse(4)},
                       {"key.mymod.fly", "Again", InputKey::unbound()}});
    ASSERT_EQ(keyBindingCount(), 65u);
    const KeyBindingDef& fly = keyBindingAt(62);
    EXPECT_STREQ(fly.name, "key.mymod.fly");
    // One past the last built-in category, so the heading has to come from categoryText.
    EXPECT_EQ(fly.category, 8);
    EXPECT_EQ(fly.order, 0);
    EXPECT_STREQ(fly.categoryText, "My Mod");
    EXPECT_EQ(fly.defaultKey, InputKey::keyboard(86));
    EXPECT_STREQ(keyBindingAt(64).categoryText, "Again");
    // This 62 is the not-found result, which happens to equal the index of the first registered
    // row. Code that looks up a name must not take it for that row.
    EXPECT_EQ(keyBindingIndex("key.mymod.fly"), 62u);  // registered bindings are not found by name

    KeyBindings keys;
    EXPECT_EQ(keys.size(), 65u);
    // A new list starts registered rows at the defaults they were registered with.
    EXPECT_EQ(keys[63], InputKey::mouse(4));
    // Two rows of one name share an entry: the higher index is written last.
    OptionsFile file;
    keys.save(file);
    // Row 62 writes its own key first, then row 64, which is unbound, replaces it.
    EXPECT_EQ(file.getString("key_key.mymod.fly", ""), "key.keyboard.unknown");
    EXPECT_EQ(file.getString("key_key.mymod.zoom", ""), "key.mouse.5");
    file.set("key_key.mymod.fly", std::string("key.keyboard.g"));
    keys.load(file);
    // The one entry is applied to both rows on load; G is code 71.
    EXPECT_EQ(keys[62], InputKey::keyboard(71));
    EXPECT_EQ(keys[64], InputKey::keyboard(71));

    // The mod goes away: its entry stays in the store and applies again when it comes back.
    setModKeyBindings({});
    // Loading also fits the list to the current bindings, so its size goes from 65 to 62 without a
    // call to resize.
    keys.load(file);
    EXPECT_EQ(keys.size(), 62u);
    EXPECT_TRUE(file.contains("key_key.mymod.fly"));
    // Saving writes the rows that exist and removes no other entries, which is why the mod's key
    // survives.
    keys.save(file);
    EXPECT_EQ(file.getString("key_key.mymod.fly", ""), "key.keyboard.g");
    setModKeyBindings({{"key.mymod.fly", "My Mod", InputKey::keyboard(86)}});
    keys.load(file);
    ASSERT_EQ(keys.size(), 63u);
    // The row returns with a default of 86, but the stored G takes its place.
    EXPECT_EQ(keys[62], InputKey::keyboard(71));
}

TEST_F(KeyBindingsTest, ResizeKeepsEntriesThatStay) {
    setModKeyBindings({{"key.a", "A", InputKey::keyboard(65)}, {"key.b", "B", InputKey::keyboard(66)}});
    KeyBindings keys;
    keys.set(0, InputKey::keyboard(70));
    // 71 is not the default of key.a, so a kept key can be told from one that was reset.
    keys.set(62, InputKey::keyboard(71));
    setModKeyBindings({{"key.a", "A", InputKey::keyboard(65)}});
    keys.resize();
    ASSERT_EQ(keys.size(), 63u);
    EXPECT_EQ(keys[0], InputKey::keyboard(70));
    EXPECT_EQ(keys[62], InputKey::keyboard(71));
    setModKeyBindings({{"key.a", "A", InputKey::keyboard(65)}, {"key.c", "C", InputKey::mouse(3)}});
    keys.resize();
    ASSERT_EQ(keys.size(), 64u);
    // Index 63 belonged to key.b with code 66 before the list shrank. The new row must start from
    // its own default and not from what was once stored there.
    EXPECT_EQ(keys[63], InputKey::mouse(3));
}

TEST_F(KeyBindingsTest, DisplayOrder) {
    // Registered in an order unlike the expected one, both by heading and by name, so the sorting
    // has something to do.
    setModKeyBindings({{"key.z.first", "Zeta Mod", InputKey::keyboard(90)},
                       {"key.b.second", "Alpha Mod", InputKey::keyboard(66)},
                       {"key.a.third", "Alpha Mod", InputKey::keyboard(65)},
                       {"key.same", "Alpha Mod", InputKey::keyboard(67)},
                       {"key.same", "Alpha Mod", InputKey::keyboard(68)}});
    std::vector<size_t> order = filterKeyBindings(identity);
    ASSERT_EQ(order.size(), 67u);
    // As many different indexes as entries means that no row is missing or listed twice.
    EXPECT_EQ(std::set<size_t>(order.begin(), order.end()).size(), 67u);
    std::vector<std::string> names;
    for (size_t i : order) names.push_back(keyBindingAt(i).name);
    // Movement first, by label.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
              (std::vector<std::string>{"key.back", "key.forward", "key.jump", "key.left", "key.right",
                                        "key.sneak", "key.sprint"}));
    // The debug category: the two F3 rows, the rows of order 0 by label, then the charts.
    auto debugStart = std::find(names.begin(), names.end(), "key.debug.overlay");
    // Stops the test if the row is missing, because the offsets below would then run past the end.
    ASSERT_NE(debugStart, names.end());
    EXPECT_EQ(*(debugStart + 1), "key.debug.modifier");
    EXPECT_EQ(*(debugStart + 2), "key.debug.clearChat");
    // The debug category has 23 rows: 2 with a negative order, 17 with order 0 and 4 with orders 1
    // to 4. Offset 18 is therefore the last row of order 0, and the charts follow at 19 to 22.
    EXPECT_EQ(std::vector<std::string>(debugStart + 18, debugStart + 23),
              (std::vector<std::string>{"key.debug.switchGameMode", "key.debug.profilingChart",
                                        "key.debug.fpsCharts", "key.debug.networkCharts",
                                        "key.debug.lightmapTexture"}));
    // The list above got indexes 62 to 66 in turn. Alpha Mod sorts before Zeta Mod although it was
    // registered later, which gives 64, 63, 65, 66 and then 62.
    EXPECT_EQ(*(debugStart + 23), "key.a.third");
    // Registered rows last, grouped by heading; equal labels keep index order.
    EXPECT_EQ(std::vector<size_t>(order.end() - 5, order.end()), (std::vector<size_t>{64, 63, 65, 66, 62}));
}

TEST_F(KeyBindingsTest, DisplayOrderComparesLabelsByCodePoint) {
    // Translated labels: a proper prefix sorts first, upper case before lower case, and "É"
    // (U+00C9) after every ASCII letter.
    auto translate = [](const std::string& name) -> std::string {
        // These two bytes are "É" in UTF-8. Compared as signed chars they would be negative and
        // sort before ASCII, which this label would reveal.
        if (name == "key.jump") return "\xC3\x89lan";
        if (name == "key.sneak") return "Zz";
        if (name == "key.sprint") return "Z";
        return name;
    };
    std::vector<size_t> order = filterKeyBindings(translate);
    // Three of the seven movement rows have new labels. The other four keep names that start with
    // a lower-case k and so fall between "Zz" and "É".
    std::vector<size_t> movement(order.begin(), order.begin() + 7);
    EXPECT_EQ(movement, (std::vector<size_t>{keyBindingIndex("key.sprint"), keyBindingIndex("key.sneak"),
                                             keyBindingIndex("key.back"), keyBindingIndex("key.forward"),
                                             keyBindingIndex("key.left"), keyBindingIndex("key.right"),
                                             keyBindingIndex("key.jump")}));
}

}  // namespace
}  // namespace drovik
