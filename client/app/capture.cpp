/*
 * Reads the framebuffer back into PNG files, replays timed input, decides when a run's capture is
 * due and fails on purpose for crash tests. Scripted events sit in one list per kind, and their
 * atSeconds doubles as the delivered mark: deliverDue sets it to -1 as it hands an event to the
 * sink, and nextDueMs passes over such entries. captureDue only judges the state it is given;
 * takeCapture then goes through saveFramebufferPng, which needs a current GL context with the
 * wanted frame still in the read framebuffer.
 */
#include "client/app/capture.h"

#include "client/app/core/crash.h"
#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/render/gl/gl_functions.h"
#include "platform/png_writer.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace drovik {
namespace {

constexpr int kGlfwPress = 1;
constexpr int kGlfwRelease = 0;
constexpr int kKeyBytes = 349;  // GLFW key codes 0..348, then the mouse buttons

// A negative time marks an event as delivered, so it is never due again. An event at 1.5 s is due
// from tMs 1500 on.
bool due(double atSeconds, double tMs) { return atSeconds >= 0 && tMs >= atSeconds * 1000.0; }

}  // namespace

// Row y trades places with row height - 1 - y, only as far as the middle: with height 5, rows 0
// and 4 then 1 and 3 swap, and row 2 stays. Going over all the rows would undo the flip. The
// vector must hold width * height * 4 bytes.
void uprightOpaque(std::vector<uint8_t>& pixels, int width, int height) {
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = pixels.data() + static_cast<size_t>(y) * stride;
        uint8_t* bottom = pixels.data() + static_cast<size_t>(height - 1 - y) * stride;
        std::swap_ranges(top, top + stride, bottom);
    }
    // Alpha is the fourth byte of each pixel. What drawing left there would otherwise show as
    // transparency in the PNG.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
}

bool saveFramebufferPng(const std::filesystem::path& path, int width, int height) {
    // Stops before any GL call, and before a negative size could turn into a huge size_t below.
    if (width <= 0 || height <= 0) return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // uprightOpaque and the buffer's size count on rows without padding. An alignment of 8, for
    // instance, would pad a 3-pixel row from 12 to 16 bytes. The setting stays in the context
    // afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    uprightOpaque(pixels, width, height);
    return platform::writePngFile(path, width, height, pixels.data());
}

std::filesystem::path screenshotPath(const std::filesystem::path& folder, const std::string& stamp) {
    auto exists = [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::exists(p, error) && !error;  // an error counts as absent
    };
    std::filesystem::path candidate = folder / (stamp + ".png");
    // A second screenshot with the same stamp gets "_1", a third "_2". Because an error counts as
    // absent, a folder that can't be examined ends the search instead of prolonging it.
    for (int n = 1; exists(candidate); ++n) candidate = folder / (stamp + "_" + std::to_string(n) + ".png");
    return candidate;
}

std::string screenshotMessage(bool success, const std::string& translation, const std::string& argument) {
    const char* key = success ? "screenshot.success" : "screenshot.failure";
    std::string message = translation;
    if (message.empty() || message == key)
        message = success ? "Saved screenshot as %s" : "Couldn't save screenshot: %s";
    // The argument is inserted as plain text, not formatted, so a percent sign in a file name is
    // harmless. A translation without "%s" is shown as it is.
    size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, argument);
    return message;
}

// ---- scripted input ----

ScriptedInput::ScriptedInput(const ClientOptions& options)
    : renderDistance_(options.renderDistanceChanges),
      packs_(options.packSelections),
      clicks_(options.clicks),
      pointers_(options.pointerEvents),
      scrolls_(options.scrolls),
      texts_(options.typedTexts),
      keys_(options.keyEvents) {}

void ScriptedInput::clear() {
    renderDistance_.clear();
    packs_.clear();
    clicks_.clear();
    pointers_.clear();
    scrolls_.clear();
    texts_.clear();
    keys_.clear();
}

// Looks at every event, since the lists need not be sorted by time. It uses the same product as
// due(), so a clock set to the returned value makes that event due.
std::optional<double> ScriptedInput::nextDueMs() const {
    std::optional<double> next;
    const auto consider = [&next](const auto& list) {
        for (const auto& event : list)
            if (event.atSeconds >= 0 && (!next || event.atSeconds * 1000.0 < *next)) next = event.atSeconds * 1000.0;
    };
    consider(renderDistance_);
    consider(packs_);
    consider(clicks_);
    consider(pointers_);
    consider(scrolls_);
    consider(texts_);
    consider(keys_);
    return next;
}

// Each event is marked before its callback runs, so a callback that throws can't cause a second
// delivery. An event whose receiver is empty is still used up and counts as delivered.
bool ScriptedInput::deliverDue(double tMs, const ScriptedInputSink& sink) {
    // Render distance: the last due change wins.
    std::optional<int32_t> chunks;
    // "Last" means last in the list, not latest in time: if 8 chunks at 3 s stands before 16
    // chunks at 1 s and both are due, 16 is applied.
    for (auto& change : renderDistance_)
        if (due(change.atSeconds, tMs)) {
            chunks = change.chunks;
            change.atSeconds = -1;
        }
    if (chunks && sink.setRenderDistance) sink.setRenderDistance(*chunks);
    bool delivered = chunks.has_value();

    for (auto& selection : packs_)
        if (due(selection.atSeconds, tMs)) {
            selection.atSeconds = -1;
            delivered = true;
            if (sink.selectPacks) sink.selectPacks(selection.ids);
        }

    // Then every due event of each kind, each list in its own order: clicks, pointer events,
    // scrolls, texts, keys. A frame delivers all that is due, so within one frame every event of
    // one kind comes before those of the next (a script that needs one event to take effect
    // before the next gives them times a frame or more apart). A screen that an event opens or
    // closes is in place for the next (afterEvent): a stalled frame that holds a click and the
    // script's next step delivers that step where a frame later would have.
    const auto settle = [&sink] {
        if (sink.afterEvent) sink.afterEvent();
    };
    for (ScriptedClick& click : clicks_) {
        if (!due(click.atSeconds, tMs)) continue;
        click.atSeconds = -1;
        delivered = true;
        if (sink.setCursorOverride) sink.setCursorOverride(click.x, click.y);
        // A click is the press alone: no release follows, and the held state is left untouched.
        // The cursor is moved first so that the press lands at the click's position.
        if (sink.mouseButton) sink.mouseButton(0, kGlfwPress);
        settle();
    }
    for (ScriptedPointer& pointer : pointers_) {
        if (!due(pointer.atSeconds, tMs)) continue;
        pointer.atSeconds = -1;
        delivered = true;
        if (sink.setCursorOverride) sink.setCursorOverride(pointer.x, pointer.y);
        // A move only places the cursor; it counts as delivered but skips settle().
        if (pointer.button < 0) continue;  // a move
        // Buttons 0 to 7 use bytes 349 to 356, the end of the sink's array. A higher button still
        // reaches the callback but must not be written here.
        if (pointer.button <= 7 && sink.heldState) sink.heldState[kKeyBytes + pointer.button] = pointer.down ? 1 : 0;
        if (sink.mouseButton) sink.mouseButton(pointer.button, pointer.down ? kGlfwPress : kGlfwRelease);
        settle();
    }
    for (ScriptedScroll& scroll : scrolls_) {
        if (!due(scroll.atSeconds, tMs)) continue;
        scroll.atSeconds = -1;
        delivered = true;
        if (sink.setCursorOverride) sink.setCursorOverride(scroll.x, scroll.y);
        if (sink.scroll) sink.scroll(0, scroll.dy);
        settle();
    }
    for (ScriptedText& text : texts_) {
        if (!due(text.atSeconds, tMs)) continue;
        text.atSeconds = -1;
        delivered = true;
        if (!sink.character) continue;
        // One call per code point, not per byte. settle() waits for the whole text, so a screen
        // change requested by its first character doesn't split it.
        for (char32_t c : decodeUtf8(text.text)) sink.character(static_cast<unsigned>(c));
        settle();
    }
    for (ScriptedKey& key : keys_) {
        if (!due(key.atSeconds, tMs)) continue;
        key.atSeconds = -1;
        delivered = true;
        const bool tracked = key.key >= 0 && key.key < kKeyBytes && sink.heldState;
        if (key.press) {
            // A tap (press and release in one event) leaves the byte at 0 even during the press
            // callback; a press alone keeps it at 1 until a later event releases the key.
            if (tracked) sink.heldState[key.key] = key.release ? 0 : 1;
            if (sink.key) sink.key(key.key, kGlfwPress, 0);
        }
        if (key.release) {
            if (tracked) sink.heldState[key.key] = 0;
            if (sink.key) sink.key(key.key, kGlfwRelease, 0);
        }
        settle();
    }
    return delivered;
}

// ---- capture ----

bool scriptAfterReadySetting() {
    // Only the variable's presence counts, and the first call fixes the answer for the rest of the
    // process.
    static const bool value = std::getenv("DROVIK_SCRIPT_AFTER_READY") != nullptr;
    return value;
}

bool briskScriptSetting() {
    static const bool value = std::getenv("DROVIK_SCRIPT_BRISK") != nullptr;
    return value;
}

bool captureDue(const ClientOptions& options, const CaptureState& state) {
    if (!options.capturePath) return false;
    if (state.tMs < options.captureAfter * 1000.0) return false;
    // Tested before inputSettled, so a session that has ended is captured even if scripted input
    // is still pending. The capture time must have passed all the same.
    if (state.sessionEnded) return true;
    if (!state.inputSettled) return false;
    // A world opened from the menus is waited for like one asked for on the command line.
    const bool startsSession =
        options.playWorld.has_value() || options.connectAddress.has_value() || state.sessionExists;
    // Without a world to wait for, or with captureLoading, elapsed time and settled input are
    // enough; the world checks below are skipped.
    if (!startsSession || options.captureLoading) return true;
    if (options.captureFarTerrain && !state.farTerrainBuilt) return false;
    return state.sessionExists && state.worldReady && !options.benchSeconds.has_value();
}

int takeCapture(const std::filesystem::path& path, int width, int height) {
    const bool saved = saveFramebufferPng(path, width, height);
    const std::string where = path.generic_string();
    log::logMessage("%s %dx%d frame %s %s\n", saved ? "saved" : "FAILED to save", width, height,
                    saved ? "to" : "at", where.c_str());
    // The 3 stays distinct from the 2 that Client::run returns when the assets are missing.
    return saved ? 0 : 3;
}

// ---- crash test ----

const std::optional<std::string>& testCrashSetting() {
    // The text is copied into a static, so the returned reference stays valid until the process
    // shuts down.
    static const std::optional<std::string> value = []() -> std::optional<std::string> {
        const char* text = std::getenv("DROVIK_TEST_CRASH");
        if (!text) return std::nullopt;
        return std::string(text);
    }();
    return value;
}

void runCrashTest(const std::string& value) {
    // Logged first, because the branches below may leave no later chance to say which test ran.
    log::logTagged(log::Warn, "test", "DROVIK_TEST_CRASH=%s: failing now", value.c_str());
    if (value == "null") {
        // volatile makes the write count as a side effect, so the compiler isn't free to drop it
        // as a dead store.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (value == "abort") {
        std::abort();
    } else if (value == "throw") {
        // Unlike the thread case, this exception unwinds into the caller and can be caught there.
        throw std::runtime_error("a test error (DROVIK_TEST_CRASH=throw)");
    } else if (value == "thread") {
        // An exception that leaves a thread's function ends in std::terminate and can't be caught
        // by the thread that joins. The join keeps the calling thread waiting here, since
        // destroying a joinable std::thread would itself terminate the process.
        std::thread worker([] {
            log::installCrashStackForThread();
            throw std::logic_error("a test exception on a worker thread");
        });
        worker.join();
    }
}

}  // namespace drovik
