// The session's frame: statistics, the renderer's settings and viewer, spawn-area loading, and
// once playing the chunk workers, mouse look, game and client ticks, autosave and interaction.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/app/core/system_info.h"
#include "client/app/core/task_pool.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/hand_renderer.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/ui/window_input.h"

namespace drovik {

namespace {

constexpr double kStatsLogSeconds = 10.0;
constexpr double kFpsWindowSeconds = 0.5;
constexpr double kMemorySampleSeconds = 1.0;
constexpr double kMegabyte = 1048576.0;

// The test switches of the view, each read once per process at its first use.
bool testZoomSet() {
    static const bool set = std::getenv("DROVIK_TEST_ZOOM") != nullptr;
    return set;
}
bool noZoomChunksSet() {
    static const bool set = std::getenv("DROVIK_NO_ZOOM_CHUNKS") != nullptr;
    return set;
}
const std::optional<TestCone>& testCone() {
    static const std::optional<TestCone> cone = [] {
        const char* text = std::getenv("DROVIK_TEST_CONE");
        return text ? parseTestCone(text) : std::nullopt;
    }();
    return cone;
}

double perJobMilliseconds(const FrameStats::Timing& t) { return t.jobs < 1 ? 0.0 : t.milliseconds / double(t.jobs); }

}  // namespace

void GameSession::update(double frameSeconds, bool inGame, int fbWidth, int fbHeight, bool screenKeepsTicking) {
    // 1. The clamped step of every timer; the framebuffer.
    const double dt = std::min(frameSeconds, kMaxFrameStep);
    framebufferWidth = fbWidth;
    framebufferHeight = fbHeight;

    // 2. Memory, sampled once a second while the debug screen shows it.
    memorySampleTimer += dt;
    if (debugScreen && memorySampleTimer >= kMemorySampleSeconds) {
        systemMemory = drovik::systemMemory();
        memorySampleTimer = 0;
    }

    // 3-5. The frame-rate window and the statistics log.
    fpsWindowSeconds += dt;
    statsLogTimer += dt;
    fpsWindowFrames += 1;
    if (ready && statsLogTimer >= kStatsLogSeconds) {
        statsLogTimer = 0;
        logStatistics();
    }
    if (fpsWindowSeconds >= kFpsWindowSeconds) {
        fps = double(fpsWindowFrames) / fpsWindowSeconds;
        frameMs = fpsWindowSeconds * 1000.0 / double(fpsWindowFrames);
        fpsWindowSeconds = 0;
        fpsWindowFrames = 0;
    }

    // 6. The per-frame services: the network step, the downloaded skins, the test wear and the
    // test container.
    updateNetwork();
    takeSkinResults();
    applyTestWear();
    openTestContainer();

    // 7. The renderer's settings.
    const GameOptions& o = options();
    const int renderDistance = std::clamp(o.renderDistance, 2, 32);
    worldRenderer.lightBrightness = float(o.gamma);
    worldRenderer.gpuTiming = debugScreen || flightBenchmark.running;
    worldRenderer.setAmbientOcclusion(o.ao);
    worldRenderer.setCutoutLeaves(o.cutoutLeaves);
    worldRenderer.configureLods(LodOptions{o.lodsEnabled, o.lodChunkRadius, o.lodDetail});

    // 8, 9. The viewer, then the renderer's update.
    updateViewer(renderDistance);
    worldRenderer.remoteCentreKnown = positionReceived;
    // While the world loads, its chunks beyond what the spawn area needs wait: the first frame
    // comes sooner, and the rest of the load radius is asked for in the frame the loading ends.
    worldRenderer.firstAreaRadius = ready ? -1 : std::min(renderDistance, kSpawnAreaRadius);
    // Playing, the uploads keep to 1.5 ms a frame but those of the chunks within 8 to 6 ms, so
    // the holes near the player close once their meshes are there (no upload frame above 8 ms).
    worldRenderer.update(player.position.x, player.position.z, renderDistance, ready ? 1.5 : 6.0, 6.0);

    // 10. Until the spawn area is there, the frame only loads.
    if (!ready) {
        loadingStep(dt, renderDistance);
        return;
    }

    // 11. The chunk pool's workers while playing.
    updateChunkWorkers();

    // 12. The flight benchmark's frame step.
    flightBenchmarkFrame(dt);

    // 13. Mouse look.
    applyMouseLook(inGame);

    // 14. Ticks run under the in-game screen and the screens that keep the game going; the pause
    // menu and the options stop the world, also on a server.
    if (inGame || screenKeepsTicking) {
        tickPlayer(frameSeconds, inGame);
        clientTick(frameSeconds);
    }

    // 15. Autosave.
    if (tickCount - lastSaveTick >= kAutosaveTicks) {
        lastSaveTick = tickCount;
        // The player would otherwise play on trusting a save that never landed.
        if (!saveWorld()) addChatMessage("\xC2\xA7" "cDrovik could not save the world: " + saveFailure);
    }

    // 16. The attack and use keys.
    interact(dt, inGame);
}

void GameSession::updateViewer(int renderDistance) {
    // 1. The zoom test: a scripted camera looking through the spyglass.
    const bool zoomTest = testZoomSet() && scriptedCamera;
    if (zoomTest) {
        zooming = true;
        fovFactor = 0.1f;
        previousFovFactor = 0.1f;
    }
    ViewInput in;
    in.yawDegrees = player.yaw;
    in.fov = options().fov;
    in.fovFactor = fovFactor;
    in.aspectRatio = aspectRatio;
    in.renderDistance = renderDistance;
    in.zoomChunks = zooming && ready && perspective == 0 && gameMode() != 3 && !isRemote() && !noZoomChunksSet();
    in.zoomTest = zoomTest;
    if (scriptedCamera && ready) in.testCone = testCone();
    const ViewCone cone = viewCone(in);
    worldRenderer.setViewer(player.position.x, player.position.z, cone.dirX, cone.dirZ, cone.halfAngle,
                            cone.zoomRadius);
}

void GameSession::loadingStep(double dt, int renderDistance) {
    loadSeconds += dt;
    // On a server, the chunks it did not send within the distance are not waited for; a local
    // world's spawn area is loaded once it is drawn: every section in the radius that has blocks
    // meshed and uploaded, not only its chunks lit.
    const int radius = std::min(renderDistance, kSpawnAreaRadius);
    const float p = isRemote() ? worldRenderer.sentFraction(radius) : worldRenderer.drawnFraction(radius);
    // On a server the ground is the one where the server placed the player: until its first
    // position, the player stands at the fallback terrain's spawn, whose section says nothing (a
    // server that sent its chunks first ended the loading there, the player fell through the
    // air, and the first frames showed that place instead of the world).
    const bool placed = !isRemote() || positionReceived;
    const bool ground =
        placed && (player.noClip || worldRenderer.isSectionMeshed(int(std::floor(player.position.x)),
                                                                  int(std::floor(player.position.y + player.eyeHeight)),
                                                                  int(std::floor(player.position.z))));
    const float target = loadingTarget(ground, p);
    loadProgress = target;
    loadProgressShown = smoothedLoadProgress(loadProgressShown, target, dt);
    const LoadingEnd end = loadingEnd(ground && p >= 1.0f, loadSeconds, minLoadSeconds);
    if (end == LoadingEnd::Waiting) return;
    finishLoading(end == LoadingEnd::TimedOut);
}

void GameSession::finishLoading(bool timedOut) {
    ready = true;
    readyOnce = true;
    joinMods();
    applyPendingTravel();
    if (PriorityPool* pool = worldRenderer.pool.get()) {
        const unsigned workers = workerThreadCount(systemInfo().hardwareThreads, fpsTestRunning());
        pool->setActiveWorkers(std::min(workers, pool->workerCount()));
    }
    loadProgress = 1.0f;
    loadProgressShown = 1.0f;
    // The frame that ends the loading draws the world: its targeted block's outline is there too.
    castLookRay();
    if (timedOut) log::logMessage("the spawn area did not finish loading in %.0f s: starting anyway\n", loadSeconds);
    log::logMessage("spawn area loaded in %.2f s\n", loadSeconds);
}

void GameSession::updateChunkWorkers() {
    PriorityPool* pool = worldRenderer.pool.get();
    if (!pool) return;
    // Far-terrain tiles being built raise the count.
    const bool lodTilesBuilding = worldRenderer.lods && worldRenderer.lods->stats().building > 0;
    const unsigned wanted = playingWorkers(systemInfo().hardwareThreads, fpsTestRunning(), lodTilesBuilding);
    const unsigned active = std::min(wanted, pool->workerCount());
    if (active != pool->activeWorkers()) pool->setActiveWorkers(active);
}

void GameSession::applyMouseLook(bool inGame) {
    if (!inGame) return;
    double dx = 0, dy = 0;
    window.cursorDelta(dx, dy);
    if (scriptedCamera) return;
    const GameOptions& o = options();
    const LookTurn turn =
        mouseLookTurn(dx, dy, o.mouseSensitivity, o.invertXMouse, o.invertYMouse, zooming ? fovFactor : 1.0);
    player.turn(turn.yaw, turn.pitch);
    // Steering a server's boat keeps the yaw within 105 degrees of its heading.
    if (riding) clampLookToVehicle(vehicle.yaw);
}

void GameSession::clientTick(double frameSeconds) {
    const TickSplit split = splitTicks(frameSeconds, clientTickAccumulator, kClientTickCap);
    clientTickAccumulator = split.remainder;
    for (int i = 0; i < split.run; ++i) clientTickOnce();
}

void GameSession::clientTickOnce() {
    // 1-3. The held item's name.
    const ItemStack selected = inventory.item(inventory.selected);
    heldItemNameTicks = heldItemNameTicksAfter(selected, lastHeldItem, heldItemNameTicks,
                                               options().notificationDisplayTime);
    lastHeldItem = selected;
    // 4. The first-person hand.
    if (handRenderer) handRenderer->tick(selected, player.yaw, player.pitch);
    // 5. The chat's clock, by which its lines fade.
    ++chatLog.tickCount;
}

void GameSession::logStatistics() {
    const FrameStats& s = worldRenderer.stats;
    const WorldRenderer::PassStats& pass = worldRenderer.passStats;
    // Each argument has the type its conversion names.
    log::logTagged(log::Info, "render",
                   "%.0f fps (%.1f ms); chunks %d, sections %d of %d drawn, %zu of %zu quads, %d draw calls, "
                   "meshes %.1f MB, block data %.1f MB, textures %.2f MB, process %.0f MB",
                   fps, frameMs, int(s.loadedChunks), int(pass.visibleSections), int(s.meshCount),
                   size_t(pass.quadsDrawn), size_t(s.meshQuads), int(pass.drawCalls), double(s.meshBytes) / kMegabyte,
                   double(s.blockDataBytes) / kMegabyte, double(s.textureBytes) / kMegabyte,
                   double(processMemoryBytes()) / kMegabyte);
    log::logTagged(log::Info, "chunks",
                   "%d jobs waiting, %d in flight; per job: terrain %.1f ms, decoration %.1f ms, light %.1f ms, "
                   "mesh %.1f ms; %zu cached chunks (%.1f MB)",
                   int(s.jobsWaiting), int(s.jobsInFlight), perJobMilliseconds(s.timings[kTimingTerrain]),
                   perJobMilliseconds(s.timings[kTimingDecoration]), perJobMilliseconds(s.timings[kTimingLight]),
                   perJobMilliseconds(s.timings[kTimingMeshBuild]), size_t(s.cachedChunks),
                   double(s.cacheBytes) / kMegabyte);
    if (options().lodsEnabled) {
        // The far-terrain renderer's figures; zeros while there is none.
        const LodStats stats = worldRenderer.lods ? worldRenderer.lods->stats() : LodStats{};
        const int tilesDrawn = stats.tilesDrawn, tilesLoaded = stats.tilesLoaded, tilesBuilding = stats.building,
                  levels = stats.levelsDrawn;
        const long triangles = long(stats.triangles);
        const double megabytes = stats.vertexMiB;
        log::logTagged(log::Info, "lod", "%d tiles drawn of %d loaded (%d being built), %d levels, %ld triangles, %.1f MB",
                       tilesDrawn, tilesLoaded, tilesBuilding, levels, triangles, megabytes);
    }
}

}  // namespace drovik
