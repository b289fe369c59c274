/*
 * Switches settings to their cheapest values for a measurement and back again, and computes
 * percentiles of frame times. fpsTestSaveSettings copies the current settings before writing the
 * low values; stopFpsTest puts the listed fields back and drops the copy. This state is shared by
 * the whole process and only the running flag is atomic, so the copy and the two readings must not
 * be used from several threads at once without outside locking. FrameSamples is independent of it
 * and keeps a ring of the latest frames.
 */
#include "client/app/core/frame_rate_test.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "client/app/core/game_options.h"

namespace drovik {

namespace {

// The settings of the test, each once: its field and the value that costs least. Applying the
// test writes the values; stopping it copies the same fields back from the saved settings.
#define DROVIK_LEAST_COST_SETTINGS(X)  \
    X(menuBackgroundBlurriness, 0)     \
    X(bobView, false)                  \
    X(screenEffectScale, 0.0)          \
    X(fovEffectScale, 0.0)             \
    X(maxFps, 260)                     \
    X(enableVsync, false)              \
    X(graphicsPreset, 3)               \
    X(biomeBlendRadius, 0)             \
    X(renderDistance, 2)               \
    X(simulationDistance, 5)           \
    X(ao, false)                       \
    X(renderClouds, 0)                 \
    X(particles, 2)                    \
    X(mipmapLevels, 0)                 \
    X(entityShadows, false)            \
    X(entityDistanceScaling, 0.5)      \
    X(cloudRange, 2)                   \
    X(cutoutLeaves, false)             \
    X(improvedTransparency, false)     \
    X(textureFiltering, 0)             \
    X(maxAnisotropyBit, 1)             \
    X(weatherRadius, 3)                \
    X(lodsEnabled, false)              \
    X(lodChunkRadius, 64)              \
    X(lodDetail, 0)                    \
    X(sky, false)                      \
    X(sun, false)                      \
    X(moon, false)                     \
    X(stars, false)                    \
    X(showAutosaveIndicator, false)    \
    X(vignette, false)                 \
    X(attackIndicator, 0)              \
    X(chunkSectionFadeInTime, 0.0)

std::atomic<bool> running{false};
// The copy taken at the first start; null while nothing is saved (the saved flag).
std::unique_ptr<GameOptions> saved;
double readingFps = 0;
double readingMs = 0;

}  // namespace

void fpsTestApplyLowest(GameOptions& target) {
#define DROVIK_APPLY_LOWEST(field, value) target.field = value;
    // Expands to one assignment per row of the list; fields outside the list keep the target's
    // value.
    DROVIK_LEAST_COST_SETTINGS(DROVIK_APPLY_LOWEST)
#undef DROVIK_APPLY_LOWEST
}

bool fpsTestSaveSettings(const GameOptions& current, GameOptions& target) {
    // Copied only while nothing is saved, so a second start during a test cannot replace the
    // user's settings with the low values. It precedes the writes because current and target may
    // be the same object.
    if (!saved) saved = std::make_unique<GameOptions>(current);
    fpsTestApplyLowest(target);
    const bool wasRunning = running.exchange(true);
    readingFps = 0;
    readingMs = 0;
    return wasRunning;
}

bool fpsTestRunning() { return running.load(); }

const GameOptions* fpsTestSavedSettings() { return saved.get(); }

void fpsTestSetReading(double fps, double ms) {
    readingFps = fps;
    readingMs = ms;
}

double fpsTestReadingFps() { return readingFps; }
double fpsTestReadingMs() { return readingMs; }

// Leaves the copy and the running flag as they are, so it can be repeated; stopFpsTest is what
// ends the test.
void fpsTestRestoreSaved(GameOptions& target) {
    if (!saved) return;
#define DROVIK_RESTORE_SAVED(field, value) target.field = saved->field;
    DROVIK_LEAST_COST_SETTINGS(DROVIK_RESTORE_SAVED)
#undef DROVIK_RESTORE_SAVED
}

bool stopFpsTest(GameOptions& target) {
    running.exchange(false);
    if (!saved) return false;
    fpsTestRestoreSaved(target);
    // Destroys the object fpsTestSavedSettings points to, so that pointer must not be kept past
    // this call. The next start takes a fresh copy.
    saved.reset();
    return true;
}

#undef DROVIK_LEAST_COST_SETTINGS

float percentile(std::vector<float>& samples, double p) {
    if (samples.empty()) return 0.0f;
    // Reorders the caller's own vector. With ten samples and p = 0.5 the index is 5, the sixth
    // smallest.
    std::sort(samples.begin(), samples.end());
    const double index = p * double(samples.size());
    // A p beyond 0..1 (or not a number) picks the nearest end.
    size_t i = 0;
    if (index >= double(samples.size())) i = samples.size() - 1;
    else if (index > 0) i = size_t(index);
    return samples[i];
}

void FrameSamples::record(float frameMilliseconds, const std::array<float, kPhases>& phases) {
    frameMs[size_t(head)] = frameMilliseconds;
    phaseMs[size_t(head)] = phases;
    // Once the ring is full, head is the slot of the oldest frame, which the next record
    // overwrites.
    head = (head + 1) % kCapacity;
    if (count < kCapacity) ++count;
}

double FrameSamples::percentile(double p) const {
    if (count <= 0) return 0.0;
    // Until the ring is full, the samples occupy slots 0 to count - 1; afterwards count spans the
    // whole array. The wrapped order is harmless because this copy gets sorted, leaving the ring
    // untouched.
    std::vector<float> sorted(frameMs.begin(), frameMs.begin() + count);
    std::sort(sorted.begin(), sorted.end());
    const double clamped = p >= 1.0 ? 1.0 : (p > 0.0 ? p : 0.0);  // a NaN as 0
    // The upper bound matters for p = 1: ten samples give 10, cut to the last index, 9.
    const size_t i = std::min(size_t(double(count) * clamped), size_t(count) - 1);
    return sorted[i];
}

}  // namespace drovik
