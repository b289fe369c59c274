// The sound player: events to voices with the user's volumes, music tracks, previews and the cache.
#include "client/audio/sound_player.h"

#include <algorithm>
#include <cmath>

#include "client/app/core/game_options.h"
#include "client/audio/audio_engine.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

// [0, 1]; NaN becomes 0.
double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1.0) : 0.0; }

ResourceLocation soundFile(const std::string& path) { return ResourceLocation{"zuriredev", "sounds/" + path + ".ogg"}; }

double volumeOf(const GameOptions& o, SoundSource s) { return o.soundVolumes[size_t(s)]; }

}  // namespace

SoundPlayer::SoundPlayer(const ResourceManager& resources, AudioEngine& engine, const GameOptions& options,
                         uint32_t seed, SoundRegistry registry)
    : resources_(&resources), engine_(&engine), options_(&options), registry_(std::move(registry)), random_(seed) {}

SoundPlayer::SoundPlayer(const ResourceManager& resources, AudioEngine& engine, const GameOptions& options,
                         uint32_t seed)
    : SoundPlayer(resources, engine, options, seed, SoundRegistry::load(resources)) {}

SoundPlayer::~SoundPlayer() = default;

const char* SoundPlayer::previewSoundName(SoundSource category) {
    switch (category) {
        case SoundSource::Record: return "block.note_block.guitar";
        case SoundSource::Weather: return "entity.lightning_bolt.thunder";
        case SoundSource::Block: return "block.grass.place";
        case SoundSource::Hostile: return "entity.zombie.ambient";
        case SoundSource::Neutral: return "entity.cow.ambient";
        case SoundSource::Player: return "entity.generic.eat";
        case SoundSource::Ambient: return "ambient.cave";
        case SoundSource::Ui: return "ui.button.click";
        default: return "";
    }
}

std::shared_ptr<const PcmSound> SoundPlayer::loadPcm(const std::string& path) {
    auto it = cache_.find(path);
    if (it != cache_.end()) return it->second;
    std::shared_ptr<const PcmSound> sound;
    if (std::optional<std::vector<uint8_t>> bytes = resources_->read(soundFile(path)))
        if (std::optional<PcmSound> pcm = decodeOgg(*bytes)) sound = std::make_shared<const PcmSound>(std::move(*pcm));
    cache_.emplace(path, sound);
    return sound;
}

uint64_t SoundPlayer::play(const std::string& event, SoundSource category, float volume, float pitch) {
    std::optional<SoundChoice> choice = registry_.pick(event, random_);
    if (!choice) return 0;
    std::shared_ptr<const PcmSound> sound = loadPcm(choice->name);
    if (!sound) return 0;
    double level = volumeOf(*options_, SoundSource::Master);
    if (category != SoundSource::Master) level *= volumeOf(*options_, category);
    const float gain = float(clamp01(level)) * float(clamp01(double(volume) * double(choice->volume)));
    if (!(gain > 0)) return 0;
    float p = pitch * choice->pitch;
    // A pitch that is not a number (a server's packet can send one) plays at 1.
    if (!std::isfinite(p)) p = 1.0f;
    p = std::clamp(p, 0.5f, 2.0f);
    return engine_->play(std::move(sound), gain, p);
}

uint64_t SoundPlayer::playClick() { return play("ui.button.click", SoundSource::Ui, 0.25f, 1.0f); }

float SoundPlayer::musicGain() const {
    const double level = volumeOf(*options_, SoundSource::Music) * volumeOf(*options_, SoundSource::Master);
    return float(clamp01(level)) * float(clamp01(double(musicVolume_)));
}

int SoundPlayer::playMusic(const std::string& event) {
    std::optional<SoundChoice> choice = registry_.pick(event, random_);
    if (!choice) return 2;
    std::optional<std::vector<uint8_t>> bytes = resources_->read(soundFile(choice->name));
    if (!bytes) return 2;
    std::unique_ptr<OggStream> stream = openOgg(std::move(*bytes));
    if (!stream) return 2;
    musicName_ = choice->name;
    musicVolume_ = choice->volume;
    const float gain = musicGain();
    engine_->playMusic(std::move(stream), gain);
    return gain > 0 ? 0 : 1;
}

void SoundPlayer::stopMusic() {
    engine_->stopMusic();
    musicName_.clear();
}

void SoundPlayer::applyMusicVolume() {
    if (engine_->hasMusic()) engine_->setMusicVolume(musicGain());
}

void SoundPlayer::volumeChanged(SoundSource category, double value) {
    if (category == SoundSource::Master || category == SoundSource::Music) applyMusicVolume();
    previewCategory(category, float(value));
}

void SoundPlayer::previewCategory(SoundSource category, float volume) {
    if (category == lastPreviewCategory_ && previewVoice_ != 0 && engine_->isPlaying(previewVoice_)) return;
    if (category != lastPreviewCategory_ && previewVoice_ != 0) engine_->stop(previewVoice_);
    lastPreviewCategory_ = category;
    const std::string name = previewSoundName(category);
    if (name.empty()) return;
    previewVoice_ = play(name, SoundSource::Ui, volume, 1.0f);
}

void SoundPlayer::resourcesReloaded(std::optional<SoundRegistry>&& registry, const ResourceManager& after) {
    if (registry) registry_ = std::move(*registry);
    for (auto it = cache_.begin(); it != cache_.end();) {
        const ResourceLocation file = soundFile(it->first);
        if (!it->second || after.sourcesWith(file) != resources_->sourcesWith(file)) it = cache_.erase(it);
        else ++it;
    }
}

}  // namespace drovik
