#include "client/app/main_loop.h"

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/app/core/profiler.h"
#include "client/app/core/system_info.h"
#include "client/app/input_routing.h"
#include "client/app/session_host.h"
#include "client/app/window.h"
#include "client/audio/audio_engine.h"
#include "client/audio/music_manager.h"
#include "client/audio/sound_player.h"
#include "client/render/gl/gl_functions.h"
#include "client/screens/in_game_screen.h"
#include "client/screens/safety_screens.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/now_playing_toast.h"
#include "client/ui/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>

namespace drovik {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string localStamp(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

}  // namespace

std::function<void()> screenChangeBetweenEvents(MainLoopGui& gui, const GuiSize& size, bool worldBeneath) {
    return [&gui, &size, worldBeneath] {
        if (!gui.stack || !gui.navigator) return;
        if (gui.navigator->hasPending() || gui.navigator->closeRequested())
            applyScreenChange(*gui.stack, *gui.navigator, size, gui.hooks, worldBeneath);
    };
}

void pollBetweenScreenChanges(MainLoopGui& gui, const GuiSize& size, bool worldBeneath,
                              const std::function<void()>& poll) {
    // A change that already waits (one the session asked for after the last change point, such
    // as the death screen) is the change point's: the poll then routes as it always did.
    const bool waiting = gui.navigator && (gui.navigator->hasPending() || gui.navigator->closeRequested());
    if (!gui.router || waiting) {
        poll();
        return;
    }
    struct Unhook {
        InputRouter& router;
        ~Unhook() { router.setAfterEvent(nullptr); }
    } unhook{*gui.router};
    gui.router->setAfterEvent(screenChangeBetweenEvents(gui, size, worldBeneath));
    poll();
}

WorldScreenState worldScreenState(const Screen* top, bool sessionExists, bool windowFocused, bool quietRun) {
    WorldScreenState state;
    if (!sessionExists || !top) return state;
    state.inGame = dynamic_cast<const InGameScreen*>(top) != nullptr;
    state.keepsTicking = !state.inGame && top->keepsPlayerTicking();
    state.pauseForFocusLoss = state.inGame && !windowFocused && !quietRun;
    return state;
}

std::vector<VignetteBand> vignetteBands(int guiWidth, int guiHeight) {
    std::vector<VignetteBand> bands;
    for (int i = 0; i < 20; ++i) {
        const double f = 1.0 - i / 20.0;
        const long alpha = std::lround(f * 70.0 * f);
        if (alpha == 0) continue;
        bands.push_back({i * guiWidth / 40, i * guiHeight / 40, (i + 1) * guiWidth / 40, (i + 1) * guiHeight / 40,
                         uint32_t(alpha) << 24});
    }
    return bands;
}

void drawVignette(GuiRenderer& renderer, int guiWidth, int guiHeight) {
    for (const VignetteBand& band : vignetteBands(guiWidth, guiHeight)) {
        const float left = float(band.offsetX), right = float(guiWidth - band.offsetX);
        const float top = float(band.offsetY), bottom = float(guiHeight - band.offsetY);
        const float innerLeft = float(band.innerX), innerRight = float(guiWidth - band.innerX);
        const float innerTop = float(band.innerY), innerBottom = float(guiHeight - band.innerY);
        renderer.fillRect(left, top, right, innerTop, band.colour);
        renderer.fillRect(left, innerBottom, right, bottom, band.colour);
        renderer.fillRect(left, innerTop, innerLeft, innerBottom, band.colour);
        renderer.fillRect(innerRight, innerTop, right, innerBottom, band.colour);
    }
}

std::string fpsTestLabelText() {
    char text[128];
    std::snprintf(text, sizeof text, "Highest FPS Test  %.0f fps (%.2f ms)", fpsTestReadingFps(), fpsTestReadingMs());
    std::string line = text;
    if (line.size() > 95) line.resize(95);
    return line;
}

void drawFpsTestLabel(GuiGraphics& g) {
    g.renderer.fillRect(2, 2, 192, 34, 0xB4000000);
    g.drawString(fpsTestLabelText(), 6, 6, 0xFFFFFFFF, true);
    g.drawString("click here to stop and restore", 6, 19, 0xFFA8A8A8, true);
}

StartupClock::StartupClock(bool enabled) : enabled_(enabled) {
    if (!enabled_) return;
    previousBytes_ = processMemoryBytes();
    processStart_ = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double, std::milli>(millisecondsSinceLaunch()));
    previous_ = processStart_;
}

void StartupClock::mark(const char* step) {
    if (!enabled_) return;
    const uint64_t bytes = processMemoryBytes();
    const Clock::time_point now = Clock::now();
    constexpr double kMiB = 1048576.0;
    std::printf("[mem] %-26s %7.1f MB  (%+.1f)   t=%5.0f ms  (+%.0f)\n", step, double(bytes) / kMiB,
                (double(bytes) - double(previousBytes_)) / kMiB, millisecondsBetween(processStart_, now),
                millisecondsBetween(previous_, now));
    std::fflush(stdout);
    previousBytes_ = bytes;
    previous_ = now;
}

MainLoop::MainLoop(MainLoopServices services) : services_(std::move(services)), scripted_(*services_.options) {
    if (services_.settings) lastGuiScale_ = services_.settings().guiScale;
}

MainLoop::~MainLoop() {
    // Shutdown of the loop's own objects: the fences (the context is still current), then the
    // scripted-input lists.
    fences_.clear();
    scripted_.clear();
}

double MainLoop::elapsedMs() const { return millisecondsBetween(loopStart_, Clock::now()); }

double MainLoop::scriptMilliseconds(double tMs) const {
    const ClientOptions& o = *services_.options;
    if (!scriptAfterReadySetting() || (!o.playWorld && !o.connectAddress)) return tMs + scriptLeadMs_;
    if (worldDrawnAtMs_) return tMs - *worldDrawnAtMs_ + scriptLeadMs_;
    // A world that never came: the loop's own clock, so that the run still ends.
    const bool noWorld = sessionEnded_ || (services_.sessions && services_.sessions->openFailed());
    return noWorld ? tMs + scriptLeadMs_ : -1.0;
}

void MainLoop::moveBriskScriptOn(double tMs) {
    if (!briskScriptSetting() || !firstFrameDone_) return;
    const ClientOptions& options = *services_.options;
    const SessionHost* host = services_.sessions;
    const ClientRequests* requests = services_.requests;
    if ((host && host->session()) || (requests && (requests->worldToOpen || requests->serverToJoin))) return;
    if (!reloadAndScreenChangeDone()) return;
    // A screen still reading in the background (the world list's scan) is waited for: the next
    // step may click what it shows once read.
    if (const MainLoopGui* gui = services_.gui; gui && gui->stack)
        for (const std::unique_ptr<Screen>& screen : *gui->stack)
            if (screen && screen->workingInBackground()) return;
    if (services_.audio && !services_.audioMuted && !audioReported_) return;
    const double now = scriptMilliseconds(tMs);
    if (now < 0) return;
    std::optional<double> due = scripted_.nextDueMs();
    if (options.capturePath) due = std::min(due.value_or(options.captureAfter * 1000.0), options.captureAfter * 1000.0);
    if (due && *due > now) scriptLeadMs_ += *due - now;
}

bool MainLoop::reloadAndScreenChangeDone() const {
    const MainLoopGui* gui = services_.gui;
    return (!services_.reloadIdle || services_.reloadIdle()) && !(gui && gui->navigator && gui->navigator->hasPending());
}

std::optional<std::chrono::nanoseconds> MainLoop::idleSleep(double tMs, double scriptMs) const {
    const ClientOptions& options = *services_.options;
    const SessionHost* host = services_.sessions;
    const ClientRequests* requests = services_.requests;
    if (scriptMs < 0 || !firstFrameDone_ || tMs - lastInputMs_ < 300 || briskScriptSetting()) return std::nullopt;
    if ((host && host->session()) || (requests && (requests->worldToOpen || requests->serverToJoin)))
        return std::nullopt;
    if (!reloadAndScreenChangeDone()) return std::nullopt;
    if ((services_.audio && !services_.audioMuted) || fpsTestRunning() || testCrashSetting()) return std::nullopt;
    // The next event and the capture, on the script's clock, from now.
    std::optional<double> due = scripted_.nextDueMs();
    if (options.capturePath) due = std::min(due.value_or(options.captureAfter * 1000.0), options.captureAfter * 1000.0);
    if (due) *due -= scriptMs + millisecondsBetween(frameStart_, Clock::now());
    return idleBackgroundSleep(due);
}

int MainLoop::run() {
    loopStart_ = Clock::now();
    frameStart_ = loopStart_;
    previousFrameStart_ = loopStart_;
    int exitCode = 0;
    while (frame(exitCode)) {
    }
    return exitCode;
}

bool MainLoop::frame(int& exitCode) {
    Window& window = *services_.window;
    const ClientOptions& options = *services_.options;
    const FrameSettings settings = services_.settings ? services_.settings() : FrameSettings{};

    // Close.
    if (window.shouldClose()) {
        if (services_.saveOptionsIfChanged) services_.saveOptionsIfChanged();
        exitCode = 0;
        return false;
    }
    // Real input: a screen change an event asks for is applied before the poll's next event.
    if (MainLoopGui* gui = services_.gui)
        pollBetweenScreenChanges(*gui, gui_, services_.sessions && services_.sessions->session(),
                                 [&window] { window.pollEvents(); });
    else
        window.pollEvents();

    // Time: t since the loop began, the frame time since the previous frame's start.
    const Clock::time_point now = Clock::now();
    const double t = millisecondsBetween(loopStart_, now);
    const double frameMs = millisecondsBetween(previousFrameStart_, now);
    const float ticks = float(frameMs / 50.0);
    previousFrameStart_ = now;
    frameStart_ = now;
    frameCpuStartMs_ = profiler::threadCpuMilliseconds();

    // A slow frame while playing, at most one line every 2 s.
    SessionHost* host = services_.sessions;
    GameSession* session = host ? host->session() : nullptr;
    if (session && host->worldReady() && frameMs > 250 && frameMs < 5000 && !window.isBackground() &&
        t - lastSlowFrameWarningMs_ > 2000) {
        lastSlowFrameWarningMs_ = t;
        log::logTagged(log::Warn, "perf", "a frame took %.0f ms (%s)", frameMs, host->statusText().c_str());
    }
    // Every frame over 50 ms while playing, for a debug log (the warning above is for the user).
    if (session && host->worldReady() && frameMs > 50)
        log::logTagged(log::Debug, "perf", "frame of %.1f ms", frameMs);

    // Crash test, once 4 s of frames have passed.
    if (t > 4000 && testCrashSetting()) runCrashTest(*testCrashSetting());

    // Music, and the outcome of the audio device's opening, once.
    if (services_.music) services_.music->update(ticks);
    if (services_.sounds) services_.sounds->update();
    if (services_.audio && !services_.audioMuted && !audioReported_) {
        if (services_.audio->isOpen()) {
            log::logMessage("audio: '%s' at %d Hz (ready %.0f ms after launch)\n", services_.audio->deviceName().c_str(),
                            services_.audio->sampleRate(), millisecondsSinceLaunch());
            audioReported_ = true;
        } else if (const std::string error = services_.audio->lastError(); !error.empty()) {
            log::logMessage("audio: unavailable (%s); continuing without sound\n", error.c_str());
            audioReported_ = true;
        }
    }

    // A minimised window draws nothing.
    int width = 0, height = 0;
    window.framebufferSize(width, height);
    if (width <= 0 || height <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }

    // Window settings.
    if (settings.vsync != lastVsync_) {
        window.setVsync(settings.vsync);
        lastVsync_ = settings.vsync;
    }
    if (settings.fullscreen != window.isFullscreen()) window.setFullscreen(settings.fullscreen);

    // GUI scale.
    guiSizeChanged_ = false;
    if (width != lastWidth_ || height != lastHeight_ || settings.guiScale != lastGuiScale_ || !firstFrameDone_) {
        gui_ = computeGuiSize(width, height, settings.guiScale);
        guiSizeChanged_ = true;
    }

    // A finished resource reload is uploaded and, in its last frame, applied.
    const bool reloaded = services_.updateReload && services_.updateReload();
    if (reloaded) trimWorkingSet();

    // The return to the title and the world asked for.
    sessionRequests();
    session = host ? host->session() : nullptr;

    // The screen change; the top screen follows the GUI size.
    MainLoopGui* gui = services_.gui;
    if (gui && gui->openModScreen) gui->openModScreen();
    if (gui && gui->stack && gui->navigator) {
        // Until the in-game screen lies under every screen of a played world, the world itself
        // is beneath the stack: the last screen over it may close.
        if (!applyScreenChange(*gui->stack, *gui->navigator, gui_, gui->hooks, session != nullptr)) {
            if (gui->hooks.updatePanoramaSpeed) gui->hooks.updatePanoramaSpeed();
            if ((guiSizeChanged_ || reloaded) && !gui->stack->empty())
                gui->stack->back()->resize(gui_.width, gui_.height);
        }
    }

    // Scripted input whose time has come takes the road of real input.
    ScriptedInputSink sink;
    sink.setCursorOverride = services_.setCursorOverride;
    sink.mouseButton = window.onMouseButton;
    sink.key = window.onKey;
    sink.character = window.onChar;
    sink.scroll = window.onScroll;
    sink.setRenderDistance = services_.setRenderDistance;
    sink.selectPacks = services_.selectPacks;
    sink.heldState = window.scriptedInput.data();
    if (gui && gui->stack && gui->navigator) sink.afterEvent = screenChangeBetweenEvents(*gui, gui_, session != nullptr);
    moveBriskScriptOn(t);
    const double scriptMs = scriptMilliseconds(t);
    const bool delivered = scriptMs >= 0 && scripted_.deliverDue(scriptMs, sink);
    if (delivered) lastInputMs_ = t;

    // The drag: the top screen hears the cursor while the left button is held.
    if (gui && gui->router) gui->router->drag();

    // The cursor is the world's exactly while the in-game screen is on top; the window's focus
    // lost there pauses the game (not in background and capture runs). The player ticks under the
    // in-game screen and the screens that keep the game going.
    window.beginFrame();
    const Clock::time_point updateStart = Clock::now();
    Screen* top = gui && gui->stack && !gui->stack->empty() ? gui->stack->back().get() : nullptr;
    const WorldScreenState world = worldScreenState(top, session != nullptr, window.isFocused(),
                                                    window.isBackground() || options.capturePath.has_value());
    if (world.pauseForFocusLoss) top->keyPressed(256, 0);
    if (host) window.setCursorCaptured(world.inGame);
    if (session) host->update(frameMs / 1000.0, world.inGame, world.keepsTicking, width, height);
    // A container the session opened shows its screen; one it closed takes its screen away.
    if (session && gui && gui->stack && gui->navigator) host->containerScreens(*gui->stack, *gui->navigator, gui_);
    // A lost connection goes back to the title with its notice (once: the return is then asked).
    if (session && services_.requests && !services_.requests->returnToTitle) {
        std::string reason = host->disconnectReason();
        if (!reason.empty()) {
            services_.requests->disconnect = DisconnectNotice{host->disconnectTitle(), std::move(reason)};
            services_.requests->returnToTitle = true;
        }
    }

    // The one-shots of a ready world, then the world under the GUI pass.
    const Clock::time_point worldStart = Clock::now();
    if (session) host->readyWorldOneShots();
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (session) host->render(width, height);
    const Clock::time_point guiStart = Clock::now();
    if (gui && gui->renderer && gui->graphics) drawGui(width, height, t, ticks);
    const Clock::time_point guiEnd = Clock::now();

    // Screenshot.
    bool screenshotDue = std::exchange(screenshotRequested_, false);
    if (services_.requests) screenshotDue = std::exchange(services_.requests->screenshot, false) || screenshotDue;
    if (screenshotDue) {
        takeScreenshot(width, height);
        messageEndMs_ = t + 5000;
    }

    // The cursor shape a hovered widget asked for.
    if (gui && gui->graphics) window.setCursorShape(gui->graphics->requestedCursor);

    // Start-up marks.
    if (services_.markStartupStep) {
        if (!firstFrameDone_) services_.markStartupStep("first frame");
        if (t > 3000 && !afterThreeSecondsDone_) {
            afterThreeSecondsDone_ = true;
            services_.markStartupStep("after 3 s");
        }
    }

    // Capture: the frame just drawn, before it is presented.
    const bool worldShown = session && host->worldDrawn(frameMs / 1000.0);
    if (worldShown && !worldDrawnAtMs_) worldDrawnAtMs_ = t;
    const bool farTerrainBuilt = options.captureFarTerrain && worldShown && host->farTerrainBuilt();
    const std::optional<double> nextEvent = scripted_.nextDueMs();
    const bool inputSettled =
        !delivered && !(nextEvent && *nextEvent <= options.captureAfter * 1000.0) && reloadAndScreenChangeDone();
    if (captureDue(options, {scriptMilliseconds(t), sessionEnded_ || (host && host->openFailed()), session != nullptr,
                             worldShown, farTerrainBuilt, inputSettled})) {
        exitCode = takeCapture(*options.capturePath, width, height);
        if (services_.saveOptionsIfChanged) services_.saveOptionsIfChanged();
        return false;
    }

    // The frame's CPU work, then the present and the frame's record.
    if (session) host->recordCpuWork(profiler::threadCpuMilliseconds() - frameCpuStartMs_);
    window.swapBuffers();
    if (session) {
        const Clock::time_point presented = Clock::now();
        host->recordFrame(float(frameMs), {float(millisecondsBetween(updateStart, worldStart)),
                                           float(millisecondsBetween(worldStart, guiStart)),
                                           float(millisecondsBetween(guiStart, guiEnd)),
                                           float(millisecondsBetween(guiEnd, presented))});
    }

    // Frames ahead.
    fences_.afterPresent(frameAheadLimit(frameAheadSetting(), window.isBackground(), window.isFocused(),
                                         settings.vsync, settings.maxFps));

    if (!firstFrameDone_) {
        window.show();
        if (services_.afterFirstFrame) services_.afterFirstFrame();
    }

    // A finished flight benchmark ends the run with its report.
    if (session && host->reportFinishedBenchmark()) {
        exitCode = 0;
        return false;
    }

    // Frame limit, measured from this frame's start; a background frame with nothing to show
    // before its next scripted event or capture sleeps until then.
    FrameSleep sleep = frameSleep(window.isBackground(), noPacingSetting(), window.isFocused(),
                                  settings.inactivityFpsLimit, settings.maxFps);
    if (sleep.kind == FrameSleep::Flat)
        if (const std::optional<std::chrono::nanoseconds> idle = idleSleep(t, scriptMs)) sleep.duration = *idle;
    sleepForFrame(sleep, frameStart_);

    lastWidth_ = width;
    lastHeight_ = height;
    lastGuiScale_ = settings.guiScale;
    firstFrameDone_ = true;
    return true;
}

void MainLoop::sessionRequests() {
    SessionHost* host = services_.sessions;
    ClientRequests* requests = services_.requests;
    if (!host || !requests) return;
    MainLoopGui* gui = services_.gui;
    ScreenStack* stack = gui ? gui->stack : nullptr;
    const auto titleIfEmpty = [this, stack] {
        if (!stack) return;
        if (stack->empty() && services_.showTitle) services_.showTitle();
        if (!stack->empty()) stack->back()->resize(gui_.width, gui_.height);
    };

    // Back to the title: the screens above the first go (top first), then the in-game screen
    // beneath them, then the session (which saves a local world).
    if (requests->returnToTitle) {
        requests->returnToTitle = false;
        // Every screen over a played world goes before its session (their menus are its own),
        // top first, each handing back what it holds of the session's state.
        const size_t keep = host->session() ? 0 : 1;
        while (stack && stack->size() > keep) {
            if (host->session()) stack->back()->sessionEnding();
            stack->pop_back();
        }
        host->endSession();
        if (services_.music) services_.music->setSituation(0);
        services_.window->setCursorCaptured(false);
        trimWorkingSet();
        if (requests->disconnect && stack && services_.showDisconnected) {
            if (stack->empty() && services_.showTitle) {
                services_.showTitle();
                if (!stack->empty()) stack->back()->resize(gui_.width, gui_.height);
            }
            services_.showDisconnected(*requests->disconnect, gui_.width, gui_.height);
        } else {
            titleIfEmpty();
        }
        requests->disconnect.reset();
        sessionEnded_ = true;
    }

    // The menus that led to a world go (the title screen is made anew at the return); the
    // in-game screen lies at the bottom of the stack while the world is played.
    const auto inGameOnly = [this, stack] {
        if (!stack) return;
        stack->clear();
        if (services_.showInGame) services_.showInGame();
        if (!stack->empty()) stack->back()->resize(gui_.width, gui_.height);
    };

    // A server; one that cannot be joined shows why over the screens that asked (the title
    // screen at least).
    if (requests->serverToJoin && !host->session()) {
        if (stack && gui->navigator) applyScreenChange(*stack, *gui->navigator, gui_, gui->hooks);
        switch (host->joinRequestedServer()) {
        case SessionHost::JoinResult::Joined: inGameOnly(); break;
        case SessionHost::JoinResult::Failed:
            titleIfEmpty();
            if (stack && gui->navigator) {
                stack->push_back(std::make_unique<DisconnectedScreen>(*gui->navigator, "connect.failed",
                                                                      host->failureText()));
                stack->back()->resize(gui_.width, gui_.height);
            }
            sessionEnded_ = true;
            break;
        case SessionHost::JoinResult::Abandoned:
            titleIfEmpty();
            break;
        case SessionHost::JoinResult::None: break;
        }
    }

    // A world: the screen that asked for it is closed or replaced beneath it first. One that
    // cannot be opened leaves the title screen. It waits for a resource reload under way (the
    // start-up reload of the chosen packs among them): the world's models and textures are built
    // from the sources in force when it opens.
    if (requests->worldToOpen && (!services_.reloadIdle || services_.reloadIdle())) {
        if (stack && gui->navigator) applyScreenChange(*stack, *gui->navigator, gui_, gui->hooks);
        if (host->openRequestedWorld()) {
            inGameOnly();
        } else if (!host->session()) {
            titleIfEmpty();
        }
    }
}

void MainLoop::drawGui(int width, int height, double t, float ticks) {
    MainLoopGui& gui = *services_.gui;
    gui.renderer->beginFrame(width, height, gui_.scale);
    gui.graphics->beginFrame(gui_.width, gui_.height, width, height);
    if (gui.options && gui.options->vignette) drawVignette(*gui.renderer, gui_.width, gui_.height);
    if (gui.stack && !gui.stack->empty()) {
        double x = 0, y = 0;
        if (gui.router) gui.router->guiCursor(x, y);
        gui.stack->back()->render(*gui.graphics, int(std::floor(x)), int(std::floor(y)), FrameTime{t, ticks});
    }
    if (gui.toast) gui.toast->render(*gui.graphics, t);
    if (fpsTestRunning()) drawFpsTestLabel(*gui.graphics);
    if (t < messageEndMs_ && gui.font) {
        const int w = gui.font->width(screenshotMessage_);
        const double remaining = messageEndMs_ - t;
        int textAlpha = 255, backgroundAlpha = 128;
        if (remaining < 1000) {
            textAlpha = int(remaining / 1000.0 * 255.0);
            backgroundAlpha = textAlpha * 128 / 255;
        }
        gui.renderer->fillRect(1, float(gui_.height - 49), float(w + 3), float(gui_.height - 38),
                               uint32_t(backgroundAlpha) << 24);
        gui.graphics->drawString(screenshotMessage_, 2, float(gui_.height - 47),
                                 (uint32_t(textAlpha) << 24) | 0xFFFFFF, true);
    }
    gui.renderer->endFrame();
}

void MainLoop::takeScreenshot(int width, int height) {
    const std::filesystem::path folder = services_.gameFolder / "screenshots";
    std::error_code error;
    std::filesystem::create_directories(folder, error);  // a failure shows as a failed write
    const std::filesystem::path file = screenshotPath(folder, localStamp("%Y-%m-%d_%H.%M.%S"));
    const bool saved = saveFramebufferPng(file, width, height);
    const char* key = saved ? "screenshot.success" : "screenshot.failure";
    const std::string translation = services_.translate ? services_.translate(key) : std::string();
    screenshotMessage_ = screenshotMessage(saved, translation, saved ? file.filename().string() : "could not write the file");
    log::logMessage("%s\n", screenshotMessage_.c_str());
}

}  // namespace drovik
