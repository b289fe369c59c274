// The game mode, the flight benchmark, the status line and the camera placement.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/app/core/profiler.h"
#include "client/app/core/system_info.h"
#include "client/inventory/inventory_menu.h"
#include "client/render/lod/lod_renderer.h"
#include "client/session/game_session.h"

namespace drovik {

namespace {

// Switches the game mode, flies a measured benchmark, words the status line and places a scripted
// camera. A benchmark runs in order: startFlightBenchmark clears the figures, flightBenchmarkFrame
// is called once a frame, first waiting for nearby chunks and then flying and sampling, and
// flightReport turns the finished figures into text. The three share flightBenchmark, whose
// running and settling flags choose the phase. The benchmark and placeCamera grant flight directly
// on the player, leaving the game mode as it is.
const char* const kModeNames[] = {"survival", "creative", "adventure", "spectator"};

// Clamping keeps the index inside the table: -1 reads as survival, 7 as spectator.
const char* modeName(int mode) { return kModeNames[std::clamp(mode, 0, 3)]; }

// An empty list gives 0 instead of a division by zero. The float start value matters, since
// accumulate sums in the type of that value and an integer 0 would cut off the fractions.
float average(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0f;
    return std::accumulate(samples.begin(), samples.end(), 0.0f) / static_cast<float>(samples.size());
}

// A double, so that byte counts divide with fractions: 1572864 bytes print as 1.5 MB.
constexpr double kBytesPerMegabyte = 1048576.0;

}  // namespace

// ---- the game mode ----

void GameSession::setGameMode(int mode) {
    // Out-of-range modes are pulled in rather than refused, so 7 becomes 3, the spectator.
    const int m = std::clamp(mode, 0, 3);
    const int old = gameMode();
    // Leaving early on an unchanged mode also protects previousGameMode: asking for spectator
    // twice would otherwise remember spectator, and the debug key could not return to the mode
    // before it.
    if (m == old) return;
    log::logMessage("game mode: %s -> %s\n", modeName(old), modeName(m));
    previousGameMode = old;
    levelInfo.gameType = m;
    inventory.creative = m == 1;
    // The menu's player has a creative flag of its own, which must agree with the session
    // inventory's.
    if (inventoryMenu) inventoryMenu->player().creative = m == 1;
    player.noClip = m == 3;
    player.mayFly = m == 1 || m == 3;
    // Spectators always fly, survival and adventure players never do, and creative keeps the
    // present state: going from spectator to creative leaves the player in the air.
    if (m == 3)
        player.flying = true;
    else if (m != 1)
        player.flying = false;
}

void GameSession::requestGameMode(int mode) {
    // The permission check is here and not in setGameMode, which changes the mode for whoever
    // calls it.
    if (!ready || !levelInfo.allowCommands) return;
    setGameMode(mode);
}

// ---- the flight benchmark ----

void GameSession::startFlightBenchmark(double seconds) {
    FlightBenchmark& b = flightBenchmark;
    // Every figure of an earlier run is cleared, because the frame method appends, adds up and
    // takes maxima.
    b.frameMs.clear();
    b.cpuMs.clear();
    b.gpuMs.clear();
    b.rendererSummary.clear();
    b.workerTimes.clear();
    b.memoryStart = b.memoryPeak = b.memoryEnd = 0;
    b.jobsStart = b.jobsEnd = {};
    b.framesAllNearDrawn = 0;
    b.nearWaiting = {};
    b.mostResultsWaiting = 0;
    // -1 means that no frame has had all near chunks drawn yet; 0 is a valid frame index.
    b.firstAllNearFrame = -1;
    b.firstAllNearSeconds = 0;
    b.elapsed = 0;
    b.finished = false;
    b.running = true;
    b.duration = seconds;
    // A flight of nothing ends on its first frame; one that flies waits at its start first.
    b.settling = std::isfinite(seconds) && seconds > 0;
    b.settleSeconds = 0;
    b.settleFrames = 0;
    b.settleTimedOut = false;
    b.settleDrawn = 0;
    profiler::registerThread("main");
    profiler::start();
    scriptedCamera = true;
    player.mayFly = true;
    player.flying = true;
}

void GameSession::flightBenchmarkFrame(double dt) {
    FlightBenchmark& b = flightBenchmark;
    if (!b.running) return;
    // Worked out anew each frame, so a render distance below kFlightNearRadius shrinks the radius
    // and no chunk beyond the view is waited for.
    b.nearRadius = std::min(kFlightNearRadius, std::clamp(options().renderDistance, 2, 32));
    // The flight's height over the ground below the player: 88 over the sea's level or lower,
    // else 25 above the surface.
    const auto flightHeight = [this] {
        // Rounded down rather than cast, since a cast goes towards zero: x = -0.5 lies in block
        // -1, not 0.
        const int h = worldRenderer.surfaceHeight(static_cast<int>(std::floor(player.position.x)),
                                                  static_cast<int>(std::floor(player.position.z)));
        // The two cases meet without a step: a surface of 62 gives 88, 63 gives 63 + 25 = 88, and
        // 64 gives 89.
        return h <= 62 ? 88.0 : h + 25.0;
    };
    if (b.settling) {
        // At the start, looking the way the path's first frame looks, until the chunks within
        // the radius are drawn; the flight's first frame is the one that finds them so.
        const float drawn = worldRenderer.drawnFraction(b.nearRadius);
        // The wait ends when all is drawn or at settleLimit. Its time goes to settleSeconds only,
        // so elapsed and the frame samples stay free of it.
        if (drawn < 1.0f && b.settleSeconds < b.settleLimit) {
            b.settleSeconds += dt;
            ++b.settleFrames;
            player.yaw = player.previousYaw = 0.0f;
            player.pitch = player.previousPitch = 20.0f;
            // x and z stay put, while the height is looked up again in case the surface below
            // changes.
            player.setPos(player.position.x, flightHeight(), player.position.z);
            return;
        }
        b.settling = false;
        // Anything still undrawn here means the limit ran out, as the branch above would have
        // returned otherwise.
        b.settleTimedOut = drawn < 1.0f;
        b.settleDrawn = drawn;
        if (b.settleTimedOut)
            log::logMessage("benchmark: the chunks within %d of the start were not drawn after %.1f s: flying anyway\n",
                            b.nearRadius, b.settleSeconds);
    }
    b.elapsed += dt;
    const uint64_t memory = processMemoryBytes();
    // The order terrain, light, mesh is relied on by flightReport, which reads the rates by index
    // 0, 1 and 2. Snapshots are taken at both ends because only their difference belongs to the
    // flight.
    const auto pipelineJobs = [this] {
        const FrameStats& stats = worldRenderer.stats;
        return std::array<int64_t, 3>{stats.timings[kTimingTerrain].jobs, stats.timings[kTimingLight].jobs,
                                      stats.timings[kTimingMeshBuild].jobs};
    };
    // An empty list marks the first flown frame, so this must come before the push_back below.
    if (b.frameMs.empty()) {
        b.memoryStart = memory;
        b.jobsStart = pipelineJobs();
    }
    if (worldRenderer.drawnFraction(b.nearRadius) >= 1.0f) {
        ++b.framesAllNearDrawn;
        if (b.firstAllNearFrame < 0) {
            // The size before this frame is appended is the frame's own index, 0 for the first.
            b.firstAllNearFrame = static_cast<int64_t>(b.frameMs.size());
            b.firstAllNearSeconds = b.elapsed;
        }
    }
    const WorldRenderer::NearStages near = worldRenderer.nearStages(b.nearRadius);
    // Sums over the frames; flightReport divides them by the frame count, so 4, 2 and 0 waiting
    // over three frames print as 2.0.
    b.nearWaiting[0] += near.notLoaded;
    b.nearWaiting[1] += near.notLit;
    b.nearWaiting[2] += near.notMeshed;
    b.nearWaiting[3] += near.resultsWaiting;
    b.mostResultsWaiting = std::max(b.mostResultsWaiting, near.resultsWaiting);
    b.frameMs.push_back(static_cast<float>(1000.0 * dt));
    b.gpuMs.push_back(static_cast<float>(worldRenderer.gpuMilliseconds()));
    b.memoryPeak = std::max(b.memoryPeak, memory);

    // One turn of the view over the whole flight; a duration that is no positive finite number
    // ends the flight on its first frame.
    const bool endless = !(std::isfinite(b.duration) && b.duration > 0);
    // Halfway through, the yaw is 180. The last frame may overshoot the duration, and fmod wraps
    // it: 60.6 s of 60 gives 363.6, so 3.6 degrees.
    const float yaw = endless ? 0.0f : static_cast<float>(std::fmod(b.elapsed / b.duration * 360.0, 360.0));
    player.yaw = player.previousYaw = yaw;
    player.pitch = player.previousPitch = 20.0f;
    // Moves 24 blocks a second along x, so 0.05 s adds 1.2. The height comes from the column the
    // player is leaving, as the arguments are evaluated before the move.
    player.setPos(player.position.x + 24.0 * dt, flightHeight(), player.position.z);

    // Tested after the move and the samples, so the closing frame counts too and elapsed can pass
    // the duration by part of a frame.
    if (!endless && b.elapsed < b.duration) return;
    b.running = false;
    b.finished = true;
    profiler::writeReport();
    b.memoryEnd = processMemoryBytes();
    b.jobsEnd = pipelineJobs();
    const FrameStats& s = worldRenderer.stats;
    const auto& pass = worldRenderer.passStats;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%d chunks, %d sections drawn of %d, %zu quads drawn of %zu, blocks %.1f MB, meshes %.1f MB; %d draw "
                  "calls for %d runs (%s, %s)",
                  s.loadedChunks, pass.visibleSections, s.meshCount, static_cast<size_t>(pass.quadsDrawn),
                  static_cast<size_t>(s.meshQuads), s.blockDataBytes / kBytesPerMegabyte, s.meshBytes / kBytesPerMegabyte,
                  pass.drawCalls, pass.drawCommandCount, pass.occlusionUsed ? "occlusion culling" : "frustum culling only",
                  pass.multiDrawUsed ? "multi-draw" : "one call per run");
    b.rendererSummary = line;
    // The far terrain's figures follow while it is on (zeros without its renderer).
    if (options().lodsEnabled) {
        // Copied by value, with a default LodStats when no far terrain renderer exists, so the
        // line is still written.
        const LodStats lod = worldRenderer.lods ? worldRenderer.lods->stats() : LodStats{};
        std::snprintf(line, sizeof line, "; LODs: %d tiles drawn of %d (%d building), %ld triangles, %d levels, %.1f MB",
                      int(lod.tilesDrawn), int(lod.tilesLoaded), int(lod.building), long(lod.triangles),
                      int(lod.levelsDrawn), double(lod.vertexMiB));
        b.rendererSummary += line;
    }
    // The names go by position with s.timings, so a new timing needs its name at the same index
    // here.
    static const char* const kKinds[] = {"terrain", "decorate", "light", "mesh", "pack"};
    for (size_t k = 0; k < s.timings.size(); ++k) {
        const FrameStats::Timing& t = s.timings[k];
        if (!b.workerTimes.empty()) b.workerTimes += "; ";
        // Without jobs there is no average, and the division below would be by zero.
        if (t.jobs <= 0) {
            b.workerTimes += std::string(kKinds[k]) + " none";
            continue;
        }
        // For example, 200 jobs taking 500 ms in total print as 200 x 2.50 ms = 500 ms.
        std::snprintf(line, sizeof line, "%s %ld x %.2f ms = %.0f ms", kKinds[k], static_cast<long>(t.jobs),
                      t.milliseconds / t.jobs, t.milliseconds);
        b.workerTimes += line;
    }
}

std::vector<std::string> GameSession::flightReport() const {
    const FlightBenchmark& b = flightBenchmark;
    // Also guards the divisions by the frame count further down. The end figures, the renderer
    // summary and the worker times are filled in by the flight's last frame, so the report is
    // complete only once finished is set.
    if (b.frameMs.empty()) return {"benchmark: no frames were measured"};
    std::vector<std::string> lines;
    char line[640];
    const int distance = std::clamp(options().renderDistance, 2, 32);
    std::snprintf(line, sizeof line, "benchmark: %zu frames over %.1f s of flying at render distance %d", b.frameMs.size(),
                  b.elapsed, distance);
    lines.emplace_back(line);
    // Takes its samples by value, so whatever is done to them here leaves the benchmark's own
    // lists in frame order.
    auto spread = [](std::vector<float> samples, bool withP99, const char* what) {
        char text[256];
        const float avg = average(samples);
        const float p50 = percentile(samples, 0.5), p95 = percentile(samples, 0.95), p99 = percentile(samples, 0.99),
                    max = percentile(samples, 1.0);
        if (withP99)
            std::snprintf(text, sizeof text, "  %s: avg %.2f ms, p50 %.2f, p95 %.2f, p99 %.2f, max %.2f", what, avg, p50, p95,
                          p99, max);
        else
            std::snprintf(text, sizeof text, "  %s: avg %.2f ms, p50 %.2f, p95 %.2f, max %.2f", what, avg, p50, p95, max);
        return std::string(text);
    };
    lines.push_back(spread(b.frameMs, true, "frame time (wall clock, includes the pacing sleep)"));
    lines.push_back(spread(b.cpuMs, true, "CPU work per frame"));
    lines.push_back(spread(b.gpuMs, false, "GPU time of the world pass"));
    const float cpu = average(b.cpuMs), gpu = average(b.gpuMs);
    // The slower side sets the pace: 8 ms of CPU and 5 ms of GPU give 8 ms, about 125 fps. The
    // test for more than 0 below keeps the division valid.
    const float headroom = gpu > cpu ? gpu : cpu;
    if ((!b.cpuMs.empty() || !b.gpuMs.empty()) && headroom > 0) {
        std::snprintf(line, sizeof line,
                      "  headroom: the slower of CPU and GPU averages %.2f ms, so roughly %.0f fps if nothing else limited it",
                      headroom, 1000.0 / headroom);
        lines.emplace_back(line);
    }
    std::snprintf(line, sizeof line, "  RAM (working set): start %.0f MB, end %.0f MB, peak %.0f MB", b.memoryStart / kBytesPerMegabyte,
                  b.memoryEnd / kBytesPerMegabyte, b.memoryPeak / kBytesPerMegabyte);
    lines.emplace_back(line);
    lines.push_back("  " + b.rendererSummary);
    const auto perSecond = [&b](size_t k) {
        // For example, 1200 more jobs over 60 s make 20.0 a second; a flight without elapsed time
        // reports 0.
        return b.elapsed > 0 ? static_cast<double>(b.jobsEnd[k] - b.jobsStart[k]) / b.elapsed : 0.0;
    };
    const double share = 100.0 * static_cast<double>(b.framesAllNearDrawn) / static_cast<double>(b.frameMs.size());
    std::snprintf(line, sizeof line,
                  "  chunk pipeline: %.1f chunks generated, %.1f chunks lit and %.1f sections meshed a second; every "
                  "chunk within %d drawn in %.1f %% of the frames (%zu of %zu)",
                  perSecond(0), perSecond(1), perSecond(2), b.nearRadius, share, b.framesAllNearDrawn, b.frameMs.size());
    lines.emplace_back(line);
    // The wait at the start, apart from the flight: with it, the share above is the flight's
    // own figure, whether the pipeline keeps up with the path.
    if (std::isfinite(b.duration) && b.duration > 0) {
        if (!b.settleTimedOut) {
            std::snprintf(line, sizeof line,
                          "  settling: the flight started once every chunk within %d of its start was drawn, %.1f s "
                          "(%lld frames) after the spawn area was loaded",
                          b.nearRadius, b.settleSeconds, static_cast<long long>(b.settleFrames));
        } else {
            // This text stands when firstAllNearFrame is still -1, and is overwritten otherwise.
            char first[96] = "none of the flight's frames had them all drawn";
            if (b.firstAllNearFrame >= 0)
                std::snprintf(first, sizeof first, "the first frame with them all drawn came %.1f s into the flight",
                              b.firstAllNearSeconds);
            std::snprintf(line, sizeof line,
                          "  settling: the flight started %.1f s (%lld frames) after the spawn area was loaded with "
                          "%.1f %% of the chunks within %d of its start drawn; %s",
                          b.settleSeconds, static_cast<long long>(b.settleFrames), 100.0 * double(b.settleDrawn),
                          b.nearRadius, first);
        }
        lines.emplace_back(line);
    }
    const double frames = static_cast<double>(b.frameMs.size());
    std::snprintf(line, sizeof line,
                  "  chunks within %d waiting, on average over the frames: %.1f to be generated, %.1f to be lit with "
                  "their neighbours, %.1f to be meshed and uploaded; mesh results waiting for the upload %.1f (at most %d)",
                  b.nearRadius, double(b.nearWaiting[0]) / frames, double(b.nearWaiting[1]) / frames, double(b.nearWaiting[2]) / frames,
                  double(b.nearWaiting[3]) / frames, b.mostResultsWaiting);
    lines.emplace_back(line);
    if (!b.workerTimes.empty())
        lines.push_back("  worker time (jobs x average = total, summed over the threads): " + b.workerTimes);
    return lines;
}

// ---- the status line and the camera ----

std::string GameSession::statusText() const {
    char line[480];
    // Any dimension other than 0 and 1 reads as the End.
    const char* place = dimension == 0 ? "Overworld" : dimension == 1 ? "Nether" : "End";
    // snprintf cuts the line to the buffer, so a very long level name shortens the text rather
    // than overrunning it.
    std::snprintf(line, sizeof line,
                  "world '%s' (seed %lld), %s, game mode %s, %s at %.1f %.1f %.1f, render distance %d, %d chunks loaded, "
                  "%d jobs waiting, %.0f fps",
                  levelInfo.levelName.c_str(), static_cast<long long>(levelInfo.seed), place, modeName(gameMode()),
                  ready ? "playing" : "loading", player.position.x, player.position.y, player.position.z,
                  std::clamp(options().renderDistance, 2, 32), worldRenderer.stats.loadedChunks,
                  worldRenderer.stats.jobsWaiting, fps);
    return line;
}

void GameSession::placeCamera(double x, double y, double z, float yaw, float pitch) {
    // A view of numbers only: a value that is not finite leaves the camera where it is.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(yaw) || !std::isfinite(pitch)) return;
    // Reached only after all five values passed, so a refused call changes nothing, not even the
    // position alone.
    player.setPos(x, y, z);
    scriptedCamera = true;
    player.mayFly = true;
    player.flying = true;
    // The previous angles are set along with the current ones, so no turn from the old view is
    // left between them.
    player.yaw = player.previousYaw = yaw;
    player.pitch = player.previousPitch = pitch;
}

}  // namespace drovik
