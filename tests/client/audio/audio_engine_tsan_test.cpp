// The engine's threads together: a device thread mixing, the worker switching devices, and the
// caller starting and stopping voices and music.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/audio/audio_engine.h"
#include "tests/client/audio/fake_backend.h"
#include "tests/kit/kit_ogg.h"

namespace drovik {
namespace {

// Sets three parties on one engine for 200 rounds: a thread that renders 512-frame buffers through
// the fake backend, the engine's worker that opens devices, and this thread, which starts, stops
// and queries. The end result checked is only that frames were mixed; the overlapping calls are
// the point.
TEST(AudioEngineThreads, PlaysAndStopsWhileMixingAndSwitching) {
    testing::FakeBackend backend;
    backend.devices = {{"A", 48000, true}, {"B", 44100}};
    AudioEngine engine(AudioEngine::Mode::Deferred, 48000, backend);
    engine.selectDevice("A");
    ASSERT_TRUE(testing::waitUntil([&] { return engine.isOpen(); }));

    std::atomic<bool> done{false};
    std::thread device([&] {
        std::vector<float> out(512 * 2);
        while (!done.load()) {
            // No output is running in the middle of a switch, and render then returns false;
            // yielding avoids a busy spin.
            if (!backend.render(out.data(), 512)) std::this_thread::yield();
        }
    });
    auto sound = std::make_shared<PcmSound>();
    sound->sampleRate = 44100;
    sound->channels = 2;
    sound->samples.assign(2000, 0.1f);
    const std::vector<uint8_t> music = kit::toneOgg(20000, 2, 44100);
    for (int round = 0; round < 200; ++round) {
        // Device A is open at first, round 0 picks B, round 20 A, round 40 B, so each call names
        // the other device.
        if (round % 20 == 0) engine.selectDevice(round % 40 == 0 ? "B" : "A");
        if (round % 50 == 0) engine.refreshDevices();
        const uint64_t id = engine.play(std::shared_ptr<const PcmSound>(sound), 0.5f, 1.0f + float(round % 3) * 0.1f);
        if (round % 3 == 0) engine.stop(id);
        if (round % 25 == 0) engine.playMusic(openOgg(std::vector<uint8_t>(music)), 0.3f);
        if (round % 25 == 12) engine.setMusicVolume(0.1f);
        (void)engine.isPlaying(id);
        (void)engine.hasMusic();
        (void)engine.takePeak();
        (void)engine.deviceName();
        (void)engine.stats();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
    // The thread uses locals by reference, so it must end before they are destroyed.
    device.join();
    EXPECT_GT(engine.stats().framesMixed, 0u);
}

}  // namespace
}  // namespace drovik
