#pragma once
// The highest-frame-rate test and the frame statistics shared by the main loop, the game session
// and the video settings screen.
//
// The test puts every setting that costs frame time at its least, lets every core work on the
// chunk jobs and shows the frame rate in a corner label; stopping it puts those settings back as
// they were. Its state is process-wide and survives screens and worlds: the running flag (atomic,
// read from any thread), the settings saved at the start and the reading the label shows (main
// thread only).
//
// FrameSamples is the ring of the last 600 frames of a running game, held by the game session,
// written by the main loop once a frame and summarised (and cleared) by the video settings screen.
#include <array>
#include <cstdint>
#include <vector>

namespace drovik {

struct GameOptions;

// Starts the test: when no settings are saved yet, a whole copy of `current` is saved (a second
// start keeps the first copy); then the least-cost settings are written into `target`, the
// running flag is set and the reading is zeroed. The result is whether the test already ran.
// The video settings screen passes its live options as both.
bool fpsTestSaveSettings(const GameOptions& current, GameOptions& target);
// Writes the least-cost settings into `target` and nothing else.
void fpsTestApplyLowest(GameOptions& target);
bool fpsTestRunning();
// The settings saved at the start, or null when none are saved.
const GameOptions* fpsTestSavedSettings();
void fpsTestSetReading(double fps, double ms);
double fpsTestReadingFps();
double fpsTestReadingMs();
// Ends the test: clears the running flag; when settings were saved, puts back into `target` the
// settings the test changed (only those: a key binding or the language changed while it ran
// stays), releases the saved copy and answers true; otherwise changes nothing and answers false.
bool stopFpsTest(GameOptions& target);
// Puts the saved settings' values of the fields the test changes into `target` without ending the
// test; nothing when no settings are saved. The options file is written from such a copy, so a
// run quit (or a screen changed) during the test never stores the least-cost settings.
void fpsTestRestoreSaved(GameOptions& target);

// The sample at index p x n (truncated, at most n - 1) of the list sorted ascending in place;
// 0 for an empty list. p = 0.5 picks the upper median of an even count, p = 1 the largest.
float percentile(std::vector<float>& samples, double p);

struct FrameSamples {
    static constexpr int kCapacity = 600;
    // The phases of a frame, in milliseconds: world update, world draw, HUD and menus, waiting
    // for the display.
    static constexpr int kPhases = 4;

    std::array<float, kCapacity> frameMs{};
    std::array<std::array<float, kPhases>, kCapacity> phaseMs{};
    int32_t head = 0;   // the slot the next frame overwrites
    int32_t count = 0;  // slots holding frames, 0..600 (slots 0 .. count - 1 once filled in order)

    // Writes one frame into the slot at `head` and moves on, wrapping at 600.
    void record(float frameMilliseconds, const std::array<float, kPhases>& phases);
    void clear() {
        head = 0;
        count = 0;
    }
    // The frame time at fraction p (clamped to 0..1) of the recorded frames sorted ascending
    // (index count x p truncated, at most count - 1); 0 with no frames. The ring is left as it is.
    double percentile(double p) const;
};

}  // namespace drovik
