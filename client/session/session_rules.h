#pragma once
// The game session's formulas that need no session: how a frame's time turns into ticks, the
// spawn-area loading target and its end, the chunk pool's worker counts, the view cone handed to
// the world renderer, the mouse look, the held item's name timer and the session's uniform draw.
// Each is a plain function of its inputs; the session calls them from its frame update.
#include <cstdint>
#include <optional>
#include <random>
#include <array>
#include <string_view>

#include "client/render/sky/day_cycle.h"

namespace drovik {

struct ItemStack;

// ---- ticks ----

inline constexpr double kTickSeconds = 0.05;
// The most game ticks one frame runs in a local world, and on a server.
inline constexpr int kLocalTickCap = 10;
inline constexpr int kRemoteTickCap = 2;
// The most client ticks one frame runs.
inline constexpr int kClientTickCap = 10;
// The frame time every timer of the update advances by at most.
inline constexpr double kMaxFrameStep = 0.25;
// Game ticks between autosaves (five minutes of game time).
inline constexpr double kAutosaveTicks = 6000;

struct TickSplit {
    int run = 0;             // ticks to run now: min(due, cap)
    int due = 0;             // whole ticks in the accumulated time (the rest of them is dropped)
    double remainder = 0;    // the accumulator afterwards: below one tick
    double partialTick = 0;  // remainder / 0.05, clamped to 0..1
};
// Adds max(frameSeconds, 0) to the accumulated seconds and splits the sum into whole ticks of
// 0.05 s and what is left.
TickSplit splitTicks(double frameSeconds, double accumulator, int cap);

// ---- spawn-area loading ----

// The loading screen's target from the ground (the section under the player's eyes is meshed,
// or the player has no-clip) and the ready share p of the chunks around: 1.0 only with the
// ground ready and p >= 1; 0.97 with p >= 1 but no ground; otherwise p x 0.97.
float loadingTarget(bool groundReady, float readyShare);
// The shown progress moves towards the target by 1 - 0.8^(dt / 0.05) of the way.
float smoothedLoadProgress(float shown, float target, double dt);

// The seconds after which loading ends even when the area is not complete.
inline constexpr double kLoadTimeoutSeconds = 30.0;
// The radius in chunks whose readiness loading waits for, at most.
inline constexpr int kSpawnAreaRadius = 4;
enum class LoadingEnd { Waiting, Loaded, TimedOut };
// Loaded when the area is complete and `minLoadSeconds` have passed; otherwise waiting below
// 30 s and timed out from 30 s on (also when complete but the minimum is not reached).
LoadingEnd loadingEnd(bool complete, double loadSeconds, double minLoadSeconds);

// ---- the flight benchmark ----

// The radius in chunks whose chunks the flight benchmark counts as drawn (the render distance
// when it is smaller), and the most seconds it waits at its start for them before it flies.
inline constexpr int kFlightNearRadius = 8;
inline constexpr double kFlightSettleLimitSeconds = 60.0;

// ---- chunk pool workers ----

// The chunk pool's workers at the session's start for `hardwareThreads` threads: while the
// frame-rate test runs, the threads limited to 3..32; otherwise with base = workerThreadCount:
// min(max(base, h - 2), 16) above 2 threads, else min(max(base, 1), 16).
unsigned sessionStartWorkers(unsigned hardwareThreads, bool frameRateTest);
// The active workers while playing: during the frame-rate test the threads limited to 3..32;
// while far-terrain tiles are being built min(max(max(h, 2) - 1, base), 32); otherwise base.
unsigned playingWorkers(unsigned hardwareThreads, bool frameRateTest, bool lodTilesBuilding);

// ---- view cone ----

// The cone of DROVIK_TEST_CONE: a half-angle in degrees and a turn from the yaw in degrees.
struct TestCone {
    double halfAngle = 0;
    double turn = 0;
};
// Reads "%f,%f" with at least one number (the turn 0 when absent). None when nothing reads,
// or when a number read is not finite (a NaN or infinite angle would reach the renderer).
std::optional<TestCone> parseTestCone(const char* text);

struct ViewInput {
    double yawDegrees = 0;
    double fov = 70;  // the "fov" option, degrees
    double fovFactor = 1;
    double aspectRatio = 16.0 / 9.0;
    int renderDistance = 12;   // chunks, already clamped
    bool zoomChunks = false;   // zooming, ready, first person, not spectator, local, not switched off
    bool zoomTest = false;     // DROVIK_TEST_ZOOM with a scripted camera
    std::optional<TestCone> testCone;  // applies only with a scripted camera and ready
};
struct ViewCone {
    float dirX = 0;
    float dirZ = 1;
    float halfAngle = 0;  // degrees
    int zoomRadius = 0;   // chunks
};
// The horizontal view direction (-sin yaw, cos yaw), the cone half-angle (the larger of the
// half vertical and half horizontal field of view, plus 5 degrees) and the zoom-chunk radius
// (render distance / zoom factor rounded half away from zero, at most 60, 0 without zoom chunks);
// a test cone replaces the angle and turns the direction, with radius 40.
ViewCone viewCone(const ViewInput& in);

// ---- mouse look ----

struct LookTurn {
    double yaw = 0;    // units of the body's turn (0.15 degrees each)
    double pitch = 0;
};
// s = sensitivity x 0.6 + 0.2, f = s^3 x 8; the movement times f times the zoom factor (the fov
// factor while zooming, else 1), each axis negated when inverted.
LookTurn mouseLookTurn(double dx, double dy, double sensitivity, bool invertX, bool invertY, double zoomFactor);

// ---- held item ----

// The held item's name timer after one client tick: a new stack in the hand (after an empty
// one, or another item, custom name or variant) shows the name for notificationDisplayTime x 40
// ticks; the same stack counts down to 0; an empty hand clears it.
int32_t heldItemNameTicksAfter(const ItemStack& selected, const ItemStack& last, int32_t ticks,
                               double notificationDisplayTime);

// ---- the world tick ----

// The day time `step` ticks on. A sum beyond the 64-bit range drops whole days (24000 ticks)
// instead, so that the time of day goes on as if it had wrapped; |step| is below 9.0e18.
int64_t advancedDayTime(int64_t dayTime, int64_t step);

// ---- the player tick ----

// The underwater-vision counter after one tick: with the eyes in water + 1 (+ 10 for a
// spectator), else - 10 unless it is already 0 or less; always within 0..600 when it changes.
int32_t nextWaterVisionTicks(int32_t ticks, bool eyesInWater, bool spectator);

// ---- damage and experience ----

// The damage left after armour: f = max(points x 0.2, points - amount / (toughness x 0.25 + 2)),
// amount x (1 - min(f, 20) / 25); the amount unchanged without armour points.
float damageAfterArmour(float amount, float points, float toughness);
// The experience points from a level to the next: 2 level + 7 below 15, 5 level - 38 below 30,
// 9 level - 158 from 30 on (in 64 bits: a level set from outside may be huge).
int64_t experienceCost(int64_t level);
// DROVIK_RANDOM_TICK_SPEED's value as the C library's string-to-int reads it, raised to 0 when
// negative.
int32_t randomTickSpeedSetting(const char* text);

// ---- random ----

// A 32-bit output x 2^-32 as a float, 1.0 (the outputs from 0xFFFFFF80 on round to it) replaced
// by 0.99999994.
float unitFloat(uint32_t bits);
// The session's uniform draw: unitFloat of one output.
inline float uniformDraw(std::mt19937& random) { return unitFloat(uint32_t(random())); }

// ---- the render pass ----

class ItemRegistry;
struct BlockRegistry;

// The light a held stack gives: the emission (0..15) of the default state of the block its item
// places; 0 for an empty stack or an item that places no block.
int heldStackLight(const ItemStack& stack, const ItemRegistry& items, const BlockRegistry& blocks);
// The held light of a frame: 0 while loading or in spectator mode, else the brighter hand.
int heldLightLevel(bool ready, bool spectator, int mainHand, int offhand);
// The time of day drawn: dayTime, moved on within the tick by partialTick x timeRate unless the
// clock is frozen, paused or "advance_time" is off.
double frameTimeOfDay(int64_t dayTime, double partialTick, double timeRate, bool frozen, bool paused, bool advanceTime);
// The distance fog (start, end): 10 to 96 in the nether, none (1e9, 2e9) elsewhere.
std::array<float, 2> distanceFog(int dimension);
// The crack stage of mining progress: (int)(progress x 10), -1 (none) unless mining with progress.
int crackStage(bool mining, float progress);
// The skies of the other dimensions: the end's fixed values, the nether's around its fog colour.
daycycle::SkyState endSky();
daycycle::SkyState netherSky(const std::array<float, 3>& fogColour);
// The nether fog colour of one biome by name.
std::array<float, 3> netherBiomeFog(std::string_view biomeName);
// The nether fog colour smoothed over real time: the first sample takes the target, later ones
// move by 1 - exp(-0.5 min(dt, 0.5)) of the way (dt in seconds, negative as 0).
struct NetherFog {
    std::array<float, 3> colour{};
    bool valid = false;
    int64_t time = 0;  // steady-clock nanoseconds of the last sample
};
void smoothNetherFog(NetherFog& fog, const std::array<float, 3>& target, int64_t nowNanos);

}  // namespace drovik
