// The flight benchmark of the real client ("--bench"): the program of this tree flies 20 s along
// +x at render distance 12, in a hidden 854 x 480 window without frame pacing, on the demo assets
// and the GL of $DISPLAY, over three worlds: a flat one, a normal one whose data has no world
// presets (the renderer's fallback hills, the terrain of bench_world_frame) and a normal one of
// the demo world generation. The flight waits at its start until every chunk within 8 is drawn,
// so its share of the frames with them all drawn is the pipeline's keeping up with the path.
//
// Without earlier programs the generated world is flown three times: first with the chunk jobs'
// order of before (each job keeping the distance of the frame that queued it, the mesh results
// uploaded as they came), then nearest first as the viewer moves with all uploads in the frame's
// budget (DROVIK_FLAT_UPLOAD_BUDGET), then as played (those of the chunks within 8 in their own
// budget). Given the folders of earlier builds' programs (each with its Drovik), the generated
// world is flown `rounds` times by each of them in turn and then by this tree's, and a table of
// the chunk pipeline's figures of those flights ends the output.
//
// Each run's report, after the machine's load and the cores the process may use, is printed as
// the client logs it. Compare the hills' "CPU work per frame" (the main thread's processor time of
// a frame up to the present, which a busy machine's waits for a core do not lengthen) with
// bench_world_frame's update and render CPU over the same view (`bench_world_frame 854 480`, the
// camera flying along +x at pitch 20). Run it under `taskset -c` to give it a number of cores.
//
// Usage: bench_flight [seconds] [rounds] [earlier program folder ...]   (default 20 s, 2 rounds)
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/world/new_world.h"
#include "tests/client/app/client_run.h"

using namespace drovik;
using namespace drovik::runtest;

namespace {

// The machine's load averages as /proc/loadavg has them (with the line's end).
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line.empty() ? std::string("?") : line;
}

// The cores this process may run on.
int coresAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// The first group of `pattern` in the report, or "-".
std::string figure(const std::string& report, const char* pattern) {
    std::smatch m;
    return std::regex_search(report, m, std::regex(pattern)) ? m[1].str() : std::string("-");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "20";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    std::vector<fs::path> earlier;
    for (int i = 3; i < argc; ++i) earlier.emplace_back(argv[i]);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_flight: needs a display\n");
        return 1;
    }
    for (const fs::path& dir : earlier)
        if (!fs::exists(dir / "Drovik")) {
            std::fprintf(stderr, "bench_flight: no Drovik in %s\n", dir.string().c_str());
            return 1;
        }
    const fs::path root = fs::temp_directory_path() / ("drovik-bench-flight-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "game");
    RunResult demo = runCommand(quote((binDir() / "drovik-make-demo").string()) + " " + quote((root / "demo").string()));
    if (demo.exitCode != 0) {
        std::fprintf(stderr, "bench_flight: the demo assets: %s\n", demo.output.c_str());
        return 1;
    }
    std::ofstream(root / "game" / "drovik_options.txt") << "renderDistance:12\nmaxFps:260\nenableVsync:false\n";
    // The demo tree without world presets: the session finds no generator and keeps the fallback.
    std::error_code ignored;
    fs::copy(root / "demo", root / "hills", fs::copy_options::recursive, ignored);
    for (const char* part : {"world_preset", "noise_settings"})
        fs::remove_all(root / "hills" / "data" / "zuriredev" / "worldgen" / part, ignored);
    int status = 0;
    struct Flight {
        const char* world;
        int preset;
        const char* tree;
        std::string what;
        std::string env;
        fs::path program = binDir();
        bool listed = false;  // a line of the closing table
    };
    std::vector<Flight> flights = {Flight{"Flat", 1, "demo", "the simple terrain, flat", ""},
                                   Flight{"Hills", 0, "hills", "the renderer's fallback hills", ""}};
    if (earlier.empty()) {
        // The jobs' order of before, nearest first with every upload in the frame's 1.5 ms, and
        // as played (the uploads of the chunks within 8 in 6 ms).
        flights.push_back({"Normal", 0, "demo", "the demo world generation, jobs kept at their first distance",
                           "DROVIK_QUEUED_ORDER=1 "});
        flights.push_back({"Normal", 0, "demo",
                           "the demo world generation, the chunks within 8 uploaded within 1.5 ms like the rest",
                           "DROVIK_FLAT_UPLOAD_BUDGET=1 "});
        flights.push_back({"Normal", 0, "demo", "the demo world generation", ""});
    } else {
        for (int r = 0; r < rounds; ++r) {
            for (const fs::path& dir : earlier)
                flights.push_back({"Normal", 0, "demo", "the demo world generation, the program of " + dir.string(), "",
                                   dir, true});
            flights.push_back({"Normal", 0, "demo", "the demo world generation, this tree's program", "", binDir(), true});
        }
    }
    std::vector<std::string> table;
    for (const Flight& f : flights) {
        const char* world = f.world;
        NewWorldSettings settings;
        settings.name = world;
        settings.worldPreset = f.preset;
        std::string error;
        fs::remove_all(savesFolderFor(root / "game") / world, ignored);
        if (!createWorld(savesFolderFor(root / "game"), world, settings, 12345, 0, error)) {
            std::fprintf(stderr, "bench_flight: %s\n", error.c_str());
            return 1;
        }
        const std::string load = loadAverage();
        std::printf("%s world (%s), load %s, %d cores\n", world, f.what.c_str(), load.c_str(), coresAllowed());
        std::fflush(stdout);
        RunResult run = runCommand(
            "cd " + quote(root.string()) + " && env " + f.env + "DROVIK_NO_PACING=1 APPDATA=" + quote((root / "roaming").string()) +
            " LOCALAPPDATA=" + quote((root / "local").string()) + " DROVIK_LOG_DIR=" + quote((root / "logs").string()) + " " +
            quote((f.program / "Drovik").string()) + " --assets " + quote((root / f.tree / "assets").string()) +
            " --game-dir " + quote((root / "game").string()) + " --play " + world + " --bench " + seconds + " --background");
        std::istringstream lines(run.output);
        bool inReport = false;
        std::string report;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("benchmark: ") != std::string::npos) inReport = true;
            if (inReport && (line.find("benchmark: ") != std::string::npos || line.rfind("[drovik]   ", 0) == 0)) {
                std::printf("%s\n", line.c_str());
                report += line + "\n";
            }
        }
        std::fflush(stdout);
        if (run.exitCode != 0 || !inReport) {
            std::printf("  the run ended with %d:\n%s\n", run.exitCode, run.output.c_str());
            status = 1;
        }
        if (f.listed) {
            char row[512];
            std::snprintf(row, sizeof row, "%-28s %7s %7s %7s %7s %9s %8s   %s",
                          f.program == binDir() ? "this tree" : f.program.filename().string().c_str(),
                          figure(report, R"(drawn in ([0-9.]+) % of the frames)").c_str(),
                          figure(report, R"(chunk pipeline: ([0-9.]+) chunks generated)").c_str(),
                          figure(report, R"(generated, ([0-9.]+) chunks lit)").c_str(),
                          figure(report, R"(lit and ([0-9.]+) sections meshed)").c_str(),
                          figure(report, R"(was drawn, ([0-9.]+) s \()").c_str(),
                          figure(report, R"(benchmark: ([0-9]+) frames over)").c_str(), load.c_str());
            table.push_back(row);
        }
    }
    if (!table.empty()) {
        std::printf("\nthe generated world, %d cores (share: frames with every chunk within 8 drawn over the whole flight; "
                    "chunks generated and lit, sections meshed, a second; settle: the wait at the start)\n",
                    coresAllowed());
        std::printf("%-28s %7s %7s %7s %7s %9s %8s   %s\n", "program", "share %", "gen/s", "lit/s", "mesh/s", "settle s",
                    "frames", "load before");
        for (const std::string& row : table) std::printf("%s\n", row.c_str());
    }
    fs::remove_all(root);
    return status;
}
