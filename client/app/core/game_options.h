#pragma once
// Every user setting of the client, with its built-in default, read from the options file over
// the defaults (validated as it is read) and written back into it. The client saves the file only
// when its text would change (saveOptionsIfChanged).
#include "client/app/core/graphics_api.h"
#include "client/app/core/key_bindings.h"
#include "client/app/core/sound_source.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace drovik {

class OptionsFile;

struct GameOptions {

    // View and menu background
    int32_t fov = 70;
    int32_t menuBackgroundBlurriness = 5;

    // Sound
    std::array<double, kSoundSourceCount> soundVolumes{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    int32_t musicFrequency = 0;
    int32_t musicToast = 0;
    bool showSubtitles = false;
    bool directionalAudio = false;
    std::string soundDevice;

    // Packs, language and text
    std::vector<std::string> resourcePacks;
    bool highContrast = false;
    std::string lang = "en_us";
    bool forceUnicodeFont = false;
    bool japaneseGlyphVariants = false;

    // Player model
    std::array<bool, 7> modelParts{true, true, true, true, true, true, true};
    bool mainHandRight = true;

    // Chat
    int32_t chatVisibility = 0;
    bool chatColors = true;
    bool chatLinks = true;
    bool chatLinksPrompt = true;
    double chatOpacity = 1.0;
    double textBackgroundOpacity = 0.5;
    double chatScale = 1.0;
    double chatLineSpacing = 0.0;
    double chatDelay = 0.0;
    double chatWidth = 1.0;
    double chatHeightFocused = 1.0;
    double chatHeightUnfocused = 0.4375;
    int32_t narrator = 0;
    bool autoSuggestions = true;
    bool hideMatchedNames = true;
    bool reducedDebugInfo = false;
    bool onlyShowSecureChat = false;
    bool saveChatDrafts = false;
    bool backgroundForChatOnly = true;

    // Accessibility and effects
    double notificationDisplayTime = 1.0;
    bool bobView = true;
    double screenEffectScale = 1.0;
    double fovEffectScale = 1.0;
    double darknessEffectScale = 1.0;
    double damageTiltStrength = 1.0;
    double glintSpeed = 0.5;
    double glintStrength = 0.75;
    bool hideLightningFlashes = false;
    bool darkDidoroStudiosBackground = false;
    double panoramaScrollSpeed = 1.0;
    bool hideSplashTexts = false;

    // Key bindings
    KeyBindings keyBindings;

    // Multiplayer and accessibility
    bool skipMultiplayerWarning = false;
    std::string lastServer;
    bool narratorHotkey = true;
    bool rotateWithMinecart = false;
    bool highContrastBlockOutline = false;

    // Display
    int32_t maxFps = 120;
    bool enableVsync = true;
    int32_t inactivityFpsLimit = 1;
    int32_t guiScale = 0;
    bool fullscreen = false;
    bool exclusiveFullscreen = false;
    int32_t fullscreenMode = -1;
    double gamma = 0.5;
    GraphicsApi graphicsApi = GraphicsApi::OpenGL;

    // Graphics
    int32_t graphicsPreset = 1;
    int32_t biomeBlendRadius = 2;
    int32_t renderDistance = 12;
    int32_t simulationDistance = 12;
    bool ao = true;
    int32_t renderClouds = 2;
    int32_t particles = 0;
    int32_t mipmapLevels = 4;
    bool entityShadows = true;
    double entityDistanceScaling = 1.0;
    int32_t cloudRange = 128;
    bool cutoutLeaves = true;
    bool improvedTransparency = false;
    int32_t textureFiltering = 0;
    int32_t maxAnisotropyBit = 2;
    int32_t weatherRadius = 10;
    bool lodsEnabled = true;
    int32_t lodChunkRadius = 128;
    int32_t lodDetail = 1;
    bool sky = true;
    bool sun = true;
    bool moon = true;
    bool stars = true;
    bool showAutosaveIndicator = true;
    bool vignette = true;
    int32_t attackIndicator = 1;
    double chunkSectionFadeInTime = 0.75;

    // Controls
    bool toggleCrouch = false;
    bool toggleSprint = false;
    bool toggleAttack = false;
    bool toggleUse = false;
    bool autoJump = false;
    int32_t sprintWindow = 7;
    bool quitShortcuts = true;
    bool operatorItemsTab = false;
    double mouseSensitivity = 0.5;
    double mouseWheelSensitivity = 1.0;
    bool discreteMouseScroll = false;
    bool invertXMouse = false;
    bool invertYMouse = false;
    bool allowCursorChanges = true;

    // Online
    bool friendsList = false;
    bool allowFriendRequests = false;
    bool inGameNotification = false;
    int32_t sharePresence = 2;
    bool allowServerListing = true;
    bool zudariNotifications = true;

    // Every field at its default; the key bindings at their default keys.
    GameOptions() = default;

    // Reads every setting over the current values: an absent key or an unaccepted text keeps the
    // field, numbers are clamped or ignored by their ranges. Never fails.
    void load(const OptionsFile& file);
    // Writes every setting into the store; other entries stay as they are.
    void store(OptionsFile& file) const;
};

// The run's store at start-up, read with OptionsFile::load. When a file stands at the path but
// cannot be read, the run starts from the defaults and `savingAllowed` becomes false, so that the
// defaults never replace the player's file; one log line says why.
OptionsFile loadOptionsStore(const std::filesystem::path& path, bool& savingAllowed);

// The client's save: unless saving is off, stores the options into the run's store and writes
// the file when its text differs from the text last written. A failed write logs
// "could not save <path>" and keeps the old text, so the next call tries again.
// Returns true when the file was written.
bool saveOptionsIfChanged(bool savingAllowed, const GameOptions& options, OptionsFile& store,
                          std::string& lastWritten, const std::filesystem::path& path);

// The same as a function object over the run's five things, which must outlive it.
std::function<void()> makeSaveOptionsIfChanged(const bool& savingAllowed, const GameOptions& options,
                                               OptionsFile& store, std::string& lastWritten,
                                               std::filesystem::path path);
// The flag and the options are referred to, not copied, so temporaries would dangle.
std::function<void()> makeSaveOptionsIfChanged(const bool&& savingAllowed, const GameOptions& options,
                                               OptionsFile& store, std::string& lastWritten,
                                               std::filesystem::path path) = delete;
std::function<void()> makeSaveOptionsIfChanged(const bool& savingAllowed, const GameOptions&& options,
                                               OptionsFile& store, std::string& lastWritten,
                                               std::filesystem::path path) = delete;

}  // namespace drovik
