// One mod's runtime per frame: a typical mod through the mod API (a tick updating a 100-entry map,
// a HUD of 200 draw commands, a level render of 50 shapes) and a loader-style HUD mod through the
// GUI shims (without the API): microseconds per tick, HUD and level render, each with the state
// copy the mod host makes first, and interpreter instructions per second. Goal: tick plus HUD
// under 0.2 ms.
//   bench_mod_tick [frames, default 2000]
#include "client/jvm/host/mod_runtime.h"
#include "tests/client/jvm/runtime_mod_jar.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace drovik::jvm;

namespace {

using testing::runtimeModJarWith;

// Converting to a double-based duration keeps the fraction, so 1,500 ns gives 1.5 and not 1.
double micros(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    // The last argument 0 keeps a value already in the environment, so a caller can point the run
    // at another jar.
    setenv("DROVIK_MODAPI_JAR", DROVIK_MODAPI_JAR, 0);
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char name[] = "/tmp/drovik-bench-tick-XXXXXX";
    std::string folder = mkdtemp(name);
    // Filled once and then only read: it is copied into the VM before each timed call, so each
    // frame starts from the same state.
    HostState snapshot;
    snapshot.guiWidth = 427;
    snapshot.guiHeight = 240;
    snapshot.playerName = "bench";
    {
        ModOptions options;
        ModRuntime r(runtimeModJarWith(folder, "benchapi", "{\"main\":[\"runmod.BenchMain\"]}"), options);
        if (!r.vm || !r.hasModApi || r.status.entryPointsRun.empty()) {
            std::fprintf(stderr, "bench_mod_tick: the API mod did not load: %s\n", r.status.problems.c_str());
            return 1;
        }
        std::chrono::steady_clock::duration tick{}, hud{}, level{};
        size_t commands = 0, shapes = 0;
        // The counter already holds what start-up executed; subtracting this leaves only the
        // instructions of the loop.
        uint64_t before = r.vm->instructionsUsed;
        // Spans the whole loop, state copies and clock reads included, because the instruction
        // count below covers tick, HUD and level render together.
        auto all = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            // Inside the timed span on purpose: the copy counts towards the tick's figure, as the
            // later two do for the HUD and the level render.
            copyHostState(r.vm->hostState, snapshot);
            r.tick();
            auto t1 = std::chrono::steady_clock::now();
            copyHostState(r.vm->hostState, snapshot);
            commands += r.renderHud(0.5f).size();
            auto t2 = std::chrono::steady_clock::now();
            copyHostState(r.vm->hostState, snapshot);
            shapes += r.levelRender(0.5f).size();
            auto t3 = std::chrono::steady_clock::now();
            // Neighbouring spans share a time stamp, so no work falls between them, and these sums
            // run after t3, outside all three.
            tick += t1 - t0;
            hud += t2 - t1;
            level += t3 - t2;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - all).count();
        std::printf("API mod over %d frames (%zu commands, %zu shapes a frame):\n", frames, commands / frames, shapes / frames);
        // Totals in microseconds over frames, then over 1000 for milliseconds: 120 us of tick and
        // 60 us of HUD print as 0.180 ms.
        std::printf("  tick %.1f us, HUD %.1f us, level render %.1f us; tick + HUD %.3f ms (goal under 0.2 ms)\n",
                    micros(tick) / frames, micros(hud) / frames, micros(level) / frames, (micros(tick) + micros(hud)) / frames / 1000);
        std::printf("  %.1f million instructions a second\n", static_cast<double>(r.vm->instructionsUsed - before) / seconds / 1e6);
        if (!r.status.problems.empty()) std::printf("  problems: %s\n", r.status.problems.c_str());
    }
    {
        ModOptions options;
        options.useModApi = false;
        ModRuntime r(runtimeModJarWith(folder, "benchloader", "{\"client\":[\"runmod.BenchLoader\"]}"), options);
        std::chrono::steady_clock::duration hud{};
        size_t commands = 0;
        // A runtime without a VM does not end the run here: the loop is skipped and the row prints
        // zeros.
        uint64_t before = r.vm ? r.vm->instructionsUsed : 0;
        for (int f = 0; f < frames && r.vm; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            copyHostState(r.vm->hostState, snapshot);
            commands += r.renderHud(0.5f).size();
            hud += std::chrono::steady_clock::now() - t0;
        }
        // Only the HUD runs in this loop, so its own time is the divisor: 4,000,000 instructions
        // in 100,000 us are 0.1 s, or 40.0 million a second.
        std::printf("loader-style HUD through the GUI shims: %.1f us a frame (%zu commands), %.1f million instructions a second\n",
                    micros(hud) / frames, commands / static_cast<size_t>(frames),
                    r.vm ? static_cast<double>(r.vm->instructionsUsed - before) / (micros(hud) / 1e6) / 1e6 : 0.0);
    }
    // Both runtimes have left their blocks by now, so they are destroyed before their jars are
    // deleted.
    std::string cleanup = "rm -rf '" + folder + "'";
    return std::system(cleanup.c_str());
}
