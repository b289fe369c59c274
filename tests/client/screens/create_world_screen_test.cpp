// The world creation screen on a recording navigator and a fake UI context: its layout at
// 427 x 240, the tabs and their keys, the effective values of hardcore, the tooltips, and the
// worlds it writes (read back by python3 with its own gzip and a small NBT reader), including a
// creation that fails and keeps every setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/log.h"
#include "client/resources/language.h"
#include "client/screens/confirm_screen.h"
#include "client/screens/create_world_screen.h"
#include "client/ui/edit_box.h"
#include "client/ui/screen_services.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Checks the pure layout function without a screen. Three tabs of 124 are 372 wide; the 55 pixels
// left at 427 halve to 27.5, and the first tab goes to the even 28. The content runs from 24 down
// to 207, which is 33 above the bottom edge.
TEST(CreateWorldLayout, At427By240) {
    const CreateWorldLayout l = createWorldLayout(427, 240);
    EXPECT_EQ(l.tabWidth, 124);
    EXPECT_EQ(l.firstTabX, 28);
    EXPECT_EQ(l.create, (Rect{59, 214, 150, 20}));
    EXPECT_EQ(l.cancel, (Rect{217, 214, 150, 20}));
    EXPECT_EQ(l.footerY, 205);
    EXPECT_EQ(l.content, (Rect{0, 24, 427, 183}));
    // Wider screens keep the tabs 372 wide, centred; the numbers stay even.
    const CreateWorldLayout wide = createWorldLayout(1001, 600);
    EXPECT_EQ(wide.tabWidth, 124);
    // 1001 - 372 leaves 629, half of which is 314.5; the even number here is 314.
    EXPECT_EQ(wide.firstTabX, 314);
}

// The screen over a temporary game folder, drawn on Mesa for the tab switches.
class CreateWorld : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it is checked here before
        // anything is built on the harness.
        if (IsSkipped()) return;
        harness = std::make_unique<uitest::GuiHarness>(427, 240);
        // Built in order of need: the context uses the harness's font, and the navigator uses the
        // context.
        ui = std::make_unique<uitest::FakeUiContext>(harness->font());
        // The default world name is deliberately not English, so a name that did not come from
        // these texts would stand out. Keys left out, such as the tooltips, appear as they are.
        ui->texts = {{"options.generic_value", "%s: %s"},
                     {"options.on", "ON"},
                     {"options.off", "OFF"},
                     {"selectWorld.newWorld", "Neue Welt"},
                     {"selectWorld.gameMode", "Mode"},
                     {"selectWorld.gameMode.survival", "Survival"},
                     {"selectWorld.gameMode.hardcore", "Hardcore"},
                     {"selectWorld.gameMode.creative", "Creative"},
                     {"options.difficulty", "Difficulty"},
                     {"options.difficulty.normal", "Normal"},
                     {"options.difficulty.easy", "Easy"},
                     {"options.difficulty.hard", "Hard"},
                     {"selectWorld.allowCommands", "Commands"},
                     {"selectWorld.targetFolder", "Folder: %s"}};
        navigator = std::make_unique<uitest::RecordingNavigator>(*ui);
        // Each test writes its worlds below a folder of its own, and the screen finds it through
        // services.gameDir.
        game = kit::freshFolder("create-world");
        services.gameDir = game;
    }
    // Takes things down in the reverse order of SetUp, because the screen refers to the navigator,
    // which refers to the context. It also runs after a skipped SetUp, where the pointers are
    // still null and the folder path is empty.
    void TearDown() override {
        screen.reset();
        navigator.reset();
        ui.reset();
        harness.reset();
        if (!game.empty()) fs::remove_all(game);
        gltest::GlTest::TearDown();
    }
    // Builds the screen with an opener callback that records each folder. A test that calls this
    // twice resets the old screen first, since the assignment would otherwise construct the new
    // one while the old still lives.
    CreateWorldScreen& make() {
        screen = std::make_unique<CreateWorldScreen>(*navigator, services, [this](const std::string& folder) {
            created.push_back(folder);
            // Remembers how many closes had been asked for at this moment, which lets a test prove
            // that closing came before the callback.
            closesAtCreated = navigator->closeRequests;
        });
        // The fake context has no language: the screen's default name comes from the services'.
        screen->settings.name = "Neue Welt";
        // resize builds the widgets, so the name has to be set before it to appear in the name
        // box.
        screen->resize(427, 240);
        return *screen;
    }
    // Draws one frame with the mouse at the corner. Tests need it for more than pictures: a tab
    // change that was asked for takes effect only here.
    void frame() {
        harness->beginFrame(427, 240);
        screen->render(harness->g(), 0, 0, FrameTime{0, 1});
        harness->renderer().endFrame();
    }
    // A full press and release near the widget's corner. The assertions leave only this helper
    // when they fail, and the test itself goes on.
    void click(Widget& w) {
        ASSERT_TRUE(w.visible && w.active);
        ASSERT_TRUE(screen->mouseClicked(w.x + 2, w.y + 2, 0));
        screen->mouseReleased(w.x + 2, w.y + 2, 0);
    }
    // Sends one character per byte, so the text must be ASCII. The cast through unsigned char
    // keeps a byte from becoming a negative number first.
    void type(const std::string& text) {
        for (char c : text) screen->charTyped(char32_t(static_cast<unsigned char>(c)));
    }
    // Keys go to the focused widget, so the name box needs the focus. 40 presses are more than the
    // names used here are long, and the extra ones find an empty box.
    void clearName() {
        for (int i = 0; i < 40; ++i) screen->keyPressed(keys::kBackspace, 0);
    }

    std::unique_ptr<uitest::GuiHarness> harness;
    std::unique_ptr<uitest::FakeUiContext> ui;
    std::unique_ptr<uitest::RecordingNavigator> navigator;
    ScreenServices services;
    fs::path game;
    std::unique_ptr<CreateWorldScreen> screen;
    // Folder names the screen reported to its opener, in order; it stays empty when creation fails
    // or is cancelled.
    std::vector<std::string> created;
    // -1 until the callback has run, so it cannot be mistaken for a real count.
    int closesAtCreated = -1;
};

// Pins down the first state of the game tab, then shows how the commands value follows the game
// mode until the player chooses one.
TEST_F(CreateWorld, AFreshScreenAndItsGameTab) {
    CreateWorldScreen& s = make();
    EXPECT_EQ(s.currentTab(), 0);
    ASSERT_NE(s.nameBox, nullptr);
    EXPECT_TRUE(s.nameBox->focused);
    EXPECT_EQ(s.nameBox->value(), "Neue Welt");
    EXPECT_EQ(s.nameBox->tooltip, "Folder: Neue Welt");
    // The tab bar and the two buttons, then the game tab in its box at (108, 35).
    ASSERT_EQ(s.widgets.size(), 8u);
    // Widget order matters to these tests: 0 is the tab bar, 1 creates, 2 cancels, and the tab's
    // own widgets follow from 3.
    EXPECT_NE(dynamic_cast<TabBar*>(s.widgets[0].get()), nullptr);
    EXPECT_EQ(s.widgets[1]->rect(), (Rect{59, 214, 150, 20}));
    EXPECT_EQ(s.widgets[3]->x, 109);  // the label
    EXPECT_EQ(s.widgets[3]->y, 35);
    // The box is 210 wide and the name field 208, one pixel in on each side. The buttons below
    // fill the whole width and step by 28: 20 high plus a gap of 8.
    EXPECT_EQ(s.nameBox->rect(), (Rect{109, 48, 208, 20}));
    EXPECT_EQ(s.gameModeCycle->rect(), (Rect{108, 76, 210, 20}));
    EXPECT_EQ(s.difficultyCycle->rect(), (Rect{108, 104, 210, 20}));
    EXPECT_EQ(s.commandsToggle->rect(), (Rect{108, 132, 210, 20}));
    EXPECT_EQ(s.gameModeCycle->label, "Mode: Survival");
    EXPECT_EQ(s.difficultyCycle->label, "Difficulty: Normal");
    EXPECT_EQ(s.commandsToggle->label, "Commands: OFF");
    EXPECT_EQ(s.gameModeCycle->tooltip, "selectWorld.gameMode.survival.info");
    EXPECT_EQ(s.difficultyCycle->tooltip, "options.difficulty.normal.info");

    // Creative shows commands on until the toggle is used; Shift steps back.
    click(*s.gameModeCycle);
    // The second click: survival is 0, hardcore 1 and creative 2.
    click(*s.gameModeCycle);
    EXPECT_EQ(s.settings.gameMode, 2);
    EXPECT_EQ(s.commandsToggle->label, "Commands: ON");
    // The toggle flips the value shown, which is creative's ON, and so stores OFF.
    // allowCommandsSet marks it as the player's choice, so the mode no longer decides.
    click(*s.commandsToggle);
    EXPECT_EQ(s.commandsToggle->label, "Commands: OFF");
    EXPECT_TRUE(s.settings.allowCommandsSet);
    navigator->shift = true;
    click(*s.gameModeCycle);
    EXPECT_EQ(s.settings.gameMode, 1);
    EXPECT_EQ(s.gameModeCycle->label, "Mode: Hardcore");
}

// Hardcore shows hard and no commands in place of the player's choices without overwriting them,
// so leaving the mode must bring those choices back.
TEST_F(CreateWorld, HardcoreShowsItsValuesAndGivesTheOthersBack) {
    CreateWorldScreen& s = make();
    click(*s.difficultyCycle);  // normal -> hard -> ...
    // Shift reverses the cycle. The first click went from normal to hard, and the next two go back
    // to normal and on to easy, which is 1.
    navigator->shift = true;
    click(*s.difficultyCycle);
    click(*s.difficultyCycle);  // easy
    navigator->shift = false;
    click(*s.commandsToggle);   // on
    EXPECT_EQ(s.settings.difficulty, 1);
    click(*s.gameModeCycle);  // hardcore
    EXPECT_EQ(s.difficultyCycle->label, "Difficulty: Hard");
    EXPECT_EQ(s.difficultyCycle->tooltip, "options.difficulty.hard.info");
    EXPECT_EQ(s.commandsToggle->label, "Commands: OFF");
    // The values are fixed by the mode, so both controls are locked as well as changed.
    EXPECT_FALSE(s.difficultyCycle->active);
    EXPECT_FALSE(s.commandsToggle->active);
    // A rebuild in hardcore shows the same.
    s.resize(427, 240);
    EXPECT_EQ(s.difficultyCycle->label, "Difficulty: Hard");
    EXPECT_FALSE(s.commandsToggle->active);
    // Back in survival the earlier choices are there.
    click(*s.gameModeCycle);
    // Hardcore goes to creative and then round to survival, so the choices have to outlast both
    // modes.
    click(*s.gameModeCycle);
    EXPECT_EQ(s.settings.gameMode, 0);
    EXPECT_EQ(s.difficultyCycle->label, "Difficulty: Easy");
    EXPECT_EQ(s.commandsToggle->label, "Commands: ON");
    EXPECT_TRUE(s.difficultyCycle->active);
}

TEST_F(CreateWorld, TheTargetFolderFollowsEveryKeystroke) {
    // Made before typing, so that the name Home is already taken when the last letter arrives.
    fs::create_directories(game / "saves" / "Home");
    CreateWorldScreen& s = make();
    clearName();
    type("Hom");
    EXPECT_EQ(s.nameBox->tooltip, "Folder: Hom");
    type("e");
    // Only the folder gets the number; the name of the world stays as typed.
    EXPECT_EQ(s.settings.name, "Home");
    EXPECT_EQ(s.nameBox->tooltip, "Folder: Home (1)");
    clearName();
    type("   ");
    EXPECT_EQ(s.nameBox->tooltip, "Folder: Neue Welt");  // a blank name: the default name's folder
}

TEST_F(CreateWorld, TabsSwitchByClickAndKeysAtTheNextFrame) {
    CreateWorldScreen& s = make();
    // One key press with the tab expected after it. The clicks are a running total, so a step that
    // changes nothing repeats the number before it.
    struct Step {
        const char* what;
        int key, mods;
        int tab;
        int clicks;  // total
    };
    const int ctrl = keys::kControl, shift = keys::kShift;
    // With three tabs, Ctrl+Tab goes on from 2 to 0 and Ctrl+Shift+Tab back from 0 to 2. Ctrl+5 is
    // past the end and takes the last tab. Ctrl+0 also means the last tab, which is already open,
    // so the total stays at 7.
    for (const Step& step : {Step{"Ctrl+Tab", 258, ctrl, 1, 1}, Step{"Ctrl+Tab", 258, ctrl, 2, 2},
                             Step{"Ctrl+Tab", 258, ctrl, 0, 3}, Step{"Ctrl+Shift+Tab", 258, ctrl | shift, 2, 4},
                             Step{"Ctrl+Shift+Tab", 258, ctrl | shift, 1, 5}, Step{"Ctrl+1", '1', ctrl, 0, 6},
                             Step{"Ctrl+5", '5', ctrl, 2, 7}, Step{"Ctrl+0", '0', ctrl, 2, 7},
                             Step{"Ctrl+2", '2', ctrl, 1, 8}}) {
        EXPECT_TRUE(s.keyPressed(step.key, step.mods)) << step.what;
        // The key press only notes the wanted tab; drawing the frame switches to it and sets
        // pendingTab back to -1.
        frame();
        EXPECT_EQ(s.currentTab(), step.tab) << step.what;
        EXPECT_EQ(navigator->clicks, step.clicks) << step.what;
        EXPECT_EQ(s.pendingTab(), -1);
        // Switching rebuilds the widgets. The name box exists on the first tab alone and gets the
        // focus on each return; on the others its pointer must be null and not left dangling.
        if (step.tab == 0) {
            ASSERT_NE(s.nameBox, nullptr);
            EXPECT_TRUE(s.nameBox->focused) << step.what;
        } else {
            EXPECT_EQ(s.nameBox, nullptr);
        }
    }
    // The world tab: its box at x 58; a click on the first tab of the bar goes back.
    EXPECT_EQ(s.worldTypeCycle->rect(), (Rect{58, 35, 150, 20}));
    // x 30 is just inside the first tab, which starts at 28. The click is counted at once, while
    // the tab waits for the next frame.
    ASSERT_TRUE(s.mouseClicked(30, 10, 0));
    EXPECT_EQ(s.pendingTab(), 0);
    EXPECT_EQ(navigator->clicks, 9);
    frame();
    EXPECT_EQ(s.currentTab(), 0);
    // A plain resize keeps the focus where it was.
    s.setFocused(nullptr);
    s.resize(427, 240);
    // Coming back to the first tab focuses the name box, but a rebuild for a new size must not do
    // that by itself.
    EXPECT_FALSE(s.nameBox->focused);
}

// Goes once round the world types, then tries the two toggles of that tab and counts what is
// locked on the third.
TEST_F(CreateWorld, WorldTypesLockTheCustomizeButtonAndTheMoreTabIsLocked) {
    CreateWorldScreen& s = make();
    s.keyPressed('2', keys::kControl);
    frame();
    ASSERT_NE(s.worldTypeCycle, nullptr);
    struct Case {
        int type;
        bool locked;
        const char* tooltip;
    };
    // Each pass checks the present type and then clicks on to the next, so the cases have to stand
    // in cycle order. Five clicks lead from 0 past 4 and back to 0.
    for (const Case& c : {Case{0, false, ""}, Case{1, true, ""}, Case{2, false, ""},
                          Case{3, false, "generator.zuriredev.amplified.info"}, Case{4, true, ""}}) {
        EXPECT_EQ(s.settings.worldPreset, c.type);
        // Exactly one of the two customize buttons is visible for a type. The ordinary one stays
        // inactive even when it is the one shown.
        EXPECT_EQ(s.customizeLockedButton->visible, c.locked) << c.type;
        EXPECT_EQ(s.customizeButton->visible, !c.locked) << c.type;
        EXPECT_FALSE(s.customizeButton->active);
        EXPECT_EQ(s.worldTypeCycle->tooltip, c.tooltip) << c.type;
        click(*s.worldTypeCycle);
    }
    EXPECT_EQ(s.settings.worldPreset, 0);
    click(*s.mapFeaturesToggle);
    click(*s.bonusChestToggle);
    EXPECT_FALSE(s.settings.generateFeatures);
    EXPECT_TRUE(s.settings.bonusChest);
    // On this tab the toggle shows just its value, without a name in front.
    EXPECT_EQ(s.mapFeaturesToggle->label, "OFF");
    EXPECT_EQ(s.mapFeaturesToggle->tooltip, "selectWorld.mapFeatures.info");
    s.keyPressed('3', keys::kControl);
    frame();
    size_t locked = 0;
    // Each true comparison adds one. Three locked buttons with the tab bar, create and cancel make
    // the six widgets.
    for (const auto& w : s.widgets) locked += dynamic_cast<LockedButton*>(w.get()) != nullptr;
    EXPECT_EQ(locked, 3u);
    EXPECT_EQ(s.widgets.size(), 6u);
}

// Reads a gzip NBT level.dat with Python's gzip and a reader of its own, printing the fields.
constexpr const char* kLevelReader = R"(
import gzip, struct, sys
data = gzip.open(sys.argv[1]).read()
pos = 0
def take(n):
    global pos
    out = data[pos:pos + n]
    pos += n
    return out
def name():
    (n,) = struct.unpack('>H', take(2))
    return take(n).decode('utf-8')
def payload(t):
    if t == 1: return struct.unpack('>b', take(1))[0]
    if t == 2: return struct.unpack('>h', take(2))[0]
    if t == 3: return struct.unpack('>i', take(4))[0]
    if t == 4: return struct.unpack('>q', take(8))[0]
    if t == 5: return struct.unpack('>f', take(4))[0]
    if t == 6: return struct.unpack('>d', take(8))[0]
    if t == 8: return name()
    if t == 9:
        (et,) = struct.unpack('>b', take(1)); (n,) = struct.unpack('>i', take(4))
        return [payload(et) for _ in range(n)]
    if t == 10:
        out = {}
        while True:
            (ct,) = struct.unpack('>b', take(1))
            if ct == 0: return out
            key = name()
            out[key] = payload(ct)
    if t in (7, 11, 12):
        (n,) = struct.unpack('>i', take(4)); size = {7: 1, 11: 4, 12: 8}[t]
        return take(n * size)
    raise SystemExit('bad tag %d' % t)
(t,) = struct.unpack('>b', take(1)); name()
d = payload(t)['Data']
print(repr(d['LevelName']), d['WorldGenSettings']['seed'], d['GameType'], d['difficulty_settings']['hardcore'],
      d['allowCommands'], d['difficulty_settings']['difficulty'])
)";

// Runs the Python reader on a world and returns its one line of fields. Only standard output is
// caught, so if the reader fails the result is empty and the caller's comparison fails.
std::string readLevel(const fs::path& world) {
    const fs::path script = world.parent_path() / "read_level.py";
    // The temporary stream is closed at the end of this statement, so the script is completely on
    // disk before Python starts.
    std::ofstream(script) << kLevelReader;
    std::string out;
    // The quotes keep folder names with spaces and brackets, such as "Neue Welt (1)", in one piece
    // for the shell.
    if (std::FILE* pipe = ::popen(("python3 '" + script.string() + "' '" + (world / "level.dat").string() + "'").c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    // The script was put beside the worlds, so it is removed to leave nothing but worlds in the
    // saves folder.
    fs::remove(script);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Gives the lock file's bytes as hex pairs with spaces between them, so a mismatch can be read in
// the test output. A file that cannot be opened gives an empty string.
std::string lockBytes(const fs::path& world) {
    std::ifstream in(world / "session.lock", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string hex;
    static const char* digits = "0123456789ABCDEF";
    // The unsigned type matters for bytes from 80 up: E2 shifted right by 4 gives 14, where a
    // signed char could give a negative index.
    for (unsigned char c : bytes) {
        if (!hex.empty()) hex += ' ';
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

TEST_F(CreateWorld, CreateWritesTheWorldClosesAndTellsTheOpener) {
    CreateWorldScreen& s = make();
    clearName();
    type("Mine");
    click(*s.gameModeCycle);  // hardcore
    s.keyPressed('2', keys::kControl);
    frame();
    // Set directly in the settings, with spaces around it to show that they are dropped before the
    // number is read.
    s.settings.seedText = " 42 ";
    s.resize(427, 240);  // the seed box shows it
    s.keyPressed(keys::kEnter, 0);  // Enter creates from any tab
    ASSERT_EQ(created, std::vector<std::string>{"Mine"});
    EXPECT_EQ(closesAtCreated, 1);  // closed before the opener heard of it
    // In the reader's order: name, seed, game type, hardcore, commands, difficulty. Hardcore is
    // written as game type 0 with its own flag, and with the values it showed: no commands, hard.
    EXPECT_EQ(readLevel(game / "saves" / "Mine"), "'Mine' 42 0 1 0 hard");
    EXPECT_EQ(lockBytes(game / "saves" / "Mine"), "00 03 E2 98 83");
    // The last few lines are searched, not just the newest, so the message need not be the very
    // last one logged.
    const std::vector<std::string> lines = log::recentLines(3);
    bool logged = false;
    for (const std::string& line : lines)
        logged = logged || line.find("created world 'Mine' in " + (game / "saves").string() + " (seed 42)") != std::string::npos;
    EXPECT_TRUE(logged);

    // Creative with a text seed and a blank name: the default name's folder, the level name empty.
    screen.reset();
    created.clear();
    CreateWorldScreen& t = make();
    clearName();
    type("  ");
    click(*t.gameModeCycle);
    click(*t.gameModeCycle);
    // Not a number, so the text is hashed in the manner of Java strings: 49 * 31 * 31 + 50 * 31 +
    // 97 = 48736.
    t.settings.seedText = "12a";
    t.keyPressed(keys::kKeypadEnter, 0);
    ASSERT_EQ(created, std::vector<std::string>{"Neue Welt"});
    // Creative is 2 on the screen but game type 1 in the file. Commands are 1 because the toggle
    // was never touched.
    EXPECT_EQ(readLevel(game / "saves" / "Neue Welt"), "'' 48736 1 0 1 normal");
}

TEST_F(CreateWorld, EnterInTheNameFieldCreatesAndABlankSeedIsRandom) {
    CreateWorldScreen& s = make();
    ASSERT_TRUE(s.nameBox->focused);
    // The focused text field must let Enter through to the screen instead of keeping it.
    EXPECT_TRUE(s.keyPressed(keys::kEnter, 0));
    ASSERT_EQ(created.size(), 1u);
    const std::string first = readLevel(game / "saves" / "Neue Welt");
    screen.reset();
    // The same default name again. Its folder now exists, so the second world has to go to "Neue
    // Welt (1)".
    make().keyPressed(keys::kEnter, 0);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1], "Neue Welt (1)");
    const std::string second = readLevel(game / "saves" / "Neue Welt (1)");
    // Without this check, a reader that failed on the first world alone would make the two results
    // differ and the test pass.
    ASSERT_FALSE(first.empty());
    // Both worlds have the same name and settings, so the seed is what can differ in the printed
    // fields.
    EXPECT_NE(first, second);  // two random seeds
}

TEST_F(CreateWorld, AFailedCreationIsToldAndKeepsEverySetting) {
    // A plain file named saves makes creating that folder fail, without relying on permissions.
    std::ofstream(game / "saves") << "a file where the saves folder belongs";
    CreateWorldScreen& s = make();
    clearName();
    type("Kept");
    click(*s.gameModeCycle);
    click(*s.gameModeCycle);  // creative
    s.settings.seedText = "7";
    // A copy, not a reference, so it still holds the old values if the failed creation changes the
    // screen's settings.
    const NewWorldSettings before = s.settings;
    s.keyPressed(keys::kEnter, 0);
    EXPECT_TRUE(created.empty());
    // The opener hears nothing and the screen does not ask to close, so the player can try again
    // from the same place.
    EXPECT_EQ(navigator->closeRequests, 0);
    EXPECT_EQ(s.settings.name, before.name);
    EXPECT_EQ(s.settings.gameMode, 2);
    EXPECT_EQ(s.settings.seedText, "7");
    EXPECT_EQ(s.nameBox->value(), "Kept");
    const std::vector<std::string> lines = log::recentLines(2);
    bool logged = false;
    for (const std::string& line : lines) logged = logged || line.find("could not create the world 'Kept': ") != std::string::npos;
    EXPECT_TRUE(logged);
    // The player is told why, over the screen, which stays as it was under the dialog.
    auto* dialog = dynamic_cast<ConfirmScreen*>(navigator->pending.get());
    // The dialog belongs to navigator->pending; the pointer is used only while it waits there.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Could not create the world");
    EXPECT_EQ(dialog->message(), "Could not create the saves folder " + (game / "saves").string());
    // Answering the dialog closes just the dialog. It must not start the creation again, so
    // created is checked once more.
    dialog->reply(true);
    EXPECT_EQ(navigator->closeRequests, 1);  // the dialog's own
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(s.nameBox->value(), "Kept");
}

TEST_F(CreateWorld, CancelAndEscapeClose) {
    CreateWorldScreen& s = make();
    // Widget 2 is the cancel button.
    click(*s.widgets[2]);
    EXPECT_EQ(navigator->closeRequests, 1);
    EXPECT_TRUE(s.closesOnEscape());
    // Leaving the screen must not report a world to the opener.
    EXPECT_TRUE(created.empty());
}

}  // namespace
}  // namespace drovik
