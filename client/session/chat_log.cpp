/*
 * Stores chat as lines already wrapped and styled, and draws a window of them upwards from the
 * bottom of the screen. The scroll offset counts back from the newest line, so adding messages,
 * scrolling and drawing all have to agree on it. The tick stamped on a line when it is added is
 * compared with the running counter to fade it while the chat is closed.
 */
#include "client/session/chat_log.h"

#include <algorithm>

#include "client/app/core/game_options.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/text_layout.h"

namespace drovik {

// The sum is cut to a whole number before the division: height 1 gives 180 / 9 = 20 lines, height
// 0.5 gives 100 / 9 = 11.
int chatVisibleLines(double height) { return std::max(1, int(160.0 * height + 20.0) / 9); }

void ChatLog::addMessage(const std::string& text, const Font& font, const GameOptions& options) {
    const int width = int(280.0 * options.chatWidth + 40.0);
    const std::vector<std::vector<TextSpan>> wrapped = wrapStyledText(font, parseLegacyText(text), width, kMaxLines);
    for (const std::vector<TextSpan>& line : wrapped) lines.push_back(ChatLine{line, tickCount});
    while (lines.size() > kMaxLines) lines.pop_front();
    // New lines push older ones further from the newest, so the offset grows with them: at 5, a
    // message of three lines makes it 8. The limit leaves at least one line to draw. An offset of
    // 0 stays 0 and follows the newest.
    if (scrollOffset > 0)
        scrollOffset = int32_t(std::min<int64_t>(int64_t(scrollOffset) + int64_t(wrapped.size()),
                                                 std::max<int64_t>(int64_t(lines.size()) - 1, 0)));
}

void ChatLog::scroll(int delta, const GameOptions& options) {
    // Uses the height of the open chat: 30 lines with 20 visible allow an offset of at most 10.
    const int64_t maximum = std::max<int64_t>(0, int64_t(lines.size()) - chatVisibleLines(options.chatHeightFocused));
    scrollOffset = int32_t(std::min(std::max<int64_t>(0, int64_t(scrollOffset) + delta), maximum));
}

void ChatLog::addSentMessage(const std::string& line) {
    if (line.empty() || (!sentHistory.empty() && sentHistory.back() == line)) return;
    sentHistory.push_back(line);
    // One entry is added per call, so dropping one is enough to hold the limit.
    if (sentHistory.size() > kMaxSent) sentHistory.erase(sentHistory.begin());
}

void ChatLog::render(GuiGraphics& g, int /*guiWidth*/, int guiHeight, const GameOptions& options, bool chatOpen) const {
    if (lines.empty()) return;
    const double height = 160.0 * (chatOpen ? options.chatHeightFocused : options.chatHeightUnfocused);
    const int maxLines = std::max(1, int(height + 20.0) / 9);
    const int width = int(280.0 * options.chatWidth + 40.0);
    const int count = int(lines.size());
    const int shown = std::min(maxLines, count - scrollOffset);
    // Every band first, then every text: a line's text and shadow stay inside its own band and
    // no two bands overlap, so this is the line-by-line picture in two batches.
    struct Shown {
        const ChatLine* line;
        int y;
        uint32_t alpha;
    };
    Shown visible[100];  // maxLines is at most int(160 + 20) / 9 = 20 for heights up to 1
    int n = 0;
    for (int i = 0; i < shown; ++i) {
        // Row 0 is the lowest: with 30 lines and an offset of 5 it shows index 24, and higher rows
        // go back from there.
        const ChatLine& line = lines[size_t(count - 1 - (i + scrollOffset))];
        const int y = guiHeight - 49 - 9 * i;
        double t = 1.0, bg = options.textBackgroundOpacity;
        if (!chatOpen) {
            // A line keeps full strength for 180 ticks and is gone by 200. At 190 the ramp gives
            // 0.5, squared to 0.25, which scales both band and text.
            const double age = double(tickCount - line.addedTick);
            t = std::clamp((1.0 - age / 200.0) * 10.0, 0.0, 1.0);
            t *= t;
            // A faded line is skipped but still uses up its row, so the others don't shift.
            if (t <= 0.01) continue;
            bg = options.textBackgroundOpacity * t;
        }
        g.renderer.fillRect(2, float(y - 1), float(width + 6), float(y + 8),
                            uint32_t(int(std::clamp(bg, 0.0, 1.0) * 255.0)) << 24);
        // The opacity option maps 0..1 onto 0.1..1, so text in an open chat never vanishes
        // entirely.
        const uint32_t alpha = uint32_t(int(std::clamp(t * (0.9 * options.chatOpacity + 0.1), 0.0, 1.0) * 255.0)) << 24;
        if (n < 100) visible[n++] = Shown{&line, y, alpha};
    }
    for (int k = 0; k < n; ++k) {
        float x = 4;
        for (const TextSpan& span : visible[k].line->spans) {
            const uint32_t colour = (span.hasColour ? span.rgb & 0xFFFFFFu : 0xFFFFFFu) | visible[k].alpha;
            g.drawString(span.text, x, float(visible[k].y), colour, true, span.underlined, span.bold);
            x += float(g.font.width(span.text, span.bold));
        }
    }
    if (chatOpen && count > maxLines) {
        // The bar's length is the visible share of the track: 20 of 60 lines give a track of 180
        // and a bar of 60. At offset 0 it ends at guiHeight - 40, and at offset 40 it has moved up
        // by the remaining 120. The condition above also keeps the divisor from being zero.
        const int64_t total = 9 * int64_t(maxLines);
        const int64_t h = std::max<int64_t>(4, total * total / (9 * int64_t(count)));
        const int64_t y = guiHeight - 40 - h - (total - h) * scrollOffset / (count - maxLines);
        g.renderer.fillRect(float(width + 4), float(y), float(width + 6), float(y + h), 0x80CCCCCCu);
    }
}

}  // namespace drovik
