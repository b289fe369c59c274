// The launcher program's start: milliseconds from the process's start to "the page was loaded"
// and to "the UI is ready" (the page's first "uiReady"), as the launcher's own log counts them,
// and the whole capture run's time from the spawn to the exit (the capture is taken 500 ms after
// the load, so that the page's "uiReady" is in). Two cases: a first start (the
// set-up writes the client program out) and a second start in the same folders (the sign-in
// view). Each run has fresh per-user folders or reuses the first run's; every service host is a
// closed port on 127.0.0.1, so nothing reaches the network.
//
//     bench_launcher_start [path of DrovikLauncher]
//
// Without an argument it runs the DrovikLauncher of this build tree (DROVIK_BIN_DIR when set).
// Needs an X display (Xvfb will do).
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/launcher/launcher_test_support.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using launcher::testing::readWhole;
using launcher::testing::writeWhole;

namespace {

fs::path defaultProgram() {
    if (const char* dir = std::getenv("DROVIK_BIN_DIR")) return fs::path(dir) / "DrovikLauncher";
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "bin" / "DrovikLauncher";
}

// The figure of the first log line "<what> after N ms", or -1.
double loggedMs(const std::string& log, const std::string& what) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(what + " after ([0-9]+) ms"))) return -1;
    return std::stod(m[1].str());
}

struct Run {
    double loaded = -1, ready = -1, whole = -1;
    int status = -1;
};

// One capture run of the program in `folder`'s per-user folders.
Run runOnce(const fs::path& program, const fs::path& folder, int index) {
    const fs::path log = folder / "local/Drovik/logs/launcher.log";
    std::error_code ec;
    fs::remove(log, ec);
    const fs::path shot = folder / ("start-" + std::to_string(index) + ".png");
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    const Clock::time_point start = Clock::now();
    const drovik::platform::StartedProcess child = drovik::platform::startProcess(
        {program.string(), "--screenshot", shot.string(), "--wait", "500"}, environment, folder.string());
    Run run;
    if (child.pid <= 0) {
        std::printf("  the program could not be started: %s\n", child.error.c_str());
        return run;
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 60000 && !ended; ++i) {
        if (::waitpid(child.pid, &status, WNOHANG) == child.pid) ended = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
        return run;
    }
    run.whole = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::string text = readWhole(log);
    run.loaded = loggedMs(text, "the page was loaded");
    run.ready = loggedMs(text, "the UI is ready");
    return run;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_launcher_start: needs an X display\n");
        return 1;
    }
    const fs::path program = fs::absolute(argc > 1 ? fs::path(argv[1]) : defaultProgram());
    if (!fs::is_regular_file(program)) {
        std::fprintf(stderr, "bench_launcher_start: no program at %s\n", program.c_str());
        return 1;
    }
    std::printf("program: %s\n", program.c_str());
    drovik::kit::ScopedEnv env;
    env.set("DROVIK_LAUNCHER_HOME", nullptr);
    env.set("DROVIK_LAUNCHER_NO_BROWSER", "");
    env.set("DROVIK_LAUNCHER_LOG_STDERR", nullptr);
    env.set("ASAN_OPTIONS", "detect_leaks=0");

    struct Case {
        const char* what;
        bool fresh;  // new per-user folders for each run
    };
    int failures = 0;
    for (const Case c : {Case{"first start (set-up, then the sign-in view)", true},
                         Case{"second start (the sign-in view)", false}}) {
        std::vector<double> loaded, ready, whole;
        launcher::testing::TempFolder shared;
        for (int i = 0; i < 5; ++i) {
            launcher::testing::TempFolder own;
            const fs::path& folder = c.fresh ? own.path() : shared.path();
            for (const char* name : {"local", "roaming", "data"}) fs::create_directories(folder / name);
            env.set("LOCALAPPDATA", (folder / "local").c_str());
            env.set("APPDATA", (folder / "roaming").c_str());
            env.set("XDG_DATA_HOME", (folder / "data").c_str());
            const std::string closed = "127.0.0.1:" + std::to_string(launcher::testing::closedPort());
            std::string services = "{";
            for (const char* key : {"halvenorAccountHost", "playAuthHost", "pstsHost", "zuriredevServicesHost",
                                    "skinTextureHost", "versionManifestHost", "assetObjectHost", "modvaneFileHost"})
                services += std::string(services.size() > 1 ? "," : "") + "\"" + key + "\":\"" + closed + "\"";
            services += ",\"modvaneApi\":\"https://" + closed + "/v2\"}";
            writeWhole(folder / "services.json", services);
            env.set("DROVIK_LAUNCHER_SERVICES", (folder / "services.json").c_str());
            // The second start's case begins after one start that did the set-up.
            if (!c.fresh && i == 0) runOnce(program, folder, 100);
            const Run run = runOnce(program, folder, i);
            if (run.status != 0 || run.loaded < 0 || run.ready < 0) {
                std::printf("  run %d failed (exit %d)\n", i, run.status);
                ++failures;
                continue;
            }
            std::printf("  run %d: page loaded %.0f ms, UI ready %.0f ms, whole capture run %.0f ms\n", i, run.loaded,
                        run.ready, run.whole);
            loaded.push_back(run.loaded);
            ready.push_back(run.ready);
            whole.push_back(run.whole);
        }
        std::printf("%s: median page loaded %.0f ms, UI ready %.0f ms, whole run %.0f ms (%zu runs)\n", c.what,
                    median(loaded), median(ready), median(whole), loaded.size());
    }
    return failures == 0 ? 0 : 1;
}
