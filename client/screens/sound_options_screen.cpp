/*
 * Builds a list of volume sliders, an output device button, toggles and choices, and hands changes
 * to the live options and, where sound is affected at once, to an audio interface. The adapter
 * behind that interface does nothing when the services have no sound player or music manager.
 * Devices are asked for when the options are built, and each frame render compares a generation
 * counter to notice a changed list. In the device names, index 0 is the empty name that stands for
 * the default device.
 */
#include "client/screens/sound_options_screen.h"

#include <algorithm>
#include <string>
#include <utility>

#include "client/app/core/translation_format.h"
#include "client/audio/audio_engine.h"
#include "client/audio/music_manager.h"
#include "client/audio/sound_player.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/text_layout.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"

namespace drovik {
namespace {

// Indexed by the numeric value of SoundSource, so the order must follow it; a name out of place
// would label the wrong slider.
constexpr const char* kCategoryNames[kSoundSourceCount] = {"master",  "music",  "record", "weather", "block", "hostile",
                                                           "neutral", "player", "ambient", "voice",  "ui"};

class ServicesAudio : public SoundOptionsAudio {
public:
    explicit ServicesAudio(ScreenServices& services) : services_(services) {}
    // Looked up on each call and not stored, so a sound player that is set or removed later is
    // respected.
    AudioEngine* engine() const { return services_.soundPlayer ? &services_.soundPlayer->engine() : nullptr; }
    // Without an engine the number stays 0, so polling sees no change and leaves the list alone.
    int32_t deviceGeneration() const override {
        AudioEngine* e = engine();
        return e ? e->deviceListGeneration.load() : 0;
    }
    std::vector<AudioDeviceInfo> outputDevices() const override {
        AudioEngine* e = engine();
        return e ? e->devices() : std::vector<AudioDeviceInfo>();
    }
    void requestDeviceScan() override {
        if (AudioEngine* e = engine()) e->refreshDevices();
    }
    void selectDevice(const std::string& name) override {
        if (AudioEngine* e = engine()) e->selectDevice(name);
    }
    void volumeChanged(SoundSource source, double volume) override {
        if (services_.soundPlayer) services_.soundPlayer->volumeChanged(source, volume);
    }
    void rollMusicDelay() override {
        if (services_.musicManager) services_.musicManager->rollDelay();
    }

private:
    ScreenServices& services_;
};

}  // namespace

std::unique_ptr<SoundOptionsAudio> makeSoundOptionsAudio(ScreenServices& services) {
    return std::make_unique<ServicesAudio>(services);
}

SoundOptionsScreen::SoundOptionsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : SoundOptionsScreen(navigator, services, makeSoundOptionsAudio(services)) {}

// Takes ownership of the audio interface, which must not be null: the methods below use it without
// a test.
SoundOptionsScreen::SoundOptionsScreen(ScreenNavigator& navigator, ScreenServices& services,
                                       std::unique_ptr<SoundOptionsAudio> audio)
    : GameOptionsScreen(navigator, "options.sounds.title", services), audio_(std::move(audio)) {}

SoundOptionsScreen::~SoundOptionsScreen() = default;

// A source out of range borrows the first name, which keeps the lookup inside the table. Only a
// volume of exactly 0 reads as off; the smallest value above it is still shown as a percentage.
std::string SoundOptionsScreen::categoryCaption(SoundSource source, double volume) const {
    UiContext& ui = navigator.uiContext();
    const size_t index = size_t(source) < kSoundSourceCount ? size_t(source) : 0;
    const std::string label = ui.translate(std::string("soundCategory.") + kCategoryNames[index]);
    if (volume == 0.0) return formatTranslation(ui.translate("options.generic_value"), {label, ui.translate("options.off")});
    return percentCaption(std::string("soundCategory.") + kCategoryNames[index], volume);
}

// Index 0 and any index outside the current names read as the default device.
std::string SoundOptionsScreen::deviceCaption(int index) const {
    UiContext& ui = navigator.uiContext();
    if (index <= 0 || size_t(index) >= deviceNames.size())
        return captionLabel("options.audioDevice", ui.translate("options.audioDevice.default"));
    const std::string& name = deviceNames[size_t(index)];
    Font& f = ui.font();
    // The label is measured with an empty value, and the name gets what remains of 302 pixels on
    // the 310-wide button. A label 80 wide leaves 222, and a longer name is cut with an ellipsis.
    const int room = 302 - f.width(captionLabel("options.audioDevice", ""), false);
    return captionLabel("options.audioDevice", truncateWithEllipsis(f, name, room));
}

void SoundOptionsScreen::addOptions() {
    GameOptions fallback;
    const GameOptions& o = options() ? *options() : fallback;
    // The reference to the options may point at the local fallback, so it is used only while this
    // method runs; the slider callbacks capture just the screen and the source.
    const auto volume = [this, &o](SoundSource source, int width) {
        return makeSlider(std::clamp(o.soundVolumes[size_t(source)], 0.0, 1.0), width,
                          [this, source](double p) { return categoryCaption(source, p); },
                          [this, source](double p) {
                              if (GameOptions* live = options()) live->soundVolumes[size_t(source)] = std::clamp(p, 0.0, 1.0);
                              audio_->volumeChanged(source, p);
                          });
    };
    addRow(volume(SoundSource::Master, 310));
    // Pairs sources 1 and 2 up to 9 and 10; source 0, the master volume, already has the
    // full-width row above.
    for (int source = 1; source < 11; source += 2)
        addPair(volume(SoundSource(source), 150), volume(SoundSource(source + 1), 150));

    // The refresh further down shows whatever is known by then; results that arrive later change
    // the generation and are picked up by pollDevices.
    audio_->requestDeviceScan();
    // Starts with a single choice as a placeholder; refreshDevices sets the real number and
    // selection.
    auto device = std::make_unique<CycleButton>(
        0, 0, 310, 20, 1, 0, [this](int index) { return deviceCaption(index); }, [this] { return shiftDown(); });
    device->onChange = [this](int index) {
        const std::string name = size_t(index) < deviceNames.size() ? deviceNames[size_t(index)] : std::string();
        if (GameOptions* live = options()) live->soundDevice = name;
        audio_->selectDevice(name);
    };
    // Taken before ownership moves into the row, and before refreshDevices, which skips the button
    // while this is null.
    deviceButton = device.get();
    addRow(std::move(device));
    refreshDevices();

    addPair(makeToggle("options.showSubtitles", o.showSubtitles, 150,
                       [this](bool on) {
                           if (GameOptions* live = options()) live->showSubtitles = on;
                       }),
            makeToggle("options.directionalAudio", o.directionalAudio, 150, [this](bool on) {
                if (GameOptions* live = options()) live->directionalAudio = on;
                navigator.playClickSound();
            }));
    addPair(makeChoice("options.music_frequency",
                       {"options.music_frequency.default", "options.music_frequency.frequent",
                        "options.music_frequency.constant"},
                       o.musicFrequency, 150,
                       [this](int index) {
                           // Stored before the delay is rolled, so that a roll which reads the
                           // live options finds the new frequency.
                           if (GameOptions* live = options()) live->musicFrequency = index;
                           audio_->rollMusicDelay();
                       }),
            makeChoice("options.musicToast",
                       {"options.musicToast.never", "options.musicToast.pauseMenu", "options.musicToast.pauseMenuAndToast"},
                       o.musicToast, 150, [this](int index) {
                           if (GameOptions* live = options()) live->musicToast = index;
                       }));
}

void SoundOptionsScreen::refreshDevices() {
    // Read before the list: if the devices change between the two calls, the older number is kept
    // and the next poll refreshes again. The other way round, a list that was never fetched could
    // be marked as seen.
    seenDeviceGeneration = audio_->deviceGeneration();
    const std::vector<AudioDeviceInfo> devices = audio_->outputDevices();
    std::vector<std::string> names{std::string()};
    // A single device offers no choice beyond the default, so names are added only from two on:
    // one device gives just the default, two give three choices.
    if (devices.size() >= 2)
        for (const AudioDeviceInfo& d : devices) names.push_back(d.name);
    deviceNames = std::move(names);
    const std::string stored = options() ? options()->soundDevice : std::string();
    // A stored name that is not among the devices shows as the default, but the stored option is
    // left as it is. If two devices share the name, the later one is selected.
    int selected = 0;
    for (size_t i = 1; i < deviceNames.size(); ++i)
        if (deviceNames[i] == stored) selected = int(i);
    if (deviceButton) deviceButton->setChoices(int(deviceNames.size()), selected);
}

void SoundOptionsScreen::pollDevices() {
    if (deviceButton && audio_->deviceGeneration() != seenDeviceGeneration) refreshDevices();
}

void SoundOptionsScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    // Polled before drawing, so this frame's caption already belongs to the new list.
    pollDevices();
    ListScreen::render(g, mouseX, mouseY, frame);
}

}  // namespace drovik
