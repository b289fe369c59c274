// The audio engine: the mixer, the music refill and the device worker.
#include "client/audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/audio_output.h"

namespace drovik {

namespace {

// Frames asked of the decoder in one read.
constexpr uint64_t kMusicBlock = 4096;
// Refilling goes on while no more than this many frames are buffered, so from empty two full reads
// give 8192 and stop it.
constexpr uint64_t kMusicAhead = 8191;

// Runs on the output device's thread; user is the engine that createDevice passed as this.
void dataCallback(void* user, float* out, int frames) { static_cast<AudioEngine*>(user)->mix(out, frames); }

// Interpolates frame position `pos` of interleaved data (i below frames) into left and right.
inline void sampleAt(const float* s, int channels, uint64_t frames, double pos, uint64_t i, float& left, float& right) {
    // The last frame has no successor and is blended with itself, which keeps the read inside the
    // data. Position 10.25 gives i = 10 and t = 0.25, so samples 0.2 and 0.6 yield 0.3. Mono goes
    // to both sides; with more than two channels only the first is heard.
    const uint64_t n = std::min(i + 1, frames - 1);
    const float t = float(pos - double(i));
    if (channels == 2) {
        const float l0 = s[i * 2], r0 = s[i * 2 + 1];
        left = l0 + (s[n * 2] - l0) * t;
        right = r0 + (s[n * 2 + 1] - r0) * t;
    } else {
        const uint64_t c = uint64_t(channels);
        const float v0 = s[i * c];
        left = right = v0 + (s[n * c] - v0) * t;
    }
}

}  // namespace

AudioEngine::AudioEngine(Mode mode, int offlineSampleRate) : AudioEngine(mode, offlineSampleRate, platform::sdlAudioBackend()) {}

// Offline counts as open at once and has no device, so the owner calls mix itself. OpenDefault
// opens and starts the device on the calling thread; a failure leaves the engine closed with
// lastError_ set. Deferred does nothing here, and play returns 0 until the worker has opened a
// device.
AudioEngine::AudioEngine(Mode mode, int offlineSampleRate, platform::AudioOutputBackend& backend) : backend_(backend) {
    if (mode == Mode::Offline) {
        offline_ = true;
        open_ = true;
        sampleRate_ = offlineSampleRate;
        deviceName_ = "offline";
    } else if (mode == Mode::OpenDefault) {
        std::string error;
        std::unique_ptr<platform::AudioOutput> device = createDevice(nullptr, error);
        if (!device) {
            lastError_ = error;
            return;
        }
        deviceName_ = device->name();
        // Set before start, because the callback may run as soon as the device starts.
        sampleRate_ = device->sampleRate();
        std::string startError;
        if (device->start(startError)) {
            device_ = std::move(device);
            open_ = true;
        } else {
            lastError_ = "could not start the audio device: " + startError;
        }
    }
}

AudioEngine::~AudioEngine() {
    {
        // Setting stopping_ under the lock keeps any later request from starting a worker, and
        // clearing the requests drops work not yet begun. The lock must be released before the
        // join, since the worker needs it to leave its loop.
        std::lock_guard lock(deviceMutex_);
        stopping_ = true;
        refreshRequested_ = false;
        pendingDevice_.reset();
    }
    if (worker_.joinable()) worker_.join();
    // After this no callback runs.
    device_.reset();
}

// A null identifier means the system default. The error is written only on failure, so a caller
// may try again with the same string. The device gets a pointer to this engine and so must be
// closed before the engine goes.
std::unique_ptr<platform::AudioOutput> AudioEngine::createDevice(const std::string* identifier, std::string& error) {
    std::string reason;
    std::unique_ptr<platform::AudioOutput> device = backend_.open(identifier, &dataCallback, this, reason);
    if (!device) error = "could not open an audio device: " + reason;
    return device;
}

// ---- the mixer ----

void AudioEngine::mix(float* out, int frames) {
    // out must hold frames * 2 floats. It is zeroed first because voices and music add to it.
    if (frames <= 0) return;
    std::memset(out, 0, size_t(frames) * 2 * sizeof(float));
    {
        std::lock_guard lock(mixMutex_);
        for (size_t v = 0; v < voices_.size();) {
            // A finished voice is erased and the index stays, as the next voice has moved into its
            // place.
            if (mixVoice(voices_[v], out, frames)) voices_.erase(voices_.begin() + ptrdiff_t(v));
            else ++v;
        }
        if (music_) mixMusic(out, frames);
    }
    // Clamping comes after all sources are summed, so the peak is that of the clamped output and
    // is at most 1.
    float loudest = 0;
    for (size_t i = 0, n = size_t(frames) * 2; i < n; ++i) {
        const float s = std::clamp(out[i], -1.0f, 1.0f);
        out[i] = s;
        loudest = std::max(loudest, std::fabs(s));
    }
    float seen = peak_.load(std::memory_order_relaxed);
    // Raises the peak without a lock. A failed exchange reloads seen, so the loop ends as soon as
    // another thread has stored a value at least as large, and a reset by takePeak in between is
    // noticed.
    while (loudest > seen && !peak_.compare_exchange_weak(seen, loudest, std::memory_order_relaxed)) {
    }
    framesMixed_.fetch_add(uint64_t(frames), std::memory_order_relaxed);
}

// Adds one voice to the block and returns true when it has reached its end. The position is
// fractional and moves by step per output frame: 100 frames at step 0.5 last 200 output frames.
bool AudioEngine::mixVoice(Voice& voice, float* out, int frames) {
    const PcmSound& sound = *voice.sound;
    const uint64_t count = sound.frames();
    const float* s = sound.samples.data();
    for (int f = 0; f < frames; ++f) {
        const uint64_t i = uint64_t(voice.position);
        if (i >= count) return true;
        float left, right;
        sampleAt(s, sound.channels, count, voice.position, i, left, right);
        out[f * 2] += left * voice.gain;
        out[f * 2 + 1] += right * voice.gain;
        voice.position += voice.step;
    }
    // Catches a sound that ended exactly with this block, so that it does not linger as playing
    // until the next one.
    return uint64_t(voice.position) >= count;
}

// Called with mixMutex_ held and music_ set. Decoding happens in here, on the mixing thread, when
// the buffer runs short.
void AudioEngine::mixMusic(float* out, int frames) {
    MusicStream& m = *music_;
    const int channels = m.decoder->channels;
    for (int f = 0; f < frames; ++f) {
        uint64_t i = uint64_t(m.position);
        // Refills while the next frame is still needed for blending. At the end of the track the
        // refill adds nothing and the last frames play out until the test below fires.
        if (i + 2 >= m.bufferedFrames) {
            refillMusic();
            i = uint64_t(m.position);
        }
        if (i >= m.bufferedFrames) {
            // This destroys the object m refers to, so nothing may touch m afterwards. The rest of
            // the block keeps what the voices mixed.
            music_.reset();
            return;
        }
        float left, right;
        sampleAt(m.buffer.data(), channels, m.bufferedFrames, m.position, i, left, right);
        out[f * 2] += left * m.gain;
        out[f * 2 + 1] += right * m.gain;
        m.position += m.step;
    }
}

void AudioEngine::refillMusic() {
    MusicStream& m = *music_;
    const size_t channels = size_t(m.decoder->channels);
    const uint64_t k = uint64_t(m.position);
    // Drops the whole frames already played and keeps the fraction, so the sound runs on without a
    // jump. With 8192 frames buffered and position 8190.5, 8190 go, 2 stay and the position
    // becomes 0.5; two full reads then bring the buffer to 8194.
    if (k > 0 && k <= m.bufferedFrames) {
        m.buffer.erase(m.buffer.begin(), m.buffer.begin() + ptrdiff_t(k * channels));
        m.bufferedFrames -= k;
        m.position -= double(k);
    }
    while (!m.ended && m.bufferedFrames <= kMusicAhead) {
        const size_t had = m.buffer.size();
        m.buffer.resize(had + kMusicBlock * channels);
        const int read = m.decoder->read(m.buffer.data() + had, int(kMusicBlock));
        // Trims the buffer to what was really read, so its size stays equal to bufferedFrames
        // times the channels. A result below 1, end or error, marks the track as ended.
        m.buffer.resize(had + size_t(std::max(read, 0)) * channels);
        if (read < 1) {
            m.ended = true;
            break;
        }
        m.bufferedFrames += uint64_t(read);
    }
}

// ---- voices and music ----

uint64_t AudioEngine::play(std::shared_ptr<const PcmSound>&& sound, float gain, float pitch) {
    if (!open_.load() || !sound || sound->channels <= 0 || sound->samples.size() < size_t(sound->channels) ||
        !(gain > 0))
        return 0;
    // The step is computed under the lock because openDevice changes the rate and rescales the
    // voices under it; otherwise a voice could join with a step for the old rate. A 44100 Hz sound
    // at pitch 1 on a 48000 Hz output gets 0.91875.
    std::lock_guard lock(mixMutex_);
    const double step = double(sound->sampleRate) * double(pitch) / double(sampleRate_.load());
    // A step that is not a positive number would hold the voice forever.
    if (!std::isfinite(step) || !(step > 0)) return 0;
    const uint64_t id = nextVoiceId_++;
    // Voices stay in the order they were started, so the one cut off when all places are taken is
    // the oldest.
    if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
    voices_.push_back(Voice{id, std::move(sound), 0.0, step, gain});
    voicesStarted_.fetch_add(1);
    return id;
}

void AudioEngine::stop(uint64_t id) {
    if (id == 0) return;
    std::lock_guard lock(mixMutex_);
    std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
}

bool AudioEngine::isPlaying(uint64_t id) const {
    if (id == 0) return false;
    std::lock_guard lock(mixMutex_);
    return std::any_of(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
}

void AudioEngine::playMusic(std::unique_ptr<OggStream>&& stream, float gain) {
    if (!open_.load() || !stream || stream->channels <= 0) return;
    auto track = std::make_unique<MusicStream>();
    track->decoder = std::move(stream);
    track->gain = gain;
    // Declared outside the locked block so that the replaced track and its decoder are freed after
    // the unlock, without holding up the mixer.
    std::unique_ptr<MusicStream> old;
    {
        std::lock_guard lock(mixMutex_);
        track->step = double(track->decoder->sampleRate) / double(sampleRate_.load());
        old = std::exchange(music_, std::move(track));
    }
}

void AudioEngine::stopMusic() {
    // Declared before the lock, so it is destroyed after the lock is released.
    std::unique_ptr<MusicStream> old;
    std::lock_guard lock(mixMutex_);
    old = std::move(music_);
}

void AudioEngine::setMusicVolume(float gain) {
    std::lock_guard lock(mixMutex_);
    // Without a track the value is dropped; the next track starts with the gain given to
    // playMusic.
    if (music_) music_->gain = gain;
}

bool AudioEngine::hasMusic() const {
    std::lock_guard lock(mixMutex_);
    return music_ != nullptr;
}

// Reading and resetting are one atomic step, so a peak stored by the mixer at that moment is not
// lost.
float AudioEngine::takePeak() { return peak_.exchange(0.0f); }

AudioStats AudioEngine::stats() const { return AudioStats{voicesStarted_.load(), framesMixed_.load()}; }

// ---- devices ----

std::string AudioEngine::deviceName() const {
    std::lock_guard lock(deviceMutex_);
    return deviceName_;
}

std::string AudioEngine::lastError() const {
    std::lock_guard lock(deviceMutex_);
    return lastError_;
}

std::vector<AudioDeviceInfo> AudioEngine::devices() const {
    std::lock_guard lock(deviceMutex_);
    return devices_;
}

void AudioEngine::setDeviceList(std::vector<AudioDeviceInfo>&& list) {
    std::lock_guard lock(deviceMutex_);
    devices_ = std::move(list);
    // The identifiers are empty but match the list in length. openDevice ignores empty ones and
    // lists the devices again to find the real one.
    deviceIds_.assign(devices_.size(), std::string());
    deviceListGeneration.fetch_add(1);
}

void AudioEngine::ensureWorker() {
    std::lock_guard lock(deviceMutex_);
    if (!workerRunning_ && !stopping_) startWorkerLocked();
}

void AudioEngine::selectDevice(const std::string& name) {
    std::lock_guard lock(deviceMutex_);
    // Offline only the reported name changes; no worker starts.
    if (offline_) {
        deviceName_ = name.empty() ? "offline" : name;
        return;
    }
    // Only the latest choice is kept: a name not yet taken by the worker is overwritten.
    pendingDevice_ = name;
    if (!workerRunning_ && !stopping_) startWorkerLocked();
}

void AudioEngine::refreshDevices() {
    std::lock_guard lock(deviceMutex_);
    refreshRequested_ = true;
    if (!workerRunning_ && !stopping_) startWorkerLocked();
}

// The caller holds deviceMutex_. The new thread waits for it at the top of runWorker until the
// caller lets go.
void AudioEngine::startWorkerLocked() {
    // A joinable thread here has left its loop already: it cleared workerRunning_ under this lock.
    if (worker_.joinable()) worker_.join();
    workerRunning_ = true;
    worker_ = std::thread([this] { runWorker(); });
}

// Takes the requests under the lock and serves them without it, so callers are not held up by slow
// device calls. Requests made meanwhile are found on the next pass; with none left the thread
// ends, and the next request starts another.
void AudioEngine::runWorker() {
    std::unique_lock lock(deviceMutex_);
    for (;;) {
        if (stopping_) break;
        const bool refresh = std::exchange(refreshRequested_, false);
        std::optional<std::string> name = std::exchange(pendingDevice_, std::nullopt);
        if (!refresh && !name) break;
        lock.unlock();
        // Listing comes first so that a device chosen together with a refresh is looked up in the
        // new list.
        if (refresh) refreshDeviceList();
        if (name) openDevice(*name);
        lock.lock();
    }
    workerRunning_ = false;
}

void AudioEngine::refreshDeviceList() {
    std::vector<platform::AudioOutputInfo> listed;
    // When listing fails, the published list stays as it was.
    if (!backend_.listDevices(listed)) return;
    std::vector<AudioDeviceInfo> names;
    std::vector<std::string> ids;
    for (platform::AudioOutputInfo& d : listed) {
        ids.push_back(d.name);
        names.push_back(AudioDeviceInfo{std::move(d.name), d.isDefault});
    }
    std::lock_guard lock(deviceMutex_);
    // Stored even when the names are unchanged, since setDeviceList may have left empty
    // identifiers behind. The generation rises only for a real change, so those watching it do not
    // rebuild for nothing.
    deviceIds_ = std::move(ids);
    const bool same = std::equal(names.begin(), names.end(), devices_.begin(), devices_.end(),
                                 [](const AudioDeviceInfo& a, const AudioDeviceInfo& b) {
                                     return a.name == b.name && a.isDefault == b.isDefault;
                                 });
    if (!same) {
        devices_ = std::move(names);
        deviceListGeneration.fetch_add(1);
    }
}

// Runs on the worker with no lock held. The new device is created before the old one is closed, so
// if none can be created the old one plays on and only lastError_ changes.
void AudioEngine::openDevice(const std::string& name) {
    std::string error;
    std::unique_ptr<platform::AudioOutput> created;
    if (!name.empty()) {
        // Locks only for the lookup, because refreshDeviceList, called between the two tries,
        // takes the same mutex.
        auto findId = [&]() -> std::optional<std::string> {
            std::lock_guard lock(deviceMutex_);
            for (size_t i = 0; i < devices_.size(); ++i)
                if (devices_[i].name == name && i < deviceIds_.size() && !deviceIds_[i].empty()) return deviceIds_[i];
            return std::nullopt;
        };
        std::optional<std::string> id = findId();
        if (!id) {
            refreshDeviceList();
            id = findId();
        }
        // A named device that is gone or fails gives way to the default without a message.
        if (id) created = createDevice(&*id, error);
        if (!created) created = createDevice(nullptr, error);
    } else {
        created = createDevice(nullptr, error);
    }
    if (!created) {
        std::lock_guard lock(deviceMutex_);
        lastError_ = error;
        return;
    }
    const int oldRate = sampleRate_.load();
    // Closing waits for the old device's callback; no lock is held.
    device_.reset();
    const int newRate = created->sampleRate();
    {
        std::lock_guard lock(mixMutex_);
        if (newRate != oldRate && newRate > 0) {
            // Steps are relative to the output rate, so playing sounds keep their pitch: from
            // 48000 to 44100 Hz the scale is about 1.088. This is done before start, so the new
            // callback never mixes with old steps.
            const double scale = double(oldRate) / double(newRate);
            for (Voice& v : voices_) v.step *= scale;
            if (music_) music_->step *= scale;
            sampleRate_ = newRate;
        }
    }
    std::string startError;
    if (!created->start(startError)) {
        created.reset();
        // The old device is already closed, so play and playMusic refuse new sounds until another
        // device opens.
        open_ = false;
        std::lock_guard lock(deviceMutex_);
        lastError_ = "could not start the audio device";
        return;
    }
    const std::string playing = created->name();
    device_ = std::move(created);
    open_ = true;
    std::lock_guard lock(deviceMutex_);
    deviceName_ = playing;
    lastError_.clear();
}

}  // namespace drovik
