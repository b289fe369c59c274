#pragma once
// A scripted output backend for the audio engine's tests: a list of devices with their rates,
// opens and starts that fail on request, an open that can be held up, and a record of what was
// opened. Nothing mixes by itself: tests call the open device's callback (or the engine's mix).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_output.h"

namespace drovik::testing {

struct FakeDevice {
    std::string name;
    int rate = 48000;
    bool isDefault = false;
    bool failOpen = false;
    bool failStart = false;
};

class FakeBackend : public platform::AudioOutputBackend {
public:
    // Scripted state; change it under `lock` while an engine runs.
    std::mutex lock;
    std::vector<FakeDevice> devices;
    bool listFails = false;
    bool noDefault = false;        // opening the default fails
    std::vector<std::string> opened;  // "" for the default, in order
    int lists = 0;
    int liveOutputs = 0;

    // While set, open() waits until released.
    void holdOpens() {
        std::lock_guard g(lock);
        held_ = true;
    }
    void releaseOpens() {
        {
            std::lock_guard g(lock);
            held_ = false;
        }
        cv_.notify_all();
    }
    // Whether an open is waiting at the hold.
    bool openWaiting() {
        std::lock_guard g(lock);
        return waiting_ > 0;
    }

    bool listDevices(std::vector<platform::AudioOutputInfo>& out) override {
        std::lock_guard g(lock);
        ++lists;
        if (listFails) return false;
        out.clear();
        for (const FakeDevice& d : devices) out.push_back({d.name, d.isDefault});
        return true;
    }

    std::unique_ptr<platform::AudioOutput> open(const std::string* name, platform::AudioMixCallback callback,
                                                void* user, std::string& error) override {
        std::unique_lock g(lock);
        ++waiting_;
        cv_.wait(g, [&] { return !held_; });
        --waiting_;
        opened.push_back(name ? *name : "");
        const FakeDevice* d = nullptr;
        for (const FakeDevice& each : devices)
            if (name ? each.name == *name : each.isDefault) d = &each;
        if (!name && !d && !noDefault && !devices.empty()) d = &devices.front();
        if (!d || d->failOpen) {
            error = "no such device";
            return nullptr;
        }
        ++liveOutputs;
        return std::make_unique<Output>(*this, *d, callback, user);
    }

    // The last started output's callback, run on the calling thread; false when none runs.
    bool render(float* out, int frames) {
        std::lock_guard g(lock);
        if (!running_) return false;
        running_->callback(running_->user, out, frames);
        return true;
    }

    class Output : public platform::AudioOutput {
    public:
        Output(FakeBackend& b, const FakeDevice& d, platform::AudioMixCallback cb, void* u)
            : backend(b), device(d), callback(cb), user(u) {}
        ~Output() override {
            std::lock_guard g(backend.lock);
            if (backend.running_ == this) backend.running_ = nullptr;
            --backend.liveOutputs;
        }
        int sampleRate() const override { return device.rate; }
        std::string name() const override { return device.name; }
        bool start(std::string& error) override {
            if (device.failStart) {
                error = "device busy";
                return false;
            }
            std::lock_guard g(backend.lock);
            backend.running_ = this;
            return true;
        }
        FakeBackend& backend;
        FakeDevice device;
        platform::AudioMixCallback callback;
        void* user;
    };

private:
    bool held_ = false;
    int waiting_ = 0;
    Output* running_ = nullptr;
    std::condition_variable cv_;
};

// Polls until the condition holds, at most 5 s; whether it held.
inline bool waitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace drovik::testing
