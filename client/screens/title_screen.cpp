/*
 * Lays out, fades in and draws the title screen. init takes the rectangles of titleScreenLayout
 * and ties the buttons to the screens they open. Each render first asks fadeAlpha for the frame's
 * alpha, hands it to the widgets while the fade runs, then draws from back to front: panorama,
 * widgets, logo, splash and the two corner texts. The fade's state lives in fading_, fadeStartMs_
 * and fadeStartSet_, and only fadeAlpha moves it on after construction.
 */
#include "client/screens/title_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "client/app/core/text.h"
#include "client/app/core/game_options.h"
#include "client/render/gl/texture_manager.h"
#include "client/jvm/screens/mods_screen.h"
#include "client/render/world/panorama.h"
#include "client/screens/accessibility_options_screen.h"
#include "client/screens/join_multiplayer_screen.h"
#include "client/screens/online_options_screen.h"
#include "client/screens/options_screen.h"
#include "client/screens/safety_screens.h"
#include "client/screens/select_world_screen.h"
#include "client/ui/screen_services.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {

// Never translated.
constexpr const char* kDisclaimer = "not affiliated with Didoro";
constexpr const char* kModsLabel = "Mods";

// A button whose screen the client does not have yet: drawn, but inactive.
template <class W>
W* inactive(W* widget) {
    widget->active = false;
    return widget;
}

}  // namespace

TitleScreenLayout titleScreenLayout(int width, int height, int disclaimerWidth) {
    const int cx = width / 2;
    // The last row ends 140 below top, so height - 150 leaves 10 pixels under it. The floor of 84
    // wins on low windows and keeps the buttons under the badge, which ends at 81. Height 240
    // gives min(90, 108) = 90; height 480 gives 168.
    const int top = std::max(84, std::min(height - 150, height / 4 + 48));
    TitleScreenLayout layout;
    layout.buttons = {{
        {cx - 100, top, 200, 20},
        {cx - 100, top + 24, 200, 20},
        {cx - 100, top + 48, 200, 20},
        {cx - 100, top + 72, 200, 20},
        {cx - 34, top + 96, 20, 20},
        {cx - 10, top + 96, 20, 20},
        {cx + 14, top + 96, 20, 20},
        {cx - 100, top + 120, 98, 20},
        {cx + 2, top + 120, 98, 20},
    }};
    layout.disclaimerX = width - disclaimerWidth - 2;
    layout.disclaimerY = height - 10;
    return layout;
}

// Language, font and panorama are dereferenced here and kept as references, so the services must
// already hold them and they must outlive the screen.
TitleScreen::TitleScreen(ScreenNavigator& navigator, ScreenServices& services, TitleScreenOptions&& options)
    : Screen(navigator),
      services_(services),
      language_(*services.language),
      font_(*services.font),
      panorama_(*services.panorama),
      splash_(std::move(options.splash)),
      fadeIn_(options.fadeIn),
      rareLogo_(options.rareLogo),
      versionText_(std::move(options.versionText)),
      fading_(options.fadeIn) {
    panorama_.spinning = true;
}

void TitleScreen::init() {
    disclaimer_ = kDisclaimer;
    UiContext& ui = navigator.uiContext();
    // disclaimer_ has to be set before this, as its width places the text against the right edge.
    const TitleScreenLayout layout = titleScreenLayout(width, height, ui.font().width(disclaimer_));
    disclaimerX_ = layout.disclaimerX;
    disclaimerY_ = layout.disclaimerY;
    const auto& r = layout.buttons;
    // The languages come with their screen.
    addButton(ui.translate("menu.singleplayer"), r[0], openScreen<SelectWorldScreen>(navigator, services_));
    // The server list, behind its warning until the warning is ticked off.
    addButton(ui.translate("menu.multiplayer"), r[1], [this] {
        // Read at the click, not when the button is made, so a change of the option counts at
        // once. Without options the warning is shown.
        if (services_.options && services_.options->skipMultiplayerWarning)
            navigator.setScreen(std::make_unique<JoinMultiplayerScreen>(navigator, services_));
        else
            navigator.setScreen(std::make_unique<SafetyScreen>(navigator, services_));
    });
    addLockedButton(ui.translate("menu.online"), r[2]);
    addButton(kModsLabel, r[3], openScreen<ModsScreen>(navigator, services_));
    addIconButton("friends/friends", 15, r[4], openScreen<OnlineOptionsScreen>(navigator, services_));
    inactive(addIconButton("icon/language", 15, r[5], {}));
    addIconButton("icon/accessibility", 15, r[6], openScreen<AccessibilityOptionsScreen>(navigator, services_));
    addButton(ui.translate("menu.options"), r[7], openScreen<OptionsScreen>(navigator, services_));
    addButton(ui.translate("menu.quit"), r[8], [this] { navigator.quit(); });
}

float TitleScreen::fadeAlpha(double timeMs) {
    if (!fading_) return 1.0f;
    if (!fadeStartSet_) {
        fadeStartMs_ = timeMs;
        fadeStartSet_ = true;
    }
    // t is the share of the two seconds that has passed. The remapping below spreads its second
    // half over 0 to 1: alpha stays 0 for the first second and is 0.5 after 1.5 seconds.
    const float t = float((timeMs - fadeStartMs_) / 2000.0);
    if (t > 1.0f) {
        fading_ = false;
        return 1.0f;
    }
    return std::clamp(remapClamped(std::max(t, 0.0f), 0.5f, 1.0f, 0.0f, 1.0f), 0.0f, 1.0f);
}

void TitleScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    // Taken before fadeAlpha, which clears fading_ on the frame that ends the fade; that frame
    // must still give the widgets their final 1.
    const bool wasFading = fading_;
    const float alpha = fadeAlpha(frame.timeMs);
    if (wasFading)
        for (auto& widget : widgets) widget->alpha = alpha;
    panorama_.render(g, frame.deltaTicks, 0);
    Screen::render(g, mouseX, mouseY, frame);
    drawLogo(g, alpha);
    if (splash_ && !(services_.options && services_.options->hideSplashTexts)) drawSplash(g, alpha, frame.timeMs);
    const uint32_t colour = whiteWithAlpha(alpha);
    g.drawString(versionText_, 2, float(height - 10), colour, true);
    g.drawString(disclaimer_, float(disclaimerX_), float(disclaimerY_), colour, true);
}

void TitleScreen::drawSplash(GuiGraphics& g, float alpha, double timeMs) {
    if (!splash_) return;
    const int w = g.font.width(*splash_);
    const auto t = static_cast<int64_t>(timeMs);
    // The remainder is taken in whole milliseconds, before the change to float, so a long uptime
    // does not make the motion coarse.
    const float s = std::sin(6.2831855f * (float(t % 1000) / 1000.0f));
    GuiRenderer& r = g.renderer;
    r.pushPose();
    // A wider text gets a smaller scale: at a width of 68 it swings between 1.7 and 1.8. The
    // absolute value folds the one sine wave a second into two pulses.
    const float size = 100.0f * (1.8f - std::fabs(0.1f * s)) / float(w + 32);
    // The move comes before the turn and the scale, so the text tilts and pulses about its own
    // anchor; drawing it from -(w / 2) centres it there.
    r.pose.translate(float(width) * 0.5f + 123.0f, 69.0f).rotate(-0.34906584f).scale(size);
    g.drawString(*splash_, float(-(w / 2)), -8.0f, withAlpha(0xFFFF00, alpha), true);
    r.popPose();
}

void TitleScreen::drawLogo(GuiGraphics& g, float alpha) {
    const uint32_t tint = whiteWithAlpha(alpha);
    const Texture& logo = g.textures.get(rareLogo_ ? "gui/title/minceraft.png" : "gui/title/zuriredev.png");
    g.blit(logo, width / 2 - 128, 30, 0, 0, 256, 44, 256, 64, tint);
    // The badge starts at 67, above the logo's lower edge at 74, so it is drawn after the logo to
    // lie on top.
    const Texture& badge = g.textures.get("gui/title/edition.png");
    g.blit(badge, width / 2 - 64, 67, 0, 0, 128, 14, 128, 16, tint);
}

}  // namespace drovik
