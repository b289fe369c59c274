#pragma once
// What the main loop does for the test and capture options: saving the framebuffer as a PNG
// (captures and screenshots), timed scripted input, the capture rule and the crash test.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/command_line.h"

namespace drovik {

// Reads the framebuffer (0, 0, width, height) as RGBA, puts the top row first, makes every
// pixel opaque and writes it as a PNG file. True when the file was written.
bool saveFramebufferPng(const std::filesystem::path& path, int width, int height);

// Turns bottom-up RGBA rows upright and sets every alpha byte to 255, in place.
void uprightOpaque(std::vector<uint8_t>& pixels, int width, int height);

// The path of a new screenshot in `folder`: "<stamp>.png", or "<stamp>_<n>.png" with the first
// n from 1 whose file does not exist yet.
std::filesystem::path screenshotPath(const std::filesystem::path& folder, const std::string& stamp);

// The message shown after a screenshot: the translation of "screenshot.success" or
// "screenshot.failure" (a built-in English text when the translation is empty or equal to the
// key) with its first "%s" replaced by `argument`.
std::string screenshotMessage(bool success, const std::string& translation, const std::string& argument);

// The receivers of scripted input: the window's input handlers and its scripted held state.
struct ScriptedInputSink {
    std::function<void(double x, double y)> setCursorOverride;
    std::function<void(int button, int action)> mouseButton;
    std::function<void(int key, int action, int mods)> key;
    std::function<void(unsigned codepoint)> character;
    std::function<void(double dx, double dy)> scroll;
    std::function<void(int32_t chunks)> setRenderDistance;
    std::function<void(const std::vector<std::string>& ids)> selectPacks;
    uint8_t* heldState = nullptr;  // 349 key bytes then 8 mouse-button bytes; may be null
    // After each click, pointer event, scroll, text and key (a key's press and release together):
    // the main loop applies there the screen change the event asked for, so that the frame's next
    // events reach the screen it opened. May be empty.
    std::function<void()> afterEvent;
};

// The timed events of the command line, each delivered once when its time has come.
class ScriptedInput {
public:
    explicit ScriptedInput(const ClientOptions& options);

    // Delivers every event due at t milliseconds since the loop's first frame (an event is due
    // when its atSeconds is at least 0 and t >= atSeconds * 1000), once, kind after kind: render
    // distance (the last due one), packs, clicks, pointer events, scrolls, texts, keys, each kind
    // in its list's order, the sink's afterEvent after each input event. True when it delivered
    // an event (a render distance or packs change included).
    bool deliverDue(double tMs, const ScriptedInputSink& sink);
    // The earliest time (in the same milliseconds) of an event not delivered yet; none when every
    // one was.
    std::optional<double> nextDueMs() const;
    // Frees the lists (shutdown).
    void clear();

private:
    std::vector<ScheduledRenderDistance> renderDistance_;
    std::vector<ScheduledPacks> packs_;
    std::vector<ScriptedClick> clicks_;
    std::vector<ScriptedPointer> pointers_;
    std::vector<ScriptedScroll> scrolls_;
    std::vector<ScriptedText> texts_;
    std::vector<ScriptedKey> keys_;
};

// Whether the capture is due in this frame.
// DROVIK_SCRIPT_AFTER_READY, set to anything (read once): in a run that plays a world, the
// scripted input's times and "--capture-after" count from the first frame that showed the world
// drawn, and nothing scripted is delivered before it (a test's keys then reach a ready world
// however long the loading took).
bool scriptAfterReadySetting();
// DROVIK_SCRIPT_BRISK, set to anything (read once): the scripted times of a run in the menus are
// the least waits between its steps. Once the client has settled after a step (the step's frame
// drawn, no screen change or resource reload waiting, the audio device's outcome known, no world
// played or asked for), the script's clock moves on to its next event or the capture, and the
// frames come every 100 ms without the idle sleep. Events of one time still come in one frame,
// and the steps keep their order. A screen that says it is still working in the background (the
// world list until its scan of the saves reached it) is waited for; what a screen does without
// saying so (a mod's start-up) is not: a script whose step needs that keeps its times.
bool briskScriptSetting();

// Due once "--capture-after" has passed and what the script did before it has taken effect; in a
// run that opens a world (or a session opened from the menus) also only once the world is ready
// and, with "--capture-far-terrain", its far terrain built; at once when the session ended; with
// "--capture-loading" without waiting for the world; never in a benchmark.
struct CaptureState {
    double tMs = 0;
    bool sessionEnded = false;
    bool sessionExists = false;
    bool worldReady = false;
    bool farTerrainBuilt = false;  // every far-terrain tile the frame wanted was drawn itself
    // Every scripted event timed up to the capture was delivered in an earlier frame, and the
    // screen change and resource reload they asked for are done: on a slow machine the script's
    // last events can fall due in the capture's own frame, which would show the screen before them.
    bool inputSettled = true;
};
bool captureDue(const ClientOptions& options, const CaptureState& state);

// The capture at the end of a frame: writes the frame, logs the outcome and gives the exit code
// (0 written, 3 not).
int takeCapture(const std::filesystem::path& path, int width, int height);

// DROVIK_TEST_CRASH, read once per process: empty when unset.
const std::optional<std::string>& testCrashSetting();
// Fails in the way the value names ("null", "abort", "throw", "thread"); other values only log.
void runCrashTest(const std::string& value);

}  // namespace drovik
