#pragma once
// The options menu: the field-of-view slider, the online options button, a grid of ten buttons
// that open the option sub-screens above it (those not built yet are drawn inactive; telemetry
// and credits are locked) and Done. It edits only the field of view itself. Main thread.
#include <array>
#include <string>

#include "client/app/core/rect.h"
#include "client/ui/screen.h"

namespace drovik {

class Font;
class Language;
struct GameOptions;
struct ScreenServices;

struct OptionsScreenLayout {
    Rect title, fov, online;
    std::array<Rect, 10> grid;
    Rect done;
};
OptionsScreenLayout layoutOptionsScreen(int width, int height, int titleWidth);

// The slider position of a field of view, and the degrees of a position (30 to 110).
double fovPosition(int degrees);
int fovDegrees(double position);

class OptionsScreen : public Screen {
public:
    OptionsScreen(ScreenNavigator& navigator, ScreenServices& services);
    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // "options.fov" with the degrees, or with "options.fov.min" at 70 and "options.fov.max" at 110.
    std::string fovCaption(int degrees) const;

private:
    ScreenServices& services_;
};

}  // namespace drovik
