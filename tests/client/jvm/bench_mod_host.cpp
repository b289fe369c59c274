// The mod host per frame with 1, 4 and 16 copies of the typical API mod (a tick updating a
// 100-entry map, a HUD of 200 draw commands): microseconds per frame of updateState, tick and
// renderHud (goal with 16 mods: all three under 2 ms together), and the start-up's wait for the
// host per mod; then the collection of a mod's content after its start-up at 10,000, 40,000 and
// 150,000 registrations (goal at 150,000: under 100 ms).
//   bench_mod_host [frames, default 500]
#include "client/jvm/mod_host.h"
#include "client/jvm/mod_runtime.h"
#include "tests/client/jvm/runtime_mod_jar.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace drovik::jvm;
namespace fs = std::filesystem;

namespace {

double micros(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A copy of the typical mod under its own id.
bool writeCopy(fs::path const& folder, int index) {
    char id[32];
    std::snprintf(id, sizeof id, "bench%02d", index);
    return !testing::runtimeModJarWith(folder.string(), id, "{\"main\":[\"runmod.BenchMain\"]}").empty();
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 500;
    setenv("DROVIK_MODAPI_JAR", DROVIK_MODAPI_JAR, 0);
    char name[] = "/tmp/drovik-bench-host-XXXXXX";
    fs::path folder = mkdtemp(name);
    HostState state;
    state.guiWidth = 427;
    state.guiHeight = 240;
    state.playerName = "bench";
    state.blockAt = [](int32_t, int32_t, int32_t) { return std::string("zuriredev:stone"); };
    state.textWidth = [](std::string const& text) { return int32_t(text.size() * 6); };
    int status = 0;
    for (int count : {1, 4, 16}) {
        fs::path mods = folder / std::to_string(count);
        fs::create_directories(mods);
        for (int i = 0; i < count; ++i)
            if (!writeCopy(mods, i)) {
                std::fprintf(stderr, "bench_mod_host: could not write the mod jars\n");
                return 1;
            }
        auto started = std::chrono::steady_clock::now();
        ModHost host(mods, folder);
        double startup = micros(std::chrono::steady_clock::now() - started);
        if (host.mods.size() != size_t(count)) {
            std::fprintf(stderr, "bench_mod_host: %zu of %d mods started\n", host.mods.size(), count);
            status = 1;
            continue;
        }
        std::chrono::steady_clock::duration update{}, tick{}, hud{};
        size_t commands = 0;
        for (int f = 0; f < frames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            host.updateState(state);
            auto t1 = std::chrono::steady_clock::now();
            host.tick();
            auto t2 = std::chrono::steady_clock::now();
            commands += host.renderHud().size();
            auto t3 = std::chrono::steady_clock::now();
            update += t1 - t0;
            tick += t2 - t1;
            hud += t3 - t2;
        }
        double total = (micros(update) + micros(tick) + micros(hud)) / frames;
        std::printf("%2d mod(s), %d frames, %zu commands a frame: updateState %.1f us, tick %.1f us, renderHud %.1f us; "
                    "%.3f ms a frame%s; start-up wait %.1f ms (%.1f ms per mod)\n",
                    count, frames, commands / frames, micros(update) / frames, micros(tick) / frames,
                    micros(hud) / frames, total / 1000, count == 16 ? " (goal under 2 ms)" : "", startup / 1000,
                    startup / 1000 / count);
    }
    // The content collection: blocks with their block items, every 16th item in a tab.
    for (char const* size : {"Small", "Medium", "Large"}) {
        fs::path jars = folder / size;
        fs::create_directories(jars);
        std::string jar = testing::runtimeModJarWith(jars.string(), "content", std::string("{\"main\":[\"runmod.BenchContent$") + size + "\"]}");
        ModOptions options;
        ModRuntime mod(jar, options);
        if (!mod.vm || !mod.status.problems.empty()) {
            std::fprintf(stderr, "bench_mod_host: the content mod did not start: %s\n", mod.status.problems.c_str());
            status = 1;
            continue;
        }
        auto started = std::chrono::steady_clock::now();
        ModContent content = collectContent(*mod.vm, "content");
        double ms = micros(std::chrono::steady_clock::now() - started) / 1000;
        std::printf("%zu registrations (%zu blocks, %zu items, %zu tab entries): collected in %.1f ms%s; start-up %.0f ms\n",
                    mod.vm->registrations.size(), content.blocks.size(), content.items.size(), mod.vm->tabEntries.size(), ms,
                    mod.vm->registrations.size() >= 150000 ? " (goal under 100 ms)" : "", mod.status.loadMillis);
    }
    fs::remove_all(folder);
    return status;
}
