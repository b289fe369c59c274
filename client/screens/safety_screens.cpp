/*
 * Lays out and draws two centred text screens. In both, init wraps the text, cuts it to the height
 * and derives every y position from the number of lines left, and render draws at those stored
 * positions before the base class draws the widgets. So init must have run for the current size
 * before render is called. The buttons act through the navigator, and the warning screen also
 * writes the player's choice to the options.
 */
#include "client/screens/safety_screens.h"

#include <algorithm>
#include <utility>

#include "client/app/core/game_options.h"
#include "client/screens/join_multiplayer_screen.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"
#include "client/ui/text_layout.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {

void limitLines(std::vector<std::string>& lines, int height) {
    const size_t limit = size_t(textLineLimit(height));
    if (lines.size() > limit) lines.resize(limit);
}

// The bold flag goes to the measuring as well as to the drawing; if the two differed, the text
// would sit off centre.
void drawCentred(GuiGraphics& g, const Font& font, int width, const std::string& text, int y, uint32_t argb,
                 bool bold = false) {
    g.drawString(text, float(width / 2 - font.width(text, bold) / 2), float(y), argb, true, false, bold);
}

}  // namespace

// A height of 240 allows (240 - 100) / 9 = 15 lines; 118 allows 2.
int textLineLimit(int height) { return height > 117 ? std::max(0, (height - 100) / 9) : 1; }

SafetyScreen::SafetyScreen(ScreenNavigator& navigator, ScreenServices& services) : Screen(navigator), services_(services) {}

void SafetyScreen::init() {
    UiContext& ui = navigator.uiContext();
    const Font& font = ui.font();
    lines_ = wrapText(font, ui.translate("multiplayerWarning.message"), width - 100);
    limitLines(lines_, height);
    const int n = static_cast<int>(lines_.size());
    // The 94 is 29 from header to text, 45 from the text's end to the buttons and 20 for the
    // buttons, so the whole block is centred. With height 240 and 3 lines the header is at 59, the
    // text at 88, the checkbox at 135 and the buttons from 160 to 180.
    headerY_ = static_cast<int>(static_cast<float>(height - 9 * n - 94) * 0.5f);
    linesY_ = headerY_ + 29;
    const std::string check = ui.translate("multiplayerWarning.check");
    const int checkX = static_cast<int>(static_cast<float>(width - font.width(check) - 21) * 0.5f);
    // Starts from ticked_, so the tick survives a rebuild of the widgets.
    addCheckbox(check, checkX, linesY_ + 9 * n + 20, ticked_, [this](bool on) { ticked_ = on; });
    const int buttonsY = linesY_ + 9 * n + 45;
    const int x = (width - 308) / 2;
    addButton(ui.translate("gui.proceed"), {x, buttonsY, 150, 20}, [this] { proceed(); });
    addButton(ui.translate("gui.back"), {x + 158, buttonsY, 150, 20}, [this] { onClose(); });
}

// The tick counts only here: leaving by Back stores nothing, and without options the choice is
// lost.
void SafetyScreen::proceed() {
    if (ticked_ && services_.options) services_.options->skipMultiplayerWarning = true;
    navigator.closeScreen();
    navigator.setScreen(std::make_unique<JoinMultiplayerScreen>(navigator, services_));
}

void SafetyScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    UiContext& ui = navigator.uiContext();
    ui.renderBackground(g, width, height, frame.deltaTicks);
    const Font& font = ui.font();
    drawCentred(g, font, width, ui.translate("multiplayerWarning.header"), headerY_, 0xFFFFFFFF, true);
    for (size_t i = 0; i < lines_.size(); ++i) drawCentred(g, font, width, lines_[i], linesY_ + 9 * int(i), 0xFFFFFFFF);
    Screen::render(g, mouseX, mouseY, frame);
}

DisconnectedScreen::DisconnectedScreen(ScreenNavigator& navigator, std::string titleKey, std::string reason)
    : Screen(navigator), titleKey_(std::move(titleKey)), reason_(std::move(reason)) {}

void DisconnectedScreen::init() {
    // Changes the stored reason itself; a second init finds an upper-case letter and leaves it.
    if (!reason_.empty() && reason_[0] >= 'a' && reason_[0] <= 'z') reason_[0] = char(reason_[0] - 'a' + 'A');
    UiContext& ui = navigator.uiContext();
    lines_ = wrapText(ui.font(), reason_, std::max(width - 100, 50));
    limitLines(lines_, height);
    const int n = static_cast<int>(lines_.size());
    // The 53 is 21 from title to text, 12 below the text and 20 for the button. With height 240
    // and 2 lines, r is 169, so the title is at 84, the text at 105 and the button at 135. When
    // the block does not fit, the title stops at 10.
    const int r = height - (9 * n + 53);
    titleY_ = std::max(r >> 1, 10);
    linesY_ = titleY_ + 21;
    addButton(ui.translate("gui.toMenu"), {width / 2 - 100, linesY_ + 9 * n + 12, 200, 20}, [this] { onClose(); });
}

void DisconnectedScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    UiContext& ui = navigator.uiContext();
    ui.renderBackground(g, width, height, frame.deltaTicks);
    const Font& font = ui.font();
    drawCentred(g, font, width, ui.translate(titleKey_), titleY_, 0xFFFFFFFF);
    for (size_t i = 0; i < lines_.size(); ++i) drawCentred(g, font, width, lines_[i], linesY_ + 9 * int(i), 0xFFAAAAAA);
    Screen::render(g, mouseX, mouseY, frame);
}

}  // namespace drovik
