#pragma once
// The chat and command line over the game: one line of at most 256 code points edited with the
// text keys, the sent history on Up and Down, completions for a command typed after "/" (Tab
// applies one, Up and Down or the wheel choose), the command's usage or its parse error above the
// line, the chat log scrolled by Page Up and Down or the wheel. Enter sends the line through the
// session and closes; Escape closes without sending. The HUD with the open chat log is drawn
// beneath the line. No widgets: the screen draws its line itself. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "client/ui/screen.h"

namespace drovik {

struct CommandNode;
struct ScreenServices;

class ChatScreen : public Screen {
public:
    static constexpr size_t kMaxLength = 256;
    static constexpr int kListRows = 10;  // completions or usage lines shown at once

    ChatScreen(ScreenNavigator& navigator, ScreenServices& services, const std::string& initialText);

    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool mouseScrolled(double x, double y, double delta) override;
    bool keyPressed(int key, int mods) override;
    void charTyped(char32_t codePoint) override;
    bool takesTextInput() const override { return true; }
    bool keepsPlayerTicking() const override { return true; }
    // The chat log back at the newest lines, then closed.
    void onClose() override;
    void init() override {}

    // The whole input with the section-sign codes that colour a command's arguments (the line as
    // typed when it is no command or there is no tree).
    std::string highlightedInput() const;
    // The completions, usage lines and error for the input up to the cursor.
    void updateSuggestions();
    // Replaces the token being completed with the selected completion.
    void applyCompletion();
    // The completion selection moved by one, wrapping, with the window of 10 rows following it.
    void moveSelection(int delta);
    // Up (-1) and Down (+1) through the sent history, oldest first; Down while not browsing does
    // nothing.
    void moveInHistory(int direction);
    // The line without trailing blanks to the session (when not empty), then closed.
    void sendLine();

    std::string inputUtf8() const;

    std::u32string input;
    uint64_t cursor = 0;
    uint64_t anchor = 0;
    int32_t historyIndex = -1;  // 0: the newest sent line; -1: not browsing
    std::string unsentLine;
    uint64_t suggestionStart = 0;  // in code points of the command text (after the "/")
    std::vector<std::string> suggestions;
    const CommandNode* suggestionNode = nullptr;
    std::vector<std::string> usageLines;
    std::string errorText;
    int32_t selectedSuggestion = 0;
    int32_t firstVisibleSuggestion = 0;

private:
    ScreenServices& services_;
};

}  // namespace drovik
