// The upload step's ordering of the mesh results waiting (nearest section first, those of one
// distance in the order they came), over frames of a flight at 1.5 chunks a second and 10 frames a
// second: a queue of 500 to 6,000 results within 15 chunks, each frame 20 uploaded from the front
// and 20 new ones at the back (nearer than most: the jobs go nearest first), the centre one chunk
// further every seventh frame. The way before, a std::stable_sort of the whole queue under the
// results' lock, against orderNearestFirst outside it (the lock held only for swapping the
// queues), in one run: microseconds a frame (mean and the slowest frame), the lock's share, and
// whether the two gave the same order in every frame. No GL; the machine's load beside it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "client/render/world/world_renderer.h"

using namespace drovik;

namespace {

using Clock = std::chrono::steady_clock;
using Key = WorldRenderer::SectionKey;

double microsSince(Clock::time_point start) { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); }

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line.empty() ? "?" : line;
}

// A result of a section about `reach` chunks or less from the centre (a few hundred vertices, as
// the queue's results hold their own).
MeshResult resultNear(std::mt19937& random, int centreX, int centreZ, int reach, int stamp) {
    MeshResult m;
    for (;;) {
        const int dx = int(random() % uint32_t(2 * reach + 1)) - reach, dz = int(random() % uint32_t(2 * reach + 1)) - reach;
        if (dx * dx + dz * dz > reach * reach) continue;
        m.key = Key{centreX + dx, centreZ + dz, int(random() % 24)};
        break;
    }
    m.stamp = stamp;
    m.vertices.resize(64 + random() % 256);
    return m;
}

struct Frame {
    int centreX = 0;
    std::vector<MeshResult> arrivals;
};

struct Figures {
    double meanUs = 0, slowestUs = 0, lockedUs = 0;
    std::vector<std::vector<int>> orders;  // the first 64 stamps after each frame's ordering
};

// Runs the frames over a copy of the queue: `order` puts it in order, `locked` adds the time it
// held the lock.
template <class Order>
Figures fly(std::deque<MeshResult> queue, const std::vector<Frame>& frames, Order order) {
    Figures f;
    std::mutex mutex;
    std::deque<MeshResult> scratch;
    double total = 0;
    for (const Frame& frame : frames) {
        for (const MeshResult& m : frame.arrivals) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(m);
        }
        const auto start = Clock::now();
        f.lockedUs += order(queue, scratch, mutex, frame.centreX);
        const double us = microsSince(start);
        total += us;
        f.slowestUs = std::max(f.slowestUs, us);
        std::vector<int> stamps;
        for (size_t i = 0; i < queue.size() && i < 64; ++i) stamps.push_back(queue[i].stamp);
        f.orders.push_back(std::move(stamps));
        for (int i = 0; i < 20 && !queue.empty(); ++i) queue.pop_front();
    }
    f.meanUs = total / double(frames.size());
    f.lockedUs /= double(frames.size());
    return f;
}

}  // namespace

int main() {
    std::printf("bench_upload_order, load %s\n", loadAverage().c_str());
    std::printf("%8s  %26s  %26s  %8s  %s\n", "waiting", "before: us a frame (max)", "now: us a frame (max)", "ratio",
                "lock held, before / now; same order");
    for (const int waiting : {500, 2000, 6000}) {
        std::mt19937 random{uint32_t(waiting)};
        int stamp = 0;
        std::deque<MeshResult> queue;
        for (int i = 0; i < waiting; ++i) queue.push_back(resultNear(random, 0, 0, 15, ++stamp));
        std::vector<Frame> frames(300);
        for (size_t i = 0; i < frames.size(); ++i) {
            frames[i].centreX = int(i / 7);
            for (int k = 0; k < 20; ++k) frames[i].arrivals.push_back(resultNear(random, frames[i].centreX, 0, 9, ++stamp));
        }
        std::atomic<int> centreX{0}, centreZ{0};
        const auto before = [&](std::deque<MeshResult>& q, std::deque<MeshResult>&, std::mutex& mutex, int cx) {
            centreX = cx;
            const auto start = Clock::now();
            std::lock_guard<std::mutex> lock(mutex);
            if (q.size() > 1)
                std::stable_sort(q.begin(), q.end(), [&](const MeshResult& a, const MeshResult& b) {
                    const auto d2 = [&](const MeshResult& m) {
                        const int64_t dx = int64_t(m.key.x) - centreX.load(std::memory_order_relaxed);
                        const int64_t dz = int64_t(m.key.z) - centreZ.load(std::memory_order_relaxed);
                        return std::min<int64_t>(dx * dx + dz * dz, INT32_MAX);
                    };
                    return d2(a) < d2(b);
                });
            return microsSince(start);
        };
        const auto now = [](std::deque<MeshResult>& q, std::deque<MeshResult>& scratch, std::mutex& mutex, int cx) {
            double locked = 0;
            auto start = Clock::now();
            {
                std::lock_guard<std::mutex> lock(mutex);
                q.swap(scratch);
            }
            locked += microsSince(start);
            orderNearestFirst(scratch, cx, 0);
            start = Clock::now();
            std::lock_guard<std::mutex> lock(mutex);
            for (MeshResult& late : q) scratch.push_back(std::move(late));
            q.clear();
            q.swap(scratch);
            return locked + microsSince(start);
        };
        Figures old = fly(queue, frames, before), fresh = fly(queue, frames, now);
        // A second pass of each, the faster kept (the first warms the allocator).
        const Figures old2 = fly(queue, frames, before), fresh2 = fly(queue, frames, now);
        if (old2.meanUs < old.meanUs) old = old2;
        if (fresh2.meanUs < fresh.meanUs) fresh = fresh2;
        const bool same = old.orders == fresh.orders;
        char a[64], b[64];
        std::snprintf(a, sizeof a, "%.1f (%.0f)", old.meanUs, old.slowestUs);
        std::snprintf(b, sizeof b, "%.1f (%.0f)", fresh.meanUs, fresh.slowestUs);
        std::printf("%8d  %26s  %26s  %7.1fx  %.1f / %.2f us; %s\n", waiting, a, b, old.meanUs / fresh.meanUs, old.lockedUs,
                    fresh.lockedUs, same ? "yes" : "NO");
        if (!same) return 1;
    }
    return 0;
}
