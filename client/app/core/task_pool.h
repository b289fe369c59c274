#pragma once
// The client's two thread pools.
//
// TaskPool: a first-in, first-out pool whose jobs hand their results (or exceptions) back
// through futures. Start-up loading runs on one.
//
// PriorityPool: the long-lived pool of the world renderer. Jobs carry a float priority, the
// smallest first, equal priorities in submission order. A job placed at a chunk takes its
// priority from its squared distance to the pool's centre chunk, again whenever the centre moves,
// so that the chunks nearest the viewer go first however long ago they were queued. Only workers
// whose index is below the active count take jobs, so the count can be lowered and raised while
// the pool runs. Its workers run below normal priority.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace drovik {

// Lowers the calling thread's scheduling priority a little (its nice value). Failures are
// ignored: the thread then simply keeps its priority.
void lowerThreadPriority();

// Workers of the start-up pool for a machine with this many hardware threads (0: unknown):
// 2 below 6, else a third of them, at most 4.
unsigned startupPoolWorkers(unsigned hardwareThreads);
// Workers of a world's chunk pool: while the highest-frame-rate test runs, the hardware threads
// limited to 3..32; otherwise 3 up to 5 threads, else half of them, at most 8.
unsigned workerThreadCount(unsigned hardwareThreads, bool frameRateTest);

class TaskPool {
public:
    // Starts `count` workers, one when count is 0.
    explicit TaskPool(unsigned count);
    // Runs every job queued so far to its end, then joins the workers.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues the callable (no arguments) and returns the future of its result. An exception it
    // throws reaches whoever calls get() on the future.
    template <class F>
    auto submit(F&& callable) -> std::future<std::invoke_result_t<std::decay_t<F>&>> {
        using R = std::invoke_result_t<std::decay_t<F>&>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(callable));
        std::future<R> result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

    size_t workerCount() const { return workers_.size(); }

private:
    void enqueue(std::function<void()> job);
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    bool stop_ = false;
};

class PriorityPool {
public:
    struct Job {
        float priority = 0;
        uint64_t sequence = 0;
        std::function<void()> run;
        bool placed = false;  // at chunk (x, z): priority = offset + its squared distance to the centre
        float offset = 0;
        int32_t x = 0, z = 0;
    };

    // Starts `count` workers (one when count is 0); all of them are active.
    explicit PriorityPool(unsigned count);
    // Stops the workers (running jobs finish first) and destroys the waiting jobs unrun.
    ~PriorityPool();
    PriorityPool(const PriorityPool&) = delete;
    PriorityPool& operator=(const PriorityPool&) = delete;

    // Queues a job. Jobs handle their own errors: one that throws is logged ("a background job
    // failed: ...") and the pool goes on.
    void submit(float priority, std::function<void()> job);
    // Queues a job placed at chunk (x, z): its priority is offset plus the squared distance from
    // (x, z) to the centre chunk, now and after every move of the centre.
    void submitAt(float offset, int32_t x, int32_t z, std::function<void()> job);
    // Moves the centre chunk; the waiting placed jobs take their priorities from it (at most once
    // a call, never for the same centre again).
    void setCentre(int32_t x, int32_t z);
    // Lets the first min(n, workers) workers take jobs; running jobs are never interrupted.
    void setActiveWorkers(unsigned n);
    unsigned activeWorkers() const;
    unsigned workerCount() const { return static_cast<unsigned>(workers_.size()); }
    size_t queuedJobs() const;
    // Destroys every waiting job without running it; running jobs go on.
    void clear();
    // Returns once no job is waiting, none is running, and every finished or cleared job has
    // been destroyed.
    void waitIdle();

private:
    void workerLoop(unsigned index);

    mutable std::mutex mutex_;
    std::condition_variable work_;    // active workers wait here for jobs
    std::condition_variable parked_;  // workers at or above the active count wait here
    std::condition_variable done_;
    int32_t busy_ = 0;      // jobs running, or finished and not yet destroyed
    int32_t releasing_ = 0; // clear() calls destroying removed jobs right now
    std::vector<Job> heap_;
    std::vector<std::thread> workers_;
    uint64_t sequence_ = 0;
    int32_t centreX_ = 0, centreZ_ = 0;
    unsigned active_ = 0;
    bool stop_ = false;
};

}  // namespace drovik
