#pragma once
// The client's sound output: voices of decoded sounds and one streamed music track, mixed as float
// stereo on the output device's thread. Listing and opening devices happens on a worker thread of
// the engine's own, so callers never wait for the system.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/audio/sound_decoding.h"

namespace drovik {

namespace platform {
class AudioOutput;
class AudioOutputBackend;
}  // namespace platform

struct AudioDeviceInfo {
    std::string name;
    bool isDefault = false;
};

struct AudioStats {
    uint64_t voicesStarted = 0;
    uint64_t framesMixed = 0;
};

class AudioEngine {
public:
    enum class Mode { OpenDefault = 0, Offline = 1, Deferred = 2 };

    static constexpr size_t kMaxVoices = 64;

    // Over the machine's devices (SDL2).
    AudioEngine(Mode mode, int offlineSampleRate);
    // Over another backend (tests); it must outlive the engine.
    AudioEngine(Mode mode, int offlineSampleRate, platform::AudioOutputBackend& backend);
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;
    ~AudioEngine();

    // Asks for an output device by name ("" the system default); the worker opens it.
    void selectDevice(const std::string& name);
    // Asks the worker to list the output devices again.
    void refreshDevices();

    // Starts a voice; its id, or 0 when nothing was started.
    uint64_t play(std::shared_ptr<const PcmSound>&& sound, float gain, float pitch);
    void stop(uint64_t id);
    bool isPlaying(uint64_t id) const;

    void playMusic(std::unique_ptr<OggStream>&& stream, float gain);
    void stopMusic();
    void setMusicVolume(float gain);
    bool hasMusic() const;

    // The largest absolute output sample since the last call; resets it to 0.
    float takePeak();
    AudioStats stats() const;

    std::string deviceName() const;
    std::string lastError() const;
    std::vector<AudioDeviceInfo> devices() const;
    bool isOpen() const { return open_.load(); }
    int sampleRate() const { return sampleRate_.load(); }

    // Replaces the published device list (with empty identifiers).
    void setDeviceList(std::vector<AudioDeviceInfo>&& list);
    // Starts the worker when it is neither running nor stopping.
    void ensureWorker();

    // Renders `frames` stereo frames into out: what the device's callback calls.
    void mix(float* out, int frames);

    // Increased each time the published device list changes.
    std::atomic<int32_t> deviceListGeneration{0};

    struct Voice {
        uint64_t id = 0;
        std::shared_ptr<const PcmSound> sound;
        double position = 0;
        double step = 1;
        float gain = 1;
    };
    struct MusicStream {
        std::unique_ptr<OggStream> decoder;
        std::vector<float> buffer;
        uint64_t bufferedFrames = 0;
        double position = 0;
        double step = 1;
        float gain = 1;
        bool ended = false;
    };

private:
    void startWorkerLocked();
    void runWorker();
    void refreshDeviceList();
    void openDevice(const std::string& name);
    std::unique_ptr<platform::AudioOutput> createDevice(const std::string* identifier, std::string& error);
    bool mixVoice(Voice& voice, float* out, int frames);
    void mixMusic(float* out, int frames);
    void refillMusic();

    platform::AudioOutputBackend& backend_;

    mutable std::mutex mixMutex_;
    std::vector<Voice> voices_;
    std::unique_ptr<MusicStream> music_;
    std::unique_ptr<platform::AudioOutput> device_;
    bool offline_ = false;
    std::atomic<bool> open_{false};
    std::atomic<int32_t> sampleRate_{48000};

    mutable std::mutex deviceMutex_;
    std::vector<AudioDeviceInfo> devices_;
    // One identifier per entry of devices_ (the name, for SDL), copied whole and handed back.
    std::vector<std::string> deviceIds_;
    std::string deviceName_;
    std::string lastError_;
    bool refreshRequested_ = false;
    std::optional<std::string> pendingDevice_;
    bool workerRunning_ = false;
    bool stopping_ = false;
    std::thread worker_;

    uint64_t nextVoiceId_ = 1;
    std::atomic<uint64_t> voicesStarted_{0};
    std::atomic<uint64_t> framesMixed_{0};
    std::atomic<float> peak_{0.0f};
};

}  // namespace drovik
