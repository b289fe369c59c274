#pragma once
// Sound output devices: listing them, opening one by name or the system default as float stereo at
// its own rate, starting it and closing it. The audio engine reaches devices only through
// AudioOutputBackend, so tests can put a scripted backend in its place; sdlAudioBackend() is the
// machine's, over SDL2's audio subsystem.
#include <memory>
#include <string>
#include <vector>

namespace drovik::platform {

struct AudioOutputInfo {
    std::string name;
    bool isDefault = false;
};

// Fills `frames` interleaved stereo float frames; called on the device's own thread.
using AudioMixCallback = void (*)(void* user, float* out, int frames);

// An open output device. Its callback runs only between a successful start and the destructor,
// which waits for a running callback to return.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual int sampleRate() const = 0;
    // The device's name: the one it was opened by, or the system default's ("" when unknown).
    virtual std::string name() const = 0;
    // Starts the callback; false with a description when the device does not start.
    virtual bool start(std::string& error) = 0;
};

class AudioOutputBackend {
public:
    virtual ~AudioOutputBackend() = default;
    // The output devices in the system's order; false when the system cannot be asked at all.
    virtual bool listDevices(std::vector<AudioOutputInfo>& out) = 0;
    // Opens a device by its name, or the system default for null; null with the system's
    // description of the failure.
    virtual std::unique_ptr<AudioOutput> open(const std::string* name, AudioMixCallback callback, void* user,
                                              std::string& error) = 0;
};

// The process's SDL2 backend (SDL_AUDIODRIVER chooses the driver; "dummy" and "disk" need no sound
// card). The audio subsystem is initialised on first use and stays up for the process.
AudioOutputBackend& sdlAudioBackend();

}  // namespace drovik::platform
