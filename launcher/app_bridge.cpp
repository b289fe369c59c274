// The page bridge: the page's requests answered, the jobs started, the small work done at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "launcher/app.h"
#include "launcher/json_read.h"
#include "launcher/launcher_settings.h"
#include "launcher/util.h"

namespace launcher {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Turns each request text from the page into a reply text. handleMessage parses the request and
// picks a branch by its method: small work is done and answered at once, while long work goes to
// startJob or to the mods queue. A job's reply says just that it started, and its progress reaches
// the page through the shared state. The mods branches hand the request's id to their task and
// return an empty text. The helpers above handleMessage read parameters and pick the log to show.
constexpr size_t kLogTail = 65536;

// A missing key, a value of another type and params that are no object all give an empty string,
// so callers need one test at most.
std::string stringParam(const json& params, const char* key) {
    if (!params.is_object()) return {};
    const auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A name of the client's earlier logs: "YYYY-MM-DD_hh-mm-ss..." ending in ".log".
bool isDatedLogName(const std::string& name) {
    // The date part has 19 characters and ".log" has 4, so the shortest match is 23; the size test
    // comes first and keeps the fixed indexes below in range.
    return name.size() > 22 && name.compare(name.size() - 4, 4, ".log") == 0 && name[4] == '-' && name[7] == '-' &&
           name[13] == '-' && name[16] == '-' && name[10] == '_' && name[0] >= '0' && name[0] <= '9';
}

// The last 64 KiB of a regular file, starting after the first line break of that tail when the
// file is longer; no value when it is not a regular file or cannot be read. Only the tail is read.
std::optional<std::string> readLogTail(const fs::path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the type is then
    // tested on the open descriptor, so the file tested is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // A file of 100000 bytes is read from offset 34464; one of 65536 bytes or less is read
        // whole.
        const uint64_t start = size > kLogTail ? size - kLogTail : 0;
        std::string text(static_cast<size_t>(size - start), '\0');
        size_t got = 0;
        bool failed = false;
        while (got < text.size()) {
            const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(start + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            // Zero bytes means the file became shorter after fstat: the loop ends, and what was
            // read so far is kept.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // Drops the zero bytes that no read filled.
        text.resize(got);
        if (!failed) {
            if (start > 0) {
                const size_t lf = text.find('\n');
                // A tail without a line break is one long line and is kept as it is.
                if (lf != std::string::npos) text.erase(0, lf + 1);
            }
            out = std::move(text);
        }
    }
    ::close(fd);
    return out;
}

}  // namespace

std::string clientLogText(const fs::path& logs) {
    fs::path file;
    std::error_code error;
    // symlink_status looks at the entry itself, so even a link to nothing counts as latest.log.
    // The dated logs are then not tried, and the fixed sentence is returned if the read fails.
    if (fs::exists(fs::symlink_status(logs / "latest.log", error))) {
        file = logs / "latest.log";
    } else {
        std::string best;
        for (fs::directory_iterator it(logs, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // The fields run from year to second at fixed widths, so the greatest name is the
            // newest log: "2026-11-14_..." sorts after "2026-11-13_...".
            if (isDatedLogName(name) && name > best) best = name;
        }
        if (!best.empty()) file = logs / best;
    }
    if (!file.empty())
        if (std::optional<std::string> text = readLogTail(file)) return *text;
    return "The game has not been run yet: its log shows here, and is kept in the logs folder.";
}

std::string App::handleMessage(const std::string& text) {
    const json request = parseJson(text);
    if (!request.is_object()) return errorReply(nullptr, "bad_message", "not JSON");
    // The id goes back as it came, whatever its type, so that the page can match the reply; a
    // request without one gets null.
    const json id = request.contains("id") ? request["id"] : json(nullptr);
    const std::string method = request.contains("method") && request["method"].is_string()
                                   ? request["method"].get<std::string>()
                                   : std::string();
    const json params = request.contains("params") ? request["params"] : json::object();
    const json empty = json::object();
    const auto job = [&](const char* name, std::function<void()> body) {
        return startJob(name, std::move(body)) ? okReply(id, empty)
                                               : errorReply(id, "busy", "Something else is in progress.");
    };

    if (method == "uiReady") {
        uiReady();
        return okReply(id, empty);
    }
    if (method == "getState") return okReply(id, parseJson(stateText()));
    // In demo mode the job methods run the demo jobs under the same job names.
    const bool demo = demoMode();
    if (method == "signIn") return job("signin", [this, demo] { demo ? mockJob("signIn") : signInJob(); });
    if (method == "cancelSignIn" || method == "cancelLaunch") {
        // One flag serves both methods because one job runs at a time; startJob clears it, so a
        // cancel sent while idle does not reach the next job.
        cancel = true;
        return okReply(id, empty);
    }
    if (method == "signOut") {
        signOut();
        return okReply(id, empty);
    }
    if (method == "recheck") return job("recheck", [this, demo] { demo ? mockJob("signIn") : silentSignInJob(); });
    if (method == "launch") {
        {
            // The lock ends with this block, before the job is started.
            std::lock_guard lock(stateMutex);
            if (!state["account"].is_object()) return errorReply(id, "not_signed_in", "Sign in first.");
        }
        if (demo) return job("launch", [this] { mockJob("launch"); });
        return job("launch", [this] {
            try {
                launchJob();
            } catch (...) {
                // The Play button must not stay off: the status goes back before the job logs.
                const std::string status = gameStatus();
                updateState([&](json& s) { s["game"]["status"] = status; });
                throw;
            }
        });
    }
    if (method == "retrySetup") return job("setup", [this, demo] { demo ? mockJob("boot") : setupJob(); });
    if (method == "searchMods") {
        int32_t offset = 0;
        if (params.is_object() && params.contains("offset") && params["offset"].is_number_integer()) {
            const json& value = params["offset"];
            // Large unsigned values need their own branch, since reading them as int64_t could
            // turn them negative. 5000000000 becomes 2147483647, -5 becomes 0, and a value that is
            // no integer leaves 0.
            if (value.is_number_unsigned())
                offset = static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), INT32_MAX));
            else
                offset = static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), 0, INT32_MAX));
        }
        // The number is taken here, in the order of the requests, not when the queued task gets
        // its turn.
        const int seq = ++searchSeq;
        enqueueMods([this, id, seq, query = stringParam(params, "query"), loader = stringParam(params, "loader"), offset] {
            searchModsTask(id, seq, query, loader, offset);
        });
        return {};
    }
    if (method == "installMod") {
        const std::string projectId = stringParam(params, "projectId");
        if (!isValidProjectId(projectId)) return errorReply(id, "bad_project", "That is not a Modvane project.");
        {
            std::lock_guard lock(stateMutex);
            const json& busy = state["mods"]["busy"];
            if (busy.is_object() && busy.contains(projectId))
                return errorReply(id, "busy", "That mod is already being installed.");
        }
        const std::string title = stringParam(params, "title").substr(0, 200);
        // Marked before the task is queued, so a second request for the same project is refused
        // even while the first still waits its turn.
        updateState([&](json& s) { s["mods"]["busy"][projectId] = "Looking for the file\u2026"; });
        enqueueMods([this, id, projectId, title, loader = stringParam(params, "loader")] {
            installModTask(id, projectId, title, loader);
        });
        return {};
    }
    if (method == "openUrl") {
        const std::string url = stringParam(params, "url");
        if (!isSafeHttpsUrl(url)) return errorReply(id, "bad_url", "Only https addresses can be opened.");
        openInBrowser(url);
        return okReply(id, empty);
    }
    if (method == "openFolder") {
        const std::string which = stringParam(params, "which");
        // A name that matches none of the three opens the home folder.
        fs::path folder = homeDir();
        if (which == "logs") folder /= "logs";
        else if (which == "mods") folder = modsDir();
        else if (which == "game") folder = files.versionDir(options.gameVersion);
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        openPath(folder);
        return okReply(id, empty);
    }
    if (method == "setSetting") {
        // is_object is tested before contains and the index, and the boolean test here is what
        // lets the get below run without a type error.
        const bool known = stringParam(params, "key") == "keepOpen" && params.is_object() && params.contains("value") &&
                           params["value"].is_boolean();
        if (!known) return errorReply(id, "bad_setting", "Unknown setting.");
        const bool value = params["value"].get<bool>();
        // The settings keep the choice for the next start, when uiReady loads it; the state shows
        // it to the page now.
        updateSettings([&](json& s) { s["keepOpen"] = value; });
        updateState([&](json& s) { s["settings"]["keepOpen"] = value; });
        return okReply(id, empty);
    }
    if (method == "quit" || method == "close") {
        if (hooks.closeWindow) hooks.closeWindow();
        return okReply(id, empty);
    }
    if (method == "minimize") {
        if (hooks.minimizeWindow) hooks.minimizeWindow();
        return okReply(id, empty);
    }
    if (method == "getLog") return okReply(id, json{{"text", demo ? demoLogText() : clientLogText(homeDir() / "logs")}});
    if (method == "startDrag") {
        if (hooks.startWindowDrag) hooks.startWindowDrag();
        return okReply(id, empty);
    }
    return errorReply(id, "unknown_method", "Unknown method: " + method);
}

}  // namespace launcher
