#pragma once
// The run's game session as the main loop drives it: opening a world when one is asked for
// (making it first with "--new-world"), the command line's session options, the frame's update
// and drawing, the one-shots that wait for a ready world, the frame statistics, the flight
// benchmark's end, and the return to the title screen. The host owns at most one GameSession and
// keeps ScreenServices::session pointing at it. Main thread, GL context current.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/app/core/command_line.h"
#include "client/app/core/frame_rate_test.h"
#include "client/app/screen_services.h"
#include "client/net/server_address.h"

namespace drovik {

class GameSession;
class ResourceManager;
class ScreenNavigator;
class Window;
struct ClientRequests;
struct LevelInfo;
struct ScreenServices;

struct SessionHostSetup {
    ScreenServices* services = nullptr;
    // Where the "Could not open the world" dialog goes when a session cannot be made.
    ScreenNavigator* navigator = nullptr;
    const ResourceManager* resources = nullptr;
    Window* window = nullptr;
    ClientRequests* requests = nullptr;
    const ClientOptions* options = nullptr;
    std::filesystem::path gameFolder;
};

// "--new-world": the world "<saves>/<name>" made for this run when its level.dat does not exist
// (a survival world of normal difficulty with a random seed, features on, no bonus chest, the
// normal preset), with the line "made the world '<name>' for this run" or "could not create the
// world '<name>': <error>". An existing world is left as it is.
void makeWorldForRun(const std::filesystem::path& savesFolder, const std::string& name);

// The command line's "--gamemode" and "--cheats" over a world's level.
void applyLevelOverrides(const ClientOptions& options, LevelInfo& level);

// Where a join goes: the address by the server list's grammar (port 25565 when it names none); a
// text the grammar refuses is tried whole as a host name with port 25565, which the connection
// then cannot find.
ServerAddress joinTarget(const std::string& address);

class SessionHost {
public:
    explicit SessionHost(SessionHostSetup setup);
    // Destroys the session (a local world is saved).
    ~SessionHost();
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    GameSession* session() const { return session_.get(); }
    // The session's world is ready (false without a session).
    bool worldReady() const;
    // The session's status line; empty without a session.
    std::string statusText() const;
    // Opens the world that ClientRequests::worldToOpen names, when one is asked for; drops the
    // request while a session runs. True when a session was made in this call.
    bool openRequestedWorld();
    // Joins the server that ClientRequests::serverToJoin names, when one is asked for and no
    // session runs (the request waits for the session's end otherwise): Joined with the session
    // playing on it, Failed with the "cannot join" line logged and failureText() set for the
    // "connect.failed" screen, Abandoned when making the session threw (only logged).
    enum class JoinResult { None, Joined, Failed, Abandoned };
    JoinResult joinRequestedServer();
    // Why the last join failed.
    const std::string& failureText() const { return failureText_; }
    // After the session's update: the reason of a lost connection (empty while it lasts and in a
    // local world), and the title of its notice: "disconnect.lost" once the world had been
    // ready, else "connect.failed".
    std::string disconnectReason() const;
    const char* disconnectTitle() const;
    // Ends the session (saving a local world) and clears ScreenServices::session.
    void endSession();

    // The frame's session update; `inGame`: the in-game screen is on top; `keepsTicking`: another
    // screen is, under which the player keeps ticking (chat, switcher, containers, mod screens).
    // A death the session reports opens the death screen.
    void update(double frameSeconds, bool inGame, bool keepsTicking, int width, int height);
    // After the update, the session's container flags (read and cleared): an opened container's
    // screen goes on top of the stack (in place of a container screen on top), a closed one's
    // screen on top is removed (applyContainerFlags, the world beneath).
    void containerScreens(ScreenStack& stack, ScreenNavigator& navigator, const GuiSize& gui);
    // The one-shots of the command line that wait for a ready world: "--give", "--drop-from",
    // "--vitals", "--time" and "--edit", each once.
    void readyWorldOneShots();
    // Draws the world under the GUI pass.
    void render(int width, int height);
    // The world is ready and a frame has drawn the spawn area meshed (or 30 s have passed since
    // it became ready): what a capture of the world shows. Checked after the frame's drawing.
    bool worldDrawn(double frameSeconds);
    // The far terrain has every tile the last frame selected built and placed, and no build in
    // flight (also true when the world draws no far terrain): a capture of the horizon waits for
    // it ("--capture-far-terrain") instead of guessing how long a loaded machine takes.
    bool farTerrainBuilt() const;
    // The frame's CPU work into the smoothed value (and the benchmark's samples while it flies).
    void recordCpuWork(double milliseconds);
    // The frame into the ring of the last 600 and the frame-rate test's reading.
    void recordFrame(float frameMilliseconds, const std::array<float, FrameSamples::kPhases>& phases);
    // The flight benchmark has finished: its report is logged and standard output flushed. True
    // once that happened (the run then ends).
    bool reportFinishedBenchmark();
    // A world was asked for and could not be opened in this run.
    bool openFailed() const { return openFailed_; }

private:
    // A dialog over the screens: the title, the message with its first letter capitalised, and
    // "gui.done"; nothing without a navigator.
    void showProblem(const char* title, std::string message);

    SessionHostSetup setup_;
    std::unique_ptr<GameSession> session_;
    bool openFailed_ = false;
    std::string failureText_;
    bool timePending_ = false;
    bool vitalsPending_ = false;
    bool liftPending_ = false;
    bool editsDone_ = false;
    bool givesDone_ = false;
    bool drawn_ = false;
    double readySeconds_ = 0;
};

}  // namespace drovik
