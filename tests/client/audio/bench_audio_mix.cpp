// The mixer's cost per buffer for 1, 16 and 64 stereo voices with music, the slowest buffer (a
// music refill), decoding speed and the parse of a large sounds.json.
#include <cstdio>
#include <string>
#include <vector>

#include "client/audio/audio_engine.h"
#include "client/audio/sound_registry.h"
#include "tests/client/audio/fake_backend.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit_ogg.h"

using namespace drovik;

// Times the engine's mix in Offline mode, called directly on this thread, so no device's pace
// affects the figures. Each pair of voice count and buffer size gets a new engine, 200 timed
// buffers, and a line with the average and the slowest. Decoding and parsing are then timed
// through kit::best.
int main() {
    const int rate = 48000;
    const std::vector<uint8_t> effect = kit::toneOgg(rate * 2, 2, 44100, 500.0, 0.3f);
    const std::vector<uint8_t> music = kit::toneOgg(rate * 30, 2, 44100, 220.0, 0.3f);
    // Decoded once and shared by all voices, so decoding stays out of the mixing times. The
    // dereference relies on the kit's file being decodable.
    auto sound = std::make_shared<const PcmSound>(*decodeOgg(effect));

    std::printf("mix, offline engine at %d Hz (a 1024-frame buffer lasts %.0f us):\n", rate, 1024e6 / rate);
    for (int voices : {1, 16, 64}) {
        for (int frames : {1024, 4096}) {
            testing::FakeBackend backend;
            AudioEngine engine(AudioEngine::Mode::Offline, rate, backend);
            engine.playMusic(openOgg(std::vector<uint8_t>(music)), 0.5f);
            std::vector<float> out(size_t(frames) * 2);
            const int buffers = 200;
            double total = 0, slowest = 0;
            for (int b = 0; b < buffers; ++b) {
                // Voices are topped up so that `voices` play in every buffer.
                for (int v = 0; v < voices; ++v) engine.play(std::shared_ptr<const PcmSound>(sound), 0.2f, 0.9f + 0.01f * float(v));
                // Only the mix is inside the timed call; starting the voices above is not counted.
                const double ms = kit::millis([&] { engine.mix(out.data(), frames); });
                total += ms;
                slowest = std::max(slowest, ms);
            }
            const double usPerBuffer = total * 1000 / buffers;
            // Music counts as one more voice. With 16 voices, 1024 frames and 100 us per buffer,
            // that is 100000 ns / (1024 * 17) = 5.74 ns per voice-frame, and 0.47% of the buffer's
            // 21333 us.
            std::printf("  %2d voices + music, %4d frames: %8.1f us per buffer, %5.2f ns per voice-frame, slowest %7.1f us"
                        " (%.1f%% of the buffer's duration)\n",
                        voices, frames, usPerBuffer, usPerBuffer * 1000 / (double(frames) * (voices + 1)),
                        slowest * 1000, usPerBuffer / (double(frames) * 1e6 / rate) * 100);
        }
    }
    const double decodeMs = kit::best(5, [&] { decodeOgg(music); });
    std::printf("decodeOgg: %.2f ms per second of stereo sound (30 s file in %.1f ms)\n", decodeMs / 30, decodeMs);

    std::string json = "{";
    // Each event holds three kinds of entry: a bare name, an object with volume, pitch and weight,
    // and a reference to event.number.0, which for i = 0 is the event itself.
    for (int i = 0; i < 2000; ++i) {
        if (i) json += ",";
        json += "\"event.number." + std::to_string(i) + "\":{\"sounds\":[\"a/b" + std::to_string(i) +
                "\",{\"name\":\"c/d" + std::to_string(i) + "\",\"volume\":0.5,\"pitch\":1.2,\"weight\":3},"
                "{\"name\":\"event.number.0\",\"type\":\"event\"}],\"subtitle\":\"x\"}";
    }
    json += "}";
    size_t events = 0;
    const double parseMs = kit::best(5, [&] { events = SoundRegistry::parse(json).size(); });
    std::printf("SoundRegistry::parse: %zu events (%zu KB) in %.2f ms\n", events, json.size() / 1024, parseMs);
    return 0;
}
