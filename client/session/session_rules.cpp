#include "client/session/session_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/app/core/task_pool.h"
#include "client/data/item_stack.h"

namespace drovik {

namespace {
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr int kMaxZoomRadius = 60;
constexpr int kTestConeRadius = 40;

int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }
}  // namespace

TickSplit splitTicks(double frameSeconds, double accumulator, int cap) {
    TickSplit out;
    // A frame time below 0 (or not a number) adds nothing.
    const double s = (frameSeconds > 0 ? frameSeconds : 0.0) + accumulator;
    // A huge or broken accumulator never yields more ticks than an int holds.
    const double whole = std::floor(s / kTickSeconds);
    out.due = whole >= 1e9 ? 1000000000 : (whole >= 1 ? int(whole) : 0);
    out.remainder = s - double(out.due) * kTickSeconds;
    out.partialTick = std::clamp(out.remainder / kTickSeconds, 0.0, 1.0);
    out.run = std::min(out.due, std::max(cap, 0));
    return out;
}

float loadingTarget(bool groundReady, float readyShare) {
    if (readyShare >= 1.0f) return groundReady ? 1.0f : 0.97f;
    return readyShare * 0.97f;
}

float smoothedLoadProgress(float shown, float target, double dt) {
    return shown + (target - shown) * float(1.0 - std::pow(0.8, dt / kTickSeconds));
}

LoadingEnd loadingEnd(bool complete, double loadSeconds, double minLoadSeconds) {
    if (complete && loadSeconds >= minLoadSeconds) return LoadingEnd::Loaded;
    if (loadSeconds < kLoadTimeoutSeconds) return LoadingEnd::Waiting;
    return LoadingEnd::TimedOut;
}

unsigned sessionStartWorkers(unsigned h, bool frameRateTest) {
    if (frameRateTest) return std::clamp(h, 3u, 32u);
    const unsigned base = workerThreadCount(h, false);
    if (h > 2) return std::min(std::max(base, h - 2), 16u);
    return std::min(std::max(base, 1u), 16u);
}

unsigned playingWorkers(unsigned h, bool frameRateTest, bool lodTilesBuilding) {
    if (frameRateTest) return std::clamp(h, 3u, 32u);
    const unsigned base = workerThreadCount(h, false);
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

ViewCone viewCone(const ViewInput& in) {
    ViewCone out;
    const double v = in.fov * in.fovFactor * kDegreesToRadians / 2.0;
    const double h = std::atan(std::tan(v) * in.aspectRatio);
    double halfAngle = std::max(v, h) / kDegreesToRadians + 5.0;
    int radius = 0;
    if (in.zoomChunks) {
        const double z = (in.fovFactor > 0.1 || in.zoomTest) ? in.fovFactor : 0.1;
        if (z > 0) radius = std::min(roundHalfAway(double(in.renderDistance) / z), kMaxZoomRadius);
    }
    double yaw = in.yawDegrees * kDegreesToRadians;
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
    const bool changed = last.id == 0 || last.count < 1 || last.id != selected.id ||
                         last.customName != selected.customName || last.variant != selected.variant;
    if (changed) return int32_t(notificationDisplayTime * 40.0);
    return ticks > 0 ? ticks - 1 : ticks;
}

float unitFloat(uint32_t bits) {
    const float u = float(double(bits) * (1.0 / 4294967296.0));
    return u >= 1.0f ? 0.99999994f : u;
}

int32_t nextWaterVisionTicks(int32_t ticks, bool eyesInWater, bool spectator) {
    const int64_t t = ticks;
    if (eyesInWater) return int32_t(std::clamp<int64_t>(t + (spectator ? 10 : 1), 0, 600));
    if (t <= 0) return ticks;
    return int32_t(std::clamp<int64_t>(t - 10, 0, 600));
}

}  // namespace drovik
