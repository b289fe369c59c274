// The App's state tree, its setters and the reply texts.
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "launcher/app.h"
#include "launcher/json_text.h"
#include "launcher/service_settings.h"
#include "launcher/util.h"

namespace launcher {
namespace {

using json = nlohmann::json;

constexpr const char* kLauncherVersion = "1.4.0";

// The set-up steps in their order: id and the sentence shown.
constexpr const char* kSetupSteps[][2] = {
    {"runtime", "Checking the web runtime"},
    {"folders", "Creating the launcher's folders"},
    {"client", "Installing the Drovik client"},
    {"shortcut", "Adding the launcher to the applications menu"},
    {"finish", "Finishing up"},
};

// Runs while the App is still being constructed, as the initializer of its state. It may read only
// members that are set up by then: options, clientProgram, auth and files.
json initialTree(const App& app) {
    const App::Options& o = app.options;
    // Either demo option makes this true, and it then stands first in the tests for the data and
    // the sign-in set-up, so the demo looks at neither the disk nor the services for them.
    const bool mock = o.demo || !o.demoScenario.empty();
    const bool data = mock || installedTablesDir(app.files, o.gameVersion).has_value();
    return json{
        {"phase", "boot"},
        {"app",
         {{"version", kLauncherVersion},
          {"mock", mock},
          {"gameVersion", o.gameVersion},
          {"clientBundled", !app.clientProgram.empty()},
          {"gameDir", app.files.versionDir(o.gameVersion).string()},
          {"platform", "linux"}}},
        {"setup", {{"steps", json::array()}, {"error", nullptr}}},
        {"auth",
         {{"configured", mock || (!app.auth.clientId.empty() && !app.unsetServices(ServiceUse::signIn).failed())},
          {"status", "signedOut"},
          {"message", ""},
          {"error", nullptr}}},
        {"account", nullptr},
        {"game",
         {{"status", "unknown"},
          {"phase", ""},
          {"label", ""},
          {"done", 0u},
          {"total", 0u},
          {"error", nullptr},
          {"version", o.gameVersion},
          {"data", data}}},
        {"settings", {{"keepOpen", true}}},
        {"mods",
         {{"dir", modsDir().string()},
          {"gameVersion", o.gameVersion},
          {"installed", json::object()},
          {"busy", json::object()},
          {"blocked", json::array()}}},
    };
}

}  // namespace

// No text means normal speed, 1. The whole text must be a finite number: "0.5" gives 0.5, while
// "2x", "" and "inf" are taken as 0. Zero, negative and tiny values are raised to 0.001, so the
// result is always positive.
double mockSpeedFrom(const char* text) {
    if (!text) return 1;
    double value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) value = 0;
    return value < 0.001 ? 0.001 : value;
}

// The environment is read once, on the first call; a later change of the variable has no effect.
double mockSpeed() {
    static const double speed = mockSpeedFrom(std::getenv("DROVIK_LAUNCHER_MOCK_SPEED"));
    return speed;
}

json errorJson(const Error& e) { return json{{"code", e.code}, {"message", e.message}}; }

std::string okReply(const json& id, const json& result) {
    return jsonText(json{{"id", id}, {"ok", true}, {"result", result}});
}

std::string errorReply(const json& id, const char* code, const std::string& message) {
    return jsonText(json{{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"ok", false}});
}

// The id is what setStep looks for later, so it must be unique within the list.
json makeSetupStep(const std::string& id, const std::string& label) {
    return json{{"id", id}, {"label", label}, {"status", "pending"}, {"detail", ""}};
}

// Changes the tree it is given and takes no lock, so for the App's own state it belongs inside an
// updateState edit. The list is built anew, which drops the statuses and details of an earlier
// run.
void resetSetupState(json& state) {
    json steps = json::array();
    for (const auto& step : kSetupSteps) steps.push_back(makeSetupStep(step[0], step[1]));
    state["phase"] = "setup";
    state["setup"]["error"] = nullptr;
    state["setup"]["steps"] = std::move(steps);
}

// The options parameter has been moved from by the time auth and files are built, hence
// this->options. The order matters as well: modvane reads auth.settings, and the state comes last
// because initialTree reads the other members.
App::App(HttpClient& http, Options options, Hooks hooks, ByteSpan clientProgram)
    : http(http),
      options(std::move(options)),
      hooks(std::move(hooks)),
      clientProgram(clientProgram),
      auth(http, this->options.services ? *this->options.services : serviceSettings(), this->options.clientId),
      files(http, homeDir() / "game", this->options.tables),
      modvane(http, auth.settings.modvaneApi, auth.settings),
      state(initialTree(*this)) {}

// Makes one change to the state and posts the whole tree afterwards. The edit runs under the state
// lock, so it should be short and must not call updateState itself, which would at best post a
// half-made change.
void App::updateState(const std::function<void(json&)>& edit) {
    static constexpr std::string_view kPrefix = "{\"event\":\"state\",\"state\":";
    std::lock_guard lock(stateMutex);
    edit(state);
    const std::string tree = jsonText(state);
    if (!hooks.postToPage) return;
    std::string event;
    // The event is put together as text, so the tree need not be copied into an outer JSON object.
    // The extra 1 is for the closing brace.
    event.reserve(kPrefix.size() + tree.size() + 1);
    event.append(kPrefix).append(tree).push_back('}');
    // Still under the lock: the shell's hook only queues the text, and the page must receive the
    // snapshots in the order the edits were made.
    hooks.postToPage(event);
}

std::string App::stateText() {
    std::lock_guard lock(stateMutex);
    return jsonText(state);
}

void App::setStep(const std::string& id, const std::string& status, const std::string& detail) {
    updateState([&](json& s) {
        json& steps = s["setup"]["steps"];
        if (!steps.is_array()) return;
        for (json& step : steps) {
            // A step without an "id" gives null here, which equals no string, so it is passed
            // over. An id that is not in the list changes nothing, though a snapshot is still
            // posted.
            if (step.is_object() && step.value("id", json()) == id) {
                step["status"] = status;
                step["detail"] = detail;
            }
        }
    });
}

// Returns an empty Error when nothing is missing, so callers test failed(). Otherwise the message
// lists every missing name, so that they can all be filled in at one go.
Error App::unsetServices(ServiceUse use) const {
    std::vector<std::string> names = placeholderServices(auth.settings, use);
    // Only the installation needs the digest of the data tables. A SHA-256 in hex has 64 digits,
    // and text that is not such a digest counts as not set.
    if (use == ServiceUse::install && !isDigestText(options.tables.sha256, 64)) names.emplace_back("dataTablesSha256");
    // Demo mode passes even with names missing, because its tasks answer from made-up data.
    if (names.empty() || demoMode()) return {};
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    const char* what = use == ServiceUse::signIn ? "the sign-in" : use == ServiceUse::install ? "the game's installation" : "the mods";
    return {"no_services", std::string("The online services ") + what + " needs are not set up in this launcher (" + list +
                               "). Write them in a services file, a JSON object of those names, and start the launcher with "
                               "DROVIK_LAUNCHER_SERVICES set to that file's path."};
}

// Besides showing the error this ends the attempt: the phase goes back to the sign-in page and the
// "working" or "waiting" message is cleared.
void App::setAuthError(const Error& e) {
    log("sign-in problem: " + e.code + ": " + e.message);
    updateState([&](json& s) {
        s["phase"] = "signin";
        json& auth = s["auth"];
        auth["status"] = "signedOut";
        auth["message"] = "";
        auth["error"] = errorJson(e);
    });
}

void App::setGameError(const Error& e) {
    log("game problem: " + e.code + ": " + e.message);
    // The status comes from the files on disk, not from the error, so a failure while a complete
    // game is installed still leaves it "ready". The check runs before the edit, outside the state
    // lock.
    const char* status = gameFilesReady(files, options.gameVersion) ? "ready" : "missing";
    updateState([&](json& s) {
        s["game"]["status"] = status;
        s["game"]["error"] = errorJson(e);
    });
}

// Each report also clears the error, so the message of a failed attempt disappears as soon as a
// new one makes progress.
void App::setGameProgress(const std::string& status, const InstallProgress& p) {
    updateState([&](json& s) {
        json& game = s["game"];
        game["status"] = status;
        game["phase"] = p.phase;
        game["label"] = p.label;
        game["done"] = p.done;
        game["total"] = p.total;
        game["error"] = nullptr;
    });
}

// Marks the step first and the set-up as a whole second, in two edits, so the page receives two
// snapshots.
void App::failStep(const char* step, const Error& e) {
    log(std::string("setup step '") + step + "' failed: " + e.message);
    setStep(step, "error", e.message);
    updateState([&](json& s) { s["setup"]["error"] = errorJson(e); });
}

// Sends one reply, with the payload under "result" or "error" as ok says. The id goes back
// unchanged, so the page can match the reply to its request. Without a page hook nothing is sent.
void App::respond(const json& id, bool ok, const json& payload) {
    if (!hooks.postToPage) return;
    json reply{{"id", id}, {"ok", ok}};
    reply[ok ? "result" : "error"] = payload;
    hooks.postToPage(jsonText(reply));
}

}  // namespace launcher
