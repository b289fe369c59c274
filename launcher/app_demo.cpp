// Demo mode: the fixed states of the scenarios and the demo jobs that play the page's views with
// made-up data at scalable intervals. Nothing here reaches the network, writes a file or starts
// a process; every wait goes through the App's demoSleep.
#include "launcher/app.h"
#include "launcher/avatar.h"
#include "launcher/zuriredev.h"

namespace launcher {
namespace app_demo {

using json = nlohmann::json;

// Plays the launcher's views with invented data. applyMockState puts the page into one fixed view
// named by a scenario, while mockJob runs on the job thread and moves the state through a boot, a
// sign-in or a launch. Both change the same state tree that the real jobs use, so the page needs
// no demo code of its own for these fields. Cancelling reaches mockJob through mockSleep, which
// watches the App's cancel flag.
constexpr const char* kDemoUuid = "5d8a2f3c9b1e4a7d8c6f0e2b1a3d4c5e";
constexpr uint64_t kDemoDownload = 360000000;
constexpr const char* kDemoLabel = "Downloading sounds and languages";

// The home view of the scenarios: signed in with the demo account, the game ready.
void demoHome(json& s) {
    s["phase"] = "home";
    s["auth"]["status"] = "signedIn";
    s["account"] = demoAccount();
    s["game"]["status"] = "ready";
}

}  // namespace app_demo

using namespace app_demo;

std::string demoAvatar() {
    // Built on the first call and kept, so later calls copy the same picture.
    static const std::string face = defaultAvatar();
    return face;
}

json demoAccount() { return {{"name", "DrovikPlayer"}, {"uuid", kDemoUuid}, {"hasProfile", true}, {"avatar", demoAvatar()}}; }

// The reference stays valid for the whole run because the text is static.
const std::string& demoLogText() {
    static const std::string text =
        "2026-11-14 18:02:19.150 INFO  [client] ---- Drovik 1.3.1 (Zuriredev Java 26.3) ----\n"
        "2026-11-14 18:02:19.412 INFO  [gpu] Mesa, llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 Mesa 22.3.6\n"
        "2026-11-14 18:02:19.588 INFO  [options] render distance 12 chunks, simulation distance 8, far terrain on (at 48 "
        "chunks)\n"
        "2026-11-14 18:02:29.903 INFO  [world] playing the world \"New World\" (survival)\n"
        "2026-11-14 18:02:31.093 INFO  [world] spawn area loaded in 1.19 s\n"
        "2026-11-14 18:02:31.377 INFO  [render] 144 fps, frame time 6.9 ms, 1289 of 1417 chunks drawn";
    return text;
}

// The set-up, sign-in and error scenarios are matched first. Each other name, a misspelt one
// included, starts from the demo home view, and the inner branches then change the part that makes
// that scenario differ.
void App::applyMockState(const std::string& scenario) {
    const Error noAccount = playError(2148916233, auth.settings);
    updateState([&](json& s) {
        if (scenario == "setup") {
            resetSetupState(s);
            const char* statuses[] = {"done", "done", "active", "pending", "pending"};
            // Both limits are needed: the first follows the steps really present in the state, the
            // second the five entries of statuses.
            for (size_t i = 0; i < s["setup"]["steps"].size() && i < 5; ++i) {
                json& step = s["setup"]["steps"][i];
                step["status"] = statuses[i];
                if (step["id"] == "folders") step["detail"] = "/home/you/.local/share/Drovik";
            }
        } else if (scenario == "signin") {
            s["phase"] = "signin";
        } else if (scenario == "waiting" || scenario == "device") {
            s["phase"] = "signin";
            s["auth"]["status"] = "waiting";
            s["auth"]["message"] = "Finish signing in in the Halvenor window.";
        } else if (scenario == "error") {
            s["phase"] = "signin";
            s["auth"]["error"] = errorJson(noAccount);
        } else {
            demoHome(s);
            json& game = s["game"];
            if (scenario == "missing") {
                game["status"] = "missing";
            } else if (scenario == "nodata") {
                game["data"] = false;
            } else if (scenario == "noprofile") {
                s["account"]["hasProfile"] = false;
            } else if (scenario == "installing") {
                game["status"] = "working";
                game["phase"] = "assets";
                game["label"] = kDemoLabel;
                // 151000000 of 360000000 bytes puts the progress at about 42 percent.
                game["done"] = 151000000;
                game["total"] = kDemoDownload;
            } else if (scenario == "running") {
                game["status"] = "running";
                game["label"] = "Drovik is running";
            }
        }
    });
}

// False tells the caller that the wait was cut short; mockJob leaves on it wherever a cancel has a
// state to go back to, and ignores it elsewhere.
bool App::mockSleep(int ms) { return demoWait(ms, 100, cancel); }

// The names here are not the job names: handleMessage runs "signIn" for both the signin and
// recheck jobs, and "boot" for setup. A name that matches no branch does nothing.
void App::mockJob(const std::string& name) {
    if (name == "boot") {
        updateState([](json& s) { resetSetupState(s); });
        for (const char* step : {"runtime", "folders", "client", "shortcut", "finish"}) {
            setStep(step, "active", "");
            // A cancel here leaves the current step active and the later ones untouched.
            if (!mockSleep(350)) return;
            setStep(step, "done", "");
        }
        updateState([](json& s) { s["phase"] = "signin"; });
    } else if (name == "signIn") {
        updateState([](json& s) {
            s["auth"]["error"] = nullptr;
            s["auth"]["status"] = "waiting";
            s["auth"]["message"] = "Finish signing in in the Halvenor window.";
        });
        if (!mockSleep(3500)) {
            // The message goes with the wait it asked for, as after a real sign-in's cancel.
            updateState([](json& s) {
                s["auth"]["status"] = "signedOut";
                s["auth"]["message"] = "";
            });
            return;
        }
        updateState([](json& s) {
            s["auth"]["status"] = "working";
            s["auth"]["message"] = "Checking your Zuriredev account\u2026";
        });
        // The result is not looked at: once the waiting view is over, the sign-in completes even
        // after a cancel.
        mockSleep(900);
        const json account = demoAccount();
        updateState([&](json& s) {
            avatar = account["avatar"].get<std::string>();
            s["phase"] = "home";
            s["auth"]["status"] = "signedIn";
            s["auth"]["message"] = "";
            s["account"] = account;
            // Starts as missing, so the home view first offers the download that the launch branch
            // plays.
            s["game"]["status"] = "missing";
        });
    } else if (name == "launch") {
        // Steps of 18000000 run from 0 to 360000000 inclusive, which makes 21 passes; the last one
        // shows the full bar. At 150 ms each that is 3150 ms before scaling.
        for (uint64_t done = 0; done <= kDemoDownload; done += kDemoDownload / 20) {
            setGameProgress("working", InstallProgress{"assets", kDemoLabel, done, kDemoDownload});
            if (!mockSleep(150)) {
                // A cancelled download goes back to missing without an error, as the real launch
                // does after a cancelled install.
                updateState([](json& s) { s["game"]["status"] = "missing"; });
                return;
            }
        }
        setGameProgress("working", InstallProgress{"start", "Starting Drovik", 0, 0});
        mockSleep(500);
        updateState([](json& s) { s["game"]["status"] = "running"; });
        // The window is minimised for the pretended run and brought back after it, in the same
        // order as in launchJob.
        if (hooks.setMinimized) hooks.setMinimized(true);
        mockSleep(4000);
        if (hooks.setMinimized) hooks.setMinimized(false);
        updateState([](json& s) { s["game"]["status"] = "ready"; });
    }
}

}  // namespace launcher
