#pragma once
// The title screen: the panorama, the logo with its edition badge, the main buttons, the
// version text in the bottom-left corner and the disclaimer in the bottom-right corner, faded in
// on its first frames. The client shows it as the first screen and keeps it for the whole run.
// Buttons whose screens the client does not have yet are drawn inactive. Main thread.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/app/core/rect.h"
#include "client/screens/open_screen.h"
#include "client/ui/screen.h"

namespace drovik {

class Font;
class Language;
class Panorama;
struct ScreenServices;

struct TitleScreenOptions {
    std::optional<std::string> splash;
    bool fadeIn = false;
    bool rareLogo = false;
    std::string versionText;
};

// The nine button rectangles in the order the screen adds them (four wide buttons, three icon
// buttons, the bottom pair) and the disclaimer's position.
struct TitleScreenLayout {
    std::array<Rect, 9> buttons;
    int disclaimerX = 0;
    int disclaimerY = 0;
};
TitleScreenLayout titleScreenLayout(int width, int height, int disclaimerWidth);

class TitleScreen : public Screen {
public:
    TitleScreen(ScreenNavigator& navigator, ScreenServices& services, TitleScreenOptions&& options);

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool closesOnEscape() const override { return false; }

    // The widgets' alpha of the fade at that time; 1 once the fade is over. The first call while
    // fading fixes the fade's start.
    float fadeAlpha(double timeMs);
    bool fading() const { return fading_; }
    const std::string& disclaimer() const { return disclaimer_; }
    const std::optional<std::string>& splash() const { return splash_; }
    bool rareLogo() const { return rareLogo_; }
    // The splash, yellow, tilted by 20 degrees beside the logo and pulsing twice a second.
    void drawSplash(GuiGraphics& g, float alpha, double timeMs);

private:
    void drawLogo(GuiGraphics& g, float alpha);

    ScreenServices& services_;  // the screens it opens are made with it
    [[maybe_unused]] const Language& language_;
    [[maybe_unused]] Font& font_;
    Panorama& panorama_;
    std::optional<std::string> splash_;
    [[maybe_unused]] bool fadeIn_;
    bool rareLogo_;
    std::string versionText_;
    bool fading_;
    double fadeStartMs_ = 0;
    bool fadeStartSet_ = false;
    std::string disclaimer_;
    int disclaimerX_ = 0;
    int disclaimerY_ = 0;
};

}  // namespace drovik
