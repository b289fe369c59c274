#include "client/screens/confirm_screen.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/text_layout.h"

namespace drovik {

namespace {

constexpr size_t kMaxLines = 15;
constexpr int kLineHeight = 9;
constexpr int kMinBlockWidth = 304;

int widestLine(const Font& font, const std::vector<std::string>& lines) {
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, font.width(line));
    return widest;
}

}  // namespace

ConfirmScreen::ConfirmScreen(ScreenNavigator& navigator, std::string title, std::string message, std::string yesLabel,
                             std::string noLabel, std::function<void(bool)> reply)
    : Screen(navigator),
      title_(std::move(title)),
      message_(std::move(message)),
      yesLabel_(std::move(yesLabel)),
      noLabel_(std::move(noLabel)),
      reply_(std::move(reply)) {}

void ConfirmScreen::init() {
    const Font& f = font();
    lines_ = wrapText(f, message_, std::max(width - 50, 1));
    if (lines_.size() > kMaxLines) lines_.resize(kMaxLines);
    const int b = widestLine(f, lines_), c = f.width(title_), n = int(lines_.size());
    const int block = std::max({kMinBlockWidth, c, b});
    const int left = (width - block) / 2;
    const int top = (height - kLineHeight * n - 61) / 2;
    titleX_ = left + (block - c) / 2;
    titleY_ = top;
    linesX_ = left + (block - b) / 2;
    linesY_ = top + 17;
    const int buttonY = top + 41 + kLineHeight * n;
    const int yesX = left + (block >> 1) - 152;
    addButton(yesLabel_, Rect{yesX, buttonY, 150, 20}, [this] { reply(true); });
    addButton(noLabel_, Rect{yesX + 154, buttonY, 150, 20}, [this] { reply(false); });
}

void ConfirmScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    const Font& f = font();
    g.drawString(title_, float(titleX_), float(titleY_), 0xFFFFFFFF, true);
    const int b = widestLine(f, lines_);
    for (size_t i = 0; i < lines_.size(); ++i)
        g.drawString(lines_[i], float(linesX_ + (b - f.width(lines_[i])) / 2), float(linesY_ + kLineHeight * int(i)),
                     0xFFFFFFFF, true);
    Screen::render(g, mouseX, mouseY, frame);
}

void ConfirmScreen::onClose() { reply(false); }

void ConfirmScreen::reply(bool answer) {
    navigator.closeScreen();
    if (reply_) reply_(answer);
}

std::unique_ptr<ConfirmScreen> problemDialog(ScreenNavigator& navigator, std::string title, std::string reason,
                                             std::string doneLabel, std::string cancelLabel) {
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = char(reason[0] - 'a' + 'A');
    return std::make_unique<ConfirmScreen>(navigator, std::move(title), std::move(reason), std::move(doneLabel),
                                           std::move(cancelLabel), [](bool) {});
}

}  // namespace drovik
