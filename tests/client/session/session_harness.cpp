/*
 * Builds the world a session test runs in: a data and assets folder on disk, a real game session
 * over it, and recorders for its jobs, sounds, chat, log lines and server requests. A fixture with
 * every file present points at one shared folder, which inotify watches so that a stray write
 * fails a test; other fixtures are copies trimmed by their options. The usual path is fixture,
 * world, session, then frames alternating with recorded jobs until the spawn area is ready. The
 * shared folder, its watch and the list of folders to delete are process-wide, while the recorders
 * belong to one test or benchmark.
 */
#include "tests/client/session/session_harness.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "client/app/core/log.h"
#include "client/data/block_outlines.h"
#include "client/data/collision_shapes.h"
#include "tests/client/net/test_server.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_entity_models.h"
#include "tests/kit/kit_textures.h"
#include "tests/kit/kit_worldgen.h"
#include "tools/demo/demo_hud.h"
#include "tools/demo/demo_models.h"
#include "tools/demo/demo_sky.h"
#include "tools/demo/demo_textures.h"

namespace drovik::sessiontest {

namespace {

// The folders the fixtures of this process wrote, removed when it ends.
struct MadeFolders {
    std::vector<fs::path> folders;
    ~MadeFolders() {
        // Errors are swallowed because a destructor at process exit must not throw; a folder
        // already gone is no problem.
        std::error_code ignored;
        for (const fs::path& f : folders) fs::remove_all(f, ignored);
    }
};
// A function-local static is built at its first use and destroyed at normal exit, so a process
// that is killed leaves its folders behind.
MadeFolders& madeFolders() {
    static MadeFolders made;
    return made;
}

// Watches every folder below a root for changes (inotify); `ok` false when the system gave none.
class FolderWatch {
public:
    // inotify does not descend into subfolders, so each existing folder gets its own watch. A
    // folder created later has none, but its creation is reported by its parent's watch.
    explicit FolderWatch(const fs::path& root) {
        // Non-blocking, so that the read in changes() fails once the queue is empty instead of
        // waiting for the next event.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return;
        // Opening and reading are left out: sessions read the shared folder all the time, and only
        // alterations count.
        constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                      IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
        std::error_code error;
        const auto watch = [&](const fs::path& folder) {
            const int wd = inotify_add_watch(fd_, folder.c_str(), kChanges);
            if (wd < 0) return false;
            folders_[wd] = folder;
            return true;
        };
        ok_ = watch(root);
        // Stops at the first folder that cannot be watched, for example at the system's watch
        // limit. A partly watched tree leaves `ok_` false, and writeSessionFixture then hands out
        // copies instead of the shared folder.
        for (auto it = fs::recursive_directory_iterator(root, error); ok_ && !error && it != fs::end(it);
             it.increment(error))
            if (it->is_directory(error)) ok_ = watch(it->path());
        ok_ = ok_ && !error;
    }
    ~FolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice.
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool ok() const { return ok_; }
    // The changes since the last call, each as "<path>: <what>".
    std::vector<std::string> changes() {
        std::vector<std::string> out;
        alignas(inotify_event) char buffer[16384];
        // Reading drains the queue, so each change is reported by one call and not again by the
        // next.
        for (ssize_t n; fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events have no fixed size: the name follows the header, and `len` counts its
                // padding too, so the step must include both.
                at += ssize_t(sizeof(inotify_event) + event->len);
                // The kernel sends this when a watch ends, such as after its folder was deleted;
                // the deletion has an event of its own.
                if (event->mask & IN_IGNORED) continue;
                // A queue overflow carries the descriptor -1, which is in no map entry, and so
                // reads "?: too many changes".
                fs::path path = folders_.count(event->wd) ? folders_[event->wd] : fs::path("?");
                // An event about the watched folder itself carries no name, and the path stays the
                // folder's.
                if (event->len > 0) path /= event->name;
                out.push_back(path.string() + ": " + describe(event->mask));
            }
        }
        return out;
    }

private:
    // One event may carry several bits, whose names are joined by commas. Bits without a name
    // here, such as the one marking a folder, add nothing, so a new folder reads just "created".
    static std::string describe(uint32_t mask) {
        std::string what;
        const std::pair<uint32_t, const char*> names[] = {
            {IN_MODIFY, "written"}, {IN_ATTRIB, "attributes changed"}, {IN_CLOSE_WRITE, "closed after writing"},
            {IN_MOVED_FROM, "moved away"}, {IN_MOVED_TO, "moved in"}, {IN_CREATE, "created"}, {IN_DELETE, "deleted"},
            {IN_DELETE_SELF, "deleted"}, {IN_MOVE_SELF, "moved"}, {IN_Q_OVERFLOW, "too many changes"}};
        for (const auto& [bit, name] : names)
            if (mask & bit) what += (what.empty() ? "" : ", ") + std::string(name);
        return what;
    }

    // -1 while inotify gave no descriptor; changes() then returns an empty list.
    int fd_ = -1;
    bool ok_ = false;
    std::map<int, fs::path> folders_;
};

// The folder of the build's shared folder that holds the caches of its block tables.
constexpr const char* kBlockCaches = "block-caches";

// The identity of this program's file: its size and modification time.
std::string programIdentity() {
    // stat follows the link to the program's file. Failure gives an empty identity, which
    // buildsFolder never accepts as a match.
    struct stat st {};
    if (stat("/proc/self/exe", &st) != 0) return "";
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// The folder the build wrote for this very program (its stamp names the program's identity),
// or nothing.
std::optional<fs::path> buildsFolder() {
#ifdef DROVIK_SESSION_FIXTURE_DIR
    const fs::path folder = DROVIK_SESSION_FIXTURE_DIR;
    std::error_code error;
    if (!fs::is_regular_file(folder / "stamp", error)) return std::nullopt;
    const std::string identity = programIdentity();
    // The whole stamp must equal the identity, so a rebuilt program, with another size or time,
    // does not take a folder written for its predecessor.
    if (!identity.empty() && kit::readTextFile(folder / "stamp") == identity) return folder;
#endif
    return std::nullopt;
}

// The folder every fixture shares: the build's, or one written by this process (the demo
// textures alone take seconds to encode under the sanitizers), watched for changes.
struct SharedFixture {
    fs::path root;
    std::unique_ptr<FolderWatch> watch;
    bool changed = false;  // the next use writes a folder afresh
};

// The root is chosen at the first call and again after a change. References to the result stay
// valid, but `root` and `watch` may be replaced by a later call.
SharedFixture& sharedFixture() {
    static SharedFixture shared;
    if (shared.root.empty() || shared.changed) {
        shared.watch.reset();
        // After a change the build's folder is not considered again; this process writes its own.
        std::optional<fs::path> built = shared.changed ? std::nullopt : buildsFolder();
        if (built) {
            shared.root = *built;
        } else {
            shared.root = kit::freshFolder("session-fixture");
            // Listed before it is filled, so that a failure halfway through the writing still gets
            // it removed.
            madeFolders().folders.push_back(shared.root);
            writeFullFixture(shared.root);
        }
        // The watch starts after the files are written, or the fixture's own writing would count
        // as changes.
        shared.watch = std::make_unique<FolderWatch>(shared.root);
        shared.changed = false;
    }
    return shared;
}

// Every file in, as the shared folder has them (whether the test may change them is apart).
bool allFiles(FixtureOptions o) {
    // Levelled out before the comparison, which covers every field: an option added to the struct
    // later is taken into account here by itself.
    o.writable = false;
    return o == FixtureOptions{};
}

// Reports without ending the test. It goes through sharedFixture(), so even a test that uses no
// fixture has the shared folder set up by its TearDown.
void failOnSharedChanges() {
    for (const std::string& change : sharedFixtureChanges())
        ADD_FAILURE() << "the shared session fixture changed: " << change
                      << " (a test that changes its fixture's files asks for a copy: FixtureOptions::writable)";
}

}  // namespace

void writeFullFixture(const fs::path& root) {
    kit::writeDataFolder(root);
    kit::writeWorldgenFolder(root);
    // Written after the kit's files on purpose: where both have a path, the demo's text replaces
    // the kit's. The biomeFog switch of writeSessionFixture undoes this for the biomes.
    for (const auto& [path, text] : demo::demoDayDataFiles()) kit::writeTextFile(root / path, text);
    const fs::path assets = root / "assets";
    for (const auto& [path, text] : demo::demoModelFiles()) kit::writeTextFile(assets / path, text);
    for (const auto& [path, bytes] : demo::demoTextureFiles()) kit::writeTextFile(assets / path, bytes);
    for (const auto& [path, bytes] : demo::demoCelestialFiles()) kit::writeTextFile(assets / path, bytes);
    for (int stage = 0; stage < 10; ++stage) kit::writeTextFile(breakingStageFile(assets, stage), breakingStagePng(stage));
    kit::writeTextFile(assets / "zuriredev/lang/en_us.json", kit::kitEnglishTexts());
    // The player's models (no mob's) and the default skins.
    kit::writeEntityModels(root, kit::kitPlayerModels());
    for (const auto& [path, bytes] : demo::demoHudFiles())
        if (path.find("/entity/player/") != std::string::npos) kit::writeTextFile(assets / path, bytes);
}

void writeBuildsFixture(const fs::path& folder) {
    // Everything is made beside the target and moved in at the end, so a failure while loading the
    // tables leaves the old folder as it was. Leftovers of an interrupted run are cleared first.
    const fs::path made = folder.string() + ".new";
    fs::remove_all(made);
    fs::create_directories(made);
    writeFullFixture(made);
    // The caches of the block tables, which a process's first session reads instead of the data
    // files (the loading itself is the data tests'): valid while the files keep their times.
    std::string error;
    const fs::path caches = made / kBlockCaches;
    const std::shared_ptr<BlockRegistry> blocks = BlockRegistry::loadFromGameData(made, caches, error);
    if (!blocks) throw std::runtime_error(error);
    if (!CollisionShapes::loadFromGameData(made, caches, *blocks, error)) throw std::runtime_error(error);
    if (!BlockOutlines::loadFromGameData(made, caches, *blocks, error)) throw std::runtime_error(error);
    // The stamp comes last, once all tables have loaded, so a stamped folder is a complete one. It
    // names the running program, so the tests that use the folder must be that same program.
    kit::writeTextFile(made / "stamp", programIdentity());
    // A folder cannot be renamed onto one that still has entries, so the old one goes first.
    fs::remove_all(folder);
    fs::rename(made, folder);
}

std::vector<std::string> sharedFixtureChanges() {
    SharedFixture& shared = sharedFixture();
    std::vector<std::string> changes = shared.watch->changes();
    if (!changes.empty()) {
        // The folder is not rewritten here but at the next sharedFixture() call, which also drops
        // the old watch and with it the event for the stamp removed below.
        shared.changed = true;
        // The build's folder is not what the build wrote any more: no later process takes it.
        std::error_code ignored;
        if (shared.root == buildsFolder()) fs::remove(shared.root / "stamp", ignored);
    }
    return changes;
}

fs::path breakingStageFile(const fs::path& assets, int stage) {
    return assets / "zuriredev/textures/block" / ("destroy_stage_" + std::to_string(stage) + ".png");
}

std::string breakingStagePng(int stage) {
    // Alpha runs from 20 at stage 0 to 200 at stage 9 (20 + 20 x 9), which fits the byte and gives
    // each stage a picture of its own.
    return kit::pngBytes(kit::solidImage(16, 16, {0, 0, 0, uint8_t(20 + 20 * stage)}));
}

SessionFixture writeSessionFixture(const std::string& name, const FixtureOptions& options) {
    // Runs before the shared folder is fetched: changes made so far are reported now, and the
    // fetch below then gets a freshly written folder instead of the altered one.
    failOnSharedChanges();
    const SharedFixture& shared = sharedFixture();
    SessionFixture f;
    // Without a working watch a change would go unseen, so every fixture becomes a copy then.
    if (allFiles(options) && !options.writable && shared.watch->ok()) {
        f.root = shared.root;
        f.assets = f.root / "assets";
        // Sessions save worlds and caches here, which keeps their writes out of the shared folder.
        f.game = kit::freshFolder("session-" + name + "-game");
        madeFolders().folders.push_back(f.game);
        // Until the process holds its block tables, the build's caches of them.
        std::error_code error;
        if ((!sharedBlockRegistry() || !collisionShapesLoaded() || !blockOutlinesLoaded()) &&
            fs::is_directory(f.root / kBlockCaches, error)) {
            fs::create_directories(f.game / "drovik_cache");
            // Copied rather than used in place, so that a loader rewriting a cache touches the
            // game folder's file and not the shared one.
            for (const auto& entry : fs::directory_iterator(f.root / kBlockCaches))
                fs::copy_file(entry.path(), f.game / "drovik_cache" / entry.path().filename());
        }
        return f;
    }
    f.root = kit::freshFolder("session-" + name);
    madeFolders().folders.push_back(f.root);
    f.assets = f.root / "assets";
    f.game = f.root / "game";
    fs::copy(shared.root, f.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(f.root / "stamp");
    // The caches belong to the folder they were made from; a session over the copy has to load the
    // copy's own, perhaps altered, data files. The stamp likewise speaks for the build's folder
    // alone.
    fs::remove_all(f.root / kBlockCaches);
    fs::create_directories(f.game);

    if (!options.behaviours) fs::remove(f.root / "block-behaviours.json");
    if (!options.worldgen) {
        // The world-generation tree but the biomes, which the day data shares.
        for (const auto& entry : fs::directory_iterator(f.root / "data/zuriredev/worldgen"))
            if (entry.path().filename() != "biome") fs::remove_all(entry.path());
    }
    if (!options.dayTimeline) fs::remove(f.root / "data/zuriredev/timeline/day.json");
    if (!options.playerModels) fs::remove(f.root / "entity-models.json");
    if (!options.fallbackSkin) fs::remove(f.assets / "zuriredev/textures/entity/player/wide/steve.png");
    if (!options.biomeFog) {
        // The biome files the demo day data gave their underwater fog go back to the kit's own
        // (or go, where the kit has none).
        const std::string biomes = "data/zuriredev/worldgen/";
        for (const auto& [path, text] : demo::demoDayDataFiles()) {
            if (path.rfind(biomes + "biome/", 0) != 0) continue;
            fs::remove(f.root / path);
            // With the world-generation tree switched off, the kit's biomes are not put back and
            // the demo's simply go.
            if (!options.worldgen) continue;
            // Kit paths start below the worldgen folder: "biome/x.json" becomes
            // "data/zuriredev/worldgen/biome/x.json" before it is compared with the demo's path.
            for (const auto& [kitPath, kitText] : kit::worldgenKitFiles())
                if (biomes + kitPath == path) kit::writeTextFile(f.root / path, kitText);
        }
    }
    for (int stage = 0; stage < 10; ++stage) {
        const fs::path file = breakingStageFile(f.assets, stage);
        // The default of -1 matches no stage. If one stage is named as both missing and
        // undecodable, missing wins.
        if (!options.breakingTextures || stage == options.missingStage) fs::remove(file);
        else if (stage == options.undecodableStage) kit::writeTextFile(file, "not a picture");
    }
    return f;
}

NewWorldSettings flatWorld() {
    NewWorldSettings s;
    s.name = "Flat";
    s.worldPreset = 1;
    return s;
}

NewWorldSettings normalWorld() {
    NewWorldSettings s;
    s.name = "Normal";
    s.worldPreset = 0;
    return s;
}

// A failure is recorded but does not end the test: the caller goes on with a default LevelInfo.
LevelInfo makeWorld(const SessionFixture& fixture, const std::string& folder, const NewWorldSettings& settings,
                    int64_t seed) {
    std::string error;
    const fs::path saves = savesFolderFor(fixture.game);
    if (!createWorld(saves, folder, settings, seed, 0, error)) {
        ADD_FAILURE() << "createWorld: " << error;
        return LevelInfo{};
    }
    std::optional<LevelInfo> info = readLevelInfo(saves / folder);
    if (!info) {
        ADD_FAILURE() << "level.dat of " << folder << " unreadable";
        return LevelInfo{};
    }
    return *info;
}

void ScriptedWindow::cursorDelta(double& dx, double& dy) {
    // Counts every call, also one that reports no movement. Several moveCursor calls before it add
    // up: 3 and then 4 are handed out as 7.
    ++cursorReads;
    dx = pendingX;
    dy = pendingY;
    pendingX = 0;
    pendingY = 0;
}

// ---- the log ----

LogCapture::LogCapture() {
    // The counter gives each capture its own marker, so captures alive at the same time find their
    // own starting points.
    static std::atomic<int> next{0};
    marker_ = "log capture " + std::to_string(next++);
    log::logTagged(log::Debug, "test", "%s", marker_.c_str());
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::vector<Line> out;
    // Lines are skipped until the marker turns up, and the marker itself is left out. Once newer
    // lines have pushed it out of the log's recent ones, the result is empty, so a capture should
    // not span very long output.
    bool after = false;
    for (const std::string& line : log::recentLines(log::RecentLineCount)) {
        // "<date> <time> <LEVEL> [tag] text"
        const size_t open = line.find(" [");
        const size_t close = open == std::string::npos ? std::string::npos : line.find("] ", open);
        if (close == std::string::npos) continue;
        // In "I [net] up", `open` is 1 and `close` is 6: the tag is the 3 characters from 3,
        // "net", and the text begins at 8, "up". Lines without a tag were passed over above.
        Line l{line.substr(open + 2, close - open - 2), line.substr(close + 2)};
        if (!after) {
            after = l.tag == "test" && l.text == marker_;
            continue;
        }
        out.push_back(std::move(l));
    }
    return out;
}

// The log is read anew at each call, so the answer covers lines written up to now, not up to the
// capture's construction.
std::vector<std::string> LogCapture::starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const Line& l : lines())
        if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    return out;
}

bool LogCapture::contains(const std::string& part) const {
    for (const Line& l : lines())
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

// ---- the session ----

void SessionTest::SetUp() {
    // Set before any session exists, so a profile or skin request meets a refused connection
    // instead of a real service.
    const std::string closed = "https://127.0.0.1:" + std::to_string(net::testing::closedPort());
    for (const char* service : {"DROVIK_SESSION_SERVICE", "DROVIK_ZURIREDEV_SERVICES", "DROVIK_TEXTURE_SERVICE"})
        serviceHosts.set(service, closed.c_str());
    GlTest::SetUp();
    // The base may skip or fail the test, and the setup of the session's services ends with it.
    if (IsSkipped() || HasFatalFailure()) return;
    options.renderDistance = 2;
    options.lodsEnabled = false;  // far terrain's builds only where a test asks for them
    // The services hold a pointer, so a test can still alter `options` before it calls start.
    services.options = &options;
    services.playSound = [this](const std::string& event, int category, float volume, float pitch) {
        sounds.push_back({event, category, volume, pitch});
    };
}

void SessionTest::TearDown() {
    stop();
    // Checked after the session is destroyed, so that files its destructor writes count for this
    // test too.
    failOnSharedChanges();
    GlTest::TearDown();
}

GameSession& SessionTest::start(const SessionFixture& fixture, const LevelInfo& level) {
    // The old session holds references to the resource manager that emplace destroys below, so it
    // must go first.
    stop();
    services.gameDir = fixture.game;
    resources.emplace(fixture.assets, resourceSources);
    resources->setDataRoot(fixture.root);
    session = std::make_unique<GameSession>(services, *resources, window, level);
    chat.clear();
    // Attached after construction, so chat said by the constructor is not recorded. `sounds` is
    // neither cleared here nor in stop, and carries over from an earlier session.
    session->chatTrace = [this](const std::string& text) { chat.push_back(text); };
    // Nothing runs these jobs by itself: a test that calls frame without runJobs sees no results
    // from them.
    session->worldRenderer.jobSink = [this](float priority, std::function<void()> job) {
        jobs.push_back({priority, std::move(job)});
    };
    return *session;
}

GameSession& SessionTest::startFlat(int32_t gameMode) {
    fixture = writeSessionFixture("flat", fixtureOptions);
    LevelInfo level = makeWorld(fixture, "Flat", flatWorld());
    // Changes the LevelInfo in memory; the level.dat on disk keeps survival.
    level.gameType = gameMode;
    return start(fixture, level);
}

GameSession& SessionTest::playFlat(int32_t gameMode) {
    GameSession& s = startFlat(gameMode);
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(loadSpawnArea()) << "the spawn area did not load";
    return s;
}

GameSession& SessionTest::playStanding(int32_t gameMode, uint32_t seed) {
    GameSession& g = playFlat(gameMode);
    // floor, not a plain cast, which would round towards zero: a height of -59.5 is in row -60,
    // while the cast gives -59.
    feet = int(std::floor(g.player.position.y));
    stand(0.5, feet, 0.5);
    g.player.onGround = true;
    // Seeded after the loading, whose frames may draw from the same random; earlier seeding would
    // make later draws depend on how many frames the loading took.
    g.random.seed(seed);
    sounds.clear();
    return g;
}

size_t SessionTest::soundsNamed(const std::string& event) const {
    return size_t(std::count_if(sounds.begin(), sounds.end(), [&](const RecordedSound& s) { return s.event == event; }));
}

void SessionTest::stop() {
    // The jobs are dropped without being run. Chat, sounds and resources stay, so a test can still
    // look at them afterwards.
    session.reset();
    jobs.clear();
}

size_t SessionTest::runJobs() {
    // The list is moved out because a job may submit others, and growing the vector would
    // invalidate the loop over it. Three jobs that each submit one return 3 and leave 3 waiting.
    // Priorities are recorded but do not affect the order.
    std::vector<RecordedJob> now = std::move(jobs);
    jobs.clear();
    for (RecordedJob& job : now) job.run();
    return now.size();
}

void SessionTest::frame(double seconds, bool inGame, bool keepsTicking) {
    session->update(seconds, inGame, window.width, window.height, keepsTicking);
}

bool SessionTest::loadSpawnArea(double frameSeconds, int maxFrames) {
    // Readiness is tested before each frame, so a ready session runs none; the return tests it
    // again for the last frame. The defaults allow 400 x 0.05 = 20 seconds of game time.
    for (int i = 0; i < maxFrames && !session->ready; ++i) {
        frame(frameSeconds);
        runJobs();
    }
    return session->ready;
}

int SessionTest::threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

std::string runPython(const std::string& script, const std::string& input) {
    const fs::path folder = kit::freshFolder("session-python");
    // The input goes through a file, so its text needs no quoting for the shell.
    kit::writeTextFile(folder / "in.txt", input);
    const std::string command = "python3 '" + std::string(DROVIK_SOURCE_DIR) + "/tests/client/session/" + script +
                                "' < '" + (folder / "in.txt").string() + "'";
    const std::string out = kit::commandOutput(command);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return out;
}

Block SessionTest::state(const char* text) const {
    const std::optional<Block> b = session->blockRegistry->parseState(text);
    EXPECT_TRUE(b) << text;
    // The failure above does not stop the test, so an unparsable text goes on as block 0.
    return b.value_or(0);
}

void SessionTest::place(int x, int y, int z, const char* text) {
    const Block b = state(text);
    // Equal blocks are not enough to skip: a position in a chunk that is not loaded also gets an
    // answer from getBlock, and only setBlock shows whether the write is possible. A failed ASSERT
    // leaves this function, not the calling test.
    if (at(x, y, z) == b && session->worldRenderer.world.findChunk(ChunkPos::ofBlock(x, z))) return;  // already so
    ASSERT_TRUE(session->worldRenderer.setBlock(x, y, z, b)) << text << " at " << x << " " << y << " " << z;
}

Block SessionTest::at(int x, int y, int z) const { return session->worldRenderer.world.getBlock(x, y, z); }

void SessionTest::stand(double x, double y, double z) {
    session->player.setPos(x, y, z);
    session->player.previousPosition = session->player.position;
}

// Holds for the current session alone: after another start it has to be called again.
void SessionTest::playOnServer() {
    session->multiplayerConnected = true;
    session->server = &server;
}

namespace {

// %g keeps six significant digits: 0.25 stays "0.25", but 1234567 becomes "1.23457e+06". Expected
// lines with large coordinates must be written that way, while ids and faces go through
// std::to_string and stay exact.
std::string numbers(std::initializer_list<double> values) {
    std::string out;
    char buffer[32];
    for (double v : values) {
        std::snprintf(buffer, sizeof buffer, "%g", v);
        out += (out.empty() ? "" : " ") + std::string(buffer);
    }
    return out;
}

}  // namespace

void RecordingServer::sendDigging(int32_t status, int32_t x, int32_t y, int32_t z, int face) {
    requests.push_back("dig " + numbers({double(status), double(x), double(y), double(z)}) + " face " +
                       std::to_string(face));
}

void RecordingServer::sendInteract(int32_t entityId, double dx, double dy, double dz, bool crouching) {
    requests.push_back("interact " + std::to_string(entityId) + " " + numbers({dx, dy, dz}) + " crouching " +
                       (crouching ? "1" : "0"));
}

void RecordingServer::sendUseItemOn(int32_t x, int32_t y, int32_t z, int face, double cx, double cy, double cz) {
    requests.push_back("use on " + numbers({double(x), double(y), double(z)}) + " face " + std::to_string(face) +
                       " at " + numbers({cx, cy, cz}));
}

void RecordingServer::sendUseItem(float yaw, float pitch) {
    requests.push_back("use item " + numbers({double(yaw), double(pitch)}));
}

std::vector<std::string> RecordingServer::starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& r : requests)
        if (r.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
}

BenchSession::BenchSession(const std::string& name, const std::string& folder, const NewWorldSettings& settings,
                           int renderDistance, int64_t seed)
    : context(854, 480),
      fixture(writeSessionFixture(name)),
      level(makeWorld(fixture, folder, settings, seed)),
      resources(fixture.assets, ResourceSourceList{}) {
    options.renderDistance = renderDistance;
    services.options = &options;
    services.gameDir = fixture.game;
    resources.setDataRoot(fixture.root);
    session = std::make_unique<GameSession>(services, resources, window, level);
    session->chatTrace = [this](const std::string& text) { chat.push_back(text); };
}

GameSession& BenchSession::loaded(int maxFrames, int pauseMs) {
    GameSession& s = *session;
    for (int i = 0; i < maxFrames && !s.ready; ++i) {
        // Each frame advances the game by 16 ms whatever time really passed, so 4000 frames are 64
        // seconds of game time. No job sink is set here, so the renderer's jobs are its workers'
        // to run, and a pause gives them time.
        s.update(0.016, true, 854, 480, false);
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    // An exception rather than a test failure, as a benchmark has no test around it.
    if (!s.ready) throw std::runtime_error("the spawn area did not load");
    return s;
}

}  // namespace drovik::sessiontest
