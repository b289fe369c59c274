// SDL2's audio subsystem as the audio engine's device layer. A device's identifier is its name.
#include "platform/audio_output.h"

#include <SDL.h>

#include <mutex>

namespace drovik::platform {

namespace {

// Used when SDL reports no positive rate for the device.
constexpr int kFallbackRate = 48000;

// One lock for the SDL calls of the backend and of its outputs. It is not recursive, so audioReady
// and defaultNameLocked, which run with it held, must not take it themselves.
std::mutex& sdlMutex() {
    static std::mutex m;
    return m;
}

// Under sdlMutex: the audio subsystem, initialised once.
bool audioReady(std::string& error) {
    // Set only after a successful initialisation, so a failed attempt is repeated on the next
    // call.
    static bool ready = false;
    if (ready) return true;
    // SDL's event layer would otherwise take SIGINT and SIGTERM for quit events that nobody
    // reads here: the client would no longer end on Ctrl+C or a plain kill.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    ready = true;
    return true;
}

// SDL's error text can be empty; the fallback keeps a failure from being reported without a
// description.
std::string sdlError() {
    const char* e = SDL_GetError();
    return (e && *e) ? std::string(e) : std::string("unknown error");
}

// Lives on the heap because SDL keeps its raw address: the address stays the same while ownership
// passes from open() to the SdlOutput.
struct CallbackTarget {
    AudioMixCallback callback;
    void* user;
};

class SdlOutput final : public AudioOutput {
public:
    SdlOutput(SDL_AudioDeviceID id, int rate, std::string name, std::unique_ptr<CallbackTarget> target)
        : id_(id), rate_(rate), name_(std::move(name)), target_(std::move(target)) {}
    ~SdlOutput() override {
        // Closing waits for the callback to return.
        std::lock_guard lock(sdlMutex());
        // The lock is held while this waits, so a mix callback that called the backend or start()
        // would deadlock here.
        SDL_CloseAudioDevice(id_);
    }
    int sampleRate() const override { return rate_; }
    std::string name() const override { return name_; }
    bool start(std::string& error) override {
        std::lock_guard lock(sdlMutex());
        // SDL opens devices paused, and 0 unpauses. The call returns nothing, so the status read
        // next is the only sign of failure.
        SDL_PauseAudioDevice(id_, 0);
        if (SDL_GetAudioDeviceStatus(id_) != SDL_AUDIO_PLAYING) {
            error = sdlError();
            return false;
        }
        return true;
    }

private:
    SDL_AudioDeviceID id_;
    int rate_;
    std::string name_;
    // Released after the device has closed, so no callback sees it gone.
    std::unique_ptr<CallbackTarget> target_;
};

class SdlBackend final : public AudioOutputBackend {
public:
    bool listDevices(std::vector<AudioOutputInfo>& out) override {
        std::lock_guard lock(sdlMutex());
        std::string error;
        if (!audioReady(error)) return false;
        // Cleared only once the subsystem is up, so a failed call leaves the caller's list
        // untouched.
        out.clear();
        const std::string fallback = defaultNameLocked();
        const int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            if (!name) continue;
            // Names are compared, so two devices sharing the default's name are both marked. When
            // the default is unknown, none is.
            out.push_back({name, !fallback.empty() && fallback == name});
        }
        return true;
    }

    std::unique_ptr<AudioOutput> open(const std::string* name, AudioMixCallback callback, void* user,
                                      std::string& error) override {
        std::lock_guard lock(sdlMutex());
        if (!audioReady(error)) return nullptr;
        // The device's own rate where SDL reports one.
        int rate = 0;
        SDL_AudioSpec spec{};
        if (name) {
            const int n = SDL_GetNumAudioDevices(0);
            for (int i = 0; i < n; ++i) {
                const char* each = SDL_GetAudioDeviceName(i, 0);
                // A name that matches nothing leaves the rate at 0 and so gets the fallback rate;
                // whether such a device exists is left to SDL_OpenAudioDevice.
                if (each && *name == each && SDL_GetAudioDeviceSpec(i, 0, &spec) == 0) {
                    rate = spec.freq;
                    break;
                }
            }
        } else {
            char* defaultName = nullptr;
            if (SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0) rate = spec.freq;
            // SDL allocated the name, so SDL has to free it; null is accepted.
            SDL_free(defaultName);
        }
        if (rate <= 0) rate = kFallbackRate;

        auto target = std::make_unique<CallbackTarget>(CallbackTarget{callback, user});
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // In frames: at 48000 Hz, 1024 frames are about 21 ms of sound per callback.
        want.samples = 1024;
        want.callback = [](void* userdata, Uint8* stream, int bytes) {
            auto* t = static_cast<CallbackTarget*>(userdata);
            // A stereo float frame is 8 bytes, so a buffer of 8192 bytes asks for 1024 frames.
            t->callback(t->user, reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
        };
        want.userdata = target.get();
        SDL_AudioSpec have{};
        // Only the rate may differ from the request. SDL converts any other difference itself, so
        // the callback can rely on float stereo, and have.freq is the rate to report.
        const SDL_AudioDeviceID id =
            SDL_OpenAudioDevice(name ? name->c_str() : nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (id == 0) {
            error = sdlError();
            return nullptr;
        }
        const std::string opened = name ? *name : defaultNameLocked();
        return std::make_unique<SdlOutput>(id, have.freq > 0 ? have.freq : rate, opened, std::move(target));
    }

private:
    static std::string defaultNameLocked() {
        char* name = nullptr;
        SDL_AudioSpec spec{};
        std::string result;
        if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) result = name;
        SDL_free(name);
        return result;
    }
};

}  // namespace

AudioOutputBackend& sdlAudioBackend() {
    static SdlBackend backend;
    return backend;
}

}  // namespace drovik::platform
