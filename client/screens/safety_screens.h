#pragma once
// Two screens of a text and buttons: SafetyScreen, the warning shown before the multiplayer menu
// until its box is ticked on Proceed, and DisconnectedScreen, which tells why a connection ended
// or a join failed (its reason is shown untranslated, with a first lower-case ASCII letter made
// upper case). Both wrap their text to the screen and keep at most (height - 100) / 9 lines (one
// on screens 117 or less high). Main thread.
#include <string>
#include <vector>

#include "client/ui/screen.h"

namespace drovik {

struct ScreenServices;

// How many wrapped lines a screen of that height keeps.
int textLineLimit(int height);

class SafetyScreen : public Screen {
public:
    SafetyScreen(ScreenNavigator& navigator, ScreenServices& services);
    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // Proceed: the tick, when set, ends the warning for good; then the server list replaces this.
    void proceed();

    const std::vector<std::string>& lines() const { return lines_; }
    int headerY() const { return headerY_; }
    int linesY() const { return linesY_; }
    bool ticked() const { return ticked_; }

private:
    ScreenServices& services_;
    bool ticked_ = false;
    std::vector<std::string> lines_;
    int headerY_ = 0;
    int linesY_ = 0;
};

class DisconnectedScreen : public Screen {
public:
    DisconnectedScreen(ScreenNavigator& navigator, std::string titleKey, std::string reason);
    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;

    const std::string& titleKey() const { return titleKey_; }
    const std::string& reason() const { return reason_; }
    const std::vector<std::string>& lines() const { return lines_; }
    int titleY() const { return titleY_; }
    int linesY() const { return linesY_; }

private:
    std::string titleKey_;
    std::string reason_;
    std::vector<std::string> lines_;
    int titleY_ = 0;
    int linesY_ = 0;
};

}  // namespace drovik
