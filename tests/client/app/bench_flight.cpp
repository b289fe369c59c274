// The flight benchmark of the real client ("--bench"): the program of this tree flies 20 s along
// +x over a flat world (the simple terrain) and over a normal one (the demo world generation) at
// render distance 12, in a hidden window without frame pacing, on the demo assets and the GL of
// $DISPLAY; each run's report is printed as the client logs it. Compare its "CPU work per frame"
// with bench_world_frame's update and render CPU over the same view (the fallback terrain, the
// camera flying along +x at pitch 20).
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
    int status = 0;
    for (const auto& [world, preset] : {std::pair<const char*, int>{"Flat", 1}, {"Normal", 0}}) {
        NewWorldSettings settings;
        settings.name = world;
        settings.worldPreset = preset;
        std::string error;
        if (!createWorld(savesFolderFor(root / "game"), world, settings, 12345, 0, error)) {
            std::fprintf(stderr, "bench_flight: %s\n", error.c_str());
            return 1;
        }
        RunResult run = runCommand(
            "cd " + quote(root.string()) + " && env DROVIK_NO_PACING=1 APPDATA=" + quote((root / "roaming").string()) +
            " LOCALAPPDATA=" + quote((root / "local").string()) + " DROVIK_LOG_DIR=" + quote((root / "logs").string()) + " " +
            quote((binDir() / "Drovik").string()) + " --assets " + quote((root / "demo" / "assets").string()) +
            " --game-dir " + quote((root / "game").string()) + " --play " + world + " --bench " + seconds + " --background");
        std::printf("%s world (%s):\n", world, preset == 1 ? "the simple terrain" : "the demo world generation");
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
