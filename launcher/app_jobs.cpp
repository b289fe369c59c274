// The App's job thread, its mods queue and its stop.
#include <exception>

#include "launcher/app.h"
#include "launcher/http.h"
#include "launcher/util.h"

namespace launcher {

bool App::startJob(const char* name, std::function<void()> job) {
    bool idle = false;
    if (!jobRunning.compare_exchange_strong(idle, true)) return false;
    // The last job cleared jobRunning as its final act: this only waits for its thread's exit.
    if (jobThread.joinable()) jobThread.join();
    cancel = false;
    jobThread = std::thread([this, name = std::string(name), job = std::move(job)] {
        try {
            job();
        } catch (const std::exception& e) {
            log("job '" + name + "' failed: " + e.what());
        }
        jobRunning = false;
    });
    return true;
}

void App::enqueueMods(std::function<void()> task) {
    {
        std::lock_guard lock(modsMutex);
        if (modsStop) return;
        modsQueue.push_back(std::move(task));
        if (!modsThread.joinable()) modsThread = std::thread([this] { runMods(); });
    }
    modsWake.notify_one();
}

void App::runMods() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(modsMutex);
            // The stop is tested before the queue, so a stop drops whatever is still queued.
            modsWake.wait(lock, [this] { return modsStop || !modsQueue.empty(); });
            if (modsStop) {
                modsQueue.clear();
                return;
            }
            task = std::move(modsQueue.front());
            modsQueue.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            log(std::string("a mods task failed: ") + e.what());
        }
    }
}

void App::stop() {
    stopping = true;
    cancel = true;
    modsCancel = true;
    // A request that a service keeps open (a byte a minute, or nothing) must not hold the joins
    // below, and with them the launcher's exit and its single-instance lock.
    http.stopAll();
    {
        std::lock_guard lock(modsMutex);
        modsStop = true;
    }
    modsWake.notify_all();
    if (modsThread.joinable()) modsThread.join();
    if (jobThread.joinable()) jobThread.join();
}

App::~App() { stop(); }

}  // namespace launcher
