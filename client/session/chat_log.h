#pragma once
// The session's chat: the received and shown messages as wrapped, styled lines with the chat tick
// each arrived at, the lines the player sent (recalled by the chat screen), the chat's tick
// counter and how far the view is scrolled back. Lines are wrapped once, when added; the HUD
// draws the stored spans, fading each by its age while the chat screen is closed. Main thread.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "client/ui/styled_text.h"

namespace drovik {

class Font;
class GuiGraphics;
struct GameOptions;

struct ChatLine {
    std::vector<TextSpan> spans;
    int32_t addedTick = 0;  // the log's tickCount when the line was added
};

struct ChatLog {
    static constexpr size_t kMaxLines = 100;
    static constexpr size_t kMaxSent = 100;

    std::deque<ChatLine> lines;            // oldest first
    std::vector<std::string> sentHistory;  // oldest first; no empty entry, no line twice in a row
    int32_t tickCount = 0;                 // one a game tick, counted by the session
    int32_t scrollOffset = 0;              // lines scrolled back from the newest

    // One message with section-sign codes, wrapped to int(280 chatWidth + 40) pixels into at most
    // 100 lines; the oldest lines beyond 100 go; a view scrolled back stays on its lines.
    void addMessage(const std::string& text, const Font& font, const GameOptions& options);
    // Scrolls by delta lines (positive toward older ones), within 0 .. lines - visible.
    void scroll(int delta, const GameOptions& options);
    // Records a sent line unless it is empty or repeats the newest entry; keeps 100.
    void addSentMessage(const std::string& line);
    // The chat at the bottom left over the HUD: the newest lines up from guiHeight - 49, faded by
    // age while the chat is closed, with the scroll bar while it is open and holds more lines
    // than fit. guiWidth is not used.
    void render(GuiGraphics& g, int guiWidth, int guiHeight, const GameOptions& options, bool chatOpen) const;
};

// The lines the chat shows at once: int(160 height + 20) / 9, at least 1.
int chatVisibleLines(double height);

}  // namespace drovik
