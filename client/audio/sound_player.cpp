// The sound player: events to voices with the user's volumes, music tracks, previews and the cache.
#include "client/audio/sound_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>

#include "client/app/core/game_options.h"
#include "client/app/core/log.h"
#include "client/app/core/task_pool.h"
#include "client/audio/audio_engine.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

// What a cached sound holds of the cache's budget (none for a sound remembered as failed).
size_t cachedSize(const std::shared_ptr<const PcmSound>& sound) { return sound ? sound->samples.size() * sizeof(float) : 0; }

// [0, 1]; NaN becomes 0.
double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1.0) : 0.0; }

ResourceLocation soundFile(const std::string& path) { return ResourceLocation{"zuriredev", "sounds/" + path + ".ogg"}; }

double volumeOf(const GameOptions& o, SoundSource s) { return o.soundVolumes[size_t(s)]; }

void logCut(const std::string& path, const PcmSound& sound) {
    // The megabytes are a whole-number division: 230,400,000 bytes print as 230 MB.
    log::logTagged(log::Warn, "sound", "'%s' decodes to more than %lld s or %zu MB: kept its first %.1f s", path.c_str(),
                   static_cast<long long>(kMaxSoundSeconds), kMaxSoundBytes / 1000000,
                   sound.sampleRate > 0 ? double(sound.frames()) / double(sound.sampleRate) : 0.0);
}

}  // namespace

// The decoding thread: a pool of one worker that finishes the decodings handed to it, oldest
// first; update takes back those done. Its worker starts with the first long sound and stops with
// the player (a decoding under way, or one of an older generation, stops at its next step).
class SoundPlayer::Decoder {
public:
    // An empty sound means either that the job was dropped or that nothing could be decoded;
    // update tells the two apart by the generation.
    struct Done {
        std::string path;
        uint64_t generation = 0;
        std::optional<PcmSound> sound;
        bool cut = false;
    };

    ~Decoder() { stop_->store(true); }  // the pool, declared last, then ends its jobs at once

    // The job captures shared pointers to the decoding and to both flags rather than this object,
    // so it touches no member of the Decoder from the worker thread.
    void add(std::string path, uint64_t generation, std::unique_ptr<OggDecoding> decoding) {
        std::shared_ptr<OggDecoding> job(std::move(decoding));
        auto stop = stop_;
        auto current = current_;
        jobs_.push_back(pool_.submit([path = std::move(path), generation, job, stop, current]() {
            Done done{path, generation, std::nullopt, false};
            for (;;) {
                // The flags are looked at between steps of 65,536 frames, about 1.4 s of sound at
                // 48 kHz, so a stop or a drop waits for one step at most and never for the whole
                // file.
                if (stop->load() || generation < current->load()) return done;
                if (job->step(65536)) break;
            }
            done.cut = job->cut();
            done.sound = job->take();
            return done;
        }));
    }

    // The decodings finished since the last call, in the order they were handed on.
    std::vector<Done> takeDone() {
        std::vector<Done> done;
        // A zero wait only polls, so the caller is not held up. The loop stops at the first
        // unfinished job, which keeps the results in the order they were added.
        while (!jobs_.empty() && jobs_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            done.push_back(jobs_.front().get());
            jobs_.pop_front();
        }
        return done;
    }

    // Jobs of older generations are dropped unfinished.
    void dropBefore(uint64_t generation) { current_->store(generation); }

private:
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<uint64_t>> current_ = std::make_shared<std::atomic<uint64_t>>(0);
    std::deque<std::future<Done>> jobs_;
    TaskPool pool_{1};
};

SoundPlayer::SoundPlayer(const ResourceManager& resources, AudioEngine& engine, const GameOptions& options,
                         uint32_t seed, SoundRegistry registry)
    : resources_(&resources), engine_(&engine), options_(&options), registry_(std::move(registry)), random_(seed) {}

SoundPlayer::SoundPlayer(const ResourceManager& resources, AudioEngine& engine, const GameOptions& options,
                         uint32_t seed)
    : SoundPlayer(resources, engine, options, seed, SoundRegistry::load(resources)) {}

SoundPlayer::~SoundPlayer() = default;  // the decoder stops first (declared last)

// The empty name means that the category has no preview; previewCategory relies on it to start
// nothing.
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

// Stores the outcome for a path, replacing an earlier one. An empty sound is stored as a null
// pointer, which is how a failure is remembered.
void SoundPlayer::cache(const std::string& path, std::optional<PcmSound>&& sound, bool cut) {
    std::shared_ptr<const PcmSound> shared;
    if (sound) {
        if (cut) logCut(path, *sound);
        shared = std::make_shared<const PcmSound>(std::move(*sound));
    }
    Cached& entry = cache_[path];
    // The replaced sound's size comes off before the new one's is added, so cachedBytes_ stays the
    // sum over the entries; a new entry subtracts 0.
    cachedBytes_ -= cachedSize(entry.sound);
    cachedBytes_ += cachedSize(shared);
    entry.sound = std::move(shared);
    // Must come before trimCache, which spares the entry whose lastUse equals uses_: the sound
    // just stored is not thrown out before its caller can use it.
    entry.lastUse = ++uses_;
    trimCache();
}

// Expects a path already in the cache. For another one the lookup would create a null entry, which
// reads as a remembered failure. The result is null for a failed sound.
std::shared_ptr<const PcmSound> SoundPlayer::use(const std::string& path) {
    Cached& entry = cache_[path];
    entry.lastUse = ++uses_;
    return entry.sound;
}

// Drops the least recently used sounds until the budget is met. With a budget of 100 and sizes 60,
// 50 and 30 from oldest to newest, the 60 goes and 80 remain. Failures take no bytes and are
// passed over, so they stay remembered. A single sound larger than the budget stays while it is
// the last one used.
void SoundPlayer::trimCache() {
    // Rare (a sound past the budget), so a scan for the oldest is enough.
    while (cachedBytes_ > cacheBudget_) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->second.sound && it->second.lastUse != uses_ && (oldest == cache_.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == cache_.end()) return;  // only the sound used last is left
        // Only the cache's reference goes; whoever else shares the sound keeps its samples alive.
        cachedBytes_ -= cachedSize(oldest->second.sound);
        cache_.erase(oldest);
    }
}

void SoundPlayer::setCacheBudget(size_t bytes) {
    cacheBudget_ = bytes;
    trimCache();
}

// Three outcomes: a sound; null with decoding true, when the worker still has it; null with
// decoding false, when it cannot be played.
std::shared_ptr<const PcmSound> SoundPlayer::loadPcm(const std::string& path, bool& decoding) {
    // Asked before the cache, so that a path already with the worker is not read and decoded a
    // second time.
    decoding = waiting_.count(path) != 0;
    if (decoding) return nullptr;
    if (cache_.count(path)) return use(path);
    std::unique_ptr<OggDecoding> pcm;
    // A file that cannot be played says why, once: the failure is remembered until a reload.
    const ResourceLocation file = soundFile(path);
    if (std::optional<std::vector<uint8_t>> bytes = resources_->read(file)) {
        pcm = OggDecoding::start(std::move(*bytes));
        if (!pcm)
            log::logTagged(log::Warn, "sound", "'%s' cannot be played: %s is not an Ogg Vorbis file it can decode",
                           path.c_str(), file.toString().c_str());
    } else {
        log::logTagged(log::Warn, "sound", "'%s' cannot be played: %s is not found", path.c_str(), file.toString().c_str());
    }
    // The first frames are decoded on the calling thread. A sound that ends within them is cached
    // and usable at once; a longer one goes to the worker, which continues from where this step
    // stopped.
    if (pcm && !pcm->step(kFramesDecodedAtOnce)) {
        if (!decoder_) decoder_ = std::make_unique<Decoder>();
        decoder_->add(path, generation_, std::move(pcm));
        // The empty value says that the path is decoding but nobody has asked to hear it yet;
        // start fills it in if the play is audible.
        waiting_.emplace(path, std::nullopt);
        decoding = true;
        return nullptr;
    }
    // A missing or unreadable file is cached too, so later calls return null without reading or
    // logging again. take leaves the cut flag alone, so the order in which the two arguments are
    // evaluated does not matter.
    cache(path, pcm ? pcm->take() : std::nullopt, pcm && pcm->cut());
    return use(path);
}

uint64_t SoundPlayer::play(const std::string& event, SoundSource category, float volume, float pitch) {
    return start(event, category, volume, pitch, false);
}

// Returns the voice, or 0 when nothing sounds now: an unknown event, a file that cannot be played,
// a gain of zero, or a sound still decoding that update will start later.
uint64_t SoundPlayer::start(const std::string& event, SoundSource category, float volume, float pitch, bool preview) {
    std::optional<SoundChoice> choice = registry_.pick(event, random_);
    if (!choice) return 0;
    bool decoding = false;
    // Loading comes before the volume is looked at, so even a silent request leaves the sound
    // cached or decoding for the next one.
    std::shared_ptr<const PcmSound> sound = loadPcm(choice->name, decoding);
    if (!sound && !decoding) return 0;
    double level = volumeOf(*options_, SoundSource::Master);
    // Master is already in the level, so a Master sound must not be multiplied by it twice.
    if (category != SoundSource::Master) level *= volumeOf(*options_, category);
    // User volumes and the sound's own volume are clamped separately, so a loud request cannot
    // make up for a low slider. Master 0.5, category 0.8, volume 2 and choice volume 0.9 give 0.4
    // times 1, not 0.72.
    const float gain = float(clamp01(level)) * float(clamp01(double(volume) * double(choice->volume)));
    if (!(gain > 0)) return 0;
    float p = pitch * choice->pitch;
    // A pitch that is not a number (a server's packet can send one) plays at 1.
    if (!std::isfinite(p)) p = 1.0f;
    // Limits playback to between half and double speed: a pitch of 3 plays at 2. The finite check
    // has to come first, since clamp would let NaN through.
    p = std::clamp(p, 0.5f, 2.0f);
    if (decoding) {
        std::optional<WaitingPlay>& waiting = waiting_[choice->name];
        // The first audible request keeps its place: ten plays of a sound still decoding become
        // one when it is ready, with the first one's gain and pitch.
        if (!waiting) waiting = WaitingPlay{gain, p, preview};
        return 0;
    }
    return engine_->play(std::move(sound), gain, p);
}

// Has to be called regularly, since sounds handed to the worker reach the cache and the engine
// only from here.
void SoundPlayer::update() {
    if (!decoder_) return;
    for (Decoder::Done& done : decoder_->takeDone()) {
        // Checked before the lookup: after a reload the same path may be waiting again for a new
        // decoding, and an old result would otherwise take that entry's place.
        if (done.generation != generation_) continue;
        auto it = waiting_.find(done.path);
        if (it == waiting_.end()) continue;
        // Copied, because the entry it comes from is erased on the next line.
        const std::optional<WaitingPlay> play = it->second;
        waiting_.erase(it);
        // Cached even when no play is waiting, so the finished work serves the next request.
        cache(done.path, std::move(done.sound), done.cut);
        std::shared_ptr<const PcmSound> sound = use(done.path);
        if (!play || !sound) continue;
        const uint64_t voice = engine_->play(std::move(sound), play->gain, play->pitch);
        // start could only return 0 for this preview, so its voice becomes known here.
        if (play->preview) previewVoice_ = voice;
    }
}

uint64_t SoundPlayer::playClick() { return play("ui.button.click", SoundSource::Ui, 0.25f, 1.0f); }

float SoundPlayer::musicGain() const {
    const double level = volumeOf(*options_, SoundSource::Music) * volumeOf(*options_, SoundSource::Master);
    return float(clamp01(level)) * float(clamp01(double(musicVolume_)));
}

// Returns 0 when audible, 1 when started at zero gain, 2 when nothing could be started. Each
// failure returns before the engine or the stored name is touched, so music already playing goes
// on. A silent track is still handed over, so that raising the volume later can make it heard.
int SoundPlayer::playMusic(const std::string& event) {
    std::optional<SoundChoice> choice = registry_.pick(event, random_);
    if (!choice) return 2;
    std::optional<std::vector<uint8_t>> bytes = resources_->read(soundFile(choice->name));
    if (!bytes) return 2;
    std::unique_ptr<OggStream> stream = openOgg(std::move(*bytes));
    if (!stream) return 2;
    musicName_ = choice->name;
    // Kept because musicGain needs the track's own volume whenever the user's volumes change.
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

// The music's gain is recomputed from the options, not from value, so the new volume must be
// stored there before this call; value only sets the preview's volume.
void SoundPlayer::volumeChanged(SoundSource category, double value) {
    if (category == SoundSource::Master || category == SoundSource::Music) applyMusicVolume();
    previewCategory(category, float(value));
}

void SoundPlayer::previewCategory(SoundSource category, float volume) {
    // While the same category's preview is sounding, further changes leave it alone, so moving a
    // slider does not restart it at each step.
    if (category == lastPreviewCategory_ && previewVoice_ != 0 && engine_->isPlaying(previewVoice_)) return;
    if (category != lastPreviewCategory_ && previewVoice_ != 0) engine_->stop(previewVoice_);
    // A preview of the previous category that is still decoding loses its play but keeps its
    // entry, so it ends up in the cache without being heard.
    if (category != lastPreviewCategory_)
        for (auto& [path, waiting] : waiting_)
            if (waiting && waiting->preview) waiting.reset();
    lastPreviewCategory_ = category;
    const std::string name = previewSoundName(category);
    if (name.empty()) return;
    // A preview still decoding becomes the preview voice when it starts.
    previewVoice_ = start(name, SoundSource::Ui, volume, 1.0f, true);
}

// Must run while resources_ still describes the old sources, as the cache is sorted out by
// comparing them with those in after.
void SoundPlayer::resourcesReloaded(std::optional<SoundRegistry>&& registry, const ResourceManager& after) {
    if (registry) registry_ = std::move(*registry);
    // What is still decoding came from the old sources: it is dropped and decoded again when asked.
    ++generation_;
    // Cleared together with the generation change: the entries belong to decodings whose results
    // update will now ignore.
    waiting_.clear();
    if (decoder_) decoder_->dropBefore(generation_);
    for (auto it = cache_.begin(); it != cache_.end();) {
        const ResourceLocation file = soundFile(it->first);
        // Remembered failures are forgotten in any case, since the new sources may hold the file.
        // A decoded sound stays only if its file comes from the same sources as before.
        if (!it->second.sound || after.sourcesWith(file) != resources_->sourcesWith(file)) {
            cachedBytes_ -= cachedSize(it->second.sound);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace drovik
