/*
 * Supplies the title key and a single row of two 150-wide toggles, each tied to its GameOptions
 * field by member pointer; the base screen does the rest.
 */
#include "client/screens/font_settings_screen.h"

namespace drovik {

FontSettingsScreen::FontSettingsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : GameOptionsScreen(navigator, "options.font.title", services) {}

void FontSettingsScreen::addOptions() {
    addPair(optionToggle("options.forceUnicodeFont", &GameOptions::forceUnicodeFont, "", 150),
            optionToggle("options.japaneseGlyphVariants", &GameOptions::japaneseGlyphVariants,
                         "options.japaneseGlyphVariants.tooltip", 150));
}

}  // namespace drovik
