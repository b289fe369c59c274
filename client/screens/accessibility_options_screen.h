#pragma once
// The accessibility settings: subtitles, the high contrast pack, text backgrounds, chat opacity,
// spacing and delay, notification time, view bobbing, the strength of the screen, field-of-view,
// darkness and damage-tilt effects, glint, lightning flashes, the dark background, splash texts,
// the panorama speed, the narrator hotkey, rotation with minecarts (shown only) and the block
// outline; a link to the controls and the unavailable narrator. Its footer holds the guide
// button (not implemented: it logs) and Done. Main thread.
#include "client/screens/game_options_screen.h"

namespace drovik {

class AccessibilityOptionsScreen : public GameOptionsScreen {
public:
    AccessibilityOptionsScreen(ScreenNavigator& navigator, ScreenServices& services);
    void addOptions() override;
    void addFooter(const ListScreenLayout& layout) override;

    // Adds "high_contrast" at the end of the pack list (when absent) or removes its first entry,
    // sets highContrast, then asks for the packs to be reloaded when a reload request is set.
    static void setHighContrast(ScreenServices& services, bool on);
};

}  // namespace drovik
