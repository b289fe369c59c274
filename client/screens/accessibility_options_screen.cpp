/*
 * Builds the accessibility page as rows of paired widgets, mainly bound to fields of the shared
 * GameOptions. Starting values are read once, while addOptions builds the rows; the callbacks
 * written here fetch options() again at each change and do nothing when it is null. The high
 * contrast toggle takes a longer path: it edits the resource pack list as well as its flag and
 * then requests a reload.
 */
#include "client/screens/accessibility_options_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "client/app/core/log.h"
#include "client/app/core/translation_format.h"
#include "client/resources/pack_repository.h"
#include "client/screens/controls_screen.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {
constexpr const char* kHighContrast = "high_contrast";
}

AccessibilityOptionsScreen::AccessibilityOptionsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : GameOptionsScreen(navigator, "options.accessibility.title", services) {}

// Safe to repeat: switching on a pack that is already listed adds no second entry, and switching
// off an absent one removes nothing. The flag is set and the reload requested in either case.
void AccessibilityOptionsScreen::setHighContrast(ScreenServices& services, bool on) {
    GameOptions* o = services.options;
    if (!o) return;
    auto& packs = o->resourcePacks;
    const auto found = std::find(packs.begin(), packs.end(), kHighContrast);
    if (on && found == packs.end()) packs.push_back(kHighContrast);
    // push_back may invalidate found, but it runs only when on is true, and then this condition
    // stops at !on before touching the iterator.
    if (!on && found != packs.end()) packs.erase(found);
    o->highContrast = on;
    // Comes last, so that the reload finds both the list and the flag already updated.
    if (services.applyResourcePacks) services.applyResourcePacks();
}

void AccessibilityOptionsScreen::addOptions() {
    // Lets the page be built without options, showing the default values. The reference o may
    // point to this local, so the callbacks must not capture it.
    GameOptions fallback;
    const GameOptions& o = options() ? *options() : fallback;
    addPair(narratorButton(),
            makeLink("options.controls", 150, [this] { return std::make_unique<ControlsScreen>(navigator, services); }));

    const bool available = services.packs && services.packs->find(kHighContrast) != nullptr;
    // The state comes from the pack list rather than the highContrast field, so the toggle is also
    // on when the pack got into the list some other way.
    const bool contrastOn = std::find(o.resourcePacks.begin(), o.resourcePacks.end(), kHighContrast) != o.resourcePacks.end();
    auto contrast = makeToggle("options.accessibility.high_contrast", contrastOn, 150,
                               [this](bool on) { setHighContrast(services, on); });
    setTooltip(*contrast, available ? "options.accessibility.high_contrast.tooltip"
                                    : "options.accessibility.high_contrast.error.tooltip");
    // Without the repository or the pack there is nothing to switch on, so the toggle is disabled
    // and its tooltip gives the reason.
    contrast->active = available;
    addPair(optionToggle("options.showSubtitles", &GameOptions::showSubtitles, "options.showSubtitles.tooltip", 150),
            std::move(contrast));

    auto blur = makeIntSlider(
        0, 10, o.menuBackgroundBlurriness, 150,
        [this](int v) { return intOrOffCaption("options.accessibility.menu_background_blurriness", v); },
        [this](int v) {
            if (GameOptions* live = options()) live->menuBackgroundBlurriness = v;
        });
    setTooltip(*blur, "options.accessibility.menu_background_blurriness.tooltip");
    addPair(std::move(blur), percentSlider("options.accessibility.text_background_opacity",
                                           &GameOptions::textBackgroundOpacity, "", false, 150));

    // Index 0 means chat only and index 1 everywhere, both for the starting choice and in the
    // callback. Reordering the keys without changing both would invert the setting.
    addPair(makeChoice("options.accessibility.text_background",
                       {"options.accessibility.text_background.chat", "options.accessibility.text_background.everywhere"},
                       o.backgroundForChatOnly ? 0 : 1, 150,
                       [this](int index) {
                           if (GameOptions* live = options()) live->backgroundForChatOnly = index == 0;
                       }),
            chatOpacitySlider());
    addPair(percentSlider("options.chat.line_spacing", &GameOptions::chatLineSpacing, "", false, 150), chatDelaySlider());

    // The slider counts in tenths, so 5 to 100 stands for 0.5 to 10.0. A stored 1.25 becomes 12.5
    // and rounds to position 13; the option itself changes to 1.3 only if the callback runs with
    // that position.
    auto notification = makeIntSlider(
        5, 100, int(std::lround(10.0 * o.notificationDisplayTime)), 150,
        [this](int v) {
            char text[32];
            // The precision of 1 keeps one decimal: position 15 reads "1.5" and position 20 reads
            // "2.0".
            std::snprintf(text, sizeof text, "%.*f", 1, v / 10.0);
            return captionLabel("options.notifications.display_time",
                                formatTranslation(navigator.uiContext().translate("options.multiplier"), {text}));
        },
        [this](int v) {
            if (GameOptions* live = options()) live->notificationDisplayTime = v / 10.0;
        });
    setTooltip(*notification, "options.notifications.display_time.tooltip");
    addPair(std::move(notification), optionToggle("options.viewBobbing", &GameOptions::bobView, "", 150));

    // Shown squared: the position is the square root of the stored value.
    const auto squared = [this](const std::string& key, double GameOptions::*field, const std::string& tooltipKey) {
        const double stored = options() ? options()->*field : 0.0;
        // A negative stored value is raised to 0 first, since its square root would be NaN. A
        // stored 0.25 puts the slider at 0.5, and the caption is given 0.25 again. The callbacks
        // copy key and field because they outlive this call's parameters.
        auto slider = makeSlider(
            std::sqrt(std::max(0.0, stored)), 150, [this, key](double p) { return percentOrOffCaption(key, p * p); },
            [this, field](double p) {
                // Squaring undoes the root above and gives finer steps near zero: position 0.1
                // stores 0.01, position 0.5 stores 0.25.
                if (GameOptions* live = options()) live->*field = p * p;
            });
        setTooltip(*slider, tooltipKey);
        return slider;
    };
    addPair(percentSlider("options.screenEffectScale", &GameOptions::screenEffectScale, "options.screenEffectScale.tooltip",
                          true, 150),
            squared("options.fovEffectScale", &GameOptions::fovEffectScale, "options.fovEffectScale.tooltip"));
    addPair(squared("options.darknessEffectScale", &GameOptions::darknessEffectScale, "options.darknessEffectScale.tooltip"),
            percentSlider("options.damageTiltStrength", &GameOptions::damageTiltStrength, "options.damageTiltStrength.tooltip",
                          true, 150));
    addPair(percentSlider("options.glintSpeed", &GameOptions::glintSpeed, "options.glintSpeed.tooltip", true, 150),
            percentSlider("options.glintStrength", &GameOptions::glintStrength, "options.glintStrength.tooltip", true, 150));
    addPair(optionToggle("options.hideLightningFlashes", &GameOptions::hideLightningFlashes,
                         "options.hideLightningFlashes.tooltip", 150),
            optionToggle("options.darkDidoroStudiosBackgroundColor", &GameOptions::darkDidoroStudiosBackground,
                         "options.darkDidoroStudiosBackgroundColor.tooltip", 150));
    addPair(percentSlider("options.accessibility.panorama_speed", &GameOptions::panoramaScrollSpeed, "", false, 150),
            optionToggle("options.hideSplashTexts", &GameOptions::hideSplashTexts, "options.hideSplashTexts.tooltip", 150));
    auto minecart = optionToggle("options.rotateWithMinecart", &GameOptions::rotateWithMinecart,
                                 "options.rotateWithMinecart.tooltip", 150);
    // Left inactive: the row shows the stored value but offers no way to change it.
    minecart->active = false;
    addPair(optionToggle("options.accessibility.narrator_hotkey", &GameOptions::narratorHotkey,
                         "options.accessibility.narrator_hotkey.tooltip", 150),
            std::move(minecart));
    // The last row has a left widget only; null leaves its right half empty.
    addPair(optionToggle("options.accessibility.high_contrast_block_outline", &GameOptions::highContrastBlockOutline,
                         "options.accessibility.high_contrast_block_outline.tooltip", 150),
            nullptr);
}

void AccessibilityOptionsScreen::addFooter(const ListScreenLayout&) {
    UiContext& ui = navigator.uiContext();
    // The count of 2 has to match the buttons below, which take row[0] and row[1].
    const std::vector<Rect> row = layoutButtonRow(width, height, 2, 150, 8, 33);
    addButton(ui.translate("options.accessibility.link"), row[0], [] {
        log::logMessage("'%s' pressed (not implemented yet)\n", "accessibility guide");
        std::fflush(stdout);
    });
    addButton(ui.translate("gui.done"), row[1], [this] { onClose(); });
}

}  // namespace drovik
