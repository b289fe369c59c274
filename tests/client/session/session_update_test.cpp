// The session's frame: spawn-area loading, ticks under the screens, the timers, mouse look, the
// renderer's settings and viewer, the chunk workers, the statistics lines and the autosave tick.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/task_pool.h"
#include "client/app/core/text.h"
#include "client/session/session_rules.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

// Runs a session through whole frames and checks the state each one leaves behind. The fixture's
// window, options and session fields are the inputs: a test sets them, calls frame with a length
// in seconds, then reads counters, timers, renderer fields, log lines or the save file. Timers and
// accumulators carry over from frame to frame, so tests that compare exact values set them first.
// Screen state is passed to frame as two flags, in game and keeps ticking.
class SessionUpdate : public SessionTest {};

// Two separate limits apply to a 2 second frame. The timers take a step clamped to 0.25, while the
// ticks are counted from the full length: a clamped step would give only 0.25 / 0.05 = 5 ticks,
// not 10.
TEST_F(SessionUpdate, ALongFrameRunsTenTicksAndAdvancesTheTimersAQuarterSecond) {
    // While loading: only the clamped step.
    GameSession& s = startFlat();
    frame(2.0);
    EXPECT_EQ(s.loadSeconds, 0.25);
    EXPECT_EQ(s.statsLogTimer, 0.25);
    stop();

    GameSession& p = playFlat();
    p.statsLogTimer = 0;
    p.fpsWindowSeconds = 0;
    p.fpsWindowFrames = 0;
    p.memorySampleTimer = 0;
    // A remainder left here by loading could make one more tick due and spoil the exact counts
    // below.
    p.tickAccumulator = 0;
    p.clientTickAccumulator = 0;
    const double ticks = p.tickCount;
    frame(2.0);
    EXPECT_EQ(p.tickCount, ticks + 10);  // 40 due, 30 dropped
    // The backlog is thrown away, not carried over, so the next frame does not try to catch up.
    EXPECT_EQ(p.tickAccumulator, 0.0);
    EXPECT_EQ(p.clientTickAccumulator, 0.0);
    EXPECT_EQ(p.statsLogTimer, 0.25);
    EXPECT_EQ(p.fpsWindowSeconds, 0.25);
    EXPECT_EQ(p.fpsWindowFrames, 1);
    EXPECT_EQ(p.memorySampleTimer, 0.25);

    // The frame rate over windows of half a second.
    p.fpsWindowSeconds = 0;
    p.fpsWindowFrames = 0;
    // The fifth frame brings the window to 0.5 s and closes it: 5 / 0.5 = 10 frames per second and
    // 0.5 / 5 = 100 ms each. The frame count is then back at zero.
    for (int i = 0; i < 5; ++i) frame(0.1);
    EXPECT_NEAR(p.fps, 10.0, 1e-9);
    EXPECT_NEAR(p.frameMs, 100.0, 1e-9);
    EXPECT_EQ(p.fpsWindowFrames, 0);
}

// The name countdown starts when the selected stack changes, loses one per client tick and is
// cleared by an empty hand. The client tick is called directly, without a frame around it.
TEST_F(SessionUpdate, TheHeldItemIsTheInventorysSelectedStack) {
    GameSession& s = playFlat();
    s.clientTickAccumulator = 0;
    s.clientTick(0.05);
    EXPECT_EQ(s.heldItemNameTicks, 0);  // an empty hand

    s.inventory.selected = 4;
    s.inventory.items[4] = ItemStack(itemRegistry().findItem("stone").value(), 3);
    s.clientTick(0.05);
    const int32_t shown = s.heldItemNameTicks;
    EXPECT_GT(shown, 0);
    EXPECT_EQ(s.lastHeldItem.id, s.inventory.items[4].id);
    s.clientTick(0.05);
    EXPECT_EQ(s.heldItemNameTicks, shown - 1);  // the same stack counts down
    // Nothing was put in slot 5, so selecting it ends the countdown within one tick.
    s.inventory.selected = 5;
    s.clientTick(0.05);
    EXPECT_EQ(s.heldItemNameTicks, 0);
}

TEST_F(SessionUpdate, OnAServerAFrameRunsTwoTicksAndANegativeOneNone) {
    GameSession& s = playFlat();
    s.multiplayerConnected = true;
    ASSERT_TRUE(s.isRemote());
    s.tickAccumulator = 0;
    const double ticks = s.tickCount;
    // Two ticks use 0.10 of the 0.12 s. The 0.02 left over is 0.02 / 0.05 = 0.4 of a tick, which
    // becomes the partial tick.
    frame(0.12);
    EXPECT_EQ(s.tickCount, ticks + 2);
    EXPECT_NEAR(s.tickAccumulator, 0.02, 1e-12);
    EXPECT_NEAR(s.partialTick, 0.4, 1e-9);
    frame(1.0);  // 20 due, 2 run
    EXPECT_EQ(s.tickCount, ticks + 4);

    // A negative frame adds no tick time.
    s.tickAccumulator = 0.03;
    s.clientTickAccumulator = 0.02;
    const double before = s.tickCount;
    frame(-0.5);
    EXPECT_EQ(s.tickCount, before);
    EXPECT_EQ(s.tickAccumulator, 0.03);
    EXPECT_EQ(s.clientTickAccumulator, 0.02);
}

TEST_F(SessionUpdate, ScreensDecideWhetherTicksRunAndInputIsRead) {
    GameSession& s = playFlat();
    struct Case {
        const char* what;
        bool inGame, keepsTicking;
        bool ticks, readsCursor;
    };
    const Case cases[] = {
        {"the in-game screen", true, false, true, true},
        {"chat: ticks without input", false, true, true, false},
        {"the pause screen: the world stands still", false, false, false, false},
    };
    for (const Case& c : cases) {
        const double ticks = s.tickCount;
        const int reads = window.cursorReads;
        // Movement is queued for every case, so an unchanged yaw means the input was ignored, not
        // that there was none.
        window.moveCursor(20, 0);
        const float yaw = s.player.yaw;
        for (int i = 0; i < 4; ++i) frame(0.05, c.inGame, c.keepsTicking);
        EXPECT_EQ(s.tickCount > ticks, c.ticks) << c.what;
        EXPECT_EQ(window.cursorReads > reads, c.readsCursor) << c.what;
        EXPECT_EQ(s.player.yaw != yaw, c.readsCursor) << c.what;
        // A case that does not read the cursor leaves its movement queued; without this it would
        // reach the next case.
        window.pendingX = 0;
    }
    // The same on a server: the pause screen stops it too.
    s.multiplayerConnected = true;
    const double ticks = s.tickCount;
    // Half a second is enough for ticks to be due even under the server's limit, so an unchanged
    // count comes from the screen.
    frame(0.5, false, false);
    EXPECT_EQ(s.tickCount, ticks);
}

TEST_F(SessionUpdate, MouseLookTurnsThePlayer) {
    GameSession& s = playFlat();
    // With the 0.15 degrees each unit turns, 10 pixels give 1.5 and -4 give -0.6. Frames of length
    // 0 apply the look without adding tick time.
    options.mouseSensitivity = 0.5;  // one unit of turn per pixel
    s.player.yaw = 0;
    s.player.pitch = 0;
    window.moveCursor(10, -4);
    frame(0.0);
    EXPECT_FLOAT_EQ(s.player.yaw, 1.5f);
    EXPECT_FLOAT_EQ(s.player.pitch, -0.6f);

    options.invertYMouse = true;
    // Inverted, the same scale is subtracted: -0.6 - 10 * 0.15 = -2.1.
    window.moveCursor(0, 10);
    frame(0.0);
    EXPECT_FLOAT_EQ(s.player.pitch, -2.1f);
    options.invertYMouse = false;

    // Zooming scales by the fov factor.
    s.zooming = true;
    s.fovFactor = 0.5f;
    // 10 * 0.15 * 0.5 adds 0.75 to the yaw of 1.5.
    window.moveCursor(10, 0);
    frame(0.0);
    EXPECT_FLOAT_EQ(s.player.yaw, 2.25f);
    s.zooming = false;
    s.fovFactor = 1.0f;

    // A scripted camera takes the movement and does not turn.
    s.scriptedCamera = true;
    window.moveCursor(50, 50);
    // The cursor must still be read under a scripted camera, or the movement would pile up and
    // turn the player once the camera ends.
    const int reads = window.cursorReads;
    frame(0.0);
    EXPECT_EQ(window.cursorReads, reads + 1);
    EXPECT_EQ(window.pendingX, 0);
    EXPECT_FLOAT_EQ(s.player.yaw, 2.25f);
}

TEST_F(SessionUpdate, TheRendererFollowsTheOptionsAndTheView) {
    GameSession& s = playFlat();
    options.gamma = 0.8;
    options.ao = false;
    options.cutoutLeaves = false;
    options.lodChunkRadius = 96;
    options.lodDetail = 2;
    s.debugScreen = false;
    // Yaw 90 looks along negative x, hence the view direction of -1 below.
    s.player.yaw = 90;
    frame(0.05);
    WorldRenderer& r = s.worldRenderer;
    EXPECT_FLOAT_EQ(r.lightBrightness, 0.8f);
    EXPECT_FALSE(r.ambientOcclusion);
    EXPECT_FALSE(r.cutoutLeaves);
    EXPECT_FALSE(r.gpuTiming);
    EXPECT_EQ(r.lodSettings.chunkRadius, 96);
    EXPECT_EQ(r.lodSettings.detail, 2);
    EXPECT_NEAR(r.viewDir[0], -1.0f, 1e-6);
    EXPECT_NEAR(r.viewDir[1], 0.0f, 1e-6);
    EXPECT_EQ(r.viewerX, s.player.position.x);
    EXPECT_EQ(r.zoomReach, 0);
    s.debugScreen = true;
    frame(0.05);
    EXPECT_TRUE(r.gpuTiming);
    s.debugScreen = false;
    // The debug screen is off again here, so the benchmark alone must turn the GPU timing on.
    s.flightBenchmark.running = true;
    frame(0.05);
    EXPECT_TRUE(r.gpuTiming);
    s.flightBenchmark.running = false;

    // Zoom chunks: zooming in first person in a local world, render distance / fov factor.
    s.zooming = true;
    s.fovFactor = 0.5f;
    frame(0.0);
    EXPECT_EQ(r.zoomReach, 4);
    // From here each case breaks one condition and the earlier ones are restored, so a reach of 0
    // has a single cause.
    s.perspective = 1;
    frame(0.0);
    EXPECT_EQ(r.zoomReach, 0);
    s.perspective = 0;
    s.multiplayerConnected = true;
    frame(0.0);
    EXPECT_EQ(r.zoomReach, 0);
    s.multiplayerConnected = false;
    s.levelInfo.gameType = 3;
    frame(0.0);
    EXPECT_EQ(r.zoomReach, 0);
}

TEST_F(SessionUpdate, MemoryIsSampledOnlyWithTheDebugScreen) {
    GameSession& s = playFlat();
    // 2.5 s pass the one-second mark without a sample, but the timer keeps counting.
    for (int i = 0; i < 10; ++i) frame(0.25);
    EXPECT_EQ(s.systemMemory.totalBytes, 0u);
    s.debugScreen = true;
    frame(0.05);  // the timer stood far above 1 s: at once
    EXPECT_GT(s.systemMemory.totalBytes, 0u);
    EXPECT_EQ(s.memorySampleTimer, 0);
    // A total of one byte cannot come from a real sample, so it shows whether a new one was taken.
    s.systemMemory = SystemMemory{1, 1};
    frame(0.25);
    EXPECT_EQ(s.systemMemory.totalBytes, 1u);  // not before a second has passed
    s.debugScreen = false;
    for (int i = 0; i < 10; ++i) frame(0.25);
    EXPECT_EQ(s.systemMemory.totalBytes, 1u);  // the last sample is kept
}

TEST_F(SessionUpdate, StatisticsLinesEveryTenSeconds) {
    GameSession& s = playFlat();
    s.statsLogTimer = 0;
    options.lodsEnabled = true;
    LogCapture log;
    auto statisticsLines = [](const LogCapture& capture) {
        int n = 0;
        for (const auto& l : capture.lines()) n += l.tag == "render" || l.tag == "chunks" || l.tag == "lod";
        return n;
    };
    // 39 * 0.25 = 9.75 s, just short of ten; the next frame reaches it exactly, since 0.25 adds up
    // without rounding.
    for (int i = 0; i < 39; ++i) frame(0.25);
    EXPECT_EQ(statisticsLines(log), 0);
    frame(0.25);
    std::map<std::string, std::string> byTag;
    for (const auto& l : log.lines())
        if (l.tag == "render" || l.tag == "chunks" || l.tag == "lod") byTag[l.tag] = l.text;
    // The map keeps one text per tag, so this shows that each kind of line appeared, not that it
    // appeared once.
    ASSERT_EQ(byTag.size(), 3u);
    EXPECT_TRUE(std::regex_match(
        byTag["render"],
        std::regex(R"(\d+ fps \(\d+\.\d ms\); chunks \d+, sections \d+ of \d+ drawn, \d+ of \d+ quads, \d+ draw calls, )"
                   R"(meshes \d+\.\d MB, block data \d+\.\d MB, textures \d+\.\d\d MB, process \d+ MB)")))
        << byTag["render"];
    // The pattern checks only the shape of the line; this ties its chunk figure to the renderer's
    // own count.
    EXPECT_NE(byTag["render"].find("; chunks " + std::to_string(s.worldRenderer.stats.loadedChunks) + ","),
              std::string::npos)
        << byTag["render"];
    EXPECT_TRUE(std::regex_match(byTag["chunks"],
                                 std::regex(R"(\d+ jobs waiting, \d+ in flight; per job: terrain \d+\.\d ms, )"
                                            R"(decoration \d+\.\d ms, light \d+\.\d ms, mesh \d+\.\d ms; )"
                                            R"(\d+ cached chunks \(\d+\.\d MB\))")))
        << byTag["chunks"];
    EXPECT_EQ(byTag["lod"], "0 tiles drawn of 0 loaded (0 being built), 0 levels, 0 triangles, 0.0 MB");
    EXPECT_EQ(s.statsLogTimer, 0);

    // Without far terrain there is no "lod" line.
    options.lodsEnabled = false;
    LogCapture later;
    // The timer stood at 0 after the last lines, so 40 frames make exactly one period.
    for (int i = 0; i < 40; ++i) frame(0.25);
    int render = 0, lod = 0;
    for (const auto& l : later.lines()) {
        render += l.tag == "render";
        lod += l.tag == "lod";
    }
    EXPECT_EQ(render, 1);
    EXPECT_EQ(lod, 0);
}

// The autosave at 6000 ticks writes the world: the main file's bytes change, and what it holds
// reads back as the session had it.
TEST_F(SessionUpdate, TheAutosaveTickMovesAt6000Ticks) {
    GameSession& s = playFlat();
    // A failed read gives an empty vector, which the check on the first save catches.
    const auto bytesOf = [&] { return readFileBytes(s.saveFile).value_or(std::vector<uint8_t>()); };
    ASSERT_TRUE(s.saveWorld());
    const std::vector<uint8_t> before = bytesOf();
    ASSERT_FALSE(before.empty());
    s.lastSaveTick = 0;
    // The move makes the new save differ from the first. Both coordinates are exact in binary, so
    // they can be compared for equality after reading back.
    s.player.setPos(12.25, s.player.position.y, -3.75);
    s.player.flying = true;  // stays where it is over the ticks
    s.tickAccumulator = 0;
    // Two ticks short, so that one frame can show that 5999 writes nothing.
    s.tickCount = 5998;
    frame(0.05);
    EXPECT_EQ(s.tickCount, 5999);
    EXPECT_EQ(s.lastSaveTick, 0);
    EXPECT_EQ(bytesOf(), before);
    frame(0.05);
    EXPECT_EQ(s.tickCount, 6000);
    EXPECT_EQ(s.lastSaveTick, 6000);
    const std::vector<uint8_t> after = bytesOf();
    EXPECT_NE(after, before);
    SaveData saved;
    WorldEdits edits;
    std::string error;
    // The values come from the file's bytes, so they prove what was written and not just that a
    // save was noted.
    ASSERT_TRUE(readSaveBytes(after, saved, edits, *s.blockRegistry)) << error;
    EXPECT_EQ(saved.x, s.player.position.x);
    EXPECT_EQ(saved.z, s.player.position.z);
    EXPECT_EQ(saved.gameTime, s.gameTime);
    // One tick later nothing is written again: the file stays identical byte for byte.
    frame(0.05);
    EXPECT_EQ(s.lastSaveTick, 6000);
    EXPECT_EQ(bytesOf(), after);
}

}  // namespace
}  // namespace drovik
