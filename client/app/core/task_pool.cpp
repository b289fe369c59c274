#include "client/app/core/task_pool.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "client/app/core/crash.h"
#include "client/app/core/log.h"
#include "client/app/core/profiler.h"

namespace drovik {
namespace {

// Heap order: `a` runs after `b` when its priority is larger, or equal and submitted later.
// std::push_heap keeps the "largest" element by this order on top, which is the next to run.
bool runsAfter(const PriorityPool::Job& a, const PriorityPool::Job& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.sequence > b.sequence;
}

// How far a background worker's nice value is raised above its creator's.
constexpr int kBackgroundNiceStep = 4;

// Runs a job of the priority pool. A job should handle its own errors; one that lets an exception
// out is logged and the worker goes on, since an exception leaving a thread ends the process.
void runCaught(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        log::logMessage("a background job failed: %s\n", e.what());
    } catch (...) {
        log::logMessage("a background job failed with an unknown exception\n");
    }
}

}  // namespace

void lowerThreadPriority() {
    // On Linux every thread has its own nice value, addressed by its thread id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, tid, std::min(current + kBackgroundNiceStep, 19));
}

unsigned startupPoolWorkers(unsigned hardwareThreads) {
    if (hardwareThreads < 6) return 2;
    return std::min(hardwareThreads / 3, 4u);
}

unsigned workerThreadCount(unsigned hardwareThreads, bool frameRateTest) {
    if (frameRateTest) return std::clamp(hardwareThreads, 3u, 32u);
    if (hardwareThreads <= 5) return 3;
    return std::min(hardwareThreads / 2, 8u);
}

// ---- TaskPool ----

TaskPool::TaskPool(unsigned count) {
    if (count == 0) count = 1;
    workers_.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { workerLoop(); });
    } catch (...) {
        // A thread could not be started: take down the ones that were, then report it.
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& worker : workers_) worker.join();
        throw;
    }
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void TaskPool::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void TaskPool::workerLoop() {
    // A stack overflow in a job is reported like one on the main thread.
    log::installCrashStackForThread();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopped and drained
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();  // a packaged task: its exception goes to the future
        job = nullptr;
        lock.lock();
    }
}

// ---- PriorityPool ----

PriorityPool::PriorityPool(unsigned count) {
    if (count == 0) count = 1;
    active_ = count;
    workers_.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        parked_.notify_all();
        for (auto& worker : workers_) worker.join();
        throw;
    }
}

PriorityPool::~PriorityPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    parked_.notify_all();
    for (auto& worker : workers_) worker.join();
    heap_.clear();  // waiting jobs are dropped unrun; no worker is left to touch them
}

void PriorityPool::submit(float priority, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        heap_.push_back(Job{priority, sequence_++, std::move(job)});
        std::push_heap(heap_.begin(), heap_.end(), runsAfter);
    }
    // Only active workers wait on work_, so one wake reaches a worker that may take the job.
    work_.notify_one();
}

namespace {

float placedPriority(const PriorityPool::Job& job, int32_t centreX, int32_t centreZ) {
    const double dx = double(job.x) - double(centreX), dz = double(job.z) - double(centreZ);
    return float(double(job.offset) + dx * dx + dz * dz);
}

}  // namespace

void PriorityPool::submitAt(float offset, int32_t x, int32_t z, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        Job entry{0, sequence_++, std::move(job), true, offset, x, z};
        entry.priority = placedPriority(entry, centreX_, centreZ_);
        heap_.push_back(std::move(entry));
        std::push_heap(heap_.begin(), heap_.end(), runsAfter);
    }
    work_.notify_one();
}

void PriorityPool::setCentre(int32_t x, int32_t z) {
    std::lock_guard lock(mutex_);
    if (x == centreX_ && z == centreZ_) return;
    centreX_ = x;
    centreZ_ = z;
    bool moved = false;
    for (Job& job : heap_)
        if (job.placed) {
            job.priority = placedPriority(job, x, z);
            moved = true;
        }
    if (moved) std::make_heap(heap_.begin(), heap_.end(), runsAfter);
}

void PriorityPool::setActiveWorkers(unsigned n) {
    {
        std::lock_guard lock(mutex_);
        active_ = std::min<unsigned>(n, static_cast<unsigned>(workers_.size()));
    }
    // Workers now above the count leave work_ for parked_; workers now below it leave parked_.
    work_.notify_all();
    parked_.notify_all();
}

unsigned PriorityPool::activeWorkers() const {
    std::lock_guard lock(mutex_);
    return active_;
}

size_t PriorityPool::queuedJobs() const {
    std::lock_guard lock(mutex_);
    return heap_.size();
}

void PriorityPool::clear() {
    std::vector<Job> removed;
    {
        std::lock_guard lock(mutex_);
        removed.swap(heap_);
        ++releasing_;
    }
    // The closures are destroyed without the lock held, but waitIdle still waits for them.
    removed.clear();
    {
        std::lock_guard lock(mutex_);
        --releasing_;
    }
    done_.notify_all();
}

void PriorityPool::waitIdle() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return heap_.empty() && busy_ == 0 && releasing_ == 0; });
}

void PriorityPool::workerLoop(unsigned index) {
    log::installCrashStackForThread();
    profiler::registerThread("worker");
    lowerThreadPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_) return;
        if (index >= active_) {
            parked_.wait(lock);
            continue;
        }
        if (heap_.empty()) {
            work_.wait(lock);
            continue;
        }
        std::pop_heap(heap_.begin(), heap_.end(), runsAfter);
        std::function<void()> run = std::move(heap_.back().run);
        heap_.pop_back();
        ++busy_;
        lock.unlock();
        runCaught(run);
        // The closure goes before the job counts as finished, so that waitIdle never returns
        // while something it captured is still alive.
        run = nullptr;
        lock.lock();
        --busy_;
        done_.notify_all();
    }
}

}  // namespace drovik
