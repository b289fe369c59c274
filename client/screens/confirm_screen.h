#pragma once
// A yes/no question: a title, a message wrapped to the screen (at most 15 lines) and two buttons
// under it. Either button, and Escape (the answer no), first asks the navigator to close the
// dialog and then hands the answer to the caller's function, when there is one. The four texts
// are drawn as given, without translation. Made for one use and shown with
// ScreenNavigator::setScreen. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/screen.h"

namespace drovik {

class ConfirmScreen : public Screen {
public:
    ConfirmScreen(ScreenNavigator& navigator, std::string title, std::string message, std::string yesLabel,
                  std::string noLabel, std::function<void(bool)> reply);

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    void onClose() override;
    // Closes the dialog, then tells the caller.
    void reply(bool answer);

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    // The message's lines and the layout of the last init.
    const std::vector<std::string>& lines() const { return lines_; }
    int linesX() const { return linesX_; }
    int linesY() const { return linesY_; }
    int titleX() const { return titleX_; }
    int titleY() const { return titleY_; }

private:
    std::string title_;
    std::string message_;
    std::string yesLabel_;
    std::string noLabel_;
    std::function<void(bool)> reply_;
    std::vector<std::string> lines_;
    int linesX_ = 0;
    int linesY_ = 0;
    int titleX_ = 0;
    int titleY_ = 0;
};

// A failure told to the player: the title, the reason with its first letter raised, and two
// buttons (labels as the caller translated them) that only close it.
std::unique_ptr<ConfirmScreen> problemDialog(ScreenNavigator& navigator, std::string title, std::string reason,
                                             std::string doneLabel, std::string cancelLabel);

}  // namespace drovik
