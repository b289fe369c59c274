#include "client/app/capture.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace drovik;
namespace fs = std::filesystem;

namespace {

// Records what scripted input delivers, as text.
struct Recorder {
    std::vector<std::string> events;
    std::array<uint8_t, 357> held{};

    ScriptedInputSink sink() {
        ScriptedInputSink s;
        s.setCursorOverride = [this](double x, double y) {
            events.push_back("cursor " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        };
        s.mouseButton = [this](int button, int action) {
            events.push_back("button " + std::to_string(button) + (action ? " press" : " release"));
        };
        s.key = [this](int key, int action, int mods) {
            events.push_back("key " + std::to_string(key) + (action ? " press" : " release") +
                             (mods ? " mods" : ""));
        };
        s.character = [this](unsigned c) { events.push_back("char " + std::to_string(c)); };
        s.scroll = [this](double dx, double dy) {
            events.push_back("scroll " + std::to_string(int(dx)) + "," + std::to_string(int(dy)));
        };
        s.setRenderDistance = [this](int32_t chunks) { events.push_back("distance " + std::to_string(chunks)); };
        s.selectPacks = [this](const std::vector<std::string>& ids) {
            std::string text = "packs";
            for (auto& id : ids) text += " " + id;
            events.push_back(text);
        };
        s.heldState = held.data();
        return s;
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

}  // namespace

TEST(ScriptedInput, EventsComeOnceInTheirTimeAndKindOrder) {
    ClientOptions options;
    options.keyEvents = {{256, 3.0, true, true}, {87, 1.0, true, false}, {87, 2.0, false, true}};
    options.clicks = {{100, 50, 2.0}};
    options.pointerEvents = {{10, 20, 0, true, 1.0}, {11, 21, 0, false, 1.5}, {30, 40, -1, true, 1.5}};
    options.scrolls = {{5, 6, -2, 1.0}};
    options.typedTexts = {{"a\xF0\x9F\x98\x80", 1.0}};  // "a" and a four-byte character
    options.renderDistanceChanges = {{8, 1.0}, {12, 1.0}, {4, -1.0}};
    options.packSelections = {{{"file/one", "file/two"}, 1.0}};
    ScriptedInput input(options);
    Recorder r;

    input.deliverDue(999, r.sink());
    EXPECT_TRUE(r.take().empty());

    input.deliverDue(1000, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"distance 12", "packs file/one file/two", "cursor 10,20",
                                                  "button 0 press", "cursor 5,6", "scroll 0,-2", "char 97",
                                                  "char 128512", "key 87 press"}));
    EXPECT_EQ(r.held[349], 1);  // mouse button 0 held
    EXPECT_EQ(r.held[87], 1);   // "W+" stays held

    input.deliverDue(1500, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"cursor 11,21", "button 0 release", "cursor 30,40"}));
    EXPECT_EQ(r.held[349], 0);

    input.deliverDue(2500, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"cursor 100,50", "button 0 press", "key 87 release"}));
    EXPECT_EQ(r.held[87], 0);

    // A plain key presses and releases at once and leaves nothing held.
    input.deliverDue(1e9, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"key 256 press", "key 256 release"}));
    EXPECT_EQ(r.held[256], 0);
    input.deliverDue(2e9, r.sink());
    EXPECT_TRUE(r.take().empty());
}

// A slow frame that finds events of several times due takes those of the earliest time and of
// the quarter second after it, in time order, and leaves the rest to the next frames: the key that
// opens the chat gets its frame before the text typed a step later, two presses of a key are two
// frames apart, the two clicks of a double click come together.
TEST(ScriptedInput, ASlowFrameTakesTheEarliestEventsAndLeavesTheRestToTheNextFrames) {
    ClientOptions options;
    options.keyEvents = {{291, 0.1, true, true}, {291, 0.7, true, true}, {87, 0.2, true, false}, {87, 0.3, false, true},
                         {84, 0.8, true, true}};
    options.typedTexts = {{"a", 1.2}};
    options.clicks = {{7, 8, 0.2}, {9, 9, 1.6}, {9, 9, 1.7}};
    ScriptedInput input(options);
    Recorder r;
    const std::vector<std::vector<std::string>> frames = {
        {"key 291 press", "key 291 release", "cursor 7,8", "button 0 press", "key 87 press"},
        {"key 87 release"},
        {"key 291 press", "key 291 release", "key 84 press", "key 84 release"},
        {"char 97"},
        {"cursor 9,9", "button 0 press", "cursor 9,9", "button 0 press"},
        {},
    };
    EXPECT_EQ(input.nextDueMs(), 100.0);
    for (size_t i = 0; i < frames.size(); ++i) {
        // A frame that delivers says so; the next due time is the earliest event left.
        EXPECT_EQ(input.deliverDue(2000 + double(i), r.sink()), !frames[i].empty()) << "frame " << i;
        EXPECT_EQ(r.take(), frames[i]) << "frame " << i;
        if (i == 0) EXPECT_EQ(r.held[87], 1);
        if (i == 0) EXPECT_EQ(input.nextDueMs(), 300.0);
    }
    EXPECT_EQ(r.held[87], 0);
    EXPECT_EQ(input.nextDueMs(), std::nullopt);
    // A render distance or packs change counts as delivered input, and as due.
    options = {};
    options.renderDistanceChanges = {{6, 0.5}};
    options.packSelections = {{{"a"}, 0.4}};
    ScriptedInput changes(options);
    EXPECT_EQ(changes.nextDueMs(), 400.0);
    EXPECT_FALSE(changes.deliverDue(300, r.sink()));
    EXPECT_TRUE(changes.deliverDue(450, r.sink()));
    EXPECT_EQ(changes.nextDueMs(), 500.0);
    EXPECT_TRUE(changes.deliverDue(500, r.sink()));
    EXPECT_EQ(r.take(), (std::vector<std::string>{"packs a", "distance 6"}));
}

// A frame that finds the first click of a double click due but not the second holds it, so the two
// reach the screen in one frame (its double-click rule reads the wall clock); clicks at two places
// do not wait for each other.
TEST(ScriptedInput, TheFirstClickOfADoubleClickWaitsForTheSecond) {
    ClientOptions options;
    options.clicks = {{5, 5, 1.0}, {5, 5, 1.1}, {6, 6, 2.0}, {7, 7, 2.1}};
    ScriptedInput input(options);
    Recorder r;
    const std::vector<std::pair<double, std::vector<std::string>>> frames = {
        {1050, {}},
        {1100, {"cursor 5,5", "button 0 press", "cursor 5,5", "button 0 press"}},
        {2050, {"cursor 6,6", "button 0 press"}},
        {2100, {"cursor 7,7", "button 0 press"}},
    };
    for (const auto& [t, expected] : frames) {
        input.deliverDue(t, r.sink());
        EXPECT_EQ(r.take(), expected) << "at " << t << " ms";
    }
}

TEST(ScriptedInput, OutOfRangeKeysAndButtonsStillReachTheHandlers) {
    ClientOptions options;
    options.keyEvents = {{400, 0, true, false}};
    options.pointerEvents = {{1, 1, 9, true, 0}};
    ScriptedInput input(options);
    Recorder r;
    input.deliverDue(0, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"cursor 1,1", "button 9 press", "key 400 press"}));
    for (uint8_t b : r.held) EXPECT_EQ(b, 0);
}

TEST(CaptureRule, WaitsForTheTimeTheScriptAndAReadyWorldWhenOneIsOpened) {
    ClientOptions options;
    EXPECT_FALSE(captureDue(options, {1e9}));  // no "--capture"
    options.capturePath = "out.png";
    EXPECT_FALSE(captureDue(options, {3999}));
    EXPECT_TRUE(captureDue(options, {4000}));
    options.captureAfter = 0.5;
    EXPECT_TRUE(captureDue(options, {500}));
    // Script input before the capture still on its way, or its screen change or reload, holds it;
    // a session that ended does not wait.
    EXPECT_FALSE(captureDue(options, {9000, false, false, false, false, false}));
    EXPECT_TRUE(captureDue(options, {9000, true, false, false, false, false}));
    // A world opened from the menus is waited for too.
    EXPECT_FALSE(captureDue(options, {9000, false, true, false}));
    EXPECT_TRUE(captureDue(options, {9000, false, true, true}));

    options.playWorld = "New World";
    EXPECT_FALSE(captureDue(options, {9000, false, true, false}));
    EXPECT_TRUE(captureDue(options, {9000, false, true, true}));
    EXPECT_TRUE(captureDue(options, {9000, true, false, false}));  // back at the title
    // "--capture-far-terrain" waits for the far terrain too, not past the session's end.
    options.captureFarTerrain = true;
    EXPECT_FALSE(captureDue(options, {9000, false, true, true}));
    EXPECT_TRUE(captureDue(options, {9000, false, true, true, true}));
    EXPECT_FALSE(captureDue(options, {9000, false, true, false, true}));
    EXPECT_TRUE(captureDue(options, {9000, true, false, false}));
    options.captureFarTerrain = false;
    options.benchSeconds = 10;
    EXPECT_FALSE(captureDue(options, {9000, false, true, true}));
    options.captureLoading = true;
    EXPECT_TRUE(captureDue(options, {9000, false, true, false}));
}

TEST(Screenshot, NamesCountUpAndMessagesFallBack) {
    const fs::path dir = fs::temp_directory_path() / ("drovik-shots-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    EXPECT_EQ(screenshotPath(dir, "2026-01-02_03.04.05"), dir / "2026-01-02_03.04.05.png");
    std::ofstream(dir / "2026-01-02_03.04.05.png") << "x";
    EXPECT_EQ(screenshotPath(dir, "2026-01-02_03.04.05"), dir / "2026-01-02_03.04.05_1.png");
    std::ofstream(dir / "2026-01-02_03.04.05_1.png") << "x";
    EXPECT_EQ(screenshotPath(dir, "2026-01-02_03.04.05"), dir / "2026-01-02_03.04.05_2.png");
    fs::remove_all(dir);

    EXPECT_EQ(screenshotMessage(true, "", "a.png"), "Saved screenshot as a.png");
    EXPECT_EQ(screenshotMessage(true, "screenshot.success", "a.png"), "Saved screenshot as a.png");
    EXPECT_EQ(screenshotMessage(false, "", "could not write the file"),
              "Couldn't save screenshot: could not write the file");
    EXPECT_EQ(screenshotMessage(true, "Bild %s gespeichert (%s)", "a.png"), "Bild a.png gespeichert (%s)");
    EXPECT_EQ(screenshotMessage(true, "Screenshot taken", "a.png"), "Screenshot taken");
}

TEST(Screenshot, UprightAndOpaque) {
    // Three rows of two pixels, bottom row first as GL reads them.
    std::vector<uint8_t> pixels = {1, 1, 1, 0,  2, 2, 2, 9,  3, 3, 3, 0,  4, 4, 4, 0,  5, 5, 5, 0,  6, 6, 6, 0};
    uprightOpaque(pixels, 2, 3);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{5, 5, 5, 255, 6, 6, 6, 255, 3, 3, 3, 255, 4, 4, 4, 255, 1, 1, 1, 255, 2,
                                            2, 2, 255}));
}
