#pragma once
// The sound settings: a volume slider per sound category, the output device, subtitles,
// directional audio, the music frequency and the music toast. The device row starts with what
// the audio engine already lists and asks it for a fresh scan; the first frame after the
// engine's list changed (its generation moved) rebuilds the choices. Every control writes the
// live options at once. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/sound_source.h"
#include "client/screens/game_options_screen.h"

namespace drovik {

class CycleButton;
struct AudioDeviceInfo;

// What the screen asks of the audio: the engine's device list and its generation, a fresh scan,
// a device switch, the volume previews and the music's next pause. The client's is over the
// services' sound player and music manager; tests give their own.
class SoundOptionsAudio {
public:
    virtual ~SoundOptionsAudio() = default;
    // The generation of the engine's device list: an atomic read, no lock.
    virtual int32_t deviceGeneration() const = 0;
    // A copy of the list, taken under the engine's lock.
    virtual std::vector<AudioDeviceInfo> outputDevices() const = 0;
    virtual void requestDeviceScan() = 0;
    virtual void selectDevice(const std::string& name) = 0;
    virtual void volumeChanged(SoundSource source, double volume) = 0;
    virtual void rollMusicDelay() = 0;
};

// Over the services' sound player (and its engine) and music manager; each call does nothing
// without them.
std::unique_ptr<SoundOptionsAudio> makeSoundOptionsAudio(ScreenServices& services);

class SoundOptionsScreen : public GameOptionsScreen {
public:
    SoundOptionsScreen(ScreenNavigator& navigator, ScreenServices& services);
    SoundOptionsScreen(ScreenNavigator& navigator, ScreenServices& services, std::unique_ptr<SoundOptionsAudio> audio);
    ~SoundOptionsScreen() override;

    CycleButton* deviceButton = nullptr;  // owned by its list row
    std::vector<std::string> deviceNames{std::string()};
    int32_t seenDeviceGeneration = 0;

    void addOptions() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;

    // "soundCategory.<name>" in percent, or with "options.off" at 0.
    std::string categoryCaption(SoundSource source, double volume) const;
    // The device row's caption: the default entry for 0 or an index outside the names, else the
    // name, cut by whole code points with "..." to fit 302 pixels less the empty caption.
    std::string deviceCaption(int index) const;
    // What render does first: one read of the engine's generation, and the choices rebuilt from
    // a fresh copy of the list only when it moved.
    void pollDevices();

private:
    void refreshDevices();

    std::unique_ptr<SoundOptionsAudio> audio_;
};

}  // namespace drovik
