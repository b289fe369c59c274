#pragma once
// The controls settings: links to the mouse settings and the key binds, the toggle-or-hold mode
// of sneak, sprint, attack and use, auto-jump, the sprint window, the quit shortcuts and the
// operator items tab; and the mouse settings it opens (look and wheel sensitivity, discrete
// scrolling, inverted axes, cursor changes). Every control writes the live options at once.
// Main thread.
#include "client/screens/game_options_screen.h"

namespace drovik {

class ControlsScreen : public GameOptionsScreen {
public:
    ControlsScreen(ScreenNavigator& navigator, ScreenServices& services);
    void addOptions() override;
};

class MouseSettingsScreen : public GameOptionsScreen {
public:
    MouseSettingsScreen(ScreenNavigator& navigator, ScreenServices& services);
    void addOptions() override;

    // The wheel slider's position of a stored factor: floor(100 log10(max(0.01, w))) in
    // -200..100; and the factor of a position, 10^(v / 100).
    static int wheelPosition(double factor);
    static double wheelFactor(int position);
};

}  // namespace drovik
