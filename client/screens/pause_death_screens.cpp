/*
 * Draws and wires up two menus over a running game, one for pausing and one for the player's
 * death. Each init places translated buttons whose callbacks go to the navigator or to the shared
 * ScreenServices. Each render paints its backdrop and title first and then lets Screen draw the
 * widgets on top. The death screen also counts the ticks it has drawn and swallows clicks until
 * enough have passed.
 */
#include "client/screens/pause_death_screens.h"

#include <algorithm>
#include <cstdint>

#include "client/screens/advancements_screen.h"
#include "client/screens/open_screen.h"
#include "client/screens/options_screen.h"
#include "client/screens/statistics_screen.h"
#include "client/screens/world_options_screen.h"
#include "client/session/game_session.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"

namespace drovik {

// The two 98-pixel columns with their 8-pixel gap are as wide as the 204-pixel buttons, and rows
// are 24 apart. At 427 by 240, x0 is 107.5 cut to 107 and y0 is 24.5 cut to 24, so the first
// button sits at 111, 74.
PauseScreenLayout pauseScreenLayout(int width, int height) {
    const int x0 = int((float(width) - 212.0f) * 0.5f);
    const int y0 = int((float(height) - 142.0f) * 0.25f);
    PauseScreenLayout layout;
    layout.buttons = {{
        {x0 + 4, y0 + 50, 204, 20},
        {x0 + 4, y0 + 74, 98, 20},
        {x0 + 110, y0 + 74, 98, 20},
        {x0 + 4, y0 + 98, 98, 20},
        {x0 + 110, y0 + 98, 98, 20},
        {x0 + 4, y0 + 122, 204, 20},
    }};
    return layout;
}

PauseScreen::PauseScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), services_(services) {}

// The indexes into l.buttons follow the layout's order: 0 and 5 are the wide buttons, 1 to 4 the
// paired ones.
void PauseScreen::init() {
    UiContext& ui = navigator.uiContext();
    const PauseScreenLayout l = pauseScreenLayout(width, height);
    addButton(ui.translate("menu.returnToGame"), l.buttons[0], [this] { onClose(); });
    addButton(ui.translate("gui.advancements"), l.buttons[1], openScreen<AdvancementsScreen>(navigator, services_));
    addButton(ui.translate("gui.stats"), l.buttons[2], openScreen<StatisticsScreen>(navigator, services_));
    addButton(ui.translate("menu.options"), l.buttons[3], openScreen<OptionsScreen>(navigator, services_));
    addButton(ui.translate("options.worldOptions.button"), l.buttons[4], openScreen<WorldOptionsScreen>(navigator, services_));
    addButton(ui.translate("menu.returnToMenu"), l.buttons[5], [this] {
        if (services_.returnToTitle) services_.returnToTitle();
    });
}

void PauseScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    UiContext& ui = navigator.uiContext();
    ui.renderBackground(g, width, height, frame.deltaTicks);
    const std::string title = ui.translate("menu.game");
    g.drawString(title, float(width / 2 - ui.font().width(title) / 2), float(pauseScreenLayout(width, height).titleY),
                 0xFFFFFFFF, true);
    Screen::render(g, mouseX, mouseY, frame);
}

uint32_t deathGradientColour(int row, int height) {
    // The last row gets t = 1; the max keeps a one-row screen from dividing by zero.
    const float t = float(row) / float(std::max(height - 1, 1));
    constexpr uint32_t top = 0x60500000, bottom = 0xA0803030;
    uint32_t colour = 0;
    // Blends each byte separately, so no channel carries into its neighbour. Row 1 of 3 has t =
    // 0.5 and gives 0x80681818.
    for (int shift : {24, 16, 8, 0}) {
        const int a = int((top >> shift) & 0xFF), b = int((bottom >> shift) & 0xFF);
        const int channel = std::clamp(int(float(a) + float(b - a) * t), 0, 255);
        colour |= uint32_t(channel) << shift;
    }
    return colour;
}

// The lambda captures the parameter and looks up the session at the time of the click, so the
// services must outlive the screen.
DeathScreen::DeathScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), respawn([&services] {
          if (services.session) services.session->respawn();
      }),
      services_(services) {}

void DeathScreen::init() {
    UiContext& ui = navigator.uiContext();
    addButton(ui.translate("deathScreen.respawn"), {width / 2 - 100, height / 4 + 72, 200, 20}, [this] {
        if (respawn) respawn();
        navigator.closeScreen();
    });
    addButton(ui.translate("deathScreen.titleScreen"), {width / 2 - 100, height / 4 + 96, 200, 20}, [this] {
        if (services_.returnToTitle) services_.returnToTitle();
    });
}

void DeathScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    // Counted while drawing, so time in which the screen is not rendered does not shorten the wait
    // in mouseClicked.
    elapsed_ += frame.deltaTicks;
    for (int i = 0; i < height; ++i)
        g.renderer.fillRect(0, float(i), float(width), float(i + 1), deathGradientColour(i, height));
    UiContext& ui = navigator.uiContext();
    Font& font = ui.font();
    const std::string title = ui.translate("deathScreen.title");
    g.renderer.pushPose();
    // Everything until popPose is doubled, so positions are given in halves: width / 4 lands on
    // the middle of the screen and y 30 on 60.
    g.renderer.pose.scale(2.0f);
    g.drawString(title, float(width / 4 - font.width(title) / 2), 30, 0xFFFFFFFF, true);
    g.renderer.popPose();
    const std::string label = ui.translate("deathScreen.score") + ": ";
    const std::string value = "0";
    const int u = font.width(label), v = font.width(value);
    // Label and value differ in colour and need two draws, but are centred as one line by their
    // summed width.
    const int x = width / 2 - (u + v) / 2;
    g.drawString(label, float(x), 85, 0xFFFFFFFF, true);
    g.drawString(value, float(x + u), 85, 0xFFFFFF55, true);
    Screen::render(g, mouseX, mouseY, frame);
}

bool DeathScreen::mouseClicked(double x, double y, int button) {
    // Returning true marks the click as handled, so an early one can't press a button by accident.
    if (elapsed_ < 20) return true;
    return Screen::mouseClicked(x, y, button);
}

}  // namespace drovik
