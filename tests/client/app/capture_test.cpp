/*
 * Checks how a script of timed input turns into calls on a sink, when a capture falls due, how
 * screenshots are named and announced, and how a frame read from GL is turned upright. The input
 * tests fill a ClientOptions, build a ScriptedInput from it and call deliverDue with rising times
 * in milliseconds. The sink writes each call as text into a Recorder, whose list is then taken and
 * compared as a whole, so a wrong order fails as surely as a missing event. The capture and
 * screenshot tests call free functions directly; only the naming test touches the disk.
 */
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
    // Shared by keys and mouse buttons: a key uses its own code as index, and button 0 sits at
    // 349. Key 400 has no slot here.
    std::array<uint8_t, 357> held{};

    // The callbacks capture this and heldState points into held, so the Recorder must stay where
    // it is while a sink is in use. Each call builds a new sink over the same list and array, so
    // held state carries over from one deliverDue to the next.
    ScriptedInputSink sink() {
        ScriptedInputSink s;
        s.setCursorOverride = [this](double x, double y) {
            // The cast drops fractions, so the scripts here use whole coordinates.
            events.push_back("cursor " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        };
        s.mouseButton = [this](int button, int action) {
            events.push_back("button " + std::to_string(button) + (action ? " press" : " release"));
        };
        s.key = [this](int key, int action, int mods) {
            // Modifiers show up only when nonzero; the expected lists hold no " mods", so a stray
            // modifier would fail them.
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
    // Empties the list as it returns it, so each check sees only what came since the last one. The
    // held array is not reset.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

}  // namespace

TEST(ScriptedInput, EventsComeOnceInTheirTimeAndKindOrder) {
    ClientOptions options;
    // Times are in seconds, and the two flags are press and release: 256 does both at 3 s, while
    // 87 goes down at 1 s and comes up at 2 s.
    options.keyEvents = {{256, 3.0, true, true}, {87, 1.0, true, false}, {87, 2.0, false, true}};
    options.clicks = {{100, 50, 2.0}};
    // Button -1 moves the cursor without touching a button, so the third entry yields "cursor
    // 30,40" alone.
    options.pointerEvents = {{10, 20, 0, true, 1.0}, {11, 21, 0, false, 1.5}, {30, 40, -1, true, 1.5}};
    options.scrolls = {{5, 6, -2, 1.0}};
    options.typedTexts = {{"a\xF0\x9F\x98\x80", 1.0}};  // "a" and a four-byte character
    // Of several changes due together only the last in the list is delivered, hence 12 without 8.
    // The entry at -1.0 never comes; were it due, 4 would replace 12.
    options.renderDistanceChanges = {{8, 1.0}, {12, 1.0}, {4, -1.0}};
    options.packSelections = {{{"file/one", "file/two"}, 1.0}};
    ScriptedInput input(options);
    Recorder r;

    // One millisecond before the 1.0 s events: nothing may come early.
    input.deliverDue(999, r.sink());
    EXPECT_TRUE(r.take().empty());

    // An event is due at exactly its time, 1.0 s being 1000 ms.
    input.deliverDue(1000, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"distance 12", "packs file/one file/two", "cursor 10,20",
                                                  "button 0 press", "cursor 5,6", "scroll 0,-2", "char 97",
                                                  "char 128512", "key 87 press"}));
    EXPECT_EQ(r.held[349], 1);  // mouse button 0 held
    EXPECT_EQ(r.held[87], 1);   // "W+" stays held

    input.deliverDue(1500, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"cursor 11,21", "button 0 release", "cursor 30,40"}));
    EXPECT_EQ(r.held[349], 0);

    // The click and the key release were due at 2000 ms; a frame that comes late still delivers
    // them.
    input.deliverDue(2500, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"cursor 100,50", "button 0 press", "key 87 release"}));
    EXPECT_EQ(r.held[87], 0);

    // A plain key presses and releases at once and leaves nothing held.
    input.deliverDue(1e9, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"key 256 press", "key 256 release"}));
    EXPECT_EQ(r.held[256], 0);
    // Everything has been delivered by now, so a later call must not repeat any of it.
    input.deliverDue(2e9, r.sink());
    EXPECT_TRUE(r.take().empty());
}

// A frame delivers every event that is due, kind after kind (render distance, packs, clicks,
// pointer events, scrolls, texts, keys), each kind in its list's order whatever the times within
// the frame; what a script needs to take effect first comes a frame earlier.
TEST(ScriptedInput, AFrameDeliversEveryDueEventInTheOrderOfKinds) {
    // One deliverDue call: its time and the complete list it must record, empty when nothing is
    // due.
    struct Frame {
        double tMs;
        std::vector<std::string> events;
    };
    struct Case {
        const char* name;
        ClientOptions options;
        std::vector<Frame> frames;
    };
    // Starts from default options, so each case sets just the event lists it is about.
    const auto make = [](auto fill) {
        ClientOptions options;
        fill(options);
        return options;
    };
    const std::vector<Case> cases = {
        {"every kind due in one frame, the later kinds timed first",
         make([](ClientOptions& o) {
             o.keyEvents = {{87, 0.1, true, false}};
             o.typedTexts = {{"hi", 0.2}};
             o.scrolls = {{5, 6, -2, 0.3}};
             o.pointerEvents = {{10, 20, 0, true, 0.4}, {30, 40, -1, true, 0.45}};
             o.clicks = {{7, 8, 0.5}};
             o.packSelections = {{{"file/one"}, 0.6}};
             // Both are due by 1000 ms, so the frame reports "distance 12" once.
             o.renderDistanceChanges = {{8, 0.7}, {12, 0.8}};
         }),
         {{1000,
           {"distance 12", "packs file/one", "cursor 7,8", "button 0 press", "cursor 10,20", "button 0 press",
            "cursor 30,40", "cursor 5,6", "scroll 0,-2", "char 104", "char 105", "key 87 press"}}}},
        {"each kind in its list's order, not in time order",
         make([](ClientOptions& o) {
             // Key 84 is timed earlier, at 0.1 s, yet 256 comes first because it stands first in
             // the list.
             o.keyEvents = {{256, 0.9, true, true}, {84, 0.1, true, true}};
             o.pointerEvents = {{1, 1, 1, false, 0.8}, {2, 2, 1, true, 0.2}};
         }),
         {{1000,
           {"cursor 1,1", "button 1 release", "cursor 2,2", "button 1 press", "key 256 press", "key 256 release",
            "key 84 press", "key 84 release"}}}},
        {"two presses of one key in one frame both come",
         make([](ClientOptions& o) { o.keyEvents = {{291, 0.1, true, true}, {291, 0.2, true, true}}; }),
         {{1000, {"key 291 press", "key 291 release", "key 291 press", "key 291 release"}}, {2000, {}}}},
        {"a key and a text in one frame: the text first",
         make([](ClientOptions& o) {
             o.keyEvents = {{259, 1.0, true, true}, {259, 1.0, true, true}};
             o.typedTexts = {{"Z", 1.0}};
         }),
         {{1000, {"char 90", "key 259 press", "key 259 release", "key 259 press", "key 259 release"}}}},
        {"a key and a text in two frames: the key first",
         make([](ClientOptions& o) {
             // The frame at 1050 ms lies between the two times, which puts the key ahead of the
             // text; in one shared frame the text would win.
             o.keyEvents = {{259, 1.0, true, true}};
             o.typedTexts = {{"Z", 1.1}};
         }),
         {{1050, {"key 259 press", "key 259 release"}}, {1100, {"char 90"}}}},
        {"a due click does not wait for a second one at its place",
         make([](ClientOptions& o) { o.clicks = {{5, 5, 1.0}, {5, 5, 1.1}, {6, 6, 1.0}}; }),
         {{1050, {"cursor 5,5", "button 0 press", "cursor 6,6", "button 0 press"}}, {1100, {"cursor 5,5", "button 0 press"}}}},
        {"pointer events due at two times come in one frame",
         make([](ClientOptions& o) {
             o.pointerEvents = {{10, 20, 0, true, 1.0}, {11, 21, 0, false, 1.5}};
             o.keyEvents = {{65, 1.0, true, true}};
         }),
         {{2000, {"cursor 10,20", "button 0 press", "cursor 11,21", "button 0 release", "key 65 press", "key 65 release"}}}},
    };
    for (const Case& c : cases) {
        ScriptedInput input(c.options);
        Recorder r;
        for (const Frame& frame : c.frames) {
            // The return value says whether this call delivered something, so it must agree with
            // the expected list being empty or not.
            EXPECT_EQ(input.deliverDue(frame.tMs, r.sink()), !frame.events.empty()) << c.name << " at " << frame.tMs;
            EXPECT_EQ(r.take(), frame.events) << c.name << " at " << frame.tMs << " ms";
        }
        // A case's frames must use up its whole script, or a due time would be left here.
        EXPECT_EQ(input.nextDueMs(), std::nullopt) << c.name;
    }
}

// The next due time is the earliest event left; a render distance or packs change counts as
// delivered input, and as due.
TEST(ScriptedInput, TheNextDueTimeIsTheEarliestEventLeft) {
    ClientOptions options;
    options.keyEvents = {{87, 0.2, true, false}, {87, 0.3, false, true}};
    options.clicks = {{7, 8, 0.1}};
    ScriptedInput input(options);
    Recorder r;
    // The click at 0.1 s is the earliest although the keys were listed with 0.2 s and 0.3 s; the
    // answer is in milliseconds.
    EXPECT_EQ(input.nextDueMs(), 100.0);
    // At 250 ms both the click and the press of 87 are due, leaving just the release at 300 ms.
    EXPECT_TRUE(input.deliverDue(250, r.sink()));
    EXPECT_EQ(r.held[87], 1);
    EXPECT_EQ(input.nextDueMs(), 300.0);
    EXPECT_TRUE(input.deliverDue(300, r.sink()));
    EXPECT_EQ(r.held[87], 0);
    EXPECT_EQ(input.nextDueMs(), std::nullopt);
    EXPECT_FALSE(input.deliverDue(1e9, r.sink()));

    options = {};
    options.renderDistanceChanges = {{6, 0.5}};
    options.packSelections = {{{"a"}, 0.4}};
    ScriptedInput changes(options);
    // The packs change at 0.4 s comes before the distance change at 0.5 s, so the minimum is taken
    // across kinds.
    EXPECT_EQ(changes.nextDueMs(), 400.0);
    EXPECT_FALSE(changes.deliverDue(300, r.sink()));
    EXPECT_TRUE(changes.deliverDue(450, r.sink()));
    EXPECT_EQ(changes.nextDueMs(), 500.0);
    EXPECT_TRUE(changes.deliverDue(500, r.sink()));
    r.take();
}

// The handler calls must still come for codes without a slot in the held array, while the array
// itself stays untouched.
TEST(ScriptedInput, OutOfRangeKeysAndButtonsStillReachTheHandlers) {
    ClientOptions options;
    // Press without release: a key within range would stay held after this, so the zero check
    // below has something to catch.
    options.keyEvents = {{400, 0, true, false}};
    options.pointerEvents = {{1, 1, 9, true, 0}};
    ScriptedInput input(options);
    Recorder r;
    input.deliverDue(0, r.sink());
    EXPECT_EQ(r.take(), (std::vector<std::string>{"cursor 1,1", "button 9 press", "key 400 press"}));
    for (uint8_t b : r.held) EXPECT_EQ(b, 0);
}

// The state's fields are positional: milliseconds, session ended, world open, world ready, far
// terrain ready, and script input finished. Those left out keep their defaults, which do not hold
// a capture back.
TEST(CaptureRule, WaitsForTheTimeTheScriptAndAReadyWorldWhenOneIsOpened) {
    ClientOptions options;
    EXPECT_FALSE(captureDue(options, {1e9}));  // no "--capture"
    options.capturePath = "out.png";
    // With no time given the capture waits 4 s, so 3999 ms is too early and 4000 ms is due.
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
    // Far terrain being ready does not make up for a world that is not.
    EXPECT_FALSE(captureDue(options, {9000, false, true, false, true}));
    EXPECT_TRUE(captureDue(options, {9000, true, false, false}));
    options.captureFarTerrain = false;
    // The same state was due before; with a 10 s bench set, 9 s is too early even with a ready
    // world.
    options.benchSeconds = 10;
    EXPECT_FALSE(captureDue(options, {9000, false, true, true}));
    // Capturing the loading phase lifts the wait for the world, and here the bench setting, which
    // is still 10, does not hold it either.
    options.captureLoading = true;
    EXPECT_TRUE(captureDue(options, {9000, false, true, false}));
}

// The first free name is taken: plain, then _1, then _2. Existence alone counts, so one byte of
// content is enough to occupy a name.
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
    // A text equal to its own key counts as untranslated and gets the English wording, just like
    // an empty one.
    EXPECT_EQ(screenshotMessage(true, "screenshot.success", "a.png"), "Saved screenshot as a.png");
    EXPECT_EQ(screenshotMessage(false, "", "could not write the file"),
              "Couldn't save screenshot: could not write the file");
    // Only the first %s is filled in; a second one stays as it is.
    EXPECT_EQ(screenshotMessage(true, "Bild %s gespeichert (%s)", "a.png"), "Bild a.png gespeichert (%s)");
    // Without a placeholder the text is used unchanged and the file name is not appended.
    EXPECT_EQ(screenshotMessage(true, "Screenshot taken", "a.png"), "Screenshot taken");
}

TEST(Screenshot, UprightAndOpaque) {
    // Three rows of two pixels, bottom row first as GL reads them.
    std::vector<uint8_t> pixels = {1, 1, 1, 0,  2, 2, 2, 9,  3, 3, 3, 0,  4, 4, 4, 0,  5, 5, 5, 0,  6, 6, 6, 0};
    // Width 2 and height 3 make rows of 8 bytes: the outer rows swap, the middle one stays, and
    // each alpha becomes 255, including the one that was 9.
    uprightOpaque(pixels, 2, 3);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{5, 5, 5, 255, 6, 6, 6, 255, 3, 3, 3, 255, 4, 4, 4, 255, 1, 1, 1, 255, 2,
                                            2, 2, 255}));
}
