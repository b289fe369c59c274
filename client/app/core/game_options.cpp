/*
 * Carries the settings between the fields of GameOptions and the key and text entries of an
 * OptionsFile, and decides when that text goes to disk. loadOptionsStore reads the file into a
 * store, load lays the store's values over the fields, and a save runs the other way: store fills
 * the entries, and saveOptionsIfChanged compares the text and writes it. load and store must spell
 * each key alike, or a setting is lost at the next start. Ranges are checked on reading alone;
 * store writes the fields as they stand. The saving flag, the store and the last written text
 * belong to the caller and carry over from one save to the next.
 */
#include "client/app/core/game_options.h"

#include "client/app/core/frame_rate_test.h"

#include "client/app/core/log.h"
#include "client/app/core/options_file.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace drovik {

namespace {

// Entry i is the key of modelParts[i] in both load and store, so the order here must stay that of
// the array. Swapping two names would swap the two settings in files already written.
constexpr const char* kModelPartKeys[7] = {"modelPart_cape",           "modelPart_jacket",
                                           "modelPart_left_sleeve",    "modelPart_right_sleeve",
                                           "modelPart_left_pants_leg", "modelPart_right_pants_leg",
                                           "modelPart_hat"};

// The number in the key is the position in soundVolumes: index 3 gives "soundCategory_3".
// Reordering the sound sources would therefore hand saved volumes to other categories.
std::string soundCategoryKey(size_t index) { return "soundCategory_" + std::to_string(index); }

// A value outside the range leaves the field as it is.
void loadOnly(const OptionsFile& file, const char* key, int32_t& field, int32_t low, int32_t high) {
    // The field is passed as its own fallback, so an absent key yields the present value and the
    // assignment below changes nothing.
    const int value = file.getInt(key, field);
    // Suits numbered choices, where moving to the nearest end would select a different choice:
    // with the range 0 to 2, a stored 7 leaves a field of 1 at 1, while clamping would make it 2.
    if (value >= low && value <= high) field = value;
}

// A value is moved into the range; one that is not a number is not accepted.
void loadClamped(const OptionsFile& file, const std::string& key, double& field, double low, double high) {
    // The key is a std::string here because the sound volume keys are built at run time; the
    // literal keys convert to it.
    const double value = file.getDouble(key, field);
    // Comparisons with NaN are false, so std::clamp would hand it through unchanged and the field
    // would hold NaN. Infinities need no such test, as clamp moves them to an end of the range.
    if (std::isnan(value)) return;
    field = std::clamp(value, low, high);
}

}  // namespace

// Each read offers the field's present value as the fallback, so what the caller put there before,
// normally the defaults, survives wherever the file is silent. Each setting is checked by itself;
// no field is adjusted to fit another.
void GameOptions::load(const OptionsFile& file) {
    // Quantities are clamped, so a number outside the range still counts as a wish for its nearest
    // end: 150 becomes 110 and 5 becomes 30.
    fov = std::clamp(file.getInt("fov", fov), 30, 110);
    menuBackgroundBlurriness = std::clamp(file.getInt("menuBackgroundBlurriness", menuBackgroundBlurriness), 0, 10);
    for (size_t i = 0; i < soundVolumes.size(); ++i)
        loadClamped(file, soundCategoryKey(i), soundVolumes[i], 0.0, 1.0);
    loadOnly(file, "musicFrequency", musicFrequency, 0, 2);
    loadOnly(file, "musicToast", musicToast, 0, 2);
    showSubtitles = file.getBool("showSubtitles", showSubtitles);
    directionalAudio = file.getBool("directionalAudio", directionalAudio);
    soundDevice = file.getString("soundDevice", soundDevice);
    // An absent key must keep the present list, while a present key with no names in it must empty
    // the list. The fallback text alone could not tell these two cases apart.
    if (file.contains("resourcePacks")) {
        resourcePacks.clear();
        // The views in the lists below point into this string, so it must stay alive and unchanged
        // until the names have been copied into resourcePacks.
        const std::string packs = file.getString("resourcePacks", "");
        std::vector<std::string_view> named;
        size_t start = 0;
        // Cuts the text at each bar. For "a|b" the first pass takes "a" and moves start to 2; the
        // second finds no bar, takes "b" up to the end and sets start to 4, which is past the size
        // of 3 and ends the loop.
        while (start <= packs.size()) {
            size_t end = packs.find('|', start);
            if (end == std::string::npos) end = packs.size();
            // Empty pieces, from a leading, trailing or doubled bar, are dropped here.
            if (end > start) named.push_back(std::string_view(packs).substr(start, end - start));
            start = end + 1;
        }
        // A pack named more than once stays where its last copy is, as the pack screen keeps it.
        std::unordered_set<std::string_view> seen;
        // Walking from the back makes the last copy of a name the first one met, so insert
        // succeeds for it and fails for the earlier ones. "a|b|a" is met as a, b, a and gives the
        // list a, b, still in reverse order.
        for (auto it = named.rbegin(); it != named.rend(); ++it)
            if (seen.insert(*it).second) resourcePacks.emplace_back(*it);
        // Brings the list back to file order: the a, b of that example becomes b, a.
        std::reverse(resourcePacks.begin(), resourcePacks.end());
    }
    highContrast = file.getBool("highContrast", highContrast);
    lang = file.getString("lang", lang);
    // A key that is present with no text would otherwise leave the game without a language code.
    if (lang.empty()) lang = "en_us";
    forceUnicodeFont = file.getBool("forceUnicodeFont", forceUnicodeFont);
    japaneseGlyphVariants = file.getBool("japaneseGlyphVariants", japaneseGlyphVariants);
    for (size_t i = 0; i < modelParts.size(); ++i)
        modelParts[i] = file.getBool(kModelPartKeys[i], modelParts[i]);
    // Just the exact text "left" selects the left hand; any other text, misspelt or empty, selects
    // the right. The present hand is turned into text first so that an absent key keeps it.
    mainHandRight = file.getString("mainHand", mainHandRight ? "right" : "left") != "left";
    loadOnly(file, "chatVisibility", chatVisibility, 0, 2);
    chatColors = file.getBool("chatColors", chatColors);
    chatLinks = file.getBool("chatLinks", chatLinks);
    chatLinksPrompt = file.getBool("chatLinksPrompt", chatLinksPrompt);
    loadClamped(file, "chatOpacity", chatOpacity, 0.0, 1.0);
    loadClamped(file, "textBackgroundOpacity", textBackgroundOpacity, 0.0, 1.0);
    loadClamped(file, "chatScale", chatScale, 0.0, 1.0);
    loadClamped(file, "chatLineSpacing", chatLineSpacing, 0.0, 1.0);
    // A range up to 6, unlike the fractions from 0 to 1 around it.
    loadClamped(file, "chatDelay", chatDelay, 0.0, 6.0);
    loadClamped(file, "chatWidth", chatWidth, 0.0, 1.0);
    loadClamped(file, "chatHeightFocused", chatHeightFocused, 0.0, 1.0);
    loadClamped(file, "chatHeightUnfocused", chatHeightUnfocused, 0.0, 1.0);
    loadOnly(file, "narrator", narrator, 0, 3);
    autoSuggestions = file.getBool("autoSuggestions", autoSuggestions);
    hideMatchedNames = file.getBool("hideMatchedNames", hideMatchedNames);
    reducedDebugInfo = file.getBool("reducedDebugInfo", reducedDebugInfo);
    onlyShowSecureChat = file.getBool("onlyShowSecureChat", onlyShowSecureChat);
    saveChatDrafts = file.getBool("saveChatDrafts", saveChatDrafts);
    backgroundForChatOnly = file.getBool("backgroundForChatOnly", backgroundForChatOnly);
    // The lower end is above zero, so a stored 0 becomes 0.5.
    loadClamped(file, "notificationDisplayTime", notificationDisplayTime, 0.5, 10.0);
    bobView = file.getBool("bobView", bobView);
    loadClamped(file, "screenEffectScale", screenEffectScale, 0.0, 1.0);
    loadClamped(file, "fovEffectScale", fovEffectScale, 0.0, 1.0);
    loadClamped(file, "darknessEffectScale", darknessEffectScale, 0.0, 1.0);
    loadClamped(file, "damageTiltStrength", damageTiltStrength, 0.0, 1.0);
    loadClamped(file, "glintSpeed", glintSpeed, 0.0, 1.0);
    loadClamped(file, "glintStrength", glintStrength, 0.0, 1.0);
    hideLightningFlashes = file.getBool("hideLightningFlashes", hideLightningFlashes);
    darkDidoroStudiosBackground = file.getBool("darkDidoroStudiosBackground", darkDidoroStudiosBackground);
    loadClamped(file, "panoramaScrollSpeed", panoramaScrollSpeed, 0.0, 1.0);
    hideSplashTexts = file.getBool("hideSplashTexts", hideSplashTexts);
    // The bindings read their own entries from the same store; the matching call in store is
    // keyBindings.save.
    keyBindings.load(file);
    skipMultiplayerWarning = file.getBool("skipMultiplayerWarning", skipMultiplayerWarning);
    lastServer = file.getString("lastServer", lastServer);
    narratorHotkey = file.getBool("narratorHotkey", narratorHotkey);
    rotateWithMinecart = file.getBool("rotateWithMinecart", rotateWithMinecart);
    highContrastBlockOutline = file.getBool("highContrastBlockOutline", highContrastBlockOutline);
    maxFps = std::clamp(file.getInt("maxFps", maxFps), 10, 260);
    enableVsync = file.getBool("enableVsync", enableVsync);
    loadOnly(file, "inactivityFpsLimit", inactivityFpsLimit, 0, 1);
    guiScale = std::clamp(file.getInt("guiScale", guiScale), 0, 64);
    fullscreen = file.getBool("fullscreen", fullscreen);
    exclusiveFullscreen = file.getBool("exclusiveFullscreen", exclusiveFullscreen);
    fullscreenMode = file.getInt("fullscreenMode", fullscreenMode);
    // Folds every negative number into -1, the field's default, so other code has one value to
    // compare with. No upper limit is applied here, so a large number passes through as it is.
    if (fullscreenMode < 0) fullscreenMode = -1;
    loadClamped(file, "gamma", gamma, 0.0, 1.0);
    // The text key wins whenever it is present, and an unknown name in it keeps the current API
    // without falling back to the number. The numeric key is looked at just when the text key is
    // absent; store writes the text key alone, so after a save the number no longer counts.
    if (file.contains("graphicsBackend"))
        graphicsApi = parseGraphicsApi(file.getString("graphicsBackend", ""), graphicsApi);
    else if (file.contains("graphicsApi"))
        graphicsApi = file.getInt("graphicsApi", 0) == 2 ? GraphicsApi::Vulkan : GraphicsApi::OpenGL;
    loadOnly(file, "graphicsPreset", graphicsPreset, 0, 3);
    biomeBlendRadius = std::clamp(file.getInt("biomeBlendRadius", biomeBlendRadius), 0, 7);
    renderDistance = std::clamp(file.getInt("renderDistance", renderDistance), 2, 32);
    // The lower end differs from that of renderDistance: a stored 3 stays 3 for the render
    // distance but becomes 5 here.
    simulationDistance = std::clamp(file.getInt("simulationDistance", simulationDistance), 5, 32);
    ao = file.getBool("ao", ao);
    loadOnly(file, "renderClouds", renderClouds, 0, 2);
    loadOnly(file, "particles", particles, 0, 2);
    mipmapLevels = std::clamp(file.getInt("mipmapLevels", mipmapLevels), 0, 4);
    entityShadows = file.getBool("entityShadows", entityShadows);
    loadClamped(file, "entityDistanceScaling", entityDistanceScaling, 0.5, 5.0);
    cloudRange = std::clamp(file.getInt("cloudRange", cloudRange), 2, 128);
    cutoutLeaves = file.getBool("cutoutLeaves", cutoutLeaves);
    improvedTransparency = file.getBool("improvedTransparency", improvedTransparency);
    loadOnly(file, "textureFiltering", textureFiltering, 0, 2);
    maxAnisotropyBit = std::clamp(file.getInt("maxAnisotropyBit", maxAnisotropyBit), 1, 3);
    weatherRadius = std::clamp(file.getInt("weatherRadius", weatherRadius), 3, 10);
    lodsEnabled = file.getBool("lodsEnabled", lodsEnabled);
    lodChunkRadius = std::clamp(file.getInt("lodChunkRadius", lodChunkRadius), 64, 8192);
    // Clamped, where renderClouds and particles ignore what is out of range: a stored 5 gives 2
    // here and leaves those fields unchanged.
    lodDetail = std::clamp(file.getInt("lodDetail", lodDetail), 0, 2);
    sky = file.getBool("sky", sky);
    sun = file.getBool("sun", sun);
    moon = file.getBool("moon", moon);
    stars = file.getBool("stars", stars);
    showAutosaveIndicator = file.getBool("showAutosaveIndicator", showAutosaveIndicator);
    vignette = file.getBool("vignette", vignette);
    loadOnly(file, "attackIndicator", attackIndicator, 0, 2);
    loadClamped(file, "chunkSectionFadeInTime", chunkSectionFadeInTime, 0.0, 2.0);
    toggleCrouch = file.getBool("toggleCrouch", toggleCrouch);
    toggleSprint = file.getBool("toggleSprint", toggleSprint);
    toggleAttack = file.getBool("toggleAttack", toggleAttack);
    toggleUse = file.getBool("toggleUse", toggleUse);
    autoJump = file.getBool("autoJump", autoJump);
    sprintWindow = std::clamp(file.getInt("sprintWindow", sprintWindow), 0, 10);
    quitShortcuts = file.getBool("quitShortcuts", quitShortcuts);
    operatorItemsTab = file.getBool("operatorItemsTab", operatorItemsTab);
    loadClamped(file, "mouseSensitivity", mouseSensitivity, 0.0, 1.0);
    // The lower end is above zero, so a stored 0 or a negative number becomes 0.01 and the wheel
    // keeps its effect and its direction.
    loadClamped(file, "mouseWheelSensitivity", mouseWheelSensitivity, 0.01, 10.0);
    // This key is written with underscores, unlike the field. store uses the same spelling, and
    // changing one of them would lose the setting.
    discreteMouseScroll = file.getBool("discrete_mouse_scroll", discreteMouseScroll);
    invertXMouse = file.getBool("invertXMouse", invertXMouse);
    invertYMouse = file.getBool("invertYMouse", invertYMouse);
    allowCursorChanges = file.getBool("allowCursorChanges", allowCursorChanges);
    friendsList = file.getBool("friendsList", friendsList);
    allowFriendRequests = file.getBool("allowFriendRequests", allowFriendRequests);
    inGameNotification = file.getBool("inGameNotification", inGameNotification);
    loadOnly(file, "sharePresence", sharePresence, 0, 2);
    allowServerListing = file.getBool("allowServerListing", allowServerListing);
    zudariNotifications = file.getBool("zudariNotifications", zudariNotifications);
}

// Mirrors load key for key. Nothing is checked or clamped here, so a field set out of range at run
// time is written so and brought back into range by the next load. The casts pass a plain int
// whatever type int32_t stands for on the platform.
void GameOptions::store(OptionsFile& file) const {
    file.set("fov", static_cast<int>(fov));
    file.set("menuBackgroundBlurriness", static_cast<int>(menuBackgroundBlurriness));
    for (size_t i = 0; i < soundVolumes.size(); ++i) file.set(soundCategoryKey(i), soundVolumes[i]);
    file.set("musicFrequency", static_cast<int>(musicFrequency));
    file.set("musicToast", static_cast<int>(musicToast));
    file.set("showSubtitles", showSubtitles);
    file.set("directionalAudio", directionalAudio);
    file.set("soundDevice", soundDevice);
    std::string packs;
    for (const std::string& pack : resourcePacks) {
        // Skipping empty names keeps the joined text free of doubled bars, and lets the test below
        // use an empty text as the sign that no name has been added yet.
        if (pack.empty()) continue;
        if (!packs.empty()) packs += '|';
        packs += pack;
    }
    // Set even when no pack is chosen, so that load finds the key and clears its list instead of
    // keeping the one it had.
    file.set("resourcePacks", packs);
    file.set("highContrast", highContrast);
    file.set("lang", lang);
    file.set("forceUnicodeFont", forceUnicodeFont);
    file.set("japaneseGlyphVariants", japaneseGlyphVariants);
    for (size_t i = 0; i < modelParts.size(); ++i) file.set(kModelPartKeys[i], modelParts[i]);
    // The explicit std::string matters: where a function is overloaded for both bool and
    // std::string, a bare character pointer converts to bool first.
    file.set("mainHand", std::string(mainHandRight ? "right" : "left"));
    file.set("chatVisibility", static_cast<int>(chatVisibility));
    file.set("chatColors", chatColors);
    file.set("chatLinks", chatLinks);
    file.set("chatLinksPrompt", chatLinksPrompt);
    file.set("chatOpacity", chatOpacity);
    file.set("textBackgroundOpacity", textBackgroundOpacity);
    file.set("chatScale", chatScale);
    file.set("chatLineSpacing", chatLineSpacing);
    file.set("chatDelay", chatDelay);
    file.set("chatWidth", chatWidth);
    file.set("chatHeightFocused", chatHeightFocused);
    file.set("chatHeightUnfocused", chatHeightUnfocused);
    file.set("narrator", static_cast<int>(narrator));
    file.set("autoSuggestions", autoSuggestions);
    file.set("hideMatchedNames", hideMatchedNames);
    file.set("reducedDebugInfo", reducedDebugInfo);
    file.set("onlyShowSecureChat", onlyShowSecureChat);
    file.set("saveChatDrafts", saveChatDrafts);
    file.set("backgroundForChatOnly", backgroundForChatOnly);
    file.set("notificationDisplayTime", notificationDisplayTime);
    file.set("bobView", bobView);
    file.set("screenEffectScale", screenEffectScale);
    file.set("fovEffectScale", fovEffectScale);
    file.set("darknessEffectScale", darknessEffectScale);
    file.set("damageTiltStrength", damageTiltStrength);
    file.set("glintSpeed", glintSpeed);
    file.set("glintStrength", glintStrength);
    file.set("hideLightningFlashes", hideLightningFlashes);
    file.set("darkDidoroStudiosBackground", darkDidoroStudiosBackground);
    file.set("panoramaScrollSpeed", panoramaScrollSpeed);
    file.set("hideSplashTexts", hideSplashTexts);
    keyBindings.save(file);
    file.set("skipMultiplayerWarning", skipMultiplayerWarning);
    file.set("lastServer", lastServer);
    file.set("narratorHotkey", narratorHotkey);
    file.set("rotateWithMinecart", rotateWithMinecart);
    file.set("highContrastBlockOutline", highContrastBlockOutline);
    file.set("maxFps", static_cast<int>(maxFps));
    file.set("enableVsync", enableVsync);
    file.set("inactivityFpsLimit", static_cast<int>(inactivityFpsLimit));
    file.set("guiScale", static_cast<int>(guiScale));
    file.set("fullscreen", fullscreen);
    file.set("exclusiveFullscreen", exclusiveFullscreen);
    file.set("fullscreenMode", static_cast<int>(fullscreenMode));
    file.set("gamma", gamma);
    // The name is written, not the enum's number. parseGraphicsApi accepts exactly the two texts
    // that graphicsApiName gives, so the value survives the round trip.
    file.set("graphicsBackend", std::string(graphicsApiName(graphicsApi)));
    file.set("graphicsPreset", static_cast<int>(graphicsPreset));
    file.set("biomeBlendRadius", static_cast<int>(biomeBlendRadius));
    file.set("renderDistance", static_cast<int>(renderDistance));
    file.set("simulationDistance", static_cast<int>(simulationDistance));
    file.set("ao", ao);
    file.set("renderClouds", static_cast<int>(renderClouds));
    file.set("particles", static_cast<int>(particles));
    file.set("mipmapLevels", static_cast<int>(mipmapLevels));
    file.set("entityShadows", entityShadows);
    file.set("entityDistanceScaling", entityDistanceScaling);
    file.set("cloudRange", static_cast<int>(cloudRange));
    file.set("cutoutLeaves", cutoutLeaves);
    file.set("improvedTransparency", improvedTransparency);
    file.set("textureFiltering", static_cast<int>(textureFiltering));
    file.set("maxAnisotropyBit", static_cast<int>(maxAnisotropyBit));
    file.set("weatherRadius", static_cast<int>(weatherRadius));
    file.set("lodsEnabled", lodsEnabled);
    file.set("lodChunkRadius", static_cast<int>(lodChunkRadius));
    file.set("lodDetail", static_cast<int>(lodDetail));
    file.set("sky", sky);
    file.set("sun", sun);
    file.set("moon", moon);
    file.set("stars", stars);
    file.set("showAutosaveIndicator", showAutosaveIndicator);
    file.set("vignette", vignette);
    file.set("attackIndicator", static_cast<int>(attackIndicator));
    file.set("chunkSectionFadeInTime", chunkSectionFadeInTime);
    file.set("toggleCrouch", toggleCrouch);
    file.set("toggleSprint", toggleSprint);
    file.set("toggleAttack", toggleAttack);
    file.set("toggleUse", toggleUse);
    file.set("autoJump", autoJump);
    file.set("sprintWindow", static_cast<int>(sprintWindow));
    file.set("quitShortcuts", quitShortcuts);
    file.set("operatorItemsTab", operatorItemsTab);
    file.set("mouseSensitivity", mouseSensitivity);
    file.set("mouseWheelSensitivity", mouseWheelSensitivity);
    file.set("discrete_mouse_scroll", discreteMouseScroll);
    file.set("invertXMouse", invertXMouse);
    file.set("invertYMouse", invertYMouse);
    file.set("allowCursorChanges", allowCursorChanges);
    file.set("friendsList", friendsList);
    file.set("allowFriendRequests", allowFriendRequests);
    file.set("inGameNotification", inGameNotification);
    file.set("sharePresence", static_cast<int>(sharePresence));
    file.set("allowServerListing", allowServerListing);
    file.set("zudariNotifications", zudariNotifications);
}

// The flag is only ever cleared here, never set, so the caller must start it as true. The store is
// returned in both cases, and the caller can go on with it after a failure.
OptionsFile loadOptionsStore(const std::filesystem::path& path, bool& savingAllowed) {
    std::string failure;
    OptionsFile store = OptionsFile::load(path, failure);
    if (!failure.empty()) {
        log::logMessage("could not read %s (%s): the options start from their defaults and the file is not saved over\n",
                        path.generic_string().c_str(), failure.c_str());
        // saveOptionsIfChanged tests this flag before anything else, which is what keeps the
        // unread file untouched for the rest of the run.
        savingAllowed = false;
    }
    return store;
}

// False covers three cases: saving is off, the text is unchanged, or the write failed. The store
// is brought up to date in the last two as well, so it can be ahead of the file.
bool saveOptionsIfChanged(bool savingAllowed, const GameOptions& options, OptionsFile& store,
                          std::string& lastWritten, const std::filesystem::path& path) {
    if (!savingAllowed) return false;
    // Asks for the saved settings and not for the running flag, because those are what the restore
    // below needs.
    if (fpsTestSavedSettings()) {
        // The highest-frame-rate test runs: the file keeps the player's own settings.
        GameOptions kept = options;
        // Works on a copy, since the live options must keep the test's settings while it runs.
        // Fields the test does not touch, such as a key binding changed meanwhile, come from the
        // live options and are written.
        fpsTestRestoreSaved(kept);
        kept.store(store);
    } else {
        options.store(store);
    }
    // The whole text is compared, not single fields, so a setting changed and changed back between
    // two calls causes no write.
    std::string text = store.serialize();
    if (text == lastWritten) return false;
    if (!store.save(path)) {
        log::logMessage("could not save %s\n", path.generic_string().c_str());
        return false;
    }
    // Reached after a successful write alone. Recording the text earlier would make the next call
    // take a failed write for an unchanged file and not try again.
    lastWritten = std::move(text);
    return true;
}

// Each call of the result sees the values of that moment, including a saving flag cleared after
// this function returned, because these are captured by reference.
std::function<void()> makeSaveOptionsIfChanged(const bool& savingAllowed, const GameOptions& options,
                                               OptionsFile& store, std::string& lastWritten,
                                               std::filesystem::path path) {
    // The path is the one thing the closure owns: it arrives by value and is moved in, so the
    // caller's path may go away.
    return [&savingAllowed, &options, &store, &lastWritten, path = std::move(path)] {
        // The result is dropped, so callers of the function object are not told whether a write
        // took place; a failed one shows in the log.
        saveOptionsIfChanged(savingAllowed, options, store, lastWritten, path);
    };
}

}  // namespace drovik
