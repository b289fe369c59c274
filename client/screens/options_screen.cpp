/*
 * Builds the options menu and converts between the field of view in degrees and a slider position
 * from 0 to 1. The layout is computed from the screen size and the title width alone, and init
 * then places the widgets by it. The slider's caption and its change handler use the same
 * conversion, so the number shown is the number stored. The sub-screens are made when their button
 * is pressed, not when the menu is built.
 */
#include "client/screens/options_screen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "client/app/core/game_options.h"
#include "client/app/core/translation_format.h"
#include "client/resources/language.h"
#include "client/screens/accessibility_options_screen.h"
#include "client/screens/chat_options_screen.h"
#include "client/screens/controls_screen.h"
#include "client/screens/online_options_screen.h"
#include "client/screens/open_screen.h"
#include "client/screens/skin_customization_screen.h"
#include "client/screens/sound_options_screen.h"
#include "client/screens/video_settings_screen.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"

namespace drovik {

// A title wider than 308 widens the top block and moves the slider and the online button left,
// while the grid stays centred by itself. At width 320 with a title of 60, both the block and the
// grid start at x 6 and the title at 130.
OptionsScreenLayout layoutOptionsScreen(int width, int height, int titleWidth) {
    const int m = std::max(titleWidth, 308);
    const int left = (width - m) / 2;
    OptionsScreenLayout l;
    l.title = {left + (m - titleWidth) / 2, 12, titleWidth, 9};
    l.fov = {left, 29, 150, 20};
    l.online = {left + 158, 29, 150, 20};
    // From height 244 up the grid starts at 91; below that it moves up with the bottom edge. At
    // height 240 it starts at 87, its fifth row ends at 203 and Done follows at 214.
    const int top = std::min(height - 153, 91);
    // Filled row by row: even indices go left, odd ones 158 further right, and every second index
    // starts a row 24 lower.
    for (int i = 0; i < 10; ++i) l.grid[size_t(i)] = {(width - 316) / 2 + 4 + 158 * (i % 2), top + 24 * (i / 2), 150, 20};
    l.done = {(width - 200) / 2, height - 26, 200, 20};
    return l;
}

// The 81 whole degrees from 30 to 110 each own an equal slice of the slider, and the added half
// aims at the middle of a slice, so that rounding cannot slip to a neighbour. 70 gives 40.5 / 81 =
// 0.5, which fovDegrees turns back into 70. The two ends are pinned to 0 and 1, and values beyond
// them land there too.
double fovPosition(int degrees) {
    if (degrees <= 30) return 0.0;
    if (degrees > 109) return 1.0;
    return (degrees + 0.5 - 30) / 81;
}

int fovDegrees(double position) {
    // Without this case the full position would give 81 + 30 = 111.
    if (position >= 1.0) return 110;
    return static_cast<int>(std::floor(position * 81 + 30));
}

OptionsScreen::OptionsScreen(ScreenNavigator& navigator, ScreenServices& services) : Screen(navigator), services_(services) {}

std::string OptionsScreen::fovCaption(int degrees) const {
    // Stands in when the services have no language, so the lookups below have an object to work
    // on.
    static const Language kNoLanguage;
    const Language& language = services_.language ? *services_.language : kNoLanguage;
    const std::string value = degrees == 70    ? language.translate("options.fov.min")
                              : degrees == 110 ? language.translate("options.fov.max")
                                               : std::to_string(degrees);
    return formatTranslation(language.translate("options.generic_value"), {language.translate("options.fov"), value});
}

void OptionsScreen::init() {
    UiContext& ui = navigator.uiContext();
    const std::string title = ui.translate("options.title");
    const OptionsScreenLayout l = layoutOptionsScreen(width, height, ui.font().width(title));
    addLabel(title, l.title.x, l.title.y, 0xFFFFFF);
    // Without options the slider starts at 70 and its changes are dropped.
    const int fov = services_.options ? services_.options->fov : 70;
    addSlider(l.fov, fovPosition(fov), [this](double p) { return fovCaption(fovDegrees(p)); },
              [this](double p) {
                  if (services_.options) services_.options->fov = fovDegrees(p);
              });
    addButton(ui.translate("options.online"), l.online, openScreen<OnlineOptionsScreen>(navigator, services_));

    // Language and resource packs open the menu screens' selection screens once those exist;
    // until then their buttons are drawn inactive.
    struct Entry {
        const char* key;
        std::function<void()> open;  // empty: inactive
        bool locked = false;
    };
    // The order is the order in the grid: entry 4, the language, is the left button of the third
    // row.
    const Entry entries[10] = {
        {"options.skinCustomisation", openScreen<SkinCustomizationScreen>(navigator, services_)},
        {"options.sounds", openScreen<SoundOptionsScreen>(navigator, services_)},
        {"options.video", openScreen<VideoSettingsScreen>(navigator, services_)},
        {"options.controls", openScreen<ControlsScreen>(navigator, services_)},
        {"options.language", {}},
        {"options.chat", openScreen<ChatOptionsScreen>(navigator, services_)},
        {"options.resourcepack", {}},
        {"options.accessibility", openScreen<AccessibilityOptionsScreen>(navigator, services_)},
        {"options.telemetry", {}, true},
        {"options.credits_and_attribution", {}, true},
    };
    for (size_t i = 0; i < 10; ++i) {
        const Entry& e = entries[i];
        if (e.locked) {
            addLockedButton(ui.translate(e.key), l.grid[i]);
            continue;
        }
        Button* button = addButton(ui.translate(e.key), l.grid[i], e.open);
        // An empty function converts to false; calling one would throw, so such a button must stay
        // inactive.
        button->active = static_cast<bool>(e.open);
    }
    addButton(ui.translate("gui.done"), l.done, [this] { onClose(); });
}

void OptionsScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    Screen::render(g, mouseX, mouseY, frame);
}

}  // namespace drovik
