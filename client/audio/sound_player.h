#pragma once
// How the client makes sound: sound events by name in a category, music tracks, the button click
// and the volume sliders' previews, with decoded sounds cached across resource reloads. Main
// thread only. A sound that is not cached yet is decoded at once when it is short; a longer one
// is finished on a decoding thread of the player's own and starts playing at the first update
// after it is done, so that no call stalls a frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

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

    // The voice id, or 0 when nothing plays (yet: a long sound still decoding plays when done).
    uint64_t play(const std::string& event, SoundSource category, float volume, float pitch);
    uint64_t playClick();
    // 0 started, 1 started at zero gain, 2 not started.
    int playMusic(const std::string& event);
    void stopMusic();
    // After the options screen stored a category's new volume.
    void volumeChanged(SoundSource category, double value);
    void previewCategory(SoundSource category, float volume);
    void applyMusicVolume();
    // Once a frame: caches the sounds the decoding thread finished and starts the plays that
    // waited for them.
    void update();
    // Sounds still decoding on the decoding thread.
    size_t decodingSounds() const { return waiting_.size(); }
    // The frames decoded at once, before a longer sound goes to the decoding thread (a third of a
    // second at 48 kHz, the length of a click or a step: a few milliseconds of decoding).
    static constexpr size_t kFramesDecodedAtOnce = 16384;

    // The reload's new registry (when the sounds.json sources changed) and the sources after it;
    // called before the client's resource manager takes them.
    void resourcesReloaded(std::optional<SoundRegistry>&& registry, const ResourceManager& after);

    const std::string& musicName() const { return musicName_; }
    AudioEngine& engine() const { return *engine_; }
    const SoundRegistry& registry() const { return registry_; }
    size_t cachedSounds() const { return cache_.size(); }
    // The bytes of samples the cache holds; at most the budget, but for the sound used last.
    size_t cachedBytes() const { return cachedBytes_; }
    // The cache keeps at most this many bytes of samples: past it, the sounds played longest ago
    // are dropped (a voice still playing one keeps it until it ends) and decoded again when asked
    // for. Each sound may hold up to kMaxSoundBytes, so a pack of many long sounds of silence
    // would otherwise keep gigabytes.
    static constexpr size_t kCacheBudgetBytes = size_t{512} << 20;
    void setCacheBudget(size_t bytes);

    // A category's preview event; "" for master, music and voice.
    static const char* previewSoundName(SoundSource category);

private:
    class Decoder;
    struct WaitingPlay {
        float gain = 0;
        float pitch = 1;
        bool preview = false;
    };
    // The cached sound; null while it decodes on the decoding thread (`decoding` true) or after a
    // failure.
    std::shared_ptr<const PcmSound> loadPcm(const std::string& path, bool& decoding);
    void cache(const std::string& path, std::optional<PcmSound>&& sound, bool cut);
    // The cached sound of a path known to the cache, marked as used now.
    std::shared_ptr<const PcmSound> use(const std::string& path);
    void trimCache();
    uint64_t start(const std::string& event, SoundSource category, float volume, float pitch, bool preview);
    float musicGain() const;

    const ResourceManager* resources_;
    AudioEngine* engine_;
    const GameOptions* options_;
    SoundRegistry registry_;
    std::mt19937 random_;
    struct Cached {
        std::shared_ptr<const PcmSound> sound;  // null after a failure
        uint64_t lastUse = 0;
    };
    std::unordered_map<std::string, Cached> cache_;
    size_t cachedBytes_ = 0;
    size_t cacheBudget_ = kCacheBudgetBytes;
    uint64_t uses_ = 0;
    std::string musicName_;
    float musicVolume_ = 1;
    uint64_t previewVoice_ = 0;
    SoundSource lastPreviewCategory_ = SoundSource::Master;
    // Sounds on the decoding thread and the plays that wait for them (one per sound: a sound asked
    // for again while it decodes plays once).
    std::unordered_map<std::string, std::optional<WaitingPlay>> waiting_;
    uint64_t generation_ = 0;  // counts reloads: what was decoded from older sources is dropped
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace drovik
