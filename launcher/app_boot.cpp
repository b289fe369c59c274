// The App's boot once the page is ready, and the first-run set-up job.
#include <cstdlib>
#include <system_error>

#include "launcher/app.h"
#include "launcher/client_program.h"
#include "launcher/launcher_settings.h"
#include "launcher/runtime_setup.h"
#include "launcher/util.h"

namespace launcher {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

}  // namespace

// Takes the launcher from a loaded page to its first view. uiReady fills in the mods lists on each
// call and lets the first call go on to beginBoot, which picks one route: the demo, the home view
// straight from a stored account check, a silent sign-in job, or the set-up job. setupJob works
// through its steps in order and ends in the silent sign-in itself.
std::string App::gameStatus() { return gameFilesReady(files, options.gameVersion) ? "ready" : "missing"; }

void App::uiReady() {
    log("the UI is ready after " + std::to_string(static_cast<long long>(uptimeMs())) + " ms");
    json installed = installedMods(), blocked = blockedMods();
    // exchange returns the old value, so just one call sees false and boots, even if two arrive
    // together.
    if (pageReady.exchange(true)) {
        // A reloaded page: the lists are read again; nothing boots again.
        updateState([&](json& s) {
            s["mods"]["installed"] = std::move(installed);
            s["mods"]["blocked"] = std::move(blocked);
        });
        return;
    }
    const bool keepOpen = settingsKeepOpen(loadSettings());
    updateState([&](json& s) {
        s["settings"]["keepOpen"] = keepOpen;
        s["mods"]["installed"] = std::move(installed);
        s["mods"]["blocked"] = std::move(blocked);
    });
    beginBoot();
}

void App::beginBoot() {
    if (demoMode()) {
        if (!options.demoScenario.empty()) applyMockState(options.demoScenario);
        else startJob("mock", [this] { mockJob("boot"); });
        return;
    }
    const json settings = loadSettings();
    // Set-up is skipped once setupJob has stored version 1 and the client check passes; if either
    // condition fails, the whole set-up runs again.
    if (settingsSetupVersion(settings) > 0 && clientIsCurrent(homeDir(), clientProgram)) {
        json account;
        // An accepted check is not enough by itself: without a stored refresh token the silent
        // sign-in job is started instead.
        if (readAccountCheck(settings, account, unixNow()) && !readAccount(accountPath()).refresh.empty()) {
            log("the account was checked less than a day ago: going straight to the home screen");
            const std::string status = gameStatus();
            const bool data = installedTablesDir(files, options.gameVersion).has_value();
            updateState([&](json& s) {
                avatar = account["avatar"].get<std::string>();
                s["phase"] = "home";
                s["auth"]["status"] = "signedIn";
                s["auth"]["message"] = "";
                s["auth"]["error"] = nullptr;
                s["account"] = account;
                s["game"]["status"] = status;
                s["game"]["data"] = data;
                s["game"]["error"] = nullptr;
            });
            return;
        }
        startJob("signin", [this] { silentSignInJob(); });
        return;
    }
    startJob("setup", [this] { setupJob(); });
}

void App::setupJob() {
    updateState([](json& s) { resetSetupState(s); });
    setStep("runtime", "active", "");
    pause(140);
    if (!webView2RuntimeInstalled()) {
        const Error missing{"webview", "The WebView2 runtime is missing."};
        setStep("runtime", "error", missing.message);
        updateState([&](json& s) { s["setup"]["error"] = errorJson(missing); });
        return;
    }
    setStep("runtime", "done", "WebView2 is installed");
    setStep("folders", "active", "");
    pause(140);
    const fs::path home = homeDir();
    std::error_code failure;
    for (const char* name : {"client", "game", "logs", "webview"}) {
        std::error_code error;
        fs::create_directories(home / name, error);
        // The first failure is kept apart because each pass has its own error code; the remaining
        // folders are still tried, and a folder that exists already is no error.
        if (error && !failure) failure = error;
    }
    if (failure) return failStep("folders", {"disk", "Cannot create " + home.string() + ": " + failure.message()});
    setStep("folders", "done", home.string());
    setStep("client", "active", "");
    const ClientResult client = installClient(home, clientProgram);
    if (!client.ok) return failStep("client", client.error);
    pause(140);
    setStep("client", "done", "");
    setStep("shortcut", "active", "");
    pause(140);
    const char* own = std::getenv("DROVIK_LAUNCHER_HOME");
    // A set variable, even an empty one, skips the shortcut; one that cannot be made also shows as
    // skipped and does not stop the set-up.
    if (own) setStep("shortcut", "skipped", "");
    else setStep("shortcut", createStartMenuShortcut() ? "done" : "skipped", "");
    setStep("finish", "active", "");
    // Stored after the steps that can fail: an early return above leaves the old value, so an
    // unfinished first run starts set-up again.
    updateSettings([](json& s) { s["setupVersion"] = 1; });
    pause(140);
    setStep("finish", "done", "");
    // Called directly because this job still holds jobRunning, so startJob would refuse a second
    // one.
    silentSignInJob();
}

}  // namespace launcher
