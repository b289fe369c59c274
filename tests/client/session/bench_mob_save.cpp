// A local world whose save holds 20,000 mobs (eight kinds spread over 64 x 64 blocks round the
// spawn): seconds from the session's construction until `ready` and the process's peak memory
// over that load, against the same world saved without mobs; then the bytes each loaded mob
// keeps, one save of the world and 20 game ticks of the mobs. Goal: the load under 2 s.
// Runs on the GL of $DISPLAY.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "client/entity/mobs.h"
#include "client/world/save_file.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

// Every allocation of the process counted, for the heap's live bytes and their peak (the
// resident set keeps what the allocator once took and says little of a passing peak).
namespace heap {
std::atomic<int64_t> live{0}, peak{0};
void add(int64_t n) {
    const int64_t now = live.fetch_add(n, std::memory_order_relaxed) + n;
    int64_t top = peak.load(std::memory_order_relaxed);
    while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
    }
}
}  // namespace heap

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    heap::add(int64_t(malloc_usable_size(p)));
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (!p) return;
    heap::add(-int64_t(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMobs = 20000;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A "kB" line of /proc/self/status, in bytes.
uint64_t statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + std::string(key).size(), nullptr, 10) * 1024;
    return 0;
}

// Starts the peak over again at the present memory (Linux: "5" into clear_refs).
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct LoadFigures {
    double seconds = 0;
    int64_t heapPeakAbove = 0;  // the heap's peak of live bytes over the load, above its start
    int64_t heapKeptAbove = 0;  // its live bytes once ready, above the start
    uint64_t peakAbove = 0;  // the peak over the load, above the memory before it
    uint64_t keptAbove = 0;  // what the ready session holds above the memory before it
    size_t mobs = 0;
};

// A fresh session on the bench's world, made and loaded with 16 ms frames.
LoadFigures load(BenchSession& bench) {
    bench.session.reset();
    LoadFigures f;
    const uint64_t before = statusBytes("VmRSS:");
    resetPeak();
    const int64_t heapBefore = heap::live.load();
    heap::peak.store(heapBefore);
    const auto start = Clock::now();
    bench.session = std::make_unique<GameSession>(bench.services, bench.resources, bench.window, bench.level);
    bench.loaded();
    f.seconds = secondsSince(start);
    const uint64_t peak = statusBytes("VmHWM:"), now = statusBytes("VmRSS:");
    f.peakAbove = peak > before ? peak - before : 0;
    f.keptAbove = now > before ? now - before : 0;
    f.mobs = bench.session->mobs ? bench.session->mobs->mobs.size() : 0;
    f.heapPeakAbove = heap::peak.load() - heapBefore;
    f.heapKeptAbove = heap::live.load() - heapBefore;
    return f;
}

}  // namespace

int main() {
    try {
        BenchSession bench("bench-mob-save", "Mobs", flatWorld(), 4, 3);
        GameSession& first = bench.loaded();
        if (!first.mobs) throw std::runtime_error("the session has no mobs");
        first.saveEnabled = true;
        // The world saved once without mobs, and loaded: the reference.
        if (!first.saveWorld()) throw std::runtime_error("the world could not be saved");
        load(bench);
        const LoadFigures empty = load(bench);

        // 20,000 mobs round the spawn, saved with the world.
        GameSession& s = *bench.session;
        s.saveEnabled = true;
        const char* kinds[] = {"zombie", "skeleton", "cow", "pig", "sheep", "chicken", "spider", "creeper"};
        for (int i = 0; i < kMobs; ++i)
            s.mobs->spawn(kinds[i % 8], s.spawnX - 32 + (i % 64), s.spawnY, s.spawnZ - 32 + (i / 64) % 64, true);
        const int64_t heapBeforeSave = heap::live.load();
        heap::peak.store(heapBeforeSave);
        auto t = Clock::now();
        if (!s.saveWorld()) throw std::runtime_error("the world could not be saved");
        const double saveSeconds = secondsSince(t);
        const int64_t savePeak = heap::peak.load() - heapBeforeSave;
        const uintmax_t fileBytes = std::filesystem::file_size(s.saveFile);

        const LoadFigures full = load(bench);
        if (full.mobs != size_t(kMobs)) throw std::runtime_error("the save did not give back every mob");
        GameSession& loaded = *bench.session;
        loaded.saveEnabled = true;
        t = Clock::now();
        for (int i = 0; i < 20; ++i) loaded.mobs->tick(loaded.mobTickContext());
        const double tickMs = secondsSince(t) * 1000.0 / 20;

        const double mb = 1024.0 * 1024.0;
        std::printf("a save of %d mobs (%.1f MB on disk), loaded from construction to ready:\n", kMobs, double(fileBytes) / mb);
        std::printf("  load %.2f s (goal under 2 s); without mobs %.2f s\n", full.seconds, empty.seconds);
        std::printf("  peak memory over the load %.1f MB above the start (without mobs %.1f MB): %.0f bytes a mob\n",
                    double(full.peakAbove) / mb, double(empty.peakAbove) / mb,
                    double(full.peakAbove > empty.peakAbove ? full.peakAbove - empty.peakAbove : 0) / kMobs);
        std::printf("  kept by the ready session %.1f MB (without mobs %.1f MB): %.0f bytes a mob\n",
                    double(full.keptAbove) / mb, double(empty.keptAbove) / mb,
                    double(full.keptAbove > empty.keptAbove ? full.keptAbove - empty.keptAbove : 0) / kMobs);
        std::printf("  the heap's peak over the load %.1f MB above the start (without mobs %.1f MB): %.0f bytes a mob\n",
                    double(full.heapPeakAbove) / mb, double(empty.heapPeakAbove) / mb,
                    double(full.heapPeakAbove - empty.heapPeakAbove) / kMobs);
        std::printf("  the heap kept by the ready session: %.0f bytes a mob\n",
                    double(full.heapKeptAbove - empty.heapKeptAbove) / kMobs);
        std::printf("  saving the world %.2f s (the heap's peak %.0f bytes a mob above the ready session); a game tick "
                    "of the mobs %.1f ms\n",
                    saveSeconds, double(savePeak) / kMobs, tickMs);
        std::printf("  a mob record %zu bytes\n", sizeof(Mob));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_mob_save: %s\n", e.what());
        return 1;
    }
    return 0;
}
