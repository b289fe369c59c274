#include "client/app/core/task_pool.h"
#include "client/app/core/crash.h"
#include "client/app/core/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace drovik;
using namespace std::chrono_literals;

namespace {

// A gate that a job waits on until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
};

int currentNice() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

}  // namespace

TEST(TaskPool, StartupWorkerCount) {
    const unsigned cases[][2] = {{0, 2}, {1, 2}, {5, 2}, {6, 2}, {8, 2}, {12, 4}, {15, 4}, {18, 4}, {64, 4}, {9, 3}};
    for (const auto& c : cases) EXPECT_EQ(startupPoolWorkers(c[0]), c[1]) << c[0] << " hardware threads";
}

TEST(TaskPool, ChunkWorkerCount) {
    // hardware threads, normal, during the frame-rate test
    const unsigned cases[][3] = {{0, 3, 3},  {2, 3, 3},  {4, 3, 4},  {5, 3, 5},   {6, 3, 6},
                                 {7, 3, 7},  {10, 5, 10}, {16, 8, 16}, {64, 8, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(workerThreadCount(c[0], false), c[1]) << c[0] << " hardware threads";
        EXPECT_EQ(workerThreadCount(c[0], true), c[2]) << c[0] << " hardware threads, test running";
    }
}

TEST(TaskPool, ResultsAndExceptionsComeThroughFutures) {
    // The caught exception is kept until the pool has joined its workers: the exception's
    // reference count lives in the uninstrumented C++ runtime, so ThreadSanitizer would take
    // a worker dropping the last reference for a race with the reads below.
    std::exception_ptr kept;
    TaskPool pool(3);
    auto number = pool.submit([] { return 6 * 7; });
    auto text = pool.submit([] { return std::string("loaded"); });
    auto failure = pool.submit([]() -> int { throw std::runtime_error("the font is broken"); });
    auto nothing = pool.submit([] {});
    EXPECT_EQ(number.get(), 42);
    EXPECT_EQ(text.get(), "loaded");
    try {
        failure.get();
        FAIL() << "the exception was lost";
    } catch (const std::runtime_error& e) {
        kept = std::current_exception();
        EXPECT_STREQ(e.what(), "the font is broken");
    }
    nothing.get();
    // The worker that ran the throwing job is still serving.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pool.submit([i] { return i; }).get(), i);
}

TEST(TaskPool, CountZeroGivesOneWorkerRunningInOrder) {
    std::vector<int> order;
    std::mutex orderMutex;
    std::vector<std::future<void>> futures;
    {
        TaskPool pool(0);
        EXPECT_EQ(pool.workerCount(), 1u);
        for (int i = 0; i < 50; ++i)
            futures.push_back(pool.submit([&, i] {
                std::lock_guard lock(orderMutex);
                order.push_back(i);
            }));
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(TaskPool, JobsQueuedBeforeDestructionStillRun) {
    std::atomic<int> ran{0};
    std::vector<std::future<int>> futures;
    Gate gate;
    std::thread opener;
    {
        TaskPool pool(2);
        // Keep both workers busy so the rest stays queued while the destructor starts.
        for (int i = 0; i < 2; ++i) futures.push_back(pool.submit([&] { gate.wait(); return ++ran; }));
        for (int i = 0; i < 100; ++i) futures.push_back(pool.submit([&] { return ++ran; }));
        opener = std::thread([&] {
            std::this_thread::sleep_for(20ms);
            gate.release();
        });
    }
    opener.join();
    EXPECT_EQ(ran.load(), 102);
    for (auto& f : futures) EXPECT_EQ(f.wait_for(0s), std::future_status::ready);
}

// A pool of one worker, held busy by a first job until `gate` opens so that the jobs submitted
// meanwhile queue up, and the names of the jobs `note` makes, in the order they ran.
struct HeldPool {
    HeldPool() {
        pool.submit(0, [this] { started.count_down(); gate.wait(); });
        started.wait();
    }
    std::function<void()> note(std::string name) {
        return [this, name = std::move(name)] {
            std::lock_guard lock(orderMutex);
            order.push_back(name);
        };
    }

    PriorityPool pool{1};
    Gate gate;
    std::latch started{1};
    std::mutex orderMutex;
    std::vector<std::string> order;
};

TEST(PriorityPool, RunsByPriorityThenSubmissionOrder) {
    HeldPool held;
    PriorityPool& pool = held.pool;
    const auto note = [&held](std::string name) { return held.note(std::move(name)); };
    pool.submit(5, note("5"));
    pool.submit(1, note("first 1"));
    pool.submit(3, note("3"));
    pool.submit(1, note("second 1"));
    pool.submit(-2.5f, note("-2.5"));
    EXPECT_EQ(pool.queuedJobs(), 5u);
    held.gate.release();
    pool.waitIdle();
    EXPECT_EQ(held.order, (std::vector<std::string>{"-2.5", "first 1", "second 1", "3", "5"}));
}

// Jobs placed at chunks go by their squared distance to the centre (plus their offset) as it is
// when a worker takes the next job: moving the centre reorders those already waiting, while jobs
// with a priority of their own keep it.
TEST(PriorityPool, PlacedJobsGoByTheirDistanceToTheCentreWhenItMoves) {
    HeldPool held;
    PriorityPool& pool = held.pool;
    const auto note = [&held](std::string name) { return held.note(std::move(name)); };
    pool.submitAt(0, 10, 0, note("far east"));      // 100 at the first centre, 0 after the move
    pool.submitAt(0, 1, 0, note("near east"));      // 1, then 81
    pool.submitAt(-0.5f, 9, 0, note("light at 9"));  // 80.5, then 0.5
    pool.submitAt(0, -3, 4, note("west"));          // 25, then 185
    pool.submit(50, note("fixed 50"));
    pool.setCentre(10, 0);
    held.gate.release();
    pool.waitIdle();
    EXPECT_EQ(held.order, (std::vector<std::string>{"far east", "light at 9", "fixed 50", "near east", "west"}));
}

// A job that lets an exception out (a standard one or any other value) is logged and its worker
// takes the next job: nothing ends the process.
TEST(PriorityPool, AThrowingJobIsLoggedAndTheWorkersGoOn) {
    std::atomic<int> ran{0};
    {
        PriorityPool pool(2);
        pool.submit(1, [] { throw std::runtime_error("the chunk is broken"); });
        pool.submit(2, [] { throw 7; });
        for (int i = 0; i < 20; ++i) pool.submit(3, [&] { ++ran; });
        pool.waitIdle();
    }
    EXPECT_EQ(ran.load(), 20);
    int standard = 0, unknown = 0;
    for (const std::string& line : log::recentLines(40)) {
        standard += line.find("a background job failed: the chunk is broken") != std::string::npos;
        unknown += line.find("a background job failed with an unknown exception") != std::string::npos;
    }
    EXPECT_EQ(standard, 1);
    EXPECT_EQ(unknown, 1);
}

TEST(PriorityPool, ManySubmittersAllJobsRunOnce) {
    PriorityPool pool(4);
    std::atomic<int> sum{0};
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; ++t)
        submitters.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) pool.submit(static_cast<float>((i * 7 + t) % 13), [&] { sum += 1; });
        });
    for (auto& s : submitters) s.join();
    pool.waitIdle();
    EXPECT_EQ(sum.load(), 2000);
    EXPECT_EQ(pool.queuedJobs(), 0u);
}

TEST(PriorityPool, ActiveWorkerCount) {
    PriorityPool pool(0);
    EXPECT_EQ(pool.workerCount(), 1u);
    EXPECT_EQ(pool.activeWorkers(), 1u);

    PriorityPool four(4);
    four.setActiveWorkers(99);
    EXPECT_EQ(four.activeWorkers(), 4u);

    // With no active worker nothing runs; raising the count again lets the jobs go.
    four.setActiveWorkers(0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) four.submit(static_cast<float>(i), [&] { ++ran; });
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(four.queuedJobs(), 20u);
    four.setActiveWorkers(2);
    four.waitIdle();
    EXPECT_EQ(ran.load(), 20);
}

TEST(PriorityPool, OnlyWorkersBelowTheActiveCountTakeJobs) {
    PriorityPool pool(4);
    pool.setActiveWorkers(2);
    std::atomic<int> running{0}, peak{0};
    for (int i = 0; i < 40; ++i)
        pool.submit(0, [&] {
            int now = ++running;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
            std::this_thread::sleep_for(1ms);
            --running;
        });
    pool.waitIdle();
    EXPECT_LE(peak.load(), 2);
    EXPECT_GE(peak.load(), 1);
}

TEST(PriorityPool, LoweringTheCountLetsRunningJobsFinish) {
    PriorityPool pool(2);
    Gate gate;
    std::latch started(2);
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i) pool.submit(0, [&] { started.count_down(); gate.wait(); ++finished; });
    started.wait();
    pool.setActiveWorkers(0);
    gate.release();
    pool.waitIdle();
    EXPECT_EQ(finished.load(), 2);
}

TEST(PriorityPool, ClearDropsWaitingJobsAndRunningOnesFinish) {
    PriorityPool pool(1);
    Gate gate;
    std::latch started(1);
    std::atomic<bool> runningFinished{false};
    std::atomic<int> clearedRan{0};
    pool.submit(0, [&] { started.count_down(); gate.wait(); runningFinished = true; });
    started.wait();
    auto token = std::make_shared<int>(1);
    for (int i = 0; i < 10; ++i) pool.submit(1, [&, token] { ++clearedRan; });
    EXPECT_EQ(token.use_count(), 11);
    pool.clear();
    EXPECT_EQ(pool.queuedJobs(), 0u);
    EXPECT_EQ(token.use_count(), 1);  // the cleared closures are gone
    gate.release();
    pool.waitIdle();
    EXPECT_TRUE(runningFinished.load());
    EXPECT_EQ(clearedRan.load(), 0);
}

TEST(PriorityPool, WaitIdleReturnsWhenAnotherThreadClears) {
    PriorityPool pool(2);
    pool.setActiveWorkers(0);  // jobs stay queued, so only a clear can make the pool idle
    for (int i = 0; i < 5; ++i) pool.submit(0, [] {});
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        pool.waitIdle();
        returned = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(returned.load());
    pool.clear();
    waiter.join();
    EXPECT_TRUE(returned.load());
}

TEST(PriorityPool, WaitIdleWaitsForTheFinishedJobsClosure) {
    // The closure's destructor is slow; waitIdle must not return before it has run.
    struct SlowToDestroy {
        std::atomic<bool>* destroyed = nullptr;
        ~SlowToDestroy() {
            if (!destroyed) return;
            std::this_thread::sleep_for(30ms);
            destroyed->store(true);
        }
    };
    PriorityPool pool(1);
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> destroyed{false};
        auto holder = std::make_shared<SlowToDestroy>();
        holder->destroyed = &destroyed;
        pool.submit(0, [holder] {});
        holder.reset();
        pool.waitIdle();
        EXPECT_TRUE(destroyed.load()) << "round " << round;
    }
}

TEST(PriorityPool, DestructionRunsNoWaitingJob) {
    std::atomic<int> ran{0};
    auto token = std::make_shared<int>(0);
    Gate gate;
    std::thread opener;
    {
        PriorityPool pool(1);
        std::latch started(1);
        pool.submit(0, [&] { started.count_down(); gate.wait(); });
        started.wait();
        for (int i = 0; i < 10; ++i) pool.submit(1, [&, token] { ++ran; });
        // The destructor starts while the job runs and waits for it; the opener ends it.
        opener = std::thread([&] {
            std::this_thread::sleep_for(20ms);
            gate.release();
        });
    }
    opener.join();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(PriorityPool, WorkersRunBelowNormalPriority) {
    const int mine = currentNice();
    PriorityPool pool(2);
    std::atomic<int> workerNice{-100};
    pool.submit(0, [&] { workerNice = currentNice(); });
    pool.waitIdle();
    EXPECT_GT(workerNice.load(), mine);
    EXPECT_EQ(currentNice(), mine);  // the submitting thread is untouched
}

// A stack overflow in a job must reach the crash report like one on the main thread: every
// worker has the alternate signal stack the handler runs on.
TEST(TaskPools, EveryWorkerHasACrashStack) {
    TaskPool tasks(3);
    std::vector<std::future<bool>> answers;
    for (int i = 0; i < 12; ++i) answers.push_back(tasks.submit([] { return log::hasCrashStackOnThisThread(); }));
    for (auto& answer : answers) EXPECT_TRUE(answer.get());

    PriorityPool priority(3);
    std::atomic<int> with{0}, without{0};
    for (int i = 0; i < 12; ++i)
        priority.submit(float(i), [&] { (log::hasCrashStackOnThisThread() ? with : without).fetch_add(1); });
    priority.waitIdle();
    EXPECT_EQ(with.load(), 12);
    EXPECT_EQ(without.load(), 0);
}
