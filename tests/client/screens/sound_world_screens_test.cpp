// The sound options over a scripted audio (device list, generation, lock count) and the world
// options and game rules over a scripted game: rows, what each control stores or sends, the
// device row's refresh, the rule sliders' ranges and the server's greyed rows.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/audio/audio_engine.h"
#include "client/resources/language.h"
#include "client/screens/sound_options_screen.h"
#include "client/screens/world_options_screen.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/screens/options_test_support.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using optionstest::labelOf;


// The audio as the screen sees it: a list, its generation and what the screen asked.
class ScriptedAudio : public SoundOptionsAudio {
public:
    std::vector<AudioDeviceInfo> devices;
    // Stands for the engine's list version. The screen compares it with the one it last saw, so a
    // test that swaps `devices` must also change this number or the new list goes unnoticed.
    int32_t generation = 0;
    mutable int listCopies = 0;  // copies taken under the engine's lock
    int scans = 0;
    std::vector<std::string> selected;
    std::vector<std::pair<int, double>> volumes;
    int rolls = 0;
    int32_t deviceGeneration() const override { return generation; }
    // Counts inside a const call, which is why the counter is mutable. The device test reads it to
    // prove that idle frames leave the list alone.
    std::vector<AudioDeviceInfo> outputDevices() const override {
        ++listCopies;
        return devices;
    }
    void requestDeviceScan() override { ++scans; }
    void selectDevice(const std::string& name) override { selected.push_back(name); }
    void volumeChanged(SoundSource source, double volume) override { volumes.push_back({int(source), volume}); }
    void rollMusicDelay() override { ++rolls; }
};

// A game whose answers are plain fields, so a test can change its state under an open screen and
// read back what the screen asked for. It is held through a shared_ptr, so the test keeps its own
// handle to it.
class ScriptedWorld : public WorldControls {
public:
    bool session = true;
    bool isRemote = false;
    int difficultyValue = 2;
    int mode = 0;
    // Together with `commands` this decides whether a game mode request takes effect; either one
    // being false drops it.
    bool ready = true;
    bool commands = false;
    std::map<std::string, std::string> rules;
    std::vector<std::pair<std::string, std::string>> sent;
    bool hasSession() const override { return session; }
    bool remote() const override { return isRemote; }
    int difficulty() const override { return difficultyValue; }
    void setDifficulty(int d) override { difficultyValue = d; }
    int gameMode() const override { return mode; }
    // A refused request changes nothing and reports nothing, which lets a test tell the button's
    // label apart from the mode the world really has.
    void requestGameMode(int m) override {
        if (ready && commands) mode = m;
    }
    bool allowCommands() const override { return commands; }
    void setAllowCommands(bool allow) override { commands = allow; }
    // Looks for a value set by the test or by a control first, then for the table's default. A
    // name found in neither gives an empty string.
    std::string gameRule(const std::string& name) const override {
        auto it = rules.find(name);
        if (it != rules.end()) return it->second;
        auto d = gameRuleTable().find(name);
        return d == gameRuleTable().end() ? std::string() : d->second;
    }
    // Logs the change in call order and also stores it, so a later gameRule() or a rebuilt screen
    // sees the new value.
    void setGameRule(const std::string& name, const std::string& value) override {
        sent.push_back({name, value});
        rules[name] = value;
    }
};

class SoundWorldScreens : public optionstest::ScreenFixture {
protected:

    // Only the texts the tests read are set. A key left out shows as itself, hence expected labels
    // such as "soundCategory.music: 100%" next to "Master: 100%".
    void SetUp() override {
        ui.texts = {{"options.generic_value", "%s: %s"},
                    {"options.percent_value", "%s: %s%%"},
                    {"options.on", "ON"},
                    {"options.off", "OFF"},
                    {"soundCategory.master", "Master"},
                    {"options.audioDevice", "Device"},
                    {"options.audioDevice.default", "System Default"},
                    {"editGamerule.default", "Default: %s"}};
        services.font = &font;
        services.options = &options;
    }
    // The screen takes over the audio, so the raw pointer is good only while `screen` lives; keep
    // the whole struct for as long as the audio is read.
    struct Made {
        std::unique_ptr<SoundOptionsScreen> screen;
        ScriptedAudio* audio;
    };
    Made sound(std::vector<AudioDeviceInfo> devices, int generation = 1) {
        auto audio = std::make_unique<ScriptedAudio>();
        audio->devices = std::move(devices);
        audio->generation = generation;
        // Taken before the move below, after which `audio` is null.
        ScriptedAudio* raw = audio.get();
        auto screen = std::make_unique<SoundOptionsScreen>(navigator, services, std::move(audio));
        // The resize runs the screen's init, which builds the rows and asks for a device scan.
        // Without it there would be no controls to press.
        screen->resize(427, 240);
        return {std::move(screen), raw};
    }
};

TEST_F(SoundWorldScreens, SoundRowsAndVolumes) {
    Made m = sound({});
    SoundOptionsScreen& s = *m.screen;
    EXPECT_EQ(s.title, "options.sounds.title");
    // Master alone, five rows with two volumes each, the device row alone, then two rows of paired
    // toggles.
    ASSERT_EQ(s.list->rows.size(), 9u);
    std::vector<std::vector<int>> widths;
    for (const auto& row : s.list->rows) {
        std::vector<int> w;
        for (const auto& widget : dynamic_cast<ListRow&>(*row).widgets) w.push_back(widget->width);
        widths.push_back(w);
    }
    EXPECT_EQ(widths, (std::vector<std::vector<int>>{{310}, {150, 150}, {150, 150}, {150, 150}, {150, 150}, {150, 150},
                                                     {310}, {150, 150}, {150, 150}}));
    EXPECT_EQ(labelOf(control(s, 0, 0)), "Master: 100%");
    EXPECT_EQ(labelOf(control(s, 1, 0)), "soundCategory.music: 100%");
    EXPECT_EQ(labelOf(control(s, 5, 1)), "soundCategory.ui: 100%");
    // Master at 0 reads off and stores exactly 0; the volume goes to the audio.
    auto& master = dynamic_cast<SliderWidget&>(control(s, 0, 0));
    master.setValue(0.0);
    EXPECT_EQ(master.label, "Master: OFF");
    EXPECT_EQ(options.soundVolumes[0], 0.0);
    // After the single Master row, row r and column c hold source 2r - 1 + c. Row 2, column 1 is
    // therefore 4, the index checked in the options and in the audio's log.
    auto& block = dynamic_cast<SliderWidget&>(control(s, 2, 1));
    // 0.29 * 100 is 28.999... in a double and the label cuts it to 28, while the stored volume
    // stays 0.29. Rounding the label would show 29.
    block.setValue(0.29);
    EXPECT_EQ(block.label, "soundCategory.block: 28%");
    EXPECT_DOUBLE_EQ(options.soundVolumes[4], 0.29);
    // The log holds these two changes and nothing else, so building the sliders must not send
    // volumes by itself.
    EXPECT_EQ(m.audio->volumes, (std::vector<std::pair<int, double>>{{0, 0.0}, {4, 0.29}}));
    // Directional audio plays the click; subtitles only store; music frequency rolls the delay once.
    press(control(s, 7, 1));
    // The click counter is compared after both presses: it reaches 1 here and must stay there when
    // the subtitles are switched.
    EXPECT_TRUE(options.directionalAudio);
    EXPECT_EQ(navigator.clicks, 1);
    press(control(s, 7, 0));
    EXPECT_TRUE(options.showSubtitles);
    EXPECT_EQ(navigator.clicks, 1);
    press(control(s, 8, 0));
    EXPECT_EQ(options.musicFrequency, 1);
    EXPECT_EQ(m.audio->rolls, 1);
    // The neighbouring button in the same row must leave the roll count at 1.
    press(control(s, 8, 1));
    EXPECT_EQ(options.musicToast, 1);
    EXPECT_EQ(m.audio->rolls, 1);
}

TEST_F(SoundWorldScreens, DeviceRow) {
    struct Case {
        const char* what;
        std::vector<AudioDeviceInfo> devices;
        std::string stored;
        // `count` includes the default entry, which sits at index 0, so the device at list
        // position i is entry i + 1. Two devices give 3 entries and the second one is index 2.
        // With a single device the default stays the only entry.
        int count;
        int selected;
    };
    const std::vector<Case> cases = {
        {"no device", {}, "", 1, 0},
        {"one device: only the default", {{"Speakers", true}}, "Speakers", 1, 0},
        {"two devices", {{"Speakers", true}, {"Headset", false}}, "", 3, 0},
        {"the stored second device", {{"Speakers", true}, {"Headset", false}}, "Headset", 3, 2},
        {"two equal names: the later", {{"Same", false}, {"Same", true}}, "Same", 3, 2},
        {"a stored name not listed", {{"Speakers", true}, {"Headset", false}}, "Gone", 3, 0},
    };
    for (const Case& c : cases) {
        options.soundDevice = c.stored;
        Made m = sound(c.devices);
        ASSERT_NE(m.screen->deviceButton, nullptr) << c.what;
        EXPECT_EQ(m.screen->deviceButton->count, c.count) << c.what;
        EXPECT_EQ(m.screen->deviceButton->index, c.selected) << c.what;
        // An unlisted name such as "Gone" shows the default entry, yet opening the screen must not
        // overwrite it, so the choice survives while the device is unplugged.
        EXPECT_EQ(options.soundDevice, c.stored) << c.what;  // kept until a choice
        EXPECT_EQ(m.audio->scans, 1) << c.what;
    }
    // One device: a press changes nothing.
    options.soundDevice = "";
    Made one = sound({{"Speakers", true}});
    EXPECT_EQ(one.screen->deviceButton->label, "Device: System Default");
    // With one entry there is nothing to cycle to, so even a click inside the button must not
    // reach selectDevice.
    one.screen->deviceButton->mouseClicked(one.screen->deviceButton->x + 5, one.screen->deviceButton->y + 5, 0);
    EXPECT_TRUE(one.audio->selected.empty());
    // Two: the default entry stores "" and selects the default device.
    Made two = sound({{"Speakers", true}, {"Headset", false}});
    // Nothing is stored at this point, so the row starts at entry 0 and three presses go 0, 1, 2
    // and back to 0.
    CycleButton& row = *two.screen->deviceButton;
    press(row);
    EXPECT_EQ(options.soundDevice, "Speakers");
    press(row);
    press(row);
    EXPECT_EQ(options.soundDevice, "");
    EXPECT_EQ(two.audio->selected, (std::vector<std::string>{"Speakers", "Headset", ""}));
    // A scan at every init.
    two.screen->resize(427, 240);
    // One scan came from the resize in sound() and one from the resize above.
    EXPECT_EQ(two.audio->scans, 2);

    // A list that arrives later shows on the next frame, the stored device selected; frames
    // whose generation did not move take no copy of the list.
    options.soundDevice = "Headset";
    Made late = sound({}, 0);
    EXPECT_EQ(late.screen->deviceButton->count, 1);
    // Init may copy the list itself, so the later checks count from this number and not from zero.
    const int copies = late.audio->listCopies;
    for (int i = 0; i < 3; ++i) late.screen->pollDevices();
    EXPECT_EQ(late.audio->listCopies, copies);
    late.audio->devices = {{"Speakers", true}, {"Headset", false}};
    // The list and its generation change together, as the poll looks at the generation before it
    // copies anything.
    late.audio->generation = 1;
    late.screen->pollDevices();
    EXPECT_EQ(late.audio->listCopies, copies + 1);
    EXPECT_EQ(late.screen->deviceButton->count, 3);
    // "Headset" is the second device and the default entry comes first, so its index is 2. The
    // name was stored before the list existed, so the refresh has to look it up again.
    EXPECT_EQ(late.screen->deviceButton->index, 2);
    late.screen->pollDevices();
    // The refresh must remember the new generation; otherwise each further frame would copy the
    // list again.
    EXPECT_EQ(late.audio->listCopies, copies + 1);
}

TEST_F(SoundWorldScreens, DeviceCaptionFitsTheRoom) {
    // The fixed font (6 pixels a glyph, 4 a blank) with "é" as wide as a letter and "W" wider
    // than the whole room.
    FontData data = uitest::fixedFontData(false);
    LoadedGlyph e = data.glyphs.at(U'a');
    data.glyphs.emplace(U'\u00E9', e);
    // 300 pixels is more than the 256 left for the name, so not even one such character fits.
    data.glyphs.at(U'W').advance = 300;
    Font captionFont{std::move(data)};
    uitest::FakeUiContext captionUi{captionFont};
    // This test has its own UI context for the changed font, so the fixture's texts have to be
    // copied into it.
    captionUi.texts = ui.texts;
    uitest::RecordingNavigator captionNavigator{captionUi};
    SoundOptionsScreen s(captionNavigator, services, std::make_unique<ScriptedAudio>());
    s.resize(427, 240);
    const int room = 302 - captionFont.width("Device: ");
    // "Device: " is seven glyphs of 6 pixels and a blank of 4, 46 in all, and 302 - 46 = 256.
    ASSERT_EQ(room, 256);
    const std::string fits(size_t(room / 6), 'a');  // 42 glyphs, 252 pixels
    // The two UTF-8 bytes of U+00E9: one glyph on screen but two chars in the string, so a cut
    // that counts bytes could split it.
    const std::string e2 = "\xC3\xA9";
    // The names are set directly, past the audio's list, with the default at index 0. The last one
    // has 2 + 41 = 43 glyphs in 45 bytes, 258 pixels wide, just over the room.
    s.deviceNames = {"", fits, fits + "b", "Wxyz", e2 + e2 + std::string(41, 'x')};
    EXPECT_EQ(s.deviceCaption(0), "Device: System Default");
    // Indexes below zero or past the end fall back to the default entry and do not read outside
    // the vector.
    EXPECT_EQ(s.deviceCaption(-1), "Device: System Default");
    EXPECT_EQ(s.deviceCaption(9), "Device: System Default");
    EXPECT_EQ(s.deviceCaption(1), "Device: " + fits);
    // One glyph more: cut until the name and "..." fit (256 - 18 = 238 pixels: 39 glyphs).
    EXPECT_EQ(s.deviceCaption(2), "Device: " + std::string(39, 'a') + "...");
    // A first character too wide alone leaves only "...".
    EXPECT_EQ(s.deviceCaption(3), "Device: ...");
    // A multi-byte name is cut between code points: 43 glyphs become 39 and "...".
    EXPECT_EQ(s.deviceCaption(4), "Device: " + e2 + e2 + std::string(37, 'x') + "...");
}

TEST_F(SoundWorldScreens, GameRules) {
    auto world = std::make_shared<ScriptedWorld>();
    world->rules["random_tick_speed"] = "3";
    GameRulesScreen screen(navigator, services, world);
    screen.resize(427, 240);
    const auto& table = gameRuleTable();
    ASSERT_EQ(table.size(), 59u);
    // Two rules share a row, so 59 rules need 30 rows and the last row holds one control.
    ASSERT_EQ(screen.list->rows.size(), 30u);
    EXPECT_EQ(labelOf(control(screen, 0, 0)), "Advance time: ON");
    EXPECT_EQ(labelOf(control(screen, 0, 1)), "Advance weather: ON");
    EXPECT_EQ(dynamic_cast<ListRow&>(*screen.list->rows.back()).widgets.size(), 1u);
    // rfind with position 0 finds a match at the start only, so this checks the prefix and leaves
    // the value open.
    EXPECT_EQ(labelOf(control(screen, 29, 0)).rfind("Water source conversion", 0), 0u);
    // Every control's tooltip names the default.
    EXPECT_EQ(control(screen, 0, 0).tooltip, "Default: true");
    // The sliders: "<label>: <v>" over their ranges.
    size_t index = 0;
    std::map<std::string, Widget*> byName;
    // The screen lays out the rules in table order, so rule i is in row i / 2, column i % 2. The
    // pointers are used only before the next resize, which builds the rows again.
    for (const auto& [name, value] : table) {
        byName[name] = &control(screen, index / 2, index % 2);
        ++index;
    }
    EXPECT_EQ(labelOf(*byName["random_tick_speed"]), "Random tick speed: 3");
    EXPECT_EQ(labelOf(*byName["pvp"]).rfind("Pvp: ", 0), 0u);
    struct Range {
        const char* name;
        const char* current;
        int min, max;
    };
    // A value above the usual top raises the maximum: 500 gives 0 to 500, while 3 stays at 0 to
    // 100. Values below the minimum and unreadable ones keep the usual range. For huge values max
    // - min stops at INT32_MAX - 1, with -1 as the minimum too, so the number of steps, one more
    // than that, still fits an int32_t.
    for (const Range& r : {Range{"fire_spread_radius_around_player", "128", -1, 256}, Range{"max_entity_cramming", "24", 0, 100},
                           Range{"players_sleeping_percentage", "100", 0, 200}, Range{"random_tick_speed", "500", 0, 500},
                           Range{"random_tick_speed", "3", 0, 100}, Range{"random_tick_speed", "-7", 0, 100},
                           Range{"random_tick_speed", "2147483647", 0, INT32_MAX - 1},
                           Range{"random_tick_speed", "99999999999", 0, INT32_MAX - 1},
                           Range{"fire_spread_radius_around_player", "2147483647", -1, INT32_MAX - 2},
                           Range{"random_tick_speed", "abc", 0, 100}}) {
        const RuleSliderRange range = ruleSliderRange(r.name, r.current, table.at(r.name));
        EXPECT_EQ(range.min, r.min) << r.name << " " << r.current;
        EXPECT_EQ(range.max, r.max) << r.name << " " << r.current;
        // The slider's start must lie inside its range even where the stored value does not, as
        // with -7 against a minimum of 0.
        EXPECT_GE(range.value, range.min);
        EXPECT_LE(range.value, range.max);
    }
    // Leading blanks are skipped and reading stops at the first character that is no digit. Values
    // too large either way stop at the int32_t limits, and text without digits gives 0.
    EXPECT_EQ(parseRuleInteger(" 42x"), 42);
    EXPECT_EQ(parseRuleInteger("-12"), -12);
    EXPECT_EQ(parseRuleInteger("99999999999"), INT32_MAX);
    EXPECT_EQ(parseRuleInteger("-99999999999"), INT32_MIN);
    EXPECT_EQ(parseRuleInteger("true"), 0);
    // A huge stored value still gives a working slider: its ends are the range's.
    world->rules["random_tick_speed"] = "99999999999";
    // Rows are built from the world's values at that moment, so the resize is needed to pick up
    // the changed rule.
    screen.resize(427, 240);
    size_t tick = 0;
    for (const auto& [name, value] : table) {
        if (name == "random_tick_speed") break;
        ++tick;
    }
    auto& huge = dynamic_cast<SliderWidget&>(control(screen, tick / 2, tick % 2));
    // Going to 0 first makes the step to 1.0 a real change, whatever position the slider started
    // from.
    huge.setValue(0.0);
    huge.setValue(1.0);
    EXPECT_EQ(world->sent.back(), (std::pair<std::string, std::string>{
                                      "random_tick_speed", std::to_string(ListScreen::sliderInteger(0, INT32_MAX - 1, 1.0))}));
    // The line above uses the same function on both sides, so this one checks the result itself:
    // an overflow would turn it negative or small.
    EXPECT_GT(ListScreen::sliderInteger(0, INT32_MAX - 1, 1.0), 2000000000);
    // Fire spread down to -1.
    size_t fire = 0;
    for (const auto& [name, value] : table) {
        if (name == "fire_spread_radius_around_player") break;
        ++fire;
    }
    dynamic_cast<SliderWidget&>(control(screen, fire / 2, fire % 2)).setValue(0.0);
    EXPECT_EQ(world->sent.back(), (std::pair<std::string, std::string>{"fire_spread_radius_around_player", "-1"}));
    // keep_inventory sends "true" and "false".
    size_t keep = 0;
    for (const auto& [name, value] : table) {
        if (name == "keep_inventory") break;
        ++keep;
    }
    // The rule starts at false, so the first press sends "true" and the second goes back.
    press(control(screen, keep / 2, keep % 2));
    EXPECT_EQ(world->sent.back(), (std::pair<std::string, std::string>{"keep_inventory", "true"}));
    press(control(screen, keep / 2, keep % 2));
    EXPECT_EQ(world->sent.back(), (std::pair<std::string, std::string>{"keep_inventory", "false"}));
    // A session gone while open: the change is dropped.
    world->session = false;
    // Counted before the press, as the earlier changes are still in the log.
    const size_t sent = world->sent.size();
    press(control(screen, keep / 2, keep % 2));
    EXPECT_EQ(world->sent.size(), sent);
    // No session: an empty list.
    screen.resize(427, 240);
    EXPECT_TRUE(screen.list->rows.empty());
}

TEST_F(SoundWorldScreens, WorldOptions) {
    ui.texts["options.worldOptions.general.title"] = "General";
    auto world = std::make_shared<ScriptedWorld>();
    WorldOptionsScreen screen(navigator, services, world);
    screen.resize(427, 240);
    EXPECT_EQ(screen.title, "World Options");
    // The header, difficulty alone, game mode beside the rules link, and the commands switch.
    ASSERT_EQ(screen.list->rows.size(), 4u);
    EXPECT_EQ(dynamic_cast<HeaderRow&>(*screen.list->rows[0]).height, 18);
    // These references are used across many presses, so a press has to update the widgets in place
    // and not rebuild the rows. After the resize further down the controls are fetched again.
    Widget& difficulty = control(screen, 1, 0);
    Widget& mode = control(screen, 2, 0);
    Widget& rules = control(screen, 2, 1);
    Widget& allow = control(screen, 3, 0);
    EXPECT_EQ(difficulty.width, 310);
    EXPECT_EQ(difficulty.tooltip, "options.difficulty.normal.info");
    EXPECT_EQ(labelOf(mode), "Game Mode: gameMode.survival");
    // Commands not allowed: mode and rules greyed with their tooltips.
    EXPECT_FALSE(mode.active);
    EXPECT_FALSE(rules.active);
    EXPECT_EQ(mode.tooltip, "options.worldOptions.game_mode.disabled.operator.tooltip");
    EXPECT_EQ(rules.tooltip, "editGamerule.inGame.disabled.tooltip");
    EXPECT_EQ(allow.tooltip, "options.worldOptions.allow_commands.tooltip");
    press(allow);
    EXPECT_TRUE(world->commands);
    EXPECT_TRUE(mode.active);
    EXPECT_TRUE(rules.active);
    EXPECT_EQ(mode.tooltip, "");
    press(allow);
    EXPECT_FALSE(mode.active);
    // Leaves commands allowed, which the mode and rules presses below depend on.
    press(allow);
    // Hard stores 3 with its tooltip.
    press(difficulty);
    EXPECT_EQ(world->difficultyValue, 3);
    EXPECT_EQ(difficulty.tooltip, "options.difficulty.hard.info");
    // A mode chosen before the world is ready changes the label, not the mode.
    world->ready = false;
    // The world drops this request, so its mode stays 0 although the button has moved on to
    // creative.
    press(mode);
    EXPECT_EQ(labelOf(mode), "Game Mode: gameMode.creative");
    EXPECT_EQ(world->mode, 0);
    world->ready = true;
    press(mode);
    // The button goes on from its own label, not from the world's mode. Creative was never
    // applied, so the world jumps from 0 straight to 2.
    EXPECT_EQ(world->mode, 2);
    // The rules link opens the game rules over this screen.
    press(rules);
    // The cast gives null both when no screen was opened and when it was another kind, so one
    // check covers both.
    EXPECT_NE(dynamic_cast<GameRulesScreen*>(navigator.pending.get()), nullptr);
    navigator.pending.reset();

    // On a server every row is the server's: inactive, with the tooltip saying so.
    world->isRemote = true;
    screen.resize(427, 240);
    // Commands are still allowed here, so the grey rows can only come from the world being remote.
    for (auto [row, column] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{2, 1}, std::pair{3, 0}}) {
        EXPECT_FALSE(control(screen, size_t(row), size_t(column)).active);
        EXPECT_EQ(control(screen, size_t(row), size_t(column)).tooltip, WorldOptionsScreen::kServerDecides);
    }
    GameRulesScreen serverRules(navigator, services, world);
    serverRules.resize(427, 240);
    // The rules screen checks for a remote world itself, since it is opened here without going
    // through the world options.
    EXPECT_FALSE(control(serverRules, 0, 0).active);
    // No session: the title and Done only.
    world->session = false;
    screen.resize(427, 240);
    EXPECT_TRUE(screen.list->rows.empty());
}

}  // namespace
}  // namespace drovik
