// The fill command over a box of 32 x 32 x 32 blocks (the default limit) on a ready flat world,
// in replace (air to stone), hollow (stone to a dirt shell around air) and destroy (gravel broken
// into its loot, then planks) modes: wall time, the blocks written, the sections re-meshed (all at
// the flush of the command's one batch) and the item entities made. Goal: replace under 100 ms.
// Runs on the GL of $DISPLAY.
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>

#include "client/session/command_runner.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

using Clock = std::chrono::steady_clock;

int64_t stampSum(const WorldRenderer& r) {
    int64_t sum = 0;
    for (const auto& [key, stamp] : r.meshStamps) sum += stamp;
    return sum;
}

void fill(GameSession& s, const char* what, const char* block, const char* mode) {
    CommandRunner runner(s, std::string("fill"));
    runner.words = {"fill"};
    if (*mode) runner.words.push_back(mode);
    runner.options = {{"from", "0 -40 0"}, {"to", "31 -9 31"}, {"block", block}};
    WorldRenderer& r = s.worldRenderer;
    const int writes = r.blockChangeCount;
    const int64_t stamps = stampSum(r);
    const size_t items = s.itemEntities.items().size();
    std::string said;
    s.chatTrace = [&said](const std::string& text) { said = text; };
    const auto t = Clock::now();
    runner.execute();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    s.chatTrace = nullptr;
    if (!what) return;
    std::printf("fill 32 x 32 x 32 %-8s %8.1f ms, %6d blocks written, %4lld sections re-meshed at the flush, %6zu item "
                "entities made (%s)\n",
                what, ms, r.blockChangeCount - writes, static_cast<long long>(stampSum(r) - stamps),
                s.itemEntities.items().size() - items, said.c_str());
}

}  // namespace

int main() {
    try {
        BenchSession bench("bench_fill", "Flat", flatWorld(), 4);
        GameSession& s = bench.loaded();
        // Until the chunks of the box are lit (a busy machine may take a while), so that every
        // touched section can be re-meshed.
        auto lit = [&] {
            for (int cx = 0; cx <= 1; ++cx)
                for (int cz = 0; cz <= 1; ++cz)
                    if (!s.worldRenderer.isChunkLit(ChunkPos{cx, cz})) return false;
            return true;
        };
        const auto start = Clock::now();
        while (!lit() && Clock::now() - start < std::chrono::seconds(180)) {
            s.update(0.016, true, 854, 480, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!lit()) throw std::runtime_error("the chunks of the box were not lit in 180 s");

        fill(s, "replace", "stone", "");
        fill(s, "hollow", "dirt", "hollow");
        fill(s, nullptr, "gravel", "");
        fill(s, "destroy", "oak_planks", "destroy");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_command_fill: %s\n", e.what());
        return 1;
    }
    return 0;
}
