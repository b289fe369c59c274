// The audio self-tests: their own engine on the system default device, a printed report.
#include "client/audio/audio_self_test.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "client/audio/audio_engine.h"
#include "client/resources/resource_manager.h"
#include "platform/audio_output.h"

namespace drovik {

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

const ResourceLocation kClick{"zuriredev", "sounds/random/click.ogg"};
const ResourceLocation kMusic{"zuriredev", "sounds/music/game/clark.ogg"};

}  // namespace

int runAudioTest(const ResourceManager& resources) { return runAudioTest(resources, platform::sdlAudioBackend()); }

// Runs its stages in order and returns at the first one that cannot go on. The click and the music
// are mixed by the device's callbacks, so both playback stages depend on real time passing while
// this thread sleeps; the last stage decodes on this thread and does not involve the device.
int runAudioTest(const ResourceManager& resources, platform::AudioOutputBackend& backend) {
    std::optional<PcmSound> click;
    if (std::optional<std::vector<uint8_t>> bytes = resources.read(kClick)) click = decodeOgg(*bytes);
    if (!click) {
        std::printf("[audio-test] FAILED: could not decode sounds/random/click.ogg\n");
        return 1;
    }
    // Loudness is the largest absolute sample over all channels, so a sound of negative swings
    // counts as much as one of positive swings.
    float clickLoudest = 0;
    for (float s : click->samples) clickLoudest = std::max(clickLoudest, std::fabs(s));
    // A rate or channel count below 1 reports 0 s instead of dividing by zero.
    const double clickSeconds =
        click->sampleRate < 1 || click->channels < 1 ? 0.0 : double(click->frames()) / double(click->sampleRate);
    std::printf("[audio-test] click.ogg: %d Hz, %d ch, %.3f s, peak sample %.3f\n", click->sampleRate, click->channels,
                clickSeconds, double(clickLoudest));

    AudioEngine engine(AudioEngine::Mode::OpenDefault, 48000, backend);
    if (!engine.isOpen()) {
        std::printf("[audio-test] FAILED: %s\n", engine.lastError().c_str());
        return 2;
    }
    std::printf("[audio-test] device '%s' at %d Hz\n", engine.deviceName().c_str(), engine.sampleRate());
    // The samples are moved out of click here, so whatever the report needs from it has to be read
    // above this line.
    engine.play(std::make_shared<const PcmSound>(std::move(*click)), 1.0f, 1.0f);
    // Gives the callbacks time to mix the click; without the wait the peak would be taken before
    // they had rendered much.
    sleepMs(600);
    const float clickPeak = engine.takePeak();
    std::printf("[audio-test] click mixed: peak %.3f (device callbacks rendered %llu frames)\n", double(clickPeak),
                static_cast<unsigned long long>(engine.stats().framesMixed));

    std::unique_ptr<OggStream> music;
    if (std::optional<std::vector<uint8_t>> bytes = resources.read(kMusic)) music = openOgg(std::move(*bytes));
    if (!music) {
        std::printf("[audio-test] FAILED: could not open music/game/clark.ogg\n");
        return 3;
    }
    // Printed before playMusic, because that call takes the stream away and leaves music null.
    std::printf("[audio-test] clark.ogg: %d Hz, %d ch, %.1f s\n", music->sampleRate, music->channels,
                music->lengthSeconds);
    engine.playMusic(std::move(music), 0.5f);
    sleepMs(1500);
    const float musicPeak = engine.takePeak();
    std::printf("[audio-test] music mixed: peak %.3f, still playing: %s\n", double(musicPeak),
                engine.hasMusic() ? "yes" : "no");
    engine.stopMusic();

    float loudest = 0;
    std::unique_ptr<OggStream> again;
    // The engine owns the first stream, so the loudness check opens the file a second time and
    // reads it from its beginning, at full scale rather than at the 0.5 music volume.
    if (std::optional<std::vector<uint8_t>> bytes = resources.read(kMusic)) again = openOgg(std::move(*bytes));
    if (!again) {
        std::printf("[audio-test] clark.ogg loudest sample in the first 40 s: %.3f\n", 0.0);
        return 4;
    }
    // Room for 4096 interleaved frames: 8192 floats for a stereo track.
    std::vector<float> block(size_t(again->channels) * 4096);
    // Counted in frames, not samples: 40 s at 44,100 Hz is 1,764,000. The cast comes before the
    // multiplication so that it is done in 64 bits.
    const long long wanted = (long long)again->sampleRate * 40;
    // Whole blocks are read, so the loop may pass the mark by up to 4095 frames: at 44,100 Hz, 431
    // full blocks make 1,765,376 frames.
    for (long long read = 0; read < wanted;) {
        const int n = again->read(block.data(), 4096);
        // A track shorter than 40 s ends here, and what was read so far is judged.
        if (n < 1) break;
        for (size_t i = 0, e = size_t(n) * size_t(again->channels); i < e; ++i)
            loudest = std::max(loudest, std::fabs(block[i]));
        read += n;
    }
    std::printf("[audio-test] clark.ogg loudest sample in the first 40 s: %.3f\n", double(loudest));
    // The click is judged by what the engine mixed, the track by its decoded samples; the music's
    // mixed peak is only printed.
    return clickPeak > 0 && loudest > 0.05f ? 0 : 4;
}

int runAudioDeviceTest() { return runAudioDeviceTest(platform::sdlAudioBackend()); }

// A failed switch is counted and the loop goes on, so the report covers each target before the
// result is decided.
int runAudioDeviceTest(platform::AudioOutputBackend& backend) {
    AudioEngine engine(AudioEngine::Mode::OpenDefault, 48000, backend);
    if (!engine.isOpen()) {
        std::printf("[audio-devices] FAILED: %s\n", engine.lastError().c_str());
        return 2;
    }
    std::printf("[audio-devices] opened '%s' at %d Hz\n", engine.deviceName().c_str(), engine.sampleRate());

    const Clock::time_point asked = Clock::now();
    // Read before the refresh is asked for: read afterwards, it could already include the new
    // list, and the wait would run to its time limit.
    const int generation = engine.deviceListGeneration.load();
    engine.refreshDevices();
    while (engine.deviceListGeneration.load() == generation && msSince(asked) < 10000) sleepMs(5);
    // The loop also ends on timeout, so the generation decides whether a list came.
    if (engine.deviceListGeneration.load() == generation) {
        std::printf("[audio-devices] FAILED: no device list within 10 s\n");
        return 3;
    }
    const std::vector<AudioDeviceInfo> devices = engine.devices();
    std::printf("[audio-devices] %zu output device(s), listed in %lld ms:\n", devices.size(), msSince(asked));
    std::string defaultName;
    for (const AudioDeviceInfo& d : devices) {
        std::printf("    %s%s\n", d.name.c_str(), d.isDefault ? "  (default)" : "");
        if (d.isDefault) defaultName = d.name;
    }
    std::vector<std::string> targets;
    for (const AudioDeviceInfo& d : devices) targets.push_back(d.name);
    // The empty name asks for the system default. Coming last, it makes two listed devices into
    // three switches and ends the run on the default.
    targets.emplace_back();

    int failures = 0;
    for (const std::string& target : targets) {
        const Clock::time_point start = Clock::now();
        engine.selectDevice(target);
        const long long callUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        // The default is selected by an empty name but reported under its real one, so the
        // comparison uses the name marked as default in the list.
        const std::string& expected = target.empty() ? defaultName : target;
        // The frame count is taken after the call, and the switch must add more than 480 frames to
        // it (10 ms at 48 kHz): an open device with the right name does not yet show that sound is
        // being rendered.
        const uint64_t framesBefore = engine.stats().framesMixed;
        const Clock::time_point waitStart = Clock::now();
        auto reached = [&] {
            return engine.isOpen() && engine.deviceName() == expected && engine.stats().framesMixed > framesBefore + 480;
        };
        while (!reached() && msSince(waitStart) < 10000) sleepMs(5);
        const bool ok = reached();
        std::printf("[audio-devices] select '%s': call returned in %lld us, playing '%s' at %d Hz after %lld ms  %s\n",
                    target.empty() ? "(system default)" : target.c_str(), callUs, engine.deviceName().c_str(),
                    engine.sampleRate(), msSince(start), ok ? "OK" : "FAILED");
        if (!ok) ++failures;
    }
    if (failures > 0) {
        std::printf("[audio-devices] %s\n", "some switches FAILED");
        return 4;
    }
    std::printf("[audio-devices] %s\n", "all switches worked");
    return 0;
}

}  // namespace drovik
