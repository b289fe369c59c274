#pragma once
// The advancements of the running game: one tab per root of the session's advancement tree and,
// for the chosen tab, its visible advancements as frames joined by connector lines over tiled
// background inside the 252 x 140 window; obtained ones with the obtained frame and white lines.
// The left button drags the tree (without a limit), a click on a tab switches (and centres the new
// tab on its next frame), a hovered frame shows its title and description. It reads the tree and
// the obtained set every frame and changes neither. Main thread.
#include <cstdint>
#include <string>

#include "client/ui/screen.h"

namespace drovik {

struct AdvancementDef;
struct ScreenServices;

class AdvancementsScreen : public Screen {
public:
    static constexpr int kWindowWidth = 252;
    static constexpr int kWindowHeight = 140;

    AdvancementsScreen(ScreenNavigator& navigator, ScreenServices& services);

    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // The left button: a tab (with the click sound), else a drag from inside the tree area.
    bool mouseClicked(double x, double y, int button) override;
    void mouseReleased(double x, double y, int button) override;
    void mouseMoved(double x, double y) override;
    void init() override {}

    void selectTab(int index);
    // A frame's tooltip: its title (the id when the language lacks the title), then a line feed
    // and the description when there is one.
    std::string tooltipText(const AdvancementDef& def) const;
    // The window's corner for the current size.
    int windowLeft() const { return (width - kWindowWidth) / 2; }
    int windowTop() const { return (height - kWindowHeight) / 2; }

    int32_t selectedTab = 0;
    double scrollX = 0;
    double scrollY = 0;
    bool centred = false;
    bool dragging = false;
    double lastMouseX = 0;
    double lastMouseY = 0;
    // The id of the frame the pointer was over in the last frame drawn; empty for none.
    std::string hoveredId;

private:
    ScreenServices& services_;
};

}  // namespace drovik
