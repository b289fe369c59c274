// The audio engine on a scripted backend: voices, the mixer, music and the device worker.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/audio/audio_engine.h"
#include "tests/client/audio/fake_backend.h"
#include "tests/kit/kit_ogg.h"

namespace drovik {
namespace {

using testing::FakeBackend;
using testing::waitUntil;

// The samples are interleaved and nothing is checked here, so the refusal test can also build
// malformed sounds with it, such as one with no channels or a rate of 0.
std::shared_ptr<const PcmSound> soundOf(int rate, int channels, std::vector<float> samples) {
    auto s = std::make_shared<PcmSound>();
    s->sampleRate = rate;
    s->channels = channels;
    s->samples = std::move(samples);
    return s;
}

// A mono sound whose frame i holds i × scale.
std::shared_ptr<const PcmSound> ramp(int rate, int frames, float scale) {
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) s[size_t(i)] = float(i) * scale;
    return soundOf(rate, 1, std::move(s));
}

// The buffer holds two floats per frame, left then right. It starts at 99, a value no clamped
// output can have, so a frame that the mixer leaves unwritten shows up in the comparisons instead
// of passing as silence.
std::vector<float> mixed(AudioEngine& e, int frames) {
    std::vector<float> out(size_t(frames) * 2, 99.0f);
    e.mix(out.data(), frames);
    return out;
}

// Nothing is mixed between the plays, so no voice can end by itself: voice 1 can only be gone
// because the 65th play pushed it out, which puts the limit at 64 voices. Ids count up from 1,
// leaving 0 free to mean a refused play.
TEST(AudioEngine, TheSixtyFifthVoiceDropsTheOldest) {
    FakeBackend backend;
    AudioEngine e(AudioEngine::Mode::Offline, 48000, backend);
    auto s = ramp(48000, 100, 0.001f);
    std::vector<uint64_t> ids;
    for (int i = 0; i < 65; ++i) ids.push_back(e.play(std::shared_ptr<const PcmSound>(s), 0.5f, 1.0f));
    for (int i = 0; i < 65; ++i) EXPECT_EQ(ids[size_t(i)], uint64_t(i + 1));
    EXPECT_FALSE(e.isPlaying(1));
    EXPECT_TRUE(e.isPlaying(2));
    EXPECT_TRUE(e.isPlaying(65));
    EXPECT_EQ(e.stats().voicesStarted, 65u);
    e.stop(2);
    EXPECT_FALSE(e.isPlaying(2));
    EXPECT_EQ(e.play(std::shared_ptr<const PcmSound>(s), 0.5f, 1.0f), 66u);  // ids are never reused
}

TEST(AudioEngine, RefusedPlaysStartNothing) {
    FakeBackend backend;
    AudioEngine e(AudioEngine::Mode::Offline, 48000, backend);
    // NaN makes every ordered comparison false, so a plain "gain <= 0" check would let it through;
    // the NaN rows guard against that.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::shared_ptr<const PcmSound> sound;
        float gain, pitch;
    } cases[] = {
        {"null", nullptr, 1, 1},
        {"gain 0", ramp(48000, 10, 0.1f), 0, 1},
        {"gain below 0", ramp(48000, 10, 0.1f), -1, 1},
        {"gain NaN", ramp(48000, 10, 0.1f), nan, 1},
        {"empty", soundOf(48000, 1, {}), 1, 1},
        {"fewer samples than channels", soundOf(48000, 2, {0.5f}), 1, 1},
        {"no channels", soundOf(48000, 0, {0.5f}), 1, 1},
        {"rate 0", soundOf(0, 1, {0.5f, 0.5f}), 1, 1},
        {"pitch NaN", ramp(48000, 10, 0.1f), 1, nan},
        {"pitch infinite", ramp(48000, 10, 0.1f), 1, inf},
        {"pitch 0", ramp(48000, 10, 0.1f), 1, 0},
    };
    // The move empties each row's pointer, so the table can be walked only once and cannot be
    // const.
    for (auto& c : cases) EXPECT_EQ(e.play(std::move(c.sound), c.gain, c.pitch), 0u) << c.what;
    EXPECT_EQ(e.stats().voicesStarted, 0u);
    // 0 is what a refused play returns, so a caller may hand it back to stop and isPlaying without
    // checking it first.
    e.stop(0);
    EXPECT_FALSE(e.isPlaying(0));
    // A closed engine refuses everything.
    AudioEngine closed(AudioEngine::Mode::Deferred, 48000, backend);
    // A Deferred engine opens nothing until selectDevice is called, and that never happens to this
    // one.
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.play(ramp(48000, 10, 0.1f), 1, 1), 0u);
    closed.playMusic(openOgg(kit::toneOgg(1000, 1, 48000)), 1);
    EXPECT_FALSE(closed.hasMusic());
}

TEST(AudioEngine, AFastVoiceNeverReadsPastItsLastFrame) {
    FakeBackend backend;
    AudioEngine e(AudioEngine::Mode::Offline, 48000, backend);
    // Step 2: a 96000 Hz sound of 8 frames lasts 4 output frames.
    const uint64_t id = e.play(ramp(96000, 8, 1.0f / 8), 1, 1);
    std::vector<float> out = mixed(e, 6);
    // The step is 96000 / 48000 = 2 source frames per output frame. Output frames 0 to 3 read
    // source frames 0, 2, 4 and 6; the next position, 8, is past the last index, 7, so the voice
    // ends and the rest is silence.
    const float expected[] = {0, 2, 4, 6, 0, 0};
    for (int f = 0; f < 6; ++f) {
        EXPECT_FLOAT_EQ(out[size_t(f) * 2], expected[f] / 8) << f;
        EXPECT_FLOAT_EQ(out[size_t(f) * 2 + 1], expected[f] / 8) << f;  // mono on both sides
    }
    EXPECT_FALSE(e.isPlaying(id));
    // Step 1.5: positions 0, 1.5, ... 7.5; the last interpolates towards frame 7 and stays there.
    e.play(ramp(96000, 8, 1.0f / 8), 1, 0.75f);
    out = mixed(e, 7);
    // Pitch 0.75 turns the rate ratio of 2 into a step of 1.5. The sixth output frame stands at
    // 7.5, where there is no frame 8 to blend with, so it holds frame 7; the seventh would stand
    // at 9 and is silent.
    const float stepped[] = {0, 1.5f, 3, 4.5f, 6, 7, 0};
    for (int f = 0; f < 7; ++f) EXPECT_FLOAT_EQ(out[size_t(f) * 2], stepped[f] / 8) << f;
}

TEST(AudioEngine, StereoKeepsItsChannelsAndOutputIsClamped) {
    FakeBackend backend;
    AudioEngine e(AudioEngine::Mode::Offline, 48000, backend);
    e.play(soundOf(48000, 2, {0.25f, -0.5f, 0.25f, -0.5f}), 1, 1);
    std::vector<float> out = mixed(e, 2);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    EXPECT_FLOAT_EQ(e.takePeak(), 0.5f);
    // Reading the peak also resets it, so a second read with no mix in between gives 0.
    EXPECT_EQ(e.takePeak(), 0.0f);
    // Four loud voices sum past 1 on both sides.
    for (int i = 0; i < 4; ++i) e.play(soundOf(48000, 2, {0.9f, -0.9f, 0.9f, -0.9f}), 1, 1);
    // The sum is 4 × 0.9 = 3.6 on the left and -3.6 on the right, clamped to 1 and -1. The voices
    // last two frames, so the other two of the four are silent. The peak read below is 1, the
    // level after clamping.
    out = mixed(e, 4);
    for (float s : out) {
        EXPECT_LE(s, 1.0f);
        EXPECT_GE(s, -1.0f);
    }
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(e.takePeak(), 1.0f);
    EXPECT_EQ(e.takePeak(), 0.0f);
    mixed(e, 16);  // silence
    EXPECT_EQ(e.takePeak(), 0.0f);
    // Silent frames count as well: 2 + 4 + 16 = 22.
    EXPECT_EQ(e.stats().framesMixed, 22u);
}

TEST(AudioEngine, OfflineAcceptsSoundsAndMixesNothingByItself) {
    FakeBackend backend;
    AudioEngine e(AudioEngine::Mode::Offline, 44100, backend);
    EXPECT_TRUE(e.isOpen());
    EXPECT_EQ(e.deviceName(), "offline");
    EXPECT_EQ(e.sampleRate(), 44100);
    EXPECT_EQ(e.play(ramp(44100, 10, 0.1f), 1, 1), 1u);
    // In Offline mode a selection changes only the reported name, with the empty name going back
    // to "offline". The backend is never asked to open anything, as the empty list of opens at the
    // end confirms.
    e.selectDevice("Speakers");
    EXPECT_EQ(e.deviceName(), "Speakers");
    e.selectDevice("");
    EXPECT_EQ(e.deviceName(), "offline");
    // Leaves time for a stray mixing thread to show itself. Since mix is never called here, the
    // ten-frame voice must still be waiting afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(e.isPlaying(1));
    EXPECT_EQ(e.takePeak(), 0.0f);
    EXPECT_EQ(e.stats().framesMixed, 0u);
    std::lock_guard g(backend.lock);
    EXPECT_TRUE(backend.opened.empty());
}

TEST(AudioEngine, MusicStreamsThroughTheBufferAndEndsByItself) {
    FakeBackend backend;
    AudioEngine e(AudioEngine::Mode::Offline, 48000, backend);
    const std::vector<uint8_t> file = kit::toneOgg(20000, 2, 48000, 300.0, 0.5f);
    std::optional<PcmSound> whole = decodeOgg(file);
    ASSERT_TRUE(whole);
    e.playMusic(openOgg(std::vector<uint8_t>(file)), 0.5f);
    EXPECT_TRUE(e.hasMusic());
    // Same rate, step 1: the output is the file's frames at half gain, across several refills.
    std::vector<float> out;
    // Six parts of 4096 frames make 24576, more than the 20000 in the file, so the track runs out
    // inside the last part and the tail of 4576 frames must be exactly zero.
    for (int i = 0; i < 6; ++i) {
        std::vector<float> part = mixed(e, 4096);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_FALSE(e.hasMusic());
    for (size_t i = 0; i < whole->samples.size(); ++i) ASSERT_FLOAT_EQ(out[i], whole->samples[i] * 0.5f) << i;
    for (size_t i = whole->samples.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
    // A 44100 Hz file on a 48000 Hz output lasts frames × 48000 / 44100 output frames.
    e.playMusic(openOgg(kit::toneOgg(9000, 1, 44100)), 1);
    // The expected length is about 9796 frames, so 12000 leave room for the track to end within
    // this one mix. The tolerance covers the resampling and the decoded tone's last samples, which
    // may be near zero.
    out = mixed(e, 12000);
    size_t last = 0;
    for (size_t f = 0; f < 12000; ++f)
        if (out[f * 2] != 0) last = f;
    EXPECT_NEAR(double(last), 9000.0 * 48000 / 44100, 4.0);
    EXPECT_FALSE(e.hasMusic());
    // A gain change reaches the playing track; stopMusic removes it.
    e.playMusic(openOgg(std::vector<uint8_t>(file)), 1);
    // Set before anything of this track is mixed, so the new gain applies from the first frames.
    // Index 200 is the left sample of frame 100.
    e.setMusicVolume(0.25f);
    out = mixed(e, 512);
    EXPECT_FLOAT_EQ(out[200], whole->samples[200] * 0.25f);
    e.stopMusic();
    EXPECT_FALSE(e.hasMusic());
}

// The fake machine shared by the device tests. Speakers is the default; as the tests below expect,
// asking for Broken ends on the default, while Busy fails when it is started. Each test declares
// it before its engine, so the engine is destroyed first and the backend outlives it.
struct Devices {
    FakeBackend backend;
    Devices() {
        backend.devices = {{"Speakers", 48000, true}, {"Headset", 44100}, {"Broken", 48000, false, true},
                           {"Busy", 48000, false, false, true}};
    }
};

TEST(AudioEngine, ADeferredEngineOpensTheDefaultAndSwitchesKeepingPitchAndPlace) {
    Devices d;
    AudioEngine e(AudioEngine::Mode::Deferred, 48000, d.backend);
    EXPECT_FALSE(e.isOpen());
    e.selectDevice("");
    // Opening happens on the engine's worker, so state after selectDevice has to be polled for
    // rather than read at once.
    ASSERT_TRUE(waitUntil([&] { return e.isOpen(); }));
    EXPECT_EQ(e.deviceName(), "Speakers");
    EXPECT_EQ(e.sampleRate(), 48000);
    EXPECT_EQ(e.lastError(), "");
    // A 44100 Hz ramp: after 4800 frames at 48000 Hz it stands at frame 4410.
    const uint64_t id = e.play(ramp(44100, 44100, 1.0f / 44100), 1, 1);
    std::vector<float> out(4800 * 2);
    // Rendering through the backend plays the part of the device asking for audio, so this goes
    // through the opened output instead of calling mix directly.
    ASSERT_TRUE(d.backend.render(out.data(), 4800));
    EXPECT_NEAR(out[4799 * 2], 4799.0 * 44100 / 48000 / 44100, 1e-6);
    e.selectDevice("Headset");
    ASSERT_TRUE(waitUntil([&] { return e.deviceName() == "Headset"; }));
    EXPECT_EQ(e.sampleRate(), 44100);
    EXPECT_TRUE(e.isPlaying(id));
    // The voice kept its place in source frames, 4410, so the first sample is 4410 / 44100 = 0.1.
    // Had the old step of 44100 / 48000 survived the switch, the second frame would stand near
    // 4410.92 instead of 4411.
    ASSERT_TRUE(d.backend.render(out.data(), 2));
    EXPECT_NEAR(out[0], 4410.0 / 44100, 1e-6);
    EXPECT_NEAR(out[2], 4411.0 / 44100, 1e-6);  // step 1 now: same pitch
    std::lock_guard g(d.backend.lock);
    EXPECT_EQ(d.backend.liveOutputs, 1);  // the old device was closed
}

TEST(AudioEngine, OnlyTheLastOfTwoEarlyRequestsIsOpened) {
    Devices d;
    AudioEngine e(AudioEngine::Mode::Deferred, 48000, d.backend);
    // Holding the open keeps the worker inside its first request while two more arrive. The wait
    // below is needed: without it the worker might not have picked up the first request yet, and
    // the empty name could be replaced too.
    d.backend.holdOpens();
    e.selectDevice("");
    ASSERT_TRUE(waitUntil([&] { return d.backend.openWaiting(); }));
    e.selectDevice("Busy");
    e.selectDevice("Headset");
    d.backend.releaseOpens();
    ASSERT_TRUE(waitUntil([&] { return e.deviceName() == "Headset"; }));
    // Declared after the engine, so the lock is released before the engine's destructor runs.
    std::lock_guard g(d.backend.lock);
    EXPECT_EQ(d.backend.opened, (std::vector<std::string>{"", "Headset"}));
}

// Gone is not in the list and Broken is listed but cannot be used. Either way the last open must
// be the one with the empty name, which stands for the default, and no error text may remain.
TEST(AudioEngine, MissingAndFailingDevicesFallBackToTheDefaultSilently) {
    for (const char* name : {"Gone", "Broken"}) {
        Devices d;
        AudioEngine e(AudioEngine::Mode::Deferred, 48000, d.backend);
        e.selectDevice(name);
        ASSERT_TRUE(waitUntil([&] { return e.isOpen(); })) << name;
        EXPECT_EQ(e.deviceName(), "Speakers");
        EXPECT_EQ(e.lastError(), "");
        std::lock_guard g(d.backend.lock);
        EXPECT_EQ(d.backend.opened.back(), "");
    }
}

TEST(AudioEngine, FailureTexts) {
    {
        FakeBackend none;
        // OpenDefault tries the device within the constructor, so the result can be checked at
        // once, without polling.
        AudioEngine e(AudioEngine::Mode::OpenDefault, 48000, none);
        EXPECT_FALSE(e.isOpen());
        EXPECT_EQ(e.lastError(), "could not open an audio device: no such device");
    }
    {
        FakeBackend busy;
        busy.devices = {{"Busy", 44100, true, false, true}};
        AudioEngine e(AudioEngine::Mode::OpenDefault, 48000, busy);
        EXPECT_FALSE(e.isOpen());
        EXPECT_EQ(e.lastError(), "could not start the audio device: device busy");
        // The name of the device that failed stays readable, while the output created for it must
        // have been closed again, as the zero count below shows.
        EXPECT_EQ(e.deviceName(), "Busy");
        std::lock_guard g(busy.lock);
        EXPECT_EQ(busy.liveOutputs, 0);
    }
    {
        // A switch whose start fails leaves the engine closed.
        Devices d;
        AudioEngine e(AudioEngine::Mode::OpenDefault, 48000, d.backend);
        ASSERT_TRUE(e.isOpen());
        e.selectDevice("Busy");
        // The engine is already open before the switch, so the error text is the signal that the
        // worker has dealt with the request.
        ASSERT_TRUE(waitUntil([&] { return !e.lastError().empty(); }));
        EXPECT_EQ(e.lastError(), "could not start the audio device");
        EXPECT_FALSE(e.isOpen());
        // A switch that cannot create anything keeps the current device.
        Devices only;
        // With no default to fall back on, the request for Gone creates no output at all, so there
        // is nothing to replace the running Speakers with. Contrast this with Busy above, where
        // the switch got as far as a start that failed.
        only.backend.noDefault = true;
        only.backend.devices = {{"Speakers", 48000, false}};
        AudioEngine kept(AudioEngine::Mode::Deferred, 48000, only.backend);
        kept.selectDevice("Speakers");
        ASSERT_TRUE(waitUntil([&] { return kept.isOpen(); }));
        kept.selectDevice("Gone");
        ASSERT_TRUE(waitUntil([&] { return !kept.lastError().empty(); }));
        EXPECT_EQ(kept.lastError(), "could not open an audio device: no such device");
        EXPECT_TRUE(kept.isOpen());
        EXPECT_EQ(kept.deviceName(), "Speakers");
    }
}

TEST(AudioEngine, DeviceListsArePublishedWhenTheyChange) {
    Devices d;
    AudioEngine e(AudioEngine::Mode::Deferred, 48000, d.backend);
    e.refreshDevices();
    // The generation counts published lists, so a reader can notice a change without copying and
    // comparing the list.
    ASSERT_TRUE(waitUntil([&] { return e.deviceListGeneration.load() == 1; }));
    std::vector<AudioDeviceInfo> list = e.devices();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "Speakers");
    EXPECT_TRUE(list[0].isDefault);
    EXPECT_FALSE(list[1].isDefault);
    // The same list again changes nothing; a failing enumeration neither.
    e.refreshDevices();
    // An unchanged list does not move the generation, so the backend's own count of enumerations
    // tells when the worker got there. The lock is taken inside the predicate and released between
    // polls, so the worker can take it as well.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard g(d.backend.lock);
        return d.backend.lists == 2;
    }));
    {
        std::lock_guard g(d.backend.lock);
        d.backend.listFails = true;
    }
    e.refreshDevices();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard g(d.backend.lock);
        return d.backend.lists == 3;
    }));
    {
        std::lock_guard g(d.backend.lock);
        d.backend.listFails = false;
        // Removes Busy, the last entry, leaving three. The fake is changed under its lock because
        // the worker may read it from its own thread.
        d.backend.devices.pop_back();
    }
    e.refreshDevices();
    ASSERT_TRUE(waitUntil([&] { return e.deviceListGeneration.load() == 2; }));
    EXPECT_EQ(e.devices().size(), 3u);
    // setDeviceList publishes names without identifiers: a name then needs a fresh listing.
    e.setDeviceList({{"Headset", false}});
    EXPECT_EQ(e.deviceListGeneration.load(), 3);
    e.selectDevice("Headset");
    ASSERT_TRUE(waitUntil([&] { return e.deviceName() == "Headset"; }));
    std::lock_guard g(d.backend.lock);
    // Four enumerations came from refreshDevices: the first, the unchanged, the failing and the
    // shortened one. The fifth was made by selectDevice to find Headset, whose published entry had
    // only a name.
    EXPECT_EQ(d.backend.lists, 5);
}

TEST(AudioEngine, DestructionDuringASlowOpenClosesWhatWasOpened) {
    Devices d;
    auto e = std::make_unique<AudioEngine>(AudioEngine::Mode::Deferred, 48000, d.backend);
    d.backend.holdOpens();
    e->selectDevice("");
    ASSERT_TRUE(waitUntil([&] { return d.backend.openWaiting(); }));
    e->selectDevice("Headset");  // dropped by the destructor
    // The destructor has to wait for the open in progress, and only this thread can release that,
    // so destroying the engine here would block for good. The short sleep lets the destructor
    // start and drop the Headset request before the open returns.
    std::thread destroying([&] { e.reset(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.backend.releaseOpens();
    destroying.join();
    // Checked only after the join, when the destructor has finished: the default was the sole
    // open, and its output was closed although it arrived during shutdown.
    std::lock_guard g(d.backend.lock);
    EXPECT_EQ(d.backend.opened, (std::vector<std::string>{""}));
    EXPECT_EQ(d.backend.liveOutputs, 0);
}

}  // namespace
}  // namespace drovik
