#pragma once
// How the client makes sound: sound events by name in a category, music tracks, the button click
// and the volume sliders' previews, with decoded sounds cached across resource reloads. Main
// thread only; it takes no lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>

#include "client/app/core/sound_source.h"
#include "client/audio/sound_decoding.h"
#include "client/audio/sound_registry.h"

namespace drovik {

class AudioEngine;
class ResourceManager;
struct GameOptions;

class SoundPlayer {
public:
    SoundPlayer(const ResourceManager& resources, AudioEngine& engine, const GameOptions& options, uint32_t seed,
                SoundRegistry registry);
    // Loads the registry from the resources first.
    SoundPlayer(const ResourceManager& resources, AudioEngine& engine, const GameOptions& options, uint32_t seed);
    ~SoundPlayer();

    // The voice id, or 0 when nothing plays.
    uint64_t play(const std::string& event, SoundSource category, float volume, float pitch);
    uint64_t playClick();
    // 0 started, 1 started at zero gain, 2 not started.
    int playMusic(const std::string& event);
    void stopMusic();
    // After the options screen stored a category's new volume.
    void volumeChanged(SoundSource category, double value);
    void previewCategory(SoundSource category, float volume);
    void applyMusicVolume();
    // The reload's new registry (when the sounds.json sources changed) and the sources after it;
    // called before the client's resource manager takes them.
    void resourcesReloaded(std::optional<SoundRegistry>&& registry, const ResourceManager& after);

    const std::string& musicName() const { return musicName_; }
    AudioEngine& engine() const { return *engine_; }
    const SoundRegistry& registry() const { return registry_; }
    size_t cachedSounds() const { return cache_.size(); }

    // A category's preview event; "" for master, music and voice.
    static const char* previewSoundName(SoundSource category);

private:
    std::shared_ptr<const PcmSound> loadPcm(const std::string& path);
    float musicGain() const;

    const ResourceManager* resources_;
    AudioEngine* engine_;
    const GameOptions* options_;
    SoundRegistry registry_;
    std::mt19937 random_;
    std::unordered_map<std::string, std::shared_ptr<const PcmSound>> cache_;
    std::string musicName_;
    float musicVolume_ = 1;
    uint64_t previewVoice_ = 0;
    SoundSource lastPreviewCategory_ = SoundSource::Master;
};

}  // namespace drovik
