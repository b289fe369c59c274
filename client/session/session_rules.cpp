/*
 * Turns frame time, options and player state into the numbers a session acts on: ticks to run,
 * loading progress, worker counts, the view cone, timers, damage, light and sky colours. No state
 * is kept here, so the caller carries values such as the tick remainder, the name timer and the
 * water-vision counter from one call to the next. The exception to plain return values is
 * smoothNetherFog, which updates a NetherFog the caller owns. Both sky builders start from one
 * private template and overwrite what differs.
 */
#include "client/session/session_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>

#include "client/app/core/task_pool.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/data/item_stack.h"

namespace drovik {

namespace {
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr int kMaxZoomRadius = 60;
constexpr int kTestConeRadius = 40;

int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }
}  // namespace

// With a frame of 0.12 s, 0.04 s accumulated and a cap of 2, the sum 0.16 s holds 3 due ticks: 2
// run, 0.01 s remains and partialTick is 0.2.
TickSplit splitTicks(double frameSeconds, double accumulator, int cap) {
    TickSplit out;
    // A frame time below 0 (or not a number) adds nothing.
    const double s = (frameSeconds > 0 ? frameSeconds : 0.0) + accumulator;
    // A huge or broken accumulator never yields more ticks than an int holds.
    const double whole = std::floor(s / kTickSeconds);
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. A NaN fails both tests and gives 0.
    out.due = whole >= 1e9 ? 1000000000 : (whole >= 1 ? int(whole) : 0);
    // All due ticks are subtracted, not just those run, so ticks above the cap are not carried
    // into later frames.
    out.remainder = s - double(out.due) * kTickSeconds;
    out.partialTick = std::clamp(out.remainder / kTickSeconds, 0.0, 1.0);
    out.run = std::min(out.due, std::max(cap, 0));
    return out;
}

float loadingTarget(bool groundReady, float readyShare) {
    if (readyShare >= 1.0f) return groundReady ? 1.0f : 0.97f;
    return readyShare * 0.97f;
}

// The power of dt makes the result independent of the frame rate: for a fixed target, two steps of
// 0.05 s cover 0.2 and then 0.36 of the way in total, the same as one step of 0.1 s.
float smoothedLoadProgress(float shown, float target, double dt) {
    return shown + (target - shown) * float(1.0 - std::pow(0.8, dt / kTickSeconds));
}

// Completion is tested before the timeout, so an area that completes at 35 s with a 10 s minimum
// still counts as Loaded.
LoadingEnd loadingEnd(bool complete, double loadSeconds, double minLoadSeconds) {
    if (complete && loadSeconds >= minLoadSeconds) return LoadingEnd::Loaded;
    if (loadSeconds < kLoadTimeoutSeconds) return LoadingEnd::Waiting;
    return LoadingEnd::TimedOut;
}

unsigned sessionStartWorkers(unsigned h, bool frameRateTest) {
    if (frameRateTest) return std::clamp(h, 3u, 32u);
    const unsigned base = workerThreadCount(h, false);
    // The test for more than 2 threads also keeps the unsigned h - 2 from wrapping to a huge
    // count.
    if (h > 2) return std::min(std::max(base, h - 2), 16u);
    return std::min(std::max(base, 1u), 16u);
}

unsigned playingWorkers(unsigned h, bool frameRateTest, bool lodTilesBuilding) {
    if (frameRateTest) return std::clamp(h, 3u, 32u);
    const unsigned base = workerThreadCount(h, false);
    // Raising h to 2 first keeps the subtraction from wrapping when the thread count is 0, and
    // gives at least one worker.
    if (lodTilesBuilding) return std::min(std::max(std::max(h, 2u) - 1, base), 32u);
    return base;
}

std::optional<TestCone> parseTestCone(const char* text) {
    if (!text) return std::nullopt;
    float angle = 0, turn = 0;
    const int read = std::sscanf(text, "%f,%f", &angle, &turn);
    if (read < 1) return std::nullopt;
    if (read < 2) turn = 0;
    if (!std::isfinite(angle) || !std::isfinite(turn)) return std::nullopt;
    return TestCone{double(angle), double(turn)};
}

// At fov 70, factor 1 and 16:9, v is 35 degrees and h about 51.2, so the half-angle is about 56.2.
ViewCone viewCone(const ViewInput& in) {
    ViewCone out;
    const double v = in.fov * in.fovFactor * kDegreesToRadians / 2.0;
    const double h = std::atan(std::tan(v) * in.aspectRatio);
    double halfAngle = std::max(v, h) / kDegreesToRadians + 5.0;
    int radius = 0;
    if (in.zoomChunks) {
        // Outside the zoom test the divisor is at least 0.1. A render distance of 12 gives radius
        // 48 at factor 0.25, and 120 cut to 60 at 0.1.
        const double z = (in.fovFactor > 0.1 || in.zoomTest) ? in.fovFactor : 0.1;
        if (z > 0) radius = std::min(roundHalfAway(double(in.renderDistance) / z), kMaxZoomRadius);
    }
    double yaw = in.yawDegrees * kDegreesToRadians;
    // Runs last so that it overrides the computed angle and zoom radius; the 5 degree margin is
    // not added to a test angle.
    if (in.testCone) {
        halfAngle = in.testCone->halfAngle;
        yaw = (in.yawDegrees + in.testCone->turn) * kDegreesToRadians;
        radius = kTestConeRadius;
    }
    out.dirX = float(-std::sin(yaw));
    out.dirZ = float(std::cos(yaw));
    out.halfAngle = float(halfAngle);
    out.zoomRadius = radius;
    return out;
}

// Sensitivity 0.5 gives s = 0.5 and f = 1; sensitivity 0 still turns the view, with f = 0.064.
LookTurn mouseLookTurn(double dx, double dy, double sensitivity, bool invertX, bool invertY, double zoomFactor) {
    const double s = sensitivity * 0.6 + 0.2;
    const double f = s * s * s * 8.0;
    LookTurn turn;
    turn.yaw = dx * f * zoomFactor;
    turn.pitch = dy * f * zoomFactor;
    if (invertX) turn.yaw = -turn.yaw;
    if (invertY) turn.pitch = -turn.pitch;
    return turn;
}

int32_t heldItemNameTicksAfter(const ItemStack& selected, const ItemStack& last, int32_t ticks,
                               double notificationDisplayTime) {
    if (selected.isEmpty()) return 0;
    // Count and damage are left out of the comparison between the stacks, so using up or wearing
    // down the held item does not show its name again.
    const bool changed = last.id == 0 || last.count < 1 || last.id != selected.id ||
                         last.customName != selected.customName || last.variant != selected.variant;
    if (changed) return int32_t(notificationDisplayTime * 40.0);
    return ticks > 0 ? ticks - 1 : ticks;
}

float unitFloat(uint32_t bits) {
    // The product is exact in double; only the narrowing to float can round up to 1.0.
    const float u = float(double(bits) * (1.0 / 4294967296.0));
    return u >= 1.0f ? 0.99999994f : u;
}

int32_t nextWaterVisionTicks(int32_t ticks, bool eyesInWater, bool spectator) {
    // Widened to 64 bits so that adding to a counter near the int limit cannot overflow before the
    // clamp.
    const int64_t t = ticks;
    if (eyesInWater) return int32_t(std::clamp<int64_t>(t + (spectator ? 10 : 1), 0, 600));
    if (t <= 0) return ticks;
    return int32_t(std::clamp<int64_t>(t - 10, 0, 600));
}

// ---- damage and experience ----

float damageAfterArmour(float amount, float points, float toughness) {
    // Written as a negation so that NaN points also return the amount unchanged. For amount 10,
    // points 20 and toughness 8, f is max(4, 20 - 10 / 4) = 17.5 and 3 damage is left.
    if (!(points > 0)) return amount;
    const float f = std::max(points * 0.2f, points - amount / (toughness * 0.25f + 2.0f));
    return amount * (1.0f - std::min(f, 20.0f) / 25.0f);
}

// The pieces meet without a drop: level 14 costs 35, 15 costs 37, 29 costs 107 and 30 costs 112.
int64_t experienceCost(int64_t level) {
    if (level >= 30) return 9 * level - 158;
    if (level < 15) return 2 * level + 7;
    return 5 * level - 38;
}

// For example, INT64_MAX plus 1 gives 7808, because INT64_MAX % 24000 is 7807.
int64_t advancedDayTime(int64_t dayTime, int64_t step) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(dayTime, step, &sum)) return sum;
    // The overflow needs both on one side: the time of day (within one day of 0) plus the step
    // stays inside the range.
    return dayTime % 24000 + step;
}

int32_t randomTickSpeedSetting(const char* text) {
    // strtol, held within the int range (atoi's overflow is undefined).
    const long value = std::strtol(text, nullptr, 10);
    // Text without a leading number reads as 0. The text must not be null, as strtol reads it
    // directly.
    return int32_t(std::clamp<long>(value, 0, INT32_MAX));
}

// ---- the render pass ----

int heldStackLight(const ItemStack& stack, const ItemRegistry& items, const BlockRegistry& blocks) {
    if (stack.id == 0 || stack.count <= 0) return 0;
    const int32_t block = items.get(stack.id).block;
    // A negative block index is rejected before the cast to size_t, which would turn it into a
    // huge number.
    if (block < 0 || size_t(block) >= blocks.blocks.size()) return 0;
    const uint16_t state = blocks.blocks[size_t(block)].defaultState;
    return state < blocks.states.size() ? std::min<int>(blocks.states[state].emission, 15) : 0;
}

int heldLightLevel(bool ready, bool spectator, int mainHand, int offhand) {
    return ready && !spectator ? std::max(mainHand, offhand) : 0;
}

double frameTimeOfDay(int64_t dayTime, double partialTick, double timeRate, bool frozen, bool paused, bool advanceTime) {
    double time = double(dayTime);
    if (!frozen && !paused && advanceTime) time += partialTick * timeRate;
    return time;
}

std::array<float, 2> distanceFog(int dimension) {
    return dimension == 1 ? std::array<float, 2>{10.0f, 96.0f} : std::array<float, 2>{1.0e9f, 2.0e9f};
}

// The cast truncates, so progress 0.05 gives stage 0, 0.37 gives 3 and 1.0 gives 10.
int crackStage(bool mining, float progress) { return mining && progress > 0 ? int(progress * 10.0f) : -1; }

namespace {

// Fields not set here keep the defaults of SkyState, so a change to this template reaches both the
// end and the nether wherever they do not overwrite it.
daycycle::SkyState skyTemplate() {
    daycycle::SkyState s;
    const float fog[3] = {0.753f, 0.847f, 1.0f}, sky[3] = {0.471f, 0.655f, 1.0f};
    std::copy(fog, fog + 3, s.fogColor);
    std::copy(sky, sky + 3, s.skyColor);
    s.starSin = 0, s.starCos = 1.0f;
    s.skyLightFactor = 1.0f;
    std::fill(s.skyLightColor, s.skyLightColor + 3, 1.0f);
    return s;
}

}  // namespace

daycycle::SkyState endSky() {
    daycycle::SkyState s = skyTemplate();
    const float fog[3] = {0.094f, 0.075f, 0.094f}, light[3] = {0.675f, 0.376f, 0.804f}, ambient[3] = {0.247f, 0.278f, 0.247f};
    std::copy(fog, fog + 3, s.fogColor);
    std::fill(s.skyColor, s.skyColor + 3, 0.0f);
    s.starBrightness = 0.5f;
    s.skyLightFactor = 0;
    std::copy(light, light + 3, s.skyLightColor);
    std::copy(ambient, ambient + 3, s.ambientLightColor);
    return s;
}

daycycle::SkyState netherSky(const std::array<float, 3>& fogColour) {
    daycycle::SkyState s = skyTemplate();
    std::copy(fogColour.begin(), fogColour.end(), s.fogColor);
    std::copy(fogColour.begin(), fogColour.end(), s.skyColor);
    s.skyLightFactor = 0;
    const float light[3] = {0.478f, 0.478f, 1.0f}, ambient[3] = {0.188f, 0.157f, 0.129f};
    std::copy(light, light + 3, s.skyLightColor);
    std::copy(ambient, ambient + 3, s.ambientLightColor);
    return s;
}

std::array<float, 3> netherBiomeFog(std::string_view name) {
    if (name == "zuriredev:crimson_forest") return {0.2f, 0.012f, 0.012f};
    if (name == "zuriredev:warped_forest") return {0.102f, 0.02f, 0.102f};
    if (name == "zuriredev:basalt_deltas") return {0.408f, 0.373f, 0.439f};
    if (name == "zuriredev:soul_sand_valley") return {0.106f, 0.278f, 0.278f};
    // Any name without an exact match above, including an empty one, gets this colour.
    return {0.2f, 0.03f, 0.03f};
}

void smoothNetherFog(NetherFog& fog, const std::array<float, 3>& target, int64_t nowNanos) {
    if (!fog.valid) {
        fog.colour = target;
        fog.valid = true;
    } else {
        const double dt = std::max(0.0, double(nowNanos - fog.time) / 1e9);
        // The cap on dt limits one step to about 22% of the way, so the colour does not jump after
        // a long gap between samples.
        const double k = 1.0 - std::exp(-0.5 * std::min(dt, 0.5));
        for (size_t c = 0; c < 3; ++c) fog.colour[c] = float(fog.colour[c] + (target[c] - fog.colour[c]) * k);
    }
    // Stored on the first sample too, so that the next call measures its dt from this one.
    fog.time = nowNanos;
}

}  // namespace drovik
