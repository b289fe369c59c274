// The sound player's decoding thread beside the main thread: long sounds handed on, taken back at
// updates, dropped by reloads in the middle of their decoding and by the player's end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "client/app/core/game_options.h"
#include "client/audio/audio_engine.h"
#include "client/audio/sound_player.h"
#include "client/audio/sound_registry.h"
#include "client/resources/resource_manager.h"
#include "tests/client/audio/fake_backend.h"
#include "tests/client/resources/memory_source.h"
#include "tests/kit/kit_ogg.h"

namespace drovik {
namespace {

TEST(SoundPlayerThreads, LongSoundsDecodeBesideUpdatesAndReloads) {
    testing::FakeBackend backend;
    AudioEngine engine(AudioEngine::Mode::Offline, 48000, backend);
    auto pack = std::make_shared<testing::MemorySource>();
    const std::string silence = kit::bytesText(kit::repeatedSilenceOgg(200000, 2, 48000));
    std::string sounds = "{";
    for (int i = 0; i < 6; ++i) {
        pack->files["zuriredev:sounds/long/" + std::to_string(i) + ".ogg"] = silence;
        sounds += std::string(i ? "," : "") + "\"long." + std::to_string(i) + "\": {\"sounds\": [\"long/" +
                  std::to_string(i) + "\"]}";
    }
    sounds += "}";
    ResourceManager resources(std::filesystem::path(::testing::TempDir()) / "no_such_assets", {pack});
    GameOptions options;
    for (int round = 0; round < 3; ++round) {
        SoundPlayer player(resources, engine, options, 3u, SoundRegistry::parse(sounds));
        for (int i = 0; i < 6; ++i) player.play("long." + std::to_string(i), SoundSource::Block, 1.0f, 1.0f);
        EXPECT_EQ(player.decodingSounds(), 6u);
        // A reload in the middle: what decodes is dropped; asked again, it decodes anew. What the
        // update took back before it stays cached (its sources are the same), so on a loaded
        // machine a few of the six can be there already.
        player.update();
        const size_t early = player.cachedSounds();
        player.resourcesReloaded(std::nullopt, resources);
        for (int i = 0; i < 3; ++i) player.play("long." + std::to_string(i), SoundSource::Block, 1.0f, 1.0f);
        if (round == 2) continue;  // the player ends while its thread decodes
        for (int i = 0; i < 200000 && player.decodingSounds() > 0; ++i) {
            player.update();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        EXPECT_EQ(player.decodingSounds(), 0u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(player.play("long." + std::to_string(i), SoundSource::Block, 1.0f, 1.0f), 0u)
                << "long." << i << " plays at once: it is cached";
        EXPECT_GE(player.cachedSounds(), 3u);
        EXPECT_LE(player.cachedSounds(), early + 3);
    }
}

}  // namespace
}  // namespace drovik
