// Game options: defaults, the first save's full list, clamps and "only" ranges, the special rows
// and the save that writes only a changed text.
#include "client/app/core/game_options.h"

#include "client/app/core/frame_rate_test.h"

#include "client/app/core/log.h"
#include "client/app/core/options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Every key of a first save without mods, with its default, in byte order.
constexpr const char* kDefaultOptionsText = R"(allowCursorChanges:true
allowFriendRequests:false
allowServerListing:true
ao:true
attackIndicator:1
autoJump:false
autoSuggestions:true
backgroundForChatOnly:true
biomeBlendRadius:2
bobView:true
chatColors:true
chatDelay:0.0000
chatHeightFocused:1.0000
chatHeightUnfocused:0.4375
chatLineSpacing:0.0000
chatLinks:true
chatLinksPrompt:true
chatOpacity:1.0000
chatScale:1.0000
chatVisibility:0
chatWidth:1.0000
chunkSectionFadeInTime:0.7500
cloudRange:128
cutoutLeaves:true
damageTiltStrength:1.0000
darkDidoroStudiosBackground:false
darknessEffectScale:1.0000
directionalAudio:false
discrete_mouse_scroll:false
enableVsync:true
entityDistanceScaling:1.0000
entityShadows:true
exclusiveFullscreen:false
forceUnicodeFont:false
fov:70
fovEffectScale:1.0000
friendsList:false
fullscreen:false
fullscreenMode:-1
gamma:0.5000
glintSpeed:0.5000
glintStrength:0.7500
graphicsBackend:opengl
graphicsPreset:1
guiScale:0
hideLightningFlashes:false
hideMatchedNames:true
hideSplashTexts:false
highContrast:false
highContrastBlockOutline:false
improvedTransparency:false
inGameNotification:false
inactivityFpsLimit:1
invertXMouse:false
invertYMouse:false
japaneseGlyphVariants:false
key_key.advancements:key.keyboard.l
key_key.attack:key.mouse.left
key_key.back:key.keyboard.s
key_key.chat:key.keyboard.t
key_key.command:key.keyboard.slash
key_key.debug.clearChat:key.keyboard.d
key_key.debug.copyLocation:key.keyboard.c
key_key.debug.copyRecreateCommand:key.keyboard.i
key_key.debug.crash:key.keyboard.c
key_key.debug.debugOptions:key.keyboard.f6
key_key.debug.dumpDynamicTextures:key.keyboard.s
key_key.debug.dumpVersion:key.keyboard.v
key_key.debug.focusPause:key.keyboard.p
key_key.debug.fpsCharts:key.keyboard.2
key_key.debug.improvedTransparency:key.keyboard.x
key_key.debug.lightmapTexture:key.keyboard.4
key_key.debug.modifier:key.keyboard.f3
key_key.debug.networkCharts:key.keyboard.3
key_key.debug.overlay:key.keyboard.f3
key_key.debug.profiling:key.keyboard.l
key_key.debug.profilingChart:key.keyboard.1
key_key.debug.reloadChunk:key.keyboard.a
key_key.debug.reloadResourcePacks:key.keyboard.t
key_key.debug.showAdvancedTooltips:key.keyboard.h
key_key.debug.showChunkBorders:key.keyboard.g
key_key.debug.showHitboxes:key.keyboard.b
key_key.debug.spectate:key.keyboard.n
key_key.debug.switchGameMode:key.keyboard.f4
key_key.drop:key.keyboard.q
key_key.forward:key.keyboard.w
key_key.friends:key.keyboard.o
key_key.fullscreen:key.keyboard.f11
key_key.hotbar.1:key.keyboard.1
key_key.hotbar.2:key.keyboard.2
key_key.hotbar.3:key.keyboard.3
key_key.hotbar.4:key.keyboard.4
key_key.hotbar.5:key.keyboard.5
key_key.hotbar.6:key.keyboard.6
key_key.hotbar.7:key.keyboard.7
key_key.hotbar.8:key.keyboard.8
key_key.hotbar.9:key.keyboard.9
key_key.inventory:key.keyboard.e
key_key.jump:key.keyboard.space
key_key.left:key.keyboard.a
key_key.loadToolbarActivator:key.keyboard.x
key_key.pickItem:key.mouse.middle
key_key.playerlist:key.keyboard.tab
key_key.quickActions:key.keyboard.g
key_key.right:key.keyboard.d
key_key.saveToolbarActivator:key.keyboard.c
key_key.screenshot:key.keyboard.f2
key_key.smoothCamera:key.keyboard.unknown
key_key.sneak:key.keyboard.left.shift
key_key.socialInteractions:key.keyboard.p
key_key.spectatorHotbar:key.mouse.middle
key_key.spectatorOutlines:key.keyboard.unknown
key_key.sprint:key.keyboard.left.control
key_key.swapOffhand:key.keyboard.f
key_key.toggleGui:key.keyboard.f1
key_key.togglePerspective:key.keyboard.f5
key_key.toggleSpectatorShaderEffects:key.keyboard.f4
key_key.use:key.mouse.right
lang:en_us
lastServer:
lodChunkRadius:128
lodDetail:1
lodsEnabled:true
mainHand:right
maxAnisotropyBit:2
maxFps:120
menuBackgroundBlurriness:5
mipmapLevels:4
modelPart_cape:true
modelPart_hat:true
modelPart_jacket:true
modelPart_left_pants_leg:true
modelPart_left_sleeve:true
modelPart_right_pants_leg:true
modelPart_right_sleeve:true
moon:true
mouseSensitivity:0.5000
mouseWheelSensitivity:1.0000
musicFrequency:0
musicToast:0
narrator:0
narratorHotkey:true
notificationDisplayTime:1.0000
onlyShowSecureChat:false
operatorItemsTab:false
panoramaScrollSpeed:1.0000
particles:0
quitShortcuts:true
reducedDebugInfo:false
renderClouds:2
renderDistance:12
resourcePacks:
rotateWithMinecart:false
saveChatDrafts:false
screenEffectScale:1.0000
sharePresence:2
showAutosaveIndicator:true
showSubtitles:false
simulationDistance:12
skipMultiplayerWarning:false
sky:true
soundCategory_0:1.0000
soundCategory_1:1.0000
soundCategory_10:1.0000
soundCategory_2:1.0000
soundCategory_3:1.0000
soundCategory_4:1.0000
soundCategory_5:1.0000
soundCategory_6:1.0000
soundCategory_7:1.0000
soundCategory_8:1.0000
soundCategory_9:1.0000
soundDevice:
sprintWindow:7
stars:true
sun:true
textBackgroundOpacity:0.5000
textureFiltering:0
toggleAttack:false
toggleCrouch:false
toggleSprint:false
toggleUse:false
vignette:true
weatherRadius:10
zudariNotifications:true
)";

// Reads in binary mode, so the text compared is the file's bytes with no line end translation. A
// file that cannot be opened gives an empty string, not an error, so a missing save shows up as a
// failed comparison.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads the text over freshly constructed options. A key that is absent or whose value is refused
// therefore shows its default in the result; tests about keeping a current value build their own
// GameOptions instead.
GameOptions loaded(const std::string& text) {
    GameOptions options;
    options.load(OptionsFile::parse(text));
    return options;
}

// Gives each test its own folder and options path, and a process with no mod key bindings. Nothing
// is created at the path itself, so a test that needs a file, a folder or a FIFO there makes it
// first.
class GameOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mod bindings are shared by the whole process and add lines to the saved text.
        // Clearing them here keeps the expected default text exact even when an earlier test
        // stopped at a failed ASSERT before its own clean-up.
        setModKeyBindings({});
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's files.
        folder = fs::temp_directory_path() /
                 ("drovik-game-options-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a folder under a reused process id, and
        // its old options file would then be loaded as the player's.
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = folder / "drovik_options.txt";
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    fs::path path;
};

TEST_F(GameOptionsTest, FirstSaveOfAnEmptyFileWritesEveryKeyWithItsDefault) {
    OptionsFile store = OptionsFile::load(path);
    GameOptions options;
    options.load(store);
    // The save compares its new text with this one, so it has to start as the text of the store
    // that was loaded. Here no file exists, and the full list of defaults counts as a change.
    std::string lastWritten = store.serialize();
    EXPECT_TRUE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    EXPECT_EQ(readFile(path), kDefaultOptionsText);
    EXPECT_EQ(lastWritten, kDefaultOptionsText);
    // Nothing changed: the second trigger writes nothing.
    fs::remove(path);
    // With the file removed, a write would bring it back. The save decides by comparing texts and
    // not by looking at the disk, so a deleted file alone does not cause a new one.
    EXPECT_FALSE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    EXPECT_FALSE(fs::exists(path));
}

// While the highest-frame-rate test runs the live options hold its least-cost settings; a save
// then (a screen change, or the window closed before the test ends) writes the player's own.
TEST_F(GameOptionsTest, ASaveDuringTheFrameRateTestWritesThePlayersSettings) {
    OptionsFile store = OptionsFile::load(path);
    GameOptions options;
    options.load(store);
    // 14 is neither the default of 12 nor the 2 that the frame rate test sets, so the value found
    // in the file later shows whose setting was written.
    options.renderDistance = 14;
    options.ao = true;
    // Starting from an empty text makes the first save certain to write, since the options' text
    // is not empty.
    std::string lastWritten;
    ASSERT_TRUE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    const std::string before = readFile(path);

    EXPECT_FALSE(fpsTestSaveSettings(options, options));
    // Everything below depends on the live options now differing from the player's, so the test
    // stops here if they do not.
    ASSERT_EQ(options.renderDistance, 2);
    options.fov = 95;  // not a setting of the test: the player's change is written
    EXPECT_TRUE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    const std::string during = readFile(path);
    EXPECT_NE(during.find("renderDistance:14\n"), std::string::npos) << during;
    EXPECT_NE(during.find("ao:true\n"), std::string::npos) << during;
    EXPECT_NE(during.find("fov:95\n"), std::string::npos) << during;
    EXPECT_EQ(options.renderDistance, 2);  // the live options still run the test

    // Once the test ends the live options are the file's again.
    EXPECT_TRUE(stopFpsTest(options));
    EXPECT_EQ(options.renderDistance, 14);
    // Stopping puts back 14 but leaves the fov of 95 that was changed meanwhile. That is the text
    // already written during the test, so there is nothing to save.
    EXPECT_FALSE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    // The two texts differ by the fov, 70 before and 95 during, which shows that the save in the
    // middle was a real write.
    EXPECT_NE(before, during);
}

TEST_F(GameOptionsTest, DefaultFileLoadsToDefaults) {
    GameOptions options = loaded(kDefaultOptionsText);
    // Both stores start empty, so their texts hold just what the options write and nothing carried
    // over from the loaded file.
    OptionsFile a, b;
    options.store(a);
    GameOptions().store(b);
    EXPECT_EQ(a.serialize(), b.serialize());
    // Comparing with the literal as well keeps the two sides from agreeing on the same wrong
    // default.
    EXPECT_EQ(a.serialize(), kDefaultOptionsText);
}

TEST_F(GameOptionsTest, ClampsAndOnlyRanges) {
    // Mixes both kinds of range in one load. A clamped setting moves to the nearest bound, as fov
    // 200 becomes 110 and renderDistance 1 becomes 2; an "only" setting drops the value, as
    // musicFrequency 5 with a range of 0 to 2 stays at its default 0.
    GameOptions o = loaded(
        "fov:200\nrenderDistance:1\nsimulationDistance:40\nmaxFps:5\nlodChunkRadius:100000\n"
        "cloudRange:1\nmusicFrequency:5\ngraphicsPreset:4\nnarrator:-1\nfullscreenMode:99\n"
        "chatDelay:7.5\nnotificationDisplayTime:0\nmouseWheelSensitivity:0\nsoundCategory_3:1.5\n"
        "soundCategory_10:-2\nguiScale:65\nmenuBackgroundBlurriness:-3\ninactivityFpsLimit:2\n"
        "entityDistanceScaling:9\nmaxAnisotropyBit:0\nattackIndicator:2\n");
    EXPECT_EQ(o.fov, 110);
    EXPECT_EQ(o.renderDistance, 2);
    EXPECT_EQ(o.simulationDistance, 32);
    EXPECT_EQ(o.maxFps, 10);
    EXPECT_EQ(o.lodChunkRadius, 8192);
    EXPECT_EQ(o.cloudRange, 2);
    EXPECT_EQ(o.musicFrequency, 0);
    // The accepted presets are 0 to 3, so 4 is dropped and the default 1 stays. Clamping would
    // have given 3.
    EXPECT_EQ(o.graphicsPreset, 1);
    EXPECT_EQ(o.narrator, 0);
    // A large mode number is kept as it is, while the lower end stops at -1, as the load of -7
    // further down shows.
    EXPECT_EQ(o.fullscreenMode, 99);
    EXPECT_EQ(o.chatDelay, 6.0);
    EXPECT_EQ(o.notificationDisplayTime, 0.5);
    EXPECT_EQ(o.mouseWheelSensitivity, 0.01);
    EXPECT_EQ(o.soundVolumes[3], 1.0);
    EXPECT_EQ(o.soundVolumes[10], 0.0);
    EXPECT_EQ(o.guiScale, 64);
    EXPECT_EQ(o.menuBackgroundBlurriness, 0);
    // Here 2 lies outside 0 to 1 and the default is also the upper bound, so this line alone does
    // not tell dropping from clamping; the table test does, with a value below the range.
    EXPECT_EQ(o.inactivityFpsLimit, 1);
    EXPECT_EQ(o.entityDistanceScaling, 5.0);
    EXPECT_EQ(o.maxAnisotropyBit, 1);
    EXPECT_EQ(o.attackIndicator, 2);
    EXPECT_EQ(loaded("fullscreenMode:-7\n").fullscreenMode, -1);
    EXPECT_EQ(loaded("fov:wide\n").fov, 70);
    // A whole-number setting refuses a fraction outright. The result is the default 70, not 75 or
    // 76.
    EXPECT_EQ(loaded("fov:75.5\n").fov, 70);
    OptionsFile written;
    o.store(written);
    // The store receives the clamped value with four decimals, so the 7.5 that was read is gone
    // from the file after the next save.
    EXPECT_EQ(written.getString("chatDelay", ""), "6.0000");
}

// Every ranged setting: a "clamp" row moves a value below or above its range onto the bound, an
// "only" row keeps its default; both take the bounds themselves.
TEST_F(GameOptionsTest, EveryRangeOfTheTable) {
    // The bounds are doubles for both kinds of setting, so one table serves all rows. The fallback
    // is the setting's default and is the expected result just for rows with clamp false.
    struct Row { const char* key; bool isDouble; bool clamp; double low, high, fallback; };
    constexpr Row kRows[] = {
    {"fov", false, true, 30, 110, 70},
    {"menuBackgroundBlurriness", false, true, 0, 10, 5},
    {"soundCategory_0", true, true, 0, 1, 1.0},
    {"soundCategory_1", true, true, 0, 1, 1.0},
    {"soundCategory_2", true, true, 0, 1, 1.0},
    {"soundCategory_3", true, true, 0, 1, 1.0},
    {"soundCategory_4", true, true, 0, 1, 1.0},
    {"soundCategory_5", true, true, 0, 1, 1.0},
    {"soundCategory_6", true, true, 0, 1, 1.0},
    {"soundCategory_7", true, true, 0, 1, 1.0},
    {"soundCategory_8", true, true, 0, 1, 1.0},
    {"soundCategory_9", true, true, 0, 1, 1.0},
    {"soundCategory_10", true, true, 0, 1, 1.0},
    {"musicFrequency", false, false, 0, 2, 0},
    {"musicToast", false, false, 0, 2, 0},
    {"chatVisibility", false, false, 0, 2, 0},
    {"chatOpacity", true, true, 0, 1, 1.0},
    {"textBackgroundOpacity", true, true, 0, 1, 0.5},
    {"chatScale", true, true, 0, 1, 1.0},
    {"chatLineSpacing", true, true, 0, 1, 0.0},
    {"chatDelay", true, true, 0, 6, 0.0},
    {"chatWidth", true, true, 0, 1, 1.0},
    {"chatHeightFocused", true, true, 0, 1, 1.0},
    {"chatHeightUnfocused", true, true, 0, 1, 0.4375},
    {"narrator", false, false, 0, 3, 0},
    {"notificationDisplayTime", true, true, 0.5, 10, 1.0},
    {"screenEffectScale", true, true, 0, 1, 1.0},
    {"fovEffectScale", true, true, 0, 1, 1.0},
    {"darknessEffectScale", true, true, 0, 1, 1.0},
    {"damageTiltStrength", true, true, 0, 1, 1.0},
    {"glintSpeed", true, true, 0, 1, 0.5},
    {"glintStrength", true, true, 0, 1, 0.75},
    {"panoramaScrollSpeed", true, true, 0, 1, 1.0},
    {"maxFps", false, true, 10, 260, 120},
    {"inactivityFpsLimit", false, false, 0, 1, 1},
    {"guiScale", false, true, 0, 64, 0},
    {"gamma", true, true, 0, 1, 0.5},
    {"graphicsPreset", false, false, 0, 3, 1},
    {"biomeBlendRadius", false, true, 0, 7, 2},
    {"renderDistance", false, true, 2, 32, 12},
    {"simulationDistance", false, true, 5, 32, 12},
    {"renderClouds", false, false, 0, 2, 2},
    {"particles", false, false, 0, 2, 0},
    {"mipmapLevels", false, true, 0, 4, 4},
    {"entityDistanceScaling", true, true, 0.5, 5, 1.0},
    {"cloudRange", false, true, 2, 128, 128},
    {"textureFiltering", false, false, 0, 2, 0},
    {"maxAnisotropyBit", false, true, 1, 3, 2},
    {"weatherRadius", false, true, 3, 10, 10},
    {"lodChunkRadius", false, true, 64, 8192, 128},
    {"lodDetail", false, true, 0, 2, 1},
    {"attackIndicator", false, false, 0, 2, 1},
    {"chunkSectionFadeInTime", true, true, 0, 2, 0.75},
    {"sprintWindow", false, true, 0, 10, 7},
    {"mouseSensitivity", true, true, 0, 1, 0.5},
    {"mouseWheelSensitivity", true, true, 0.01, 10, 1.0},
    {"sharePresence", false, false, 0, 2, 2},
    };
    // Takes a value the whole way round: it is set as the single key of a file, loaded into fresh
    // options, stored into a second, empty file and read back from there. The read default of
    // -12345 lies outside every range in the table, so a key that was not stored fails the
    // comparison.
    auto storedAfterLoading = [](const Row& row, double value) {
        OptionsFile file;
        // The type passed to set decides the text written. A whole-number setting must get an int,
        // because it would refuse a text with a fraction and every such row would then show its
        // default.
        if (row.isDouble)
            file.set(row.key, value);
        else
            file.set(row.key, static_cast<int>(value));
        GameOptions options;
        options.load(file);
        OptionsFile out;
        options.store(out);
        return out.getDouble(row.key, -12345.0);
    };
    const double step = 0.5;
    for (const Row& row : kRows) {
        // Whole numbers need a step of 1, because half a step can vanish in the cast: 0 - 0.5 is
        // cut to 0, which is inside the range.
        const double outside = row.isDouble ? step : 1.0;
        // For fov this loads 29 and expects 30, while musicFrequency loads -1 and expects its
        // default 0. The next line does the same above the range, with 111 giving 110 and 3 giving
        // 0.
        EXPECT_EQ(storedAfterLoading(row, row.low - outside), row.clamp ? row.low : row.fallback) << row.key;
        EXPECT_EQ(storedAfterLoading(row, row.high + outside), row.clamp ? row.high : row.fallback) << row.key;
        // The bounds belong to the range in both kinds of row, so an "only" setting must accept
        // them and not fall back to its default.
        EXPECT_EQ(storedAfterLoading(row, row.low), row.low) << row.key;
        EXPECT_EQ(storedAfterLoading(row, row.high), row.high) << row.key;
    }
}

TEST_F(GameOptionsTest, UnacceptedValuesKeepTheCurrentField) {
    // The fields are set away from their defaults (90 and not 70, 0.25 and not 0.5, false and not
    // true), which tells keeping the current value from resetting it.
    GameOptions o;
    o.fov = 90;
    o.gamma = 0.25;
    o.ao = false;
    // Each of the first three values fails in its own way: a word for a whole number, a NaN for a
    // double, and "yes" where only true or false will do.
    o.load(OptionsFile::parse("fov:ninety\ngamma:nan\nao:yes\nchatScale:inf\n"));
    EXPECT_EQ(o.fov, 90);
    EXPECT_EQ(o.gamma, 0.25);
    EXPECT_FALSE(o.ao);
    EXPECT_EQ(o.chatScale, 1.0);  // infinity is a number: clamped
}

TEST_F(GameOptionsTest, Language) {
    // An empty language is treated like a missing one, although the key is present in the file.
    EXPECT_EQ(loaded("lang:\n").lang, "en_us");
    EXPECT_EQ(loaded("").lang, "en_us");
    EXPECT_EQ(loaded("lang:de_de\n").lang, "de_de");
}

TEST_F(GameOptionsTest, MainHand) {
    EXPECT_FALSE(loaded("mainHand:left\n").mainHandRight);
    // The word is matched with its case, and a present value other than "left" means the right
    // hand, so LEFT does not select the left one.
    EXPECT_TRUE(loaded("mainHand:LEFT\n").mainHandRight);
    EXPECT_TRUE(loaded("mainHand:anything\n").mainHandRight);
    GameOptions left;
    left.mainHandRight = false;
    // An absent key is not the same as an unknown word: it leaves the field alone, so the left
    // hand chosen in code stays.
    left.load(OptionsFile());
    EXPECT_FALSE(left.mainHandRight);
    OptionsFile file;
    left.store(file);
    EXPECT_EQ(file.getString("mainHand", ""), "left");
}

TEST_F(GameOptionsTest, ResourcePacks) {
    EXPECT_TRUE(loaded("resourcePacks:\n").resourcePacks.empty());
    // The list is split at each bar and empty pieces are dropped, so the outer and doubled bars
    // leave two names. The space inside a name is part of it.
    GameOptions o = loaded("resourcePacks:|vanilla||file/My Pack.zip|\n");
    EXPECT_EQ(o.resourcePacks, (std::vector<std::string>{"vanilla", "file/My Pack.zip"}));
    OptionsFile file;
    o.store(file);
    // Names are joined with single bars and none at the ends, so the list comes back in a tidier
    // form than it was read in.
    EXPECT_EQ(file.getString("resourcePacks", "?"), "vanilla|file/My Pack.zip");
    // An absent key leaves the list; a present empty one clears it.
    o.load(OptionsFile());
    EXPECT_EQ(o.resourcePacks.size(), 2u);
    o.load(OptionsFile::parse("resourcePacks:\n"));
    EXPECT_TRUE(o.resourcePacks.empty());
    // Empty names are dropped on the way out too; written as they stand, this list would give
    // "|a|".
    o.resourcePacks = {"", "a", ""};
    o.store(file);
    EXPECT_EQ(file.getString("resourcePacks", "?"), "a");
}

// A pack named more than once is applied once, where its last copy stands (as the pack screen
// keeps it), however many copies the file holds.
TEST_F(GameOptionsTest, APackNamedTwiceIsKeptOnceAtItsLastPlace) {
    // Holds the list as it stands in the file, without the key, and the names expected after
    // loading in their order.
    struct Case {
        std::string packs;
        std::vector<std::string> kept;
    };
    std::string million = "a";
    // The loop starts at 1 because the first name is already there, which makes exactly one
    // million copies.
    for (int i = 1; i < 1000000; ++i) million += "|a";
    // In b|a|b|c|a the last b is third, c is fourth and the last a is fifth, so the result is b,
    // c, a. Keeping first copies would give b, a, c instead.
    const Case cases[] = {
        {"a|a|a", {"a"}},
        {"a|b|a", {"b", "a"}},
        {"b|a|b|c|a", {"b", "c", "a"}},
        {"x||x|vanilla|", {"x", "vanilla"}},
        {"p|" + million + "|q", {"p", "a", "q"}},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters because the longest case is about two million characters, which
        // would flood the output of a failure.
        SCOPED_TRACE(c.packs.substr(0, 40));
        const GameOptions o = loaded("resourcePacks:" + c.packs + "\n");
        EXPECT_EQ(o.resourcePacks, c.kept);
    }
}

TEST_F(GameOptionsTest, GraphicsBackendAndTheOlderKey) {
    EXPECT_EQ(loaded("graphicsBackend:vulkan\n").graphicsApi, GraphicsApi::Vulkan);
    // Starts from Vulkan on purpose: the older key in the next load says 1, which means OpenGL, so
    // reading it would visibly change the field.
    GameOptions o;
    o.graphicsApi = GraphicsApi::Vulkan;
    o.load(OptionsFile::parse("graphicsBackend:Vulkan\ngraphicsApi:1\n"));
    EXPECT_EQ(o.graphicsApi, GraphicsApi::Vulkan);  // unknown word: kept; the older key is not read
    // With no newer key present the older number is used, 2 for Vulkan and 1 for OpenGL.
    EXPECT_EQ(loaded("graphicsApi:2\n").graphicsApi, GraphicsApi::Vulkan);
    o.graphicsApi = GraphicsApi::Vulkan;
    o.load(OptionsFile::parse("graphicsApi:1\n"));
    EXPECT_EQ(o.graphicsApi, GraphicsApi::OpenGL);
    o.graphicsApi = GraphicsApi::Vulkan;
    // With neither key in the file the field stays as it was and does not return to the default of
    // OpenGL.
    o.load(OptionsFile());
    EXPECT_EQ(o.graphicsApi, GraphicsApi::Vulkan);

    // The next save adds the new key and keeps the older line.
    OptionsFile store = OptionsFile::parse("graphicsApi:2\n");
    GameOptions migrated;
    migrated.load(store);
    // Storing goes into the same store that was loaded, which is why the older line stays beside
    // the new one. From then on the newer key decides, as the load with both keys above shows.
    migrated.store(store);
    EXPECT_EQ(store.getString("graphicsBackend", ""), "vulkan");
    EXPECT_EQ(store.getString("graphicsApi", ""), "2");
}

TEST_F(GameOptionsTest, UnknownKeysSurviveEverySave) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. A leading # does not make a comment here: "#note" is a key like the others.
    std::ofstream(path, std::ios::binary) << "zz_unknown:keep me\n#note:also\nfov:80\n";
    OptionsFile store = OptionsFile::load(path);
    GameOptions options;
    options.load(store);
    std::string lastWritten = store.serialize();
    ASSERT_TRUE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    // The second save starts from the store the first one left behind, so the unknown keys have to
    // survive in memory as well as in the file.
    options.fov = 85;
    ASSERT_TRUE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    OptionsFile saved = OptionsFile::load(path);
    EXPECT_EQ(saved.getString("zz_unknown", ""), "keep me");
    EXPECT_EQ(saved.getString("#note", ""), "also");
    EXPECT_EQ(saved.getInt("fov", 0), 85);
}

TEST_F(GameOptionsTest, SavesOnlyWhenTheTextChanges) {
    // A file already in the options' own form is not rewritten at the first trigger.
    std::ofstream(path, std::ios::binary) << kDefaultOptionsText;
    OptionsFile store = OptionsFile::load(path);
    GameOptions options;
    options.load(store);
    std::string lastWritten = store.serialize();
    // Removing the file makes a write visible: if either of the next two saves wrote, the file
    // would exist again.
    fs::remove(path);
    EXPECT_FALSE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    EXPECT_FALSE(fs::exists(path));
    // Changed and changed back before the next trigger: nothing is written.
    options.fov = 100;
    options.fov = 70;
    EXPECT_FALSE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    EXPECT_FALSE(fs::exists(path));
    options.fov = 100;
    EXPECT_TRUE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    EXPECT_EQ(OptionsFile::load(path).getInt("fov", 0), 100);
    // The successful save just above updated lastWritten, so the same options are not written a
    // second time.
    EXPECT_FALSE(saveOptionsIfChanged(true, options, store, lastWritten, path));
}

TEST_F(GameOptionsTest, ADoubleInAnotherFormIsRewrittenOnce) {
    std::ofstream(path, std::ios::binary) << kDefaultOptionsText;
    {
        OptionsFile store = OptionsFile::load(path);
        // Set as text so that the file holds a bare 1, the same number as 1.0000 but not the form
        // the options write.
        store.set("gamma", std::string("1"));
        ASSERT_TRUE(store.save(path));
    }
    OptionsFile store = OptionsFile::load(path);
    GameOptions options;
    options.load(store);
    EXPECT_EQ(options.gamma, 1.0);
    std::string lastWritten = store.serialize();
    // The value did not change, but the texts do: gamma:1 was read and gamma:1.0000 is what the
    // options store. The comparison is of texts, so this counts as a change.
    EXPECT_TRUE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    EXPECT_EQ(OptionsFile::load(path).getString("gamma", ""), "1.0000");
}

// The save refers to the run's flag and options: it cannot be made from temporaries.
template <typename Flag, typename Options>
constexpr bool canMakeSave = requires(Flag&& flag, Options&& options, OptionsFile& store, std::string& text) {
    // Asks only whether the call compiles; nothing runs. Forwarding keeps the kind of argument:
    // bool& passes a named variable and plain bool a temporary.
    makeSaveOptionsIfChanged(std::forward<Flag>(flag), std::forward<Options>(options), store, text,
                             std::filesystem::path());
};
static_assert(canMakeSave<bool&, GameOptions&>);
// Const arguments are accepted, so the save may read the flag and the options but not change them.
static_assert(canMakeSave<const bool&, const GameOptions&>);
// Each refusal is checked with the other argument valid, so neither can hide behind the other. A
// save made from a temporary would hold a reference to something already destroyed when it is
// called.
static_assert(!canMakeSave<bool, GameOptions&>);
static_assert(!canMakeSave<bool&, GameOptions>);

TEST_F(GameOptionsTest, SavingSwitchedOffWritesNothing) {
    OptionsFile store;
    GameOptions options;
    options.fov = 99;
    // The last text is empty and the options' text is not, so the flag alone keeps the first call
    // from writing.
    std::string lastWritten;
    bool allowed = false;
    auto save = makeSaveOptionsIfChanged(allowed, options, store, lastWritten, path);
    save();
    EXPECT_FALSE(fs::exists(path));
    // The same save object is used again: it reads the flag at each call, not when it was made,
    // and so sees the switch.
    allowed = true;
    save();
    EXPECT_EQ(OptionsFile::load(path).getInt("fov", 0), 99);
}

TEST_F(GameOptionsTest, FailedSaveLogsOncePerTriggerAndRetries) {
    // The target is a folder with content: it cannot be replaced.
    fs::create_directories(path / "inside");
    OptionsFile store;
    GameOptions options;
    std::string lastWritten;
    ::testing::internal::CaptureStdout();
    // Both attempts go against the same blocked target. Nothing changes between them, so the
    // second one shows that a failure is tried again and not remembered as done.
    EXPECT_FALSE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    EXPECT_FALSE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    ::testing::internal::GetCapturedStdout();
    // A failed save must leave this text alone. If it were updated, the next trigger would find no
    // change and the player's settings would never reach the disk.
    EXPECT_TRUE(lastWritten.empty());
    // The temporary file beside the target is gone after the failure as well, so repeated failures
    // leave nothing behind in the folder.
    EXPECT_FALSE(fs::exists(folder / "drovik_options.txt.tmp"));
    EXPECT_TRUE(fs::exists(path / "inside"));
    std::vector<std::string> lines = log::recentLines(400);
    size_t failures = 0;
    // The path contains the process id and the test name, so lines that other tests logged are not
    // counted.
    const std::string expected = "could not save " + path.generic_string();
    for (const std::string& line : lines)
        if (line.find(expected) != std::string::npos) ++failures;
    EXPECT_EQ(failures, 2u);
    // Once the target can be written, the next trigger writes it.
    fs::remove_all(path);
    EXPECT_TRUE(saveOptionsIfChanged(true, options, store, lastWritten, path));
    EXPECT_EQ(readFile(path), kDefaultOptionsText);
}

TEST_F(GameOptionsTest, AFileThatCannotBeReadIsNeverSavedOver) {
    // Describes what stands at the path before loading. The maker is a plain function pointer,
    // which a lambda can fill as long as it captures nothing.
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        bool readable;
    };
    const Case cases[] = {
        {"none", [](const fs::path&) {}, true},
        {"a file", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "fov:90\nmine:1\n"; }, true},
        // Sparse: larger than an options file can be without taking the disk.
        {"too large",
         [](const fs::path& p) {
             // Starts with valid options text and is then extended to 67108865 bytes, one more
             // than 64 MiB, so its size and not its content is the reason for refusing it.
             std::ofstream(p, std::ios::binary) << "fov:90\nmine:1\n";
             fs::resize_file(p, (std::uintmax_t{64} << 20) + 1);
         },
         false},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        c.make(path);
        // Looks at the path itself without opening it or following a link, which works for a FIFO
        // and a missing file alike. A size is taken just for a regular file, since the other kinds
        // have none to compare.
        const fs::file_status before = fs::symlink_status(path);
        const std::uintmax_t size = fs::is_regular_file(before) ? fs::file_size(path) : 0;
        // Starts as true, so for an unreadable file the loader has to clear it, and for a missing
        // or readable one it has to leave it true.
        bool allowed = true;
        // For the FIFO this call has to return: an ordinary blocking open for reading would wait
        // for a writer, and none ever comes.
        OptionsFile store = loadOptionsStore(path, allowed);
        GameOptions options;
        options.load(store);
        std::string lastWritten = store.serialize();
        // 100 differs from the 90 in the file and from the default 70, so there is a change to
        // save in every case and only the flag can hold it back.
        options.fov = 100;
        EXPECT_EQ(allowed, c.readable);
        EXPECT_EQ(saveOptionsIfChanged(allowed, options, store, lastWritten, path), c.readable);
        if (c.readable) {
            EXPECT_EQ(OptionsFile::load(path).getInt("fov", 0), 100);
            continue;
        }
        // The player's file is where it was, as it was, and the log says why it was left alone.
        EXPECT_EQ(fs::symlink_status(path).type(), before.type());
        if (fs::is_regular_file(before)) EXPECT_EQ(fs::file_size(path), size);
        bool logged = false;
        for (const std::string& line : log::recentLines(400))
            logged = logged || line.find("could not read " + path.generic_string()) != std::string::npos;
        EXPECT_TRUE(logged);
    }
    fs::remove_all(path);
}

TEST_F(GameOptionsTest, KeyBindingsAndModsInTheFile) {
    // Registered before the options are made and loaded, so the table of bindings has a place for
    // the mod's key when the file is read.
    setModKeyBindings({{"key.mymod.fly", "My Mod", InputKey::keyboard(86)}});
    GameOptions options;
    options.keyBindings.load(OptionsFile());
    // A line's key is "key_" followed by the binding's own name, so the binding key.jump appears
    // as key_key.jump.
    OptionsFile store = OptionsFile::parse("key_key.jump:key.keyboard.j\nkey_key.mymod.fly:key.mouse.4\n");
    options.load(store);
    EXPECT_EQ(options.keyBindings[keyBindingIndex("key.jump")], InputKey::keyboard(74));
    // The 62 bindings of the default list come first, at 0 to 61, and the mod's follows at 62.
    // Stopping here on another size keeps the next line from reading past the end.
    ASSERT_EQ(options.keyBindings.size(), 63u);
    // The file counts mouse buttons from 1 and the key value from 0, so key.mouse.4 is button 3.
    EXPECT_EQ(options.keyBindings[62], InputKey::mouse(3));
    OptionsFile out;
    options.store(out);
    EXPECT_EQ(out.getString("key_key.mymod.fly", ""), "key.mouse.4");
    GameOptions copy = options;
    // Slot 0 holds 74, the jump key read from the file. Changing it to 75 in the copy would show
    // through in the original if the two shared their table.
    copy.keyBindings.set(0, InputKey::keyboard(75));
    EXPECT_EQ(options.keyBindings[0], InputKey::keyboard(74));  // a deep copy
    // Takes the mod's binding out of the process again, so that code run after this test does not
    // see it.
    setModKeyBindings({});
}

}  // namespace
}  // namespace drovik
