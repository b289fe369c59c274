// The sound player and the music manager over an offline engine whose mixer the tests run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/audio/audio_engine.h"
#include "client/audio/music_manager.h"
#include "client/audio/sound_player.h"
#include "client/resources/resource_manager.h"
#include "tests/client/audio/fake_backend.h"
#include "tests/client/resources/memory_source.h"
#include "tests/kit/kit_ogg.h"

namespace drovik {
namespace {

const char* kSounds = R"({
  "ui.button.click": {"sounds": ["random/click"]},
  "block.stone.hit": {"sounds": [{"name": "tone/long", "volume": 2}]},
  "wide.pitch": {"sounds": [{"name": "tone/long", "pitch": 1}]},
  "entity.zombie.ambient": {"sounds": ["tone/long"]},
  "entity.lightning_bolt.thunder": {"sounds": ["tone/short"]},
  "missing.file": {"sounds": ["nowhere/at_all"]},
  "music.menu": {"sounds": [{"name": "music/menu/one", "volume": 0.5}]},
  "music.game": {"sounds": ["music/game/two"]},
  "music.creative": {"sounds": ["music/creative/three"]}
})";

struct PlayerRig {
    testing::FakeBackend backend;
    AudioEngine engine{AudioEngine::Mode::Offline, 48000, backend};
    std::shared_ptr<testing::MemorySource> pack = std::make_shared<testing::MemorySource>();
    ResourceManager resources{std::filesystem::path(::testing::TempDir()) / "no_such_assets", {pack}};
    GameOptions options;
    std::vector<uint8_t> longTone = kit::toneOgg(4800, 1, 48000, 440.0, 0.5f);
    std::unique_ptr<SoundPlayer> player;

    PlayerRig() {
        pack->files["zuriredev:sounds/tone/long.ogg"] = kit::bytesText(longTone);
        pack->files["zuriredev:sounds/tone/short.ogg"] = kit::bytesText(kit::toneOgg(480, 1, 48000));
        pack->files["zuriredev:sounds/random/click.ogg"] = kit::bytesText(kit::toneOgg(1000, 2, 48000));
        pack->files["zuriredev:sounds/music/menu/one.ogg"] = kit::bytesText(kit::toneOgg(6000, 2, 48000, 220.0, 0.5f));
        pack->files["zuriredev:sounds/music/game/two.ogg"] = kit::bytesText(kit::toneOgg(3000, 2, 48000));
        pack->files["zuriredev:sounds/music/creative/three.ogg"] = kit::bytesText(kit::toneOgg(3000, 2, 48000));
        player = std::make_unique<SoundPlayer>(resources, engine, options, 7u, SoundRegistry::parse(kSounds));
    }

    // The ratio of the mixed output to the long tone's samples: the voice's gain.
    float gainOfLongTone() {
        std::optional<PcmSound> tone = decodeOgg(longTone);
        std::vector<float> out(256 * 2);
        engine.mix(out.data(), 256);
        size_t loudest = 0;
        for (size_t f = 0; f < 256; ++f)
            if (std::fabs(tone->samples[f]) > std::fabs(tone->samples[loudest])) loudest = f;
        return out[loudest * 2] / tone->samples[loudest];
    }

    // Output frames until a voice ends, one 8-frame buffer at a time.
    int framesUntilEnd(uint64_t id) {
        std::vector<float> out(16);
        int frames = 0;
        while (engine.isPlaying(id) && frames < 100000) {
            engine.mix(out.data(), 8);
            frames += 8;
        }
        return frames;
    }
};

TEST(SoundPlayer, GainsMultiplyAndClamp) {
    PlayerRig r;
    r.options.soundVolumes[size_t(SoundSource::Master)] = 0.5;
    r.options.soundVolumes[size_t(SoundSource::Block)] = 0.5;
    // clamp(0.5 × 0.5) × clamp(1 × 2) = 0.25.
    ASSERT_NE(r.player->play("block.stone.hit", SoundSource::Block, 1, 1), 0u);
    EXPECT_NEAR(r.gainOfLongTone(), 0.25f, 1e-5);
    r.engine.mix(std::vector<float>(20000).data(), 10000);
    // The master category counts the master volume once.
    ASSERT_NE(r.player->play("entity.zombie.ambient", SoundSource::Master, 1, 1), 0u);
    EXPECT_NEAR(r.gainOfLongTone(), 0.5f, 1e-5);
}

TEST(SoundPlayer, PitchIsLimitedAndANonNumberPlaysAtOne) {
    PlayerRig r;
    struct {
        float pitch;
        int frames;
    } cases[] = {{3, 2400}, {0.1f, 9600}, {1, 4800}, {std::numeric_limits<float>::quiet_NaN(), 4800},
                 {std::numeric_limits<float>::infinity(), 4800}};
    for (const auto& c : cases) {
        const uint64_t id = r.player->play("wide.pitch", SoundSource::Block, 1, c.pitch);
        ASSERT_NE(id, 0u) << c.pitch;
        EXPECT_EQ(r.framesUntilEnd(id), c.frames) << c.pitch;
    }
}

TEST(SoundPlayer, AMutedPlayStillCachesAndFailuresAreRemembered) {
    PlayerRig r;
    r.options.soundVolumes[size_t(SoundSource::Ui)] = 0;
    EXPECT_EQ(r.player->playClick(), 0u);
    EXPECT_EQ(r.player->cachedSounds(), 1u);
    EXPECT_EQ(r.player->play("missing.file", SoundSource::Block, 1, 1), 0u);
    EXPECT_EQ(r.player->play("no.such.event", SoundSource::Block, 1, 1), 0u);
    EXPECT_EQ(r.player->cachedSounds(), 2u);  // the click and the remembered failure
    // The file appears: still failed until a reload.
    r.pack->files["zuriredev:sounds/nowhere/at_all.ogg"] = kit::bytesText(r.longTone);
    EXPECT_EQ(r.player->play("missing.file", SoundSource::Block, 1, 1), 0u);
    r.player->resourcesReloaded(std::nullopt, r.resources);
    EXPECT_NE(r.player->play("missing.file", SoundSource::Block, 1, 1), 0u);
}

TEST(SoundPlayer, PreviewsPlayOnceAndGiveWayToAnotherCategory) {
    PlayerRig r;
    r.player->volumeChanged(SoundSource::Hostile, 0.6);
    r.player->volumeChanged(SoundSource::Hostile, 0.7);
    EXPECT_EQ(r.engine.stats().voicesStarted, 1u);  // the zombie once
    EXPECT_TRUE(r.engine.isPlaying(1));
    r.player->volumeChanged(SoundSource::Weather, 0.5);
    EXPECT_FALSE(r.engine.isPlaying(1));
    EXPECT_TRUE(r.engine.isPlaying(2));  // the thunder
    // The preview plays in the ui category at the slider's value: master × ui × value.
    r.engine.stop(2);
    r.options.soundVolumes[size_t(SoundSource::Ui)] = 0.5;
    r.player->previewCategory(SoundSource::Hostile, 0.5f);
    EXPECT_NEAR(r.gainOfLongTone(), 0.25f, 1e-5);
    // Master, music and voice have no preview.
    const uint64_t before = r.engine.stats().voicesStarted;
    for (SoundSource s : {SoundSource::Master, SoundSource::Music, SoundSource::Voice}) r.player->previewCategory(s, 1);
    EXPECT_EQ(r.engine.stats().voicesStarted, before);
}

TEST(SoundPlayer, MusicGainFollowsTheSliders) {
    PlayerRig r;
    std::optional<PcmSound> track = decodeOgg(std::vector<uint8_t>(r.pack->files["zuriredev:sounds/music/menu/one.ogg"].begin(),
                                                                   r.pack->files["zuriredev:sounds/music/menu/one.ogg"].end()));
    ASSERT_EQ(r.player->playMusic("music.menu"), 0);
    EXPECT_EQ(r.player->musicName(), "music/menu/one");
    std::vector<float> out(512);
    r.engine.mix(out.data(), 256);
    EXPECT_NEAR(out[100], track->samples[100] * 0.5f, 1e-6);  // the variant's volume 0.5
    r.options.soundVolumes[size_t(SoundSource::Music)] = 0.5;
    r.player->volumeChanged(SoundSource::Music, 0.5);
    r.engine.mix(out.data(), 256);
    EXPECT_NEAR(out[100], track->samples[(256 + 50) * 2] * 0.25f, 1e-6);
    r.options.soundVolumes[size_t(SoundSource::Master)] = 0;
    r.player->volumeChanged(SoundSource::Master, 0);
    r.engine.mix(out.data(), 256);
    EXPECT_EQ(out[100], 0.0f);
    // A silent start, then a missing event that leaves the track alone.
    EXPECT_EQ(r.player->playMusic("music.game"), 1);
    EXPECT_EQ(r.player->playMusic("music.none"), 2);
    EXPECT_EQ(r.player->musicName(), "music/game/two");
    EXPECT_TRUE(r.engine.hasMusic());
    r.player->stopMusic();
    EXPECT_FALSE(r.engine.hasMusic());
    EXPECT_EQ(r.player->musicName(), "");
}

TEST(SoundPlayer, AReloadEvictsOnlySoundsWhoseSourcesChanged) {
    PlayerRig r;
    ASSERT_NE(r.player->playClick(), 0u);             // the pack's 1000-frame click
    ASSERT_NE(r.player->play("entity.zombie.ambient", SoundSource::Hostile, 1, 1), 0u);
    r.engine.mix(std::vector<float>(40000).data(), 20000);
    // The same sources: everything stays decoded, even when a file's bytes changed in place.
    r.pack->files["zuriredev:sounds/tone/long.ogg"] = kit::bytesText(kit::toneOgg(480, 1, 48000));
    r.player->resourcesReloaded(std::nullopt, r.resources);
    EXPECT_EQ(r.player->cachedSounds(), 2u);
    EXPECT_EQ(r.framesUntilEnd(r.player->play("entity.zombie.ambient", SoundSource::Hostile, 1, 1)), 4800);
    // A pack on top with its own click: the click is decoded again from the pack.
    auto top = std::make_shared<testing::MemorySource>();
    top->files["zuriredev:sounds/random/click.ogg"] = kit::bytesText(kit::toneOgg(3000, 2, 48000));
    ResourceManager after = r.resources.withSources({r.pack, top});
    r.player->resourcesReloaded(SoundRegistry::parse(kSounds), after);
    r.resources.setSources({r.pack, top});
    EXPECT_EQ(r.player->cachedSounds(), 1u);
    EXPECT_EQ(r.framesUntilEnd(r.player->playClick()), 3000);
}

// ---- the music manager ----

struct MusicRig : PlayerRig {
    MusicManager music{*player, options, 8u};
    std::vector<std::string> started;
    MusicRig() {
        music.onTrackStarted = [this](const std::string& name) { started.push_back(name); };
    }
    // Ticks one at a time until a track starts; how many ran (at most `limit`).
    int ticksUntilStart(int limit) {
        const int before = music.tracksStarted();
        for (int i = 1; i <= limit; ++i) {
            music.update(1);
            if (music.tracksStarted() != before) return i;
        }
        return -1;
    }
};

// Updates the player until nothing decodes on its thread (a decoding of a few seconds of sound).
void updateUntilDecoded(SoundPlayer& player) {
    for (int i = 0; i < 200000 && player.decodingSounds() > 0; ++i) {
        player.update();
        if (player.decodingSounds() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

TEST(SoundPlayer, ALongSoundDecodesOnTheDecodingThreadAndPlaysWhenDone) {
    PlayerRig r;
    const std::vector<uint8_t> longSilence = kit::repeatedSilenceOgg(400000, 2, 48000);
    r.pack->files["zuriredev:sounds/tone/long.ogg"] = kit::bytesText(longSilence);
    // The first play decodes the sound's first 16,384 frames and hands the rest on: nothing plays yet.
    EXPECT_EQ(r.player->play("block.stone.hit", SoundSource::Block, 1.0f, 1.0f), 0u);
    EXPECT_EQ(r.player->decodingSounds(), 1u);
    // Asked again while it decodes, it still plays once.
    EXPECT_EQ(r.player->play("block.stone.hit", SoundSource::Block, 1.0f, 1.0f), 0u);
    EXPECT_EQ(r.engine.stats().voicesStarted, 0u);
    updateUntilDecoded(*r.player);
    EXPECT_EQ(r.player->decodingSounds(), 0u);
    EXPECT_EQ(r.engine.stats().voicesStarted, 1u);
    EXPECT_EQ(r.player->cachedSounds(), 1u);
    // Cached now: the next play starts at once.
    EXPECT_NE(r.player->play("block.stone.hit", SoundSource::Block, 1.0f, 1.0f), 0u);
    EXPECT_EQ(r.engine.stats().voicesStarted, 2u);

    // A short sound still plays at once.
    EXPECT_NE(r.player->playClick(), 0u);

    // A reload while a sound decodes drops it: it is decoded again from the new sources.
    r.pack->files["zuriredev:sounds/tone/short.ogg"] = kit::bytesText(longSilence);
    EXPECT_EQ(r.player->play("entity.lightning_bolt.thunder", SoundSource::Weather, 1.0f, 1.0f), 0u);
    EXPECT_EQ(r.player->decodingSounds(), 1u);
    r.player->resourcesReloaded(std::nullopt, r.resources);
    EXPECT_EQ(r.player->decodingSounds(), 0u);
    const uint64_t started = r.engine.stats().voicesStarted;
    for (int i = 0; i < 50; ++i) r.player->update();
    EXPECT_EQ(r.engine.stats().voicesStarted, started);
}

TEST(SoundPlayer, AFileThatCannotPlayIsNamedOnceInTheLog) {
    struct Case {
        const char* event;
        const char* file;  // none: the file is missing
        const char* line;
    };
    const Case cases[] = {
        {"missing.file", nullptr, "'nowhere/at_all' cannot be played: zuriredev:sounds/nowhere/at_all.ogg is not found"},
        {"ui.button.click", "OggS but nothing after it",
         "'random/click' cannot be played: zuriredev:sounds/random/click.ogg is not an Ogg Vorbis file it can decode"},
        {"block.stone.hit", "", "'tone/long' cannot be played: zuriredev:sounds/tone/long.ogg is not an Ogg Vorbis file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        PlayerRig r;
        const auto lines = [&c] {
            int n = 0;
            for (const std::string& line : log::recentLines(log::RecentLineCount))
                if (line.find(c.line) != std::string::npos) ++n;
            return n;
        };
        const int before = lines();
        if (c.file) r.pack->files[std::string("zuriredev:sounds/") + (c.event[0] == 'u' ? "random/click" : "tone/long") + ".ogg"] = c.file;
        EXPECT_EQ(r.player->play(c.event, SoundSource::Master, 1, 1), 0u);
        EXPECT_EQ(r.player->play(c.event, SoundSource::Master, 1, 1), 0u);  // remembered: no second line
        EXPECT_EQ(lines(), before + 1);
    }
}

TEST(SoundPlayer, ASoundPastTheBoundIsCutWithOneLogLine) {
    PlayerRig r;
    const auto lines = [] {
        int n = 0;
        for (const std::string& line : log::recentLines(log::RecentLineCount))
            if (line.find("'tone/long' decodes to more than 600 s or 230 MB: kept its first 600.0 s") != std::string::npos) ++n;
        return n;
    };
    const int before = lines();
    // 11 minutes of 8 kHz silence in a few kilobytes.
    r.pack->files["zuriredev:sounds/tone/long.ogg"] = kit::bytesText(kit::repeatedSilenceOgg(int64_t{11} * 60 * 8000, 1, 8000));
    EXPECT_EQ(r.player->play("block.stone.hit", SoundSource::Block, 1.0f, 1.0f), 0u);
    updateUntilDecoded(*r.player);
    EXPECT_EQ(r.engine.stats().voicesStarted, 1u);
    EXPECT_EQ(lines(), before + 1);
    r.player->play("block.stone.hit", SoundSource::Block, 1.0f, 1.0f);  // cached: no second line
    EXPECT_EQ(r.engine.stats().voicesStarted, 2u);
    EXPECT_EQ(lines(), before + 1);
}

TEST(SoundPlayer, TheCacheKeepsToItsBudgetDroppingTheSoundsPlayedLongestAgo) {
    PlayerRig r;
    // tone/long 4,800 mono frames (19,200 bytes), random/click 1,000 stereo (8,000), tone/short 480
    // mono (1,920).
    r.player->setCacheBudget(20000);
    const uint64_t first = r.player->play("block.stone.hit", SoundSource::Block, 1.0f, 1.0f);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(r.player->cachedBytes(), 19200u);
    EXPECT_NE(r.player->playClick(), 0u);
    EXPECT_EQ(r.player->cachedSounds(), 1u);
    EXPECT_EQ(r.player->cachedBytes(), 8000u);
    // A voice keeps the sound it plays after the cache dropped it.
    EXPECT_TRUE(r.engine.isPlaying(first));
    EXPECT_NE(r.player->play("entity.lightning_bolt.thunder", SoundSource::Weather, 1.0f, 1.0f), 0u);
    EXPECT_EQ(r.player->cachedBytes(), 9920u);
    EXPECT_NE(r.player->playClick(), 0u);  // cached: now the one used last but for none
    // tone/long again: decoded anew; tone/short, used longest ago, goes first, then the click.
    EXPECT_NE(r.player->play("block.stone.hit", SoundSource::Block, 1.0f, 1.0f), 0u);
    EXPECT_EQ(r.player->cachedSounds(), 1u);
    EXPECT_EQ(r.player->cachedBytes(), 19200u);
    // A sound larger than the whole budget is still played, and kept until another is used.
    r.player->setCacheBudget(1000);
    EXPECT_EQ(r.player->cachedBytes(), 19200u);
    EXPECT_NE(r.player->playClick(), 0u);
    EXPECT_EQ(r.player->cachedBytes(), 8000u);
    // A reload's eviction gives its bytes back.
    auto top = std::make_shared<testing::MemorySource>();
    top->files["zuriredev:sounds/random/click.ogg"] = kit::bytesText(kit::toneOgg(500, 2, 48000));
    ResourceManager after = r.resources.withSources({r.pack, top});
    r.player->resourcesReloaded(std::nullopt, after);
    r.resources.setSources({r.pack, top});
    EXPECT_EQ(r.player->cachedSounds(), 0u);
    EXPECT_EQ(r.player->cachedBytes(), 0u);
    EXPECT_NE(r.player->playClick(), 0u);
    EXPECT_EQ(r.player->cachedBytes(), 4000u);
}

TEST(MusicManager, TheFirstMenuTrackStartsOnTheHundredthTick) {
    MusicRig r;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(r.ticksUntilStart(200), 100);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("music: music/menu/one (started)\n"), std::string::npos) << out;
    EXPECT_EQ(r.started, (std::vector<std::string>{"music/menu/one"}));
    EXPECT_TRUE(r.music.playing());
    // While the track plays nothing counts down: the delay is held at the menu's cap.
    r.music.update(1);
    EXPECT_EQ(r.music.delay(), 600);
}

TEST(MusicManager, CatchUpIsLimitedToTwentyTicks) {
    MusicRig r;
    r.music.update(35.5f);
    EXPECT_EQ(r.music.delay(), 80);
    EXPECT_EQ(r.music.tickAccumulator(), 0.0f);
    r.music.update(2.5f);
    EXPECT_EQ(r.music.delay(), 78);
    EXPECT_EQ(r.music.tickAccumulator(), 0.5f);
    r.music.update(0.25f);
    EXPECT_EQ(r.music.delay(), 78);
}

TEST(MusicManager, PausesFollowTheFrequency) {
    MusicRig r;
    r.options.musicFrequency = 2;
    ASSERT_EQ(r.ticksUntilStart(200), 100);
    r.engine.stopMusic();  // the track ends
    // The tick that notices the end, then the 99th after it.
    EXPECT_EQ(r.ticksUntilStart(1000), 100);
    // Frequency 1 in a game: between the 1199th and 5999th tick after the noticing one.
    r.options.musicFrequency = 1;
    r.music.setSituation(MusicManager::Game);
    ASSERT_EQ(r.ticksUntilStart(200), 100);
    EXPECT_EQ(r.started.back(), "music/game/two");
    for (int round = 0; round < 5; ++round) {
        r.engine.stopMusic();
        const int n = r.ticksUntilStart(7000) - 1;
        EXPECT_GE(n, 1199);
        EXPECT_LE(n, 5999);
    }
}

TEST(MusicManager, SituationsAndTheReRoll) {
    MusicRig r;
    ASSERT_EQ(r.ticksUntilStart(200), 100);
    r.music.setSituation(MusicManager::Menu);  // the same: the track keeps playing
    EXPECT_TRUE(r.engine.hasMusic());
    r.music.setSituation(MusicManager::Creative);
    EXPECT_FALSE(r.engine.hasMusic());
    EXPECT_EQ(r.player->musicName(), "");
    EXPECT_EQ(r.music.delay(), 100);
    ASSERT_EQ(r.ticksUntilStart(200), 100);
    EXPECT_EQ(r.started.back(), "music/creative/three");
    // Waiting in a game at frequency 0, a change to 2 re-rolls the pause to 100 at once.
    r.engine.stopMusic();
    r.music.update(1);
    EXPECT_GE(r.music.delay(), 11999);
    r.options.musicFrequency = 2;
    EXPECT_EQ(r.music.rollDelay(), 100);
    EXPECT_EQ(r.ticksUntilStart(200), 100);
}

TEST(MusicManager, AFailedStartIsLoggedAndWaitsAFreshPause) {
    MusicRig r;
    r.pack->files.erase("zuriredev:sounds/music/menu/one.ogg");
    ::testing::internal::CaptureStdout();
    r.music.update(20);
    for (int i = 0; i < 4; ++i) r.music.update(20);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("music:  (could not start)\n"), std::string::npos) << out;
    EXPECT_EQ(r.music.tracksStarted(), 0);
    EXPECT_TRUE(r.started.empty());
    // The next tick notices no track and waits a menu pause (20 to 600 ticks).
    r.music.update(1);
    EXPECT_FALSE(r.music.playing());
    EXPECT_GE(r.music.delay(), 19);
    EXPECT_LE(r.music.delay(), 599);
}

}  // namespace
}  // namespace drovik
