#pragma once
// launcher::App, the launcher's model and controller. It keeps the one state tree the page
// renders and pushes it whole to the page after every change, makes the replies to the page's
// requests, runs one background job at a time on a thread of its own (set-up, sign-in, launch,
// the demo), and works through a queue of mod tasks on a second thread.
//
// Threads: the UI thread builds the App, calls startJob, enqueueMods and, at the end, stop; the
// job thread and the mods thread reach the page and the window only through the hooks, which
// only queue work for the UI thread. stateMutex and modsMutex are never held together.
#include <atomic>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/byte_span.h"
#include "launcher/error.h"
#include "launcher/game_files.h"
#include "launcher/halvenor.h"
#include "launcher/modvane.h"
#include "launcher/stored_account.h"

namespace launcher {

class HttpClient;

// The factor applied to the demo's delays: DROVIK_LAUNCHER_MOCK_SPEED read once per process, as
// a decimal number but at least 0.001 (text that is not a number counts as 0); 1 when the
// variable is not set.
double mockSpeed();
// The rule above for one value of the variable (null: not set).
double mockSpeedFrom(const char* text);

// The mods folder ("mods" in the home folder) and the record of the mods installed through the
// launcher, "mods.json" in the home folder beside it.
std::filesystem::path modsDir();
std::filesystem::path modsJsonPath();

// A made-up mod of the demo catalogue; `categories` are names joined by ",", loaders among them.
struct DemoMod {
    const char* id;
    const char* title;
    const char* description;
    const char* author;
    int64_t downloads;
    const char* colour;
    const char* categories;
};
// The seven rows of the demo catalogue, in their order.
const std::vector<DemoMod>& demoMods();
// The row's icon: its title's eighth letter on a rounded square of its colour, as an SVG data
// address.
std::string demoModIcon(const DemoMod& mod);
// The answer of a demo search: the rows whose title and description hold the query (ASCII
// letters compared without case) and whose categories name the loader, from `offset`.
nlohmann::json demoSearch(const std::string& query, const std::string& loader, int32_t offset);
// The demo account's face: the built-in default face, made once.
std::string demoAvatar();
// The demo account: "DrovikPlayer" with a fixed id, a profile and the demo avatar.
nlohmann::json demoAccount();
// The sample client log the page shows in demo mode.
const std::string& demoLogText();

// The JSON form of a failure: {"code", "message"}.
nlohmann::json errorJson(const Error& e);
// The reply to one page request: {"id", "ok": true, "result"} and
// {"error": {"code", "message"}, "id", "ok": false}.
std::string okReply(const nlohmann::json& id, const nlohmann::json& result);
std::string errorReply(const nlohmann::json& id, const char* code, const std::string& message);

// A set-up step as the tree holds it: {"detail": "", "id", "label", "status": "pending"}.
nlohmann::json makeSetupStep(const std::string& id, const std::string& label);
// The set-up view with its five steps, all pending: "phase" "setup", "setup"."error" null.
void resetSetupState(nlohmann::json& state);

// True when the stored game token is reused for a launch: the account check was accepted, the
// token is not empty, its life is above 0 and more than 600 s of it are left at `now`.
bool canReuseGameToken(const StoredAccount& stored, bool checkAccepted, int64_t now);
// The client's argument list: the program, "--assets" <version folder>/assets, "--username",
// "--uuid", "--data" <tables> only when the tables lie in another folder than the version's,
// "--size" "1280x720".
std::vector<std::string> clientCommandLine(const std::filesystem::path& program,
                                           const std::filesystem::path& versionFolder, const std::string& name,
                                           const std::string& uuid,
                                           const std::optional<std::filesystem::path>& tables);

// The client's log for the page, from the logs folder: "latest.log" (any kind of entry), else
// the newest dated earlier log; its last 64 KiB, from the first line break of that tail, or a
// sentence when there is none. Never "launcher.log"; only the tail is read.
std::string clientLogText(const std::filesystem::path& logs);

class App {
public:
    using json = nlohmann::json;

    struct Options {
        std::string gameVersion;   // the game version installed and started ("26.3")
        TablesSource tables;       // where the data tables come from
        std::string clientId;      // the Halvenor application id; empty: sign-in not configured
        bool demo = false;         // demo mode
        std::string demoScenario;  // the demo scenario word; may be empty
        // The hosts of the online services: the process's serviceSettings() when null (the
        // shell's case); tests give their own. Must outlive the App.
        const ServiceSettings* services = nullptr;
    };

    // What the shell does for the App; any may be empty, and an empty hook is skipped. Each one
    // only queues work for the UI thread, except minimizeWindow and startWindowDrag, which are
    // called on it.
    struct Hooks {
        std::function<void(const std::string& text)> postToPage;
        std::function<void(bool minimized)> setMinimized;
        std::function<void()> closeWindow;
        std::function<void()> minimizeWindow;
        std::function<void()> startWindowDrag;
        std::function<void(const std::string& address, const std::string& redirect,
                           std::function<void(const std::string& url, const std::string& error)> done)>
            signInOpener;
        std::function<void()> signInCanceller;
    };

    // Builds the members and the initial tree; starts no thread and pushes nothing. `http` must
    // outlive the App; `clientProgram` stays valid for the whole process.
    App(HttpClient& http, Options options, Hooks hooks, ByteSpan clientProgram);
    // stop(), then the members.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The one way to change the state: runs `edit` on the live tree under stateMutex and hands
    // the whole tree to postToPage as {"event":"state","state":<tree>} before the lock is
    // released, so the page receives the snapshots in the order of their edits. An edit must not
    // call updateState, stateText or a hook, nor wait for another thread. When the edit (or the
    // writing) throws, nothing is pushed, the changes made so far stay, and the exception goes
    // to the caller.
    void updateState(const std::function<void(json&)>& edit);
    // The whole tree as JSON text.
    std::string stateText();

    // Sets "status" and "detail" of every set-up step with this id (one push, also when none has
    // it).
    void setStep(const std::string& id, const std::string& status, const std::string& detail);
    // The refusal ("no_services") of a use whose services are still the built-in placeholders
    // (for the installation also a data tables source without a checksum), naming the members
    // and how to set them; no failure when they are set.
    Error unsetServices(ServiceUse use) const;
    // Logs the failure and shows the sign-in view, signed out, with the error.
    void setAuthError(const Error& e);
    // A sign-in job's failure: after a Cancel, a sign-out or the launcher's end (whose requests
    // end "cancelled") only the signed-out view, else setAuthError.
    void endSignIn(const Error& e);
    // Logs the failure and records it under "game", with the status "ready" or "missing" from
    // what lies on disk.
    void setGameError(const Error& e);
    // The game's status and the progress of its current work; clears "game"."error".
    void setGameProgress(const std::string& status, const InstallProgress& p);
    // A failed set-up step: logged, the step in "error" with the message as detail, then the
    // error in "setup"."error" (two pushes).
    void failStep(const char* step, const Error& e);
    // The late reply to a request: {"id", "ok", "result"} or {"error", "id", "ok"} handed to
    // postToPage; nothing without that hook. Callable from any thread.
    void respond(const json& id, bool ok, const json& payload);

    // Starts `job` on a new thread unless a job runs (then false, and nothing happens). The
    // thread of the previous job is joined first and `cancel` is cleared. A job that throws a
    // std::exception is logged as "job '<name>' failed: <text>". Called on the UI thread only.
    bool startJob(const char* name, std::function<void()> job);
    // Queues a mod task for the mods thread (started on first use); tasks run one at a time in
    // order. Dropped after stop().
    void enqueueMods(std::function<void()> task);
    // Sets stopping, cancel and modsCancel, stops the mods thread (the running task finishes,
    // queued ones are dropped) and joins both threads. A second call only sets the flags again.
    void stop();

    // The page bridge: the immediate reply to one request of the page, or "" when it answers
    // later. UI thread only; never throws for malformed input.
    std::string handleMessage(const std::string& text);
    // The page reports it is ready: the settings and mods lists pushed, the boot on the first
    // call only. UI thread.
    void uiReady();
    // Where the player starts: the home view when the account check is fresh, else the silent
    // sign-in, or the set-up when it never completed or the client program differs.
    void beginBoot();
    // The first-run set-up in five steps, then the silent sign-in (job thread).
    void setupJob();
    // "ready" when the game files are ready, else "missing".
    std::string gameStatus();
    // The launch of the client (job thread; blocks while the client runs).
    void launchJob();
    // The sign-in jobs: the interactive one (refresh first, else the window), the silent renewal,
    // and the step from Halvenor tokens to the game account, stored account and state.
    void signInJob();
    void silentSignInJob();
    void finishSignIn(const HalvenorTokens& tokens);
    // The same for a job that began at the account epoch `epoch`.
    void finishSignIn(const HalvenorTokens& tokens, uint64_t epoch);
    // Sign-out's effect on the stored account: "account.bin" deleted, `avatar` cleared, a job's
    // later write refused (the account epoch moves on), the sign-in view pushed.
    void signOut();
    // The account epoch at a job's start, and the guarded write of "account.bin" (full form, or
    // the bare refresh token when `shortForm`): only while no sign-out came since `epoch`.
    uint64_t accountEpochNow();
    bool saveAccountGuarded(const StoredAccount& account, uint64_t epoch, bool shortForm = false);

    // Demo mode: `demo` set or a demo scenario given. Its jobs and mod tasks reach no network,
    // write no file and start no process.
    bool demoMode() const { return options.demo || !options.demoScenario.empty(); }

    // The mods lists of the tree: the members of "mods.json" whose plain file name lies in the
    // mods folder, and the jars of the mods folder that the optimisation-mod rule refuses ({} and
    // [] in demo mode). Any thread; they only read files.
    json installedMods();
    json blockedMods();
    // The mod tasks of the mods thread; each answers its request with respond().
    void searchModsTask(const json& id, int seq, const std::string& query, const std::string& loader, int32_t offset);
    void installModTask(const json& id, const std::string& projectId, const std::string& title, const std::string& loader);
    // A demo wait of the mods thread: `ms` times the demo factor (at least 1 ms) in slices of 50
    // ms, ended by modsCancel or stopping (then false).
    bool modsMockSleep(int ms);

    // Demo mode: the fixed state of a scenario; the demo jobs "boot", "signIn" and "launch"; a
    // demo wait of the job thread, in slices of 100 ms, ended by cancel or stopping (then false).
    void applyMockState(const std::string& scenario);
    void mockJob(const std::string& name);
    bool mockSleep(int ms);

    // The members, in construction order.
    HttpClient& http;
    const Options options;
    const Hooks hooks;
    const ByteSpan clientProgram;
    HalvenorAuth auth;  // with the service settings and the application id of `options`
    GameFiles files;  // the "game" folder of the home folder
    Modvane modvane;  // the catalogue at the services' API address

    std::mutex stateMutex;
    json state;  // always an object; guarded by stateMutex

    std::atomic<bool> cancel{false};      // the running job is asked to give up
    std::atomic<bool> stopping{false};    // the launcher is shutting down
    std::atomic<bool> jobRunning{false};  // a job's thread body is running
    std::atomic<bool> pageReady{false};   // the page has said it is ready
    std::thread jobThread;                // of the current or last job
    std::string avatar;                   // the account's face as a data address; under stateMutex

    std::mutex modsMutex;
    std::condition_variable modsWake;
    std::deque<std::function<void()>> modsQueue;  // under modsMutex
    std::thread modsThread;
    bool modsStop = false;  // under modsMutex
    std::atomic<int> searchSeq{0};
    std::atomic<bool> modsCancel{false};

    std::mutex accountMutex;  // every write and delete of "account.bin"
    uint64_t accountEpoch = 0;  // bumped by each sign-out; under accountMutex

    // Seams of the tests: Unix seconds now; the pause between set-up steps; the slices the launch
    // waited for the client; the sign-in's polls.
    std::function<int64_t()> unixNow = [] { return static_cast<int64_t>(std::time(nullptr)); };
    std::function<void(int milliseconds)> pause = [](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    std::atomic<uint32_t> launchWaitSlices{0};
    // The looks at the sign-in window's report and the flags, one per wait of at most 100 ms.
    std::atomic<uint32_t> signInPolls{0};
    // Every slice of a demo wait (job and mods threads, perhaps both at once).
    std::function<void(int milliseconds)> demoSleep = [](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };

private:
    void runMods();
    // A demo wait of `ms` times the demo factor (at least 1 ms) in slices of at most `slice` ms;
    // false as soon as `flag` or stopping is set before a slice.
    bool demoWait(int ms, int slice, const std::atomic<bool>& flag);
};

}  // namespace launcher
