// The flight benchmark of the real client ("--bench"): the program of this tree flies 20 s along
// +x at render distance 12, in a hidden 854 x 480 window without frame pacing, on the demo assets
// and the GL of $DISPLAY, over three worlds: a flat one, a normal one whose data has no world
// presets (the renderer's fallback hills, the terrain of bench_world_frame) and a normal one of
// the demo world generation, flown three times: first with the chunk jobs' order of before (each
// job keeping the distance of the frame that queued it, the mesh results uploaded as they came),
// then nearest first as the viewer moves with all uploads in the frame's budget
// (DROVIK_FLAT_UPLOAD_BUDGET), then as played (those of the chunks within 8 in their own budget).
// Each run's report, after the machine's load, is printed as the client logs it. Compare the
// hills' "CPU work per frame" (the main thread's processor time of a frame up to the present, which
// a busy machine's waits for a core do not lengthen) with bench_world_frame's update and render
// CPU over the same view (`bench_world_frame 854 480`, the camera flying along +x at pitch 20).
//
// Usage: bench_flight [seconds]   (default 20)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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
    return (line.empty() ? std::string("?") : line) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "20";
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_flight: needs a display\n");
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
        const char* what;
        const char* env = "";
    };
    // The generated world is flown three times: with the jobs' order of before (each keeping the
    // distance of the frame that queued it, the mesh results uploaded as they came), then
    // nearest first as the viewer moves with every upload in the frame's 1.5 ms, then as played
    // (the uploads of the chunks within 8 in 6 ms).
    for (const Flight& f : {Flight{"Flat", 1, "demo", "the simple terrain, flat"},
                            Flight{"Hills", 0, "hills", "the renderer's fallback hills"},
                            Flight{"Normal", 0, "demo", "the demo world generation, jobs kept at their first distance",
                                   "DROVIK_QUEUED_ORDER=1 "},
                            Flight{"Normal", 0, "demo",
                                   "the demo world generation, the chunks within 8 uploaded within 1.5 ms like the rest",
                                   "DROVIK_FLAT_UPLOAD_BUDGET=1 "},
                            Flight{"Normal", 0, "demo", "the demo world generation"}}) {
        const char* world = f.world;
        const int preset = f.preset;
        NewWorldSettings settings;
        settings.name = world;
        settings.worldPreset = preset;
        std::string error;
        fs::remove_all(savesFolderFor(root / "game") / world, ignored);
        if (!createWorld(savesFolderFor(root / "game"), world, settings, 12345, 0, error)) {
            std::fprintf(stderr, "bench_flight: %s\n", error.c_str());
            return 1;
        }
        RunResult run = runCommand(
            "cd " + quote(root.string()) + " && env " + f.env + "DROVIK_NO_PACING=1 APPDATA=" + quote((root / "roaming").string()) +
            " LOCALAPPDATA=" + quote((root / "local").string()) + " DROVIK_LOG_DIR=" + quote((root / "logs").string()) + " " +
            quote((binDir() / "Drovik").string()) + " --assets " + quote((root / f.tree / "assets").string()) +
            " --game-dir " + quote((root / "game").string()) + " --play " + world + " --bench " + seconds + " --background");
        std::printf("%s world (%s), load %s", world, f.what, loadAverage().c_str());
        std::istringstream lines(run.output);
        bool inReport = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("benchmark: ") != std::string::npos) inReport = true;
            if (inReport && (line.find("benchmark: ") != std::string::npos || line.rfind("[drovik]   ", 0) == 0))
                std::printf("%s\n", line.c_str());
        }
        if (run.exitCode != 0 || !inReport) {
            std::printf("  the run ended with %d:\n%s\n", run.exitCode, run.output.c_str());
            status = 1;
        }
    }
    fs::remove_all(root);
    return status;
}
