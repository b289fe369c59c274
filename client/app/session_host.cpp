/*
 * Builds, drives and ends the single running game session on behalf of the main loop. A request is
 * taken out of ClientRequests, turned into a LevelInfo and handed to a new GameSession, whose
 * pointer is published in ScreenServices and withdrawn again when the session goes. During play,
 * update advances the session, readyWorldOneShots applies command-line options once the world is
 * ready, and render draws it. worldDrawn and farTerrainBuilt then question the renderer so that a
 * capture can wait for a complete picture. The per-frame calls return early without a session, so
 * the loop may make them on the title screen too.
 */
#include "client/app/session_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <random>
#include <system_error>
#include <utility>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/app/screen_services.h"
#include "client/app/window.h"
#include "client/audio/music_manager.h"
#include "client/data/block_registry.h"
#include "client/net/server_address.h"
#include "client/render/lod/lod_renderer.h"
#include "client/resources/language.h"
#include "client/screens/confirm_screen.h"
#include "client/screens/container_screens.h"
#include "client/screens/remote_container_screen.h"
#include "client/screens/pause_death_screens.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/ui/screen_services.h"
#include "client/world/level_info.h"
#include "client/world/new_world.h"
#include "client/world/world_names.h"

namespace drovik {

namespace {

// A capture of a world that never finishes drawing its spawn area is taken after this long.
constexpr double kDrawnTimeLimitSeconds = 30.0;

// Wall-clock time, which can jump when the system clock is set: fit for stamping a world, not for
// measuring how long something took.
int64_t millisecondsSince1970() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void makeWorldForRun(const std::filesystem::path& savesFolder, const std::string& name) {
    std::error_code error;
    // The error_code overload keeps a file system error from throwing. Such an error counts as
    // "does not exist", so creation is tried and its own result is logged.
    if (std::filesystem::exists(savesFolder / std::filesystem::path(name) / "level.dat", error)) return;
    NewWorldSettings settings;
    settings.name = name;
    settings.seedText.clear();
    settings.gameMode = 0;
    settings.difficulty = 2;
    settings.generateFeatures = true;
    settings.bonusChest = false;
    settings.worldPreset = 0;
    std::string failure;
    std::filesystem::create_directories(savesFolder, error);  // a failure shows in createWorld's sentence
    // Seed 0: a run's world is the same world every time, so that a scripted walk meets the
    // same ground.
    if (createWorld(savesFolder, name, settings, 0, millisecondsSince1970(), failure))
        log::logMessage("made the world '%s' for this run\n", lossyUtf8(name).c_str());
    else
        log::logMessage("could not create the world '%s': %s\n", lossyUtf8(name).c_str(), failure.c_str());
}

// Runs on the LevelInfo in memory before the session is built from it; nothing is written to the
// world's folder here.
void applyLevelOverrides(const ClientOptions& options, LevelInfo& level) {
    if (options.gameMode) {
        level.gameType = *options.gameMode;
        level.gameTypeGiven = true;
    }
    // The option can switch commands on but not off: a world that already allows them keeps them
    // when it is absent.
    if (options.cheats) level.allowCommands = true;
}

// The options pointer is read here and again in later calls, so it must be non-null and outlive
// the host. Each pending flag copies has_value(), which is what lets readyWorldOneShots
// dereference those optionals without testing them again; the options must therefore not be
// emptied in between. Gives and edits are lists, where an empty one simply does nothing, so they
// need no such flag.
SessionHost::SessionHost(SessionHostSetup setup) : setup_(std::move(setup)) {
    const ClientOptions& o = *setup_.options;
    timePending_ = o.timeOfDay.has_value();
    vitalsPending_ = o.vitals.has_value();
    liftPending_ = o.dropFrom.has_value();
}

SessionHost::~SessionHost() {
    // The program ends: nothing is left to show a notice on (the log holds the reason).
    if (session_) session_->onEndSaveFailed = nullptr;
    // Called explicitly because the member's own destruction would leave ScreenServices::session
    // pointing at a destroyed session. The services must still exist at this point.
    endSession();
}

void SessionHost::showProblem(const char* title, std::string message) {
    if (!setup_.navigator) return;
    const Language* language = setup_.services->language;
    // Without a loaded language the key itself becomes the button's text, so the dialog can still
    // be shown.
    const auto translate = [language](const char* key) { return language ? language->translate(key) : std::string(key); };
    setup_.navigator->setScreen(problemDialog(*setup_.navigator, title, std::move(message), translate("gui.done"),
                                              translate("gui.cancel")));
}

bool SessionHost::worldReady() const { return session_ && session_->ready; }

std::string SessionHost::statusText() const { return session_ ? session_->statusText() : std::string(); }

void SessionHost::endSession() {
    if (!session_) return;
    // The shared pointer is cleared before the session is destroyed, so code that runs during the
    // destruction and looks there finds null instead of a half-destroyed object.
    setup_.services->session = nullptr;
    session_.reset();
    // The drawn state and its clock belong to one world. Left as they were, the next world would
    // count as drawn on its first ready frame.
    drawn_ = false;
    readySeconds_ = 0;
}

bool SessionHost::openRequestedWorld() {
    ClientRequests& requests = *setup_.requests;
    if (!requests.worldToOpen) return false;
    // The request is consumed before anything can fail, so a world that cannot be opened is
    // reported once and not tried again on each frame.
    const std::string name = std::move(*requests.worldToOpen);
    requests.worldToOpen.reset();
    const ClientOptions& o = *setup_.options;
    const std::filesystem::path saves = savesFolderFor(setup_.gameFolder);

    // A name that is not one folder of the saves folder opens nothing.
    if (!isPlainFolderName(name)) {
        log::logMessage("cannot open world '%s': no readable level.dat\n", lossyUtf8(name).c_str());
        openFailed_ = true;
        return false;
    }
    // Comes before readLevelInfo, which needs the level.dat that this may have just created. A
    // failed creation is caught by the missing level below.
    if (o.newWorld) makeWorldForRun(saves, name);
    std::optional<LevelInfo> level = readLevelInfo(saves / std::filesystem::path(name));
    if (!level) {
        log::logMessage("cannot open world '%s': no readable level.dat\n", lossyUtf8(name).c_str());
        openFailed_ = true;
        return false;
    }
    applyLevelOverrides(o, *level);
    // A running session is kept: the request is already gone, and openFailed_ stays as it was
    // because the world itself was readable.
    if (session_) return false;

    try {
        session_ = std::make_unique<GameSession>(*setup_.services, *setup_.resources, *setup_.window, *level);
        // Published before the camera, benchmark and loading options are applied, so the catch
        // below has to withdraw it as well as destroy the session.
        setup_.services->session = session_.get();
        GameSession& s = *session_;
        // A test run never writes the world (DROVIK_SAVE forces it, see saveWorld).
        s.saveEnabled = !o.capturePath && !o.benchSeconds;
        // The save as the world closes that does not land is told over the title screen.
        s.onEndSaveFailed = [this](const std::string& reason) {
            showProblem("Could not save the world",
                        reason + ". The changes since the world's last written save are lost.");
        };
        if (o.camera)
            s.placeCamera(o.camera->x, o.camera->y, o.camera->z, float(o.camera->yaw), float(o.camera->pitch));
        if (o.benchSeconds) s.startFlightBenchmark(*o.benchSeconds);
        // A minimum for the loading time, set before the first update of the session can run.
        if (o.holdLoading) s.minLoadSeconds = *o.holdLoading;
    } catch (const std::exception& failure) {
        log::logMessage("could not start the world: %s\n", failure.what());
        setup_.services->session = nullptr;
        session_.reset();
        openFailed_ = true;
        // The player is told why, over the screen that asked (or the title screen).
        showProblem("Could not open the world", failure.what());
        return false;
    }
    // Creative worlds have their own music.
    if (setup_.services->musicManager) setup_.services->musicManager->setSituation(level->gameType == 1 ? 2 : 1);
    log::logMessage("playing world '%s' (%s, seed %lld)\n", level->levelName.c_str(),
                    level->worldType != 0 ? "hills" : "flat", static_cast<long long>(level->seed));
    return true;
}

// A refused text becomes the host unchanged, and the port keeps the default that ServerAddress
// gives itself. The caller thus gets a target in either case, and a bad address surfaces later as
// a failed connection.
ServerAddress joinTarget(const std::string& address) {
    if (std::optional<ServerAddress> parsed = parseServerAddress(address)) return *parsed;
    ServerAddress target;
    target.host = address;
    return target;
}

SessionHost::JoinResult SessionHost::joinRequestedServer() {
    ClientRequests& requests = *setup_.requests;
    if (!requests.serverToJoin || session_) return JoinResult::None;
    const std::string address = std::move(*requests.serverToJoin);
    requests.serverToJoin.reset();
    const ServerAddress target = joinTarget(address);

    // A server has no level.dat to read here, so the level is filled in by hand: the host name
    // stands in for both the world's name and its folder.
    LevelInfo level;
    level.remote = true;
    level.levelName = target.host;
    level.folderName = target.host;
    level.gameType = 0;
    std::string error;
    try {
        session_ = std::make_unique<GameSession>(*setup_.services, *setup_.resources, *setup_.window, level);
        const ClientOptions& o = *setup_.options;
        // An empty user name on the command line counts as not given and falls back to the
        // services' player name.
        const std::string user = o.username && !o.username->empty() ? *o.username : setup_.services->playerName;
        // The session is published only after the connection call succeeds; until then other code
        // sees no session. A false return falls through to the failure path below the catch, with
        // the reason in error.
        if (session_->connectRemote(target.host, target.port, user, error)) {
            setup_.services->session = session_.get();
            session_->saveEnabled = false;  // a server's world is never saved
            if (o.holdLoading) session_->minLoadSeconds = *o.holdLoading;
            if (setup_.services->musicManager) setup_.services->musicManager->setSituation(1);
            return JoinResult::Joined;
        }
    } catch (const std::exception& failure) {
        log::logMessage("could not start the session: %s\n", failure.what());
        session_.reset();
        setup_.services->session = nullptr;
        // failureText_ is not touched on this path, so it may still hold the text of an earlier
        // failed join. Callers should read it only after Failed.
        return JoinResult::Abandoned;
    }
    log::logMessage("cannot join %s:%d: %s\n", target.host.c_str(), target.port, error.c_str());
    session_.reset();
    setup_.services->session = nullptr;
    failureText_ = error;
    return JoinResult::Failed;
}

std::string SessionHost::disconnectReason() const {
    return session_ && session_->multiplayer ? session_->disconnectReason : std::string();
}

const char* SessionHost::disconnectTitle() const {
    return session_ && session_->readyOnce ? "disconnect.lost" : "connect.failed";
}

void SessionHost::update(double frameSeconds, bool inGame, bool keepsTicking, int width, int height) {
    if (!session_) return;
    // The two flags are made exclusive: with the in-game screen on top the last argument is false
    // even if the caller passed keepsTicking as true.
    session_->update(frameSeconds, inGame, width, height, keepsTicking && !inGame);
    // The death screen's request is read once.
    if (session_->deathScreenRequested && setup_.navigator && setup_.services)
        setup_.navigator->setScreen(std::make_unique<DeathScreen>(*setup_.navigator, *setup_.services));
    // Cleared even when no screen could be opened, so a request does not linger and open the death
    // screen at a later time.
    session_->deathScreenRequested = false;
}

void SessionHost::containerScreens(ScreenStack& stack, ScreenNavigator& navigator, const GuiSize& gui) {
    if (!session_) return;
    ScreenServices& services = *setup_.services;
    // The factory captures both references from this call, so it must not be kept beyond it.
    applyContainerFlags(
        stack, session_->containerOpened, session_->containerClosedByServer,
        [&navigator, &services]() -> std::unique_ptr<Screen> { return makeRemoteContainerScreen(navigator, services); },
        gui, true);
}

// The done and pending flags live in the host, not in the session: a second world opened in the
// same run does not get these options again. Each flag is changed before its work, so an exception
// midway does not cause a repeat.
void SessionHost::readyWorldOneShots() {
    if (!session_ || !session_->ready) return;
    GameSession& s = *session_;
    const ClientOptions& o = *setup_.options;
    // "--give", in command-line order, once.
    if (!givesDone_) {
        givesDone_ = true;
        for (const std::string& give : o.giveItems)
            if (!s.giveItemSpec(give)) log::logMessage("--give: no item called '%s'\n", give.c_str());
    }
    if (liftPending_) {
        liftPending_ = false;
        // The lift is relative to where the player stands: at y 64 with a drop of 20 the player is
        // put at y 84. Fall distance is zeroed so the fall counts from the new height.
        s.player.setPos(s.player.position.x, s.player.position.y + *o.dropFrom, s.player.position.z);
        s.player.fallDistance = 0;
    }
    if (vitalsPending_) {
        vitalsPending_ = false;
        s.health = o.vitals->health;
        // The option carries no maximum health or saturation, so both get fixed values and a run
        // starts from the same state whatever the world had saved.
        s.maxHealth = 20;
        s.foodLevel = int32_t(o.vitals->food);
        s.saturation = 5;
        s.xpLevel = int32_t(o.vitals->level);
        s.xpProgress = o.vitals->progress;
    }
    if (timePending_) {
        timePending_ = false;
        s.dayTime = *o.timeOfDay;
        // Freezing keeps the requested time in place; otherwise it would only be the starting
        // point.
        s.timeFrozen = true;
    }
    // "--edit X,Y,Z,STATE": texts that do not read or name no block are skipped.
    if (!editsDone_) {
        editsDone_ = true;
        for (const std::string& edit : o.edits) {
            int x = 0, y = 0, z = 0;
            char text[64] = {};
            // "1,64,-3,stone" gives x 1, y 64, z -3 and the text "stone". The last field runs to
            // the next white space, so commas inside a block state stay part of it. The width 63
            // leaves room for the terminating zero in text[64].
            if (std::sscanf(edit.c_str(), "%d,%d,%d,%63s", &x, &y, &z, text) != 4) continue;
            if (const std::optional<Block> state = s.blockRegistry->parseState(text)) s.setBlock(x, y, z, *state);
        }
        // The frame that ended the loading cast its look ray before these blocks were there: the
        // frame drawn now (a capture's, when the loading outlasted --capture-after) targets them.
        if (!o.edits.empty()) s.castLookRay();
    }
}

void SessionHost::render(int width, int height) {
    if (session_) session_->render(width, height);
}

bool SessionHost::worldDrawn(double frameSeconds) {
    if (!session_ || !session_->ready) return false;
    if (drawn_) return true;
    GameSession& s = *session_;
    // One frame adds at most kMaxFrameStep, so a single long stall while the world loads cannot
    // use up the time limit at once; a negative time adds nothing.
    readySeconds_ += std::clamp(frameSeconds, 0.0, kMaxFrameStep);
    // The loading waits for the spawn area's sections meshed (a server's: those it sent); a frame
    // that drew the spawn area's chunks and the eyes' section meshed is what a capture shows.
    const WorldRenderer& r = s.worldRenderer;
    // The render distance caps the radius because chunks beyond it may not get meshed, and waiting
    // for them would last until the time limit.
    const int radius = std::min(std::clamp(s.options().renderDistance, 2, 32), kSpawnAreaRadius);
    const Camera eye = s.viewCamera();
    // Floor before the shift keeps negative positions in the right chunk: x -0.5 floors to -1 and
    // -1 >> 4 is -1, whereas a plain cast would give 0 and thus chunk 0.
    const int cx = int(std::floor(eye.x)) >> 4, cz = int(std::floor(eye.z)) >> 4;
    // A noClip player may have the eyes in a section that is not meshed, so that check is skipped
    // for them.
    bool meshed = s.player.noClip || r.isSectionMeshed(int(std::floor(eye.x)), int(std::floor(eye.y)), int(std::floor(eye.z)));
    // Tests a disc of chunks around the eyes, not a square: with radius 2 the offset (2,0) gives 4
    // <= 4 and counts, (2,1) gives 5 and does not. The first missing chunk ends both loops through
    // the meshed flag.
    for (int dz = -radius; meshed && dz <= radius; ++dz)
        for (int dx = -radius; meshed && dx <= radius; ++dx)
            if (dx * dx + dz * dz <= radius * radius && !r.isChunkMeshed(ChunkPos{cx + dx, cz + dz})) meshed = false;
    // Latched: later calls return true straight away, even if the player moves on to chunks
    // without meshes, until endSession resets it.
    drawn_ = meshed || readySeconds_ >= kDrawnTimeLimitSeconds;
    return drawn_;
}

bool SessionHost::farTerrainBuilt() const {
    if (!session_ || !session_->ready) return false;
    const LodRenderer* lods = session_->worldRenderer.lods.get();
    // Absent or disabled far terrain counts as built, so a capture waiting for it is not held up
    // forever.
    return !lods || !lods->enabled() || lods->selectionBuilt();
}

void SessionHost::recordCpuWork(double milliseconds) {
    if (!session_) return;
    GameSession& s = *session_;
    // An exponential average in which 0 means "no sample yet", so the first one is taken whole.
    // After 10 ms, a frame of 30 ms gives 0.05 * 30 + 0.95 * 10 = 11 ms.
    s.cpuMs = s.cpuMs == 0 ? milliseconds : 0.05 * milliseconds + 0.95 * s.cpuMs;
    // The benchmark's frames, the one that ended the flight included.
    FlightBenchmark& b = s.flightBenchmark;
    // CPU samples may not outnumber frame samples, which keeps the two lists the same length at
    // most and stops the recording once the flight has added its last frame.
    if ((b.running || b.finished) && b.cpuMs.size() < b.frameMs.size()) b.cpuMs.push_back(float(milliseconds));
}

void SessionHost::recordFrame(float frameMilliseconds, const std::array<float, FrameSamples::kPhases>& phases) {
    if (!session_) return;
    session_->frameSamples.record(frameMilliseconds, phases);
    // Read after the frame has been recorded; the test gets the session's own fps and frame time,
    // not the raw argument.
    fpsTestSetReading(session_->fps, session_->frameMs);
}

// The finished flag is not cleared here, so a further call would log the report again: the caller
// has to stop after true.
bool SessionHost::reportFinishedBenchmark() {
    if (!session_ || !session_->flightBenchmark.finished) return false;
    for (const std::string& line : session_->flightReport()) log::logMessage("%s\n", line.c_str());
    // Output to a pipe or file is usually buffered in full, so the flush gets the report out
    // before the run ends.
    std::fflush(stdout);
    return true;
}

}  // namespace drovik
