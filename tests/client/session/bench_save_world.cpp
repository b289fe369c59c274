// GameSession::saveWorld with 10^4 and 10^5 edited blocks in the overworld (a session over the
// kit's flat world, the player and a full inventory besides): milliseconds per save (median and
// maximum of 7) and the main file's bytes. Goal: under 50 ms for 10^4 edits. Runs on the GL of
// $DISPLAY (the session's renderer needs a context; nothing is drawn).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

int main() {
    try {
        BenchSession bench("bench-save", "Save", flatWorld(), 2, 7);
        GameSession& s = *bench.session;
        s.readyOnce = true;
        const Block stone = s.blockRegistry->defaultState("stone").value_or(1);
        const Block glass = s.blockRegistry->defaultState("glass").value_or(1);
        const uint16_t stoneItem = itemRegistry().findItem("stone").value_or(1);
        for (int slot = 0; slot < 36; ++slot) s.inventory.item(slot) = ItemStack(stoneItem, 1 + slot);
        int recorded = 0;
        for (const int target : {10000, 100000}) {
            // Columns of edits over a square, ten high: as a player's builds spread over chunks.
            for (; recorded < target; ++recorded) {
                const int column = recorded / 10, x = column % 316, z = column / 316, y = 64 + recorded % 10;
                s.worldEdits->record(x, y, z, recorded % 3 ? stone : glass);
            }
            std::vector<double> ms;
            for (int run = 0; run < 7; ++run) {
                const auto t = Clock::now();
                s.saveWorld();
                ms.push_back(msSince(t));
            }
            std::sort(ms.begin(), ms.end());
            std::printf("saveWorld with %zu edited blocks in %zu chunks: %.1f ms median, %.1f ms max; main file %ju bytes%s\n",
                        s.worldEdits->editCount(), s.worldEdits->chunkCount(), ms[ms.size() / 2], ms.back(),
                        std::uintmax_t(std::filesystem::file_size(s.saveFile)),
                        target == 10000 ? " (goal under 50 ms)" : "");
        }
        bench.session.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_save_world: %s\n", e.what());
        return 1;
    }
    return 0;
}
