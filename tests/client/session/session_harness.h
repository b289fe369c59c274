#pragma once
// The game session's test harness: the session fixture on disk, a scripted window, recorded
// sounds and log lines, and a real GameSession on the GL harness whose world renderer hands its
// jobs to the test, which runs them on demand.
//
//   class MyTest : public sessiontest::SessionTest {};
//   TEST_F(MyTest, Something) {
//       auto fixture = sessiontest::writeSessionFixture("something");   // every optional file
//       GameSession& s = start(fixture, sessiontest::makeWorld(fixture, "W", flatWorld()));
//       sessiontest::LogCapture log;
//       loadSpawnArea();                  // frames and jobs until `ready`
//       s.random.seed(7);                 // reseeded draws
//       window.hold(GLFW_KEY_W);          // scripted keys, buttons and cursor movement
//       s.update(0.05, true, 854, 480, false);
//       EXPECT_TRUE(log.contains("spawn area loaded"));
//   }
//
// The fixture folder holds the kit's data tables, the kit's world generation, the demo tree's
// day timeline and biomes with their underwater fog (the data folder), and the demo tree's block
// models and textures with the ten breaking-stage pictures (the assets folder). Each optional
// file has a switch, and one breaking stage can be written as bytes that are no image.
//
// A fixture with every file is the shared folder itself (the build writes it beside the test
// program, see CMakeLists.txt; a program without it writes one per process), with a game folder
// of its own: nothing may change the shared folder, and a test that changes its fixture's files
// asks for a copy of its own (FixtureOptions::writable, which any other option implies). The
// harness watches the shared folder and fails the test during which anything in it changed.
//
// The block registry is process-wide: the first session of a test program loads it from its
// fixture, and later sessions share it (every fixture holds the same kit tables).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/core/game_options.h"
#include "client/data/block_registry.h"
#include "client/resources/resource_manager.h"
#include "tests/kit/scoped_env.h"
#include "client/session/game_session.h"
#include "client/session/server_link.h"
#include "client/ui/screen_services.h"
#include "client/ui/window_input.h"
#include "client/world/level_info.h"
#include "client/world/new_world.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik::sessiontest {

namespace fs = std::filesystem;

// ---- the fixture on disk ----

struct FixtureOptions {
    bool behaviours = true;        // block-behaviours.json (the block behaviours and the plant rules)
    bool worldgen = true;          // the kit's world-generation tree (the game generator)
    bool dayTimeline = true;       // data/zuriredev/timeline/day.json
    bool biomeFog = true;          // the demo's biome files with their underwater fog (else the kit's)
    bool playerModels = true;      // entity-models.json with the kit's player models (and no mob's)
    bool fallbackSkin = true;      // the wide fallback skin among the demo's default skins
    bool breakingTextures = true;  // textures/block/destroy_stage_0..9.png
    int missingStage = -1;         // a breaking stage whose picture is left out
    int undecodableStage = -1;     // a breaking stage written as bytes that are no image
    bool writable = false;         // a copy of its own, whose files the test may change
    bool operator==(const FixtureOptions&) const = default;
};

struct SessionFixture {
    fs::path root;    // the data folder (the data tables and the game's "data" tree)
    fs::path assets;  // root / "assets"
    fs::path game;    // the game folder (saves, drovik_cache), always the fixture's own
};

// A fixture: the shared folder with a fresh game folder, or with any option a fresh copy below
// the temporary folder.
SessionFixture writeSessionFixture(const std::string& name, const FixtureOptions& options = {});
// Writes every file a fixture may hold into `root` (the build's shared folder; the tests' when
// the build did not make it).
void writeFullFixture(const fs::path& root);
// Writes the build's shared folder at `folder` (replacing it whole), with a stamp that names this
// program's file: a rebuilt program writes its own or, without it, a folder per process.
void writeBuildsFixture(const fs::path& folder);
// What changed in the shared folder since the last call ("<path>: <change>"); a change also
// makes the next fixtures use a folder written afresh.
std::vector<std::string> sharedFixtureChanges();
// The picture of a breaking stage below an assets folder, and its bytes in the fixture: 16 x 16
// black with alpha 20 + 20 x stage.
fs::path breakingStageFile(const fs::path& assets, int stage);
std::string breakingStagePng(int stage);

// The settings of a flat world (the simple terrain) and of a normal one (the game generator), in
// survival. A test wanting another game mode sets LevelInfo::gameType of the world it made.
NewWorldSettings flatWorld();
NewWorldSettings normalWorld();
// Makes the world with createWorld in the fixture's saves and reads its level.dat back.
LevelInfo makeWorld(const SessionFixture& fixture, const std::string& folder, const NewWorldSettings& settings,
                    int64_t seed = 1);

// ---- input, sounds and the log ----

// The default bindings of "key.attack" and "key.use": the left and right mouse buttons.
constexpr int kAttackButton = 0;
constexpr int kUseButton = 1;

// The window of a session under test: keys and buttons held by the test, cursor movement handed
// out once by the next cursorDelta, a fixed framebuffer size.
class ScriptedWindow final : public WindowInput {
public:
    bool isKeyDown(int key) const override { return keys.count(key) != 0; }
    bool isMouseButtonDown(int button) const override { return buttons.count(button) != 0; }
    void cursorDelta(double& dx, double& dy) override;
    void framebufferSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void cursorPosition(double& x, double& y) const override {
        x = cursorX;
        y = cursorY;
    }

    void hold(int key) { keys.insert(key); }
    void release(int key) { keys.erase(key); }
    void holdButton(int button) { buttons.insert(button); }
    void releaseButton(int button) { buttons.erase(button); }
    // Movement the next cursorDelta reports.
    void moveCursor(double dx, double dy) {
        pendingX += dx;
        pendingY += dy;
    }

    std::set<int> keys;
    std::set<int> buttons;
    double pendingX = 0;
    double pendingY = 0;
    int cursorReads = 0;  // cursorDelta calls so far
    double cursorX = 0;   // the cursor's position in window pixels
    double cursorY = 0;
    int width = 854;
    int height = 480;
};

// A block name the registry does not know while this lives (the registry is the process's: the
// name goes back afterwards).
struct HiddenBlock {
    HiddenBlock(BlockRegistry& registry, const std::string& name)
        : registry(registry), name(name), index(registry.blockIndex.at(name)) {
        registry.blockIndex.erase(name);
    }
    ~HiddenBlock() { registry.blockIndex[name] = index; }
    BlockRegistry& registry;
    std::string name;
    int32_t index;
};

struct RecordedSound {
    std::string event;
    int category = 0;
    float volume = 0;
    float pitch = 0;
};

// The log lines written from its construction on, each as its text after the level and tag
// ("spawn found: ..."), with the tag kept apart.
class LogCapture {
public:
    LogCapture();
    struct Line {
        std::string tag;
        std::string text;
    };
    std::vector<Line> lines() const;
    // The texts that begin with `prefix`.
    std::vector<std::string> starting(const std::string& prefix) const;
    bool contains(const std::string& part) const;

private:
    std::string marker_;
};

using kit::runSelf;

// ---- a server that records what the session asks of it ----

// The requests in order, each as a line: "dig 0 1 2 3 face 4", "swing", "attack 7",
// "interact 7 0.5 1.2 0.1 crouching 0", "use on 1 2 3 face 2 at 0.5 1 0.25", "use item 90 0",
// "action 5", "command time set day", "chat hello" (numbers through %g).
class RecordingServer final : public ServerLink {
public:
    std::vector<std::string> requests;
    std::map<int32_t, RemoteEntity> entityRecords;
    std::map<std::string, PaintingSize> variants;
    std::vector<std::string> enchantmentNames;

    void sendDigging(int32_t status, int32_t x, int32_t y, int32_t z, int face) override;
    void sendSwing() override { requests.push_back("swing"); }
    void sendAttack(int32_t entityId) override { requests.push_back("attack " + std::to_string(entityId)); }
    void sendInteract(int32_t entityId, double dx, double dy, double dz, bool crouching) override;
    void sendUseItemOn(int32_t x, int32_t y, int32_t z, int face, double cx, double cy, double cz) override;
    void sendUseItem(float yaw, float pitch) override;
    void sendPlayerAction(int32_t status) override { requests.push_back("action " + std::to_string(status)); }
    void sendChatCommand(const std::string& command) override { requests.push_back("command " + command); }
    void sendChatMessage(const std::string& text) override { requests.push_back("chat " + text); }
    const std::map<int32_t, RemoteEntity>& entities() const override { return entityRecords; }
    const std::map<std::string, PaintingSize>& paintingVariants() const override { return variants; }
    const std::vector<std::string>& enchantments() const override { return enchantmentNames; }

    // The requests that begin with `prefix`.
    std::vector<std::string> starting(const std::string& prefix) const;
};
// Runs a python3 script of tests/client/session with `input` on its standard input; its
// standard output (empty when python3 could not run it).
std::string runPython(const std::string& script, const std::string& input);

// ---- the session on the GL harness ----

struct RecordedJob {
    float priority = 0;
    std::function<void()> run;
};

// The online services of every session test (the session's own skin fetcher asks them for a
// profile when the services carry a player id): a port of 127.0.0.1 that nothing listens on,
// unless a test points them at a stand-in of its own.
class SessionTest : public gltest::GlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Constructs the session over the fixture: the services with `options` (render distance 2
    // and far terrain off unless the test sets otherwise before) and the recording sound function, the fixture's resources, the scripted window; the world renderer's jobs go
    // to `jobs`. A second call replaces the session.
    GameSession& start(const SessionFixture& fixture, const LevelInfo& level);
    // A fixture (`fixture`, from `fixtureOptions`) and a flat survival world in it (the simple
    // terrain: quick to load) with the game mode set to `gameMode`, its session started;
    // playFlat also loads it.
    GameSession& startFlat(int32_t gameMode = 0);
    GameSession& playFlat(int32_t gameMode = 0);
    // playFlat, then the player stands on the ground at (0.5, feet, 0.5) (`feet` the block row of
    // the spawn), the session's random is seeded with `seed` and the sounds so far are forgotten.
    GameSession& playStanding(int32_t gameMode, uint32_t seed);
    // The recorded sounds of that event.
    size_t soundsNamed(const std::string& event) const;
    // Destroys the session (before the GL context goes).
    void stop();
    // Runs the recorded jobs in submission order; jobs they submit wait for the next call. The
    // number run.
    size_t runJobs();
    // Frames of `frameSeconds` (in game, nothing on top), each followed by the jobs it asked
    // for, until `ready` or `maxFrames`; true when ready.
    bool loadSpawnArea(double frameSeconds = 0.05, int maxFrames = 400);
    // One frame with the framebuffer of the window.
    void frame(double seconds, bool inGame = true, bool keepsTicking = false);
    // The number of threads of the process (the entries of /proc/self/task).
    static int threadCount();

    // Scenes over the running session: a state from its text, a block written through the
    // renderer alone (no follow-ups; nothing when it already is that state), the block at a position, the player put at a position
    // (its previous one too, so nothing interpolates), and the session playing as on a server
    // that records its requests in `server`.
    Block state(const char* text) const;
    void place(int x, int y, int z, const char* text);
    Block at(int x, int y, int z) const;
    void stand(double x, double y, double z);
    void playOnServer();

    int feet = 0;  // set by playStanding
    kit::ScopedEnv serviceHosts;  // restored after the test
    SessionFixture fixture;
    FixtureOptions fixtureOptions;  // startFlat's (writable: the test changes the fixture's files)
    GameOptions options;
    ScreenServices services;
    std::optional<ResourceManager> resources;
    ResourceSourceList resourceSources;  // the sources of the next start's resource manager
    ScriptedWindow window;
    std::vector<RecordedSound> sounds;
    std::vector<RecordedJob> jobs;
    RecordingServer server;
    std::vector<std::string> chat;  // every chat message the session said, oldest first
    std::unique_ptr<GameSession> session;
};

// ---- benchmarks ----

using BenchClock = std::chrono::steady_clock;
// Microseconds since `start`.
inline double usSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::micro>(BenchClock::now() - start).count();
}
// The middle of `values` (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A session for a benchmark's main, with no test around it: a GL context of 854 x 480 on
// $DISPLAY, a fresh fixture named `name` with the world `folder` made from `settings` and `seed`,
// the options (render distance `renderDistance`), the services, the fixture's resources and the
// scripted window, then the session over them. The members are in construction order.
struct BenchSession {
    BenchSession(const std::string& name, const std::string& folder, const NewWorldSettings& settings,
                 int renderDistance, int64_t seed = 1);
    // Frames of 16 ms in game, each followed by `pauseMs` of sleep (the world renderer's workers
    // run meanwhile), until the spawn area is ready; throws when it is not within `maxFrames`.
    GameSession& loaded(int maxFrames = 4000, int pauseMs = 0);

    gltest::GlContext context;
    SessionFixture fixture;
    LevelInfo level;
    GameOptions options;
    ScreenServices services;
    ResourceManager resources;
    ScriptedWindow window;
    std::vector<std::string> chat;  // every chat message the session said, oldest first
    std::unique_ptr<GameSession> session;
};

}  // namespace drovik::sessiontest
