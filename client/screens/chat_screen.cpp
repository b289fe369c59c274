#include "client/screens/chat_screen.h"

#include <algorithm>
#include <cmath>

#include "client/app/core/game_options.h"
#include "client/app/core/text.h"
#include "client/session/commands/command_highlight.h"
#include "client/session/commands/command_parser.h"
#include "client/session/commands/command_suggestions.h"
#include "client/session/game_session.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"
#include "client/ui/styled_text.h"

namespace drovik {

namespace {

constexpr int kEnter = 257, kTab = 258, kDown = 264, kUp = 265, kPageUp = 266, kPageDown = 267, kKeypadEnter = 335;
constexpr int kShift = 0x1;
constexpr int kLinePitch = 12;

std::u32string codePoints(const std::string& utf8) {
    const std::vector<char32_t> decoded = decodeUtf8(utf8);
    return std::u32string(decoded.begin(), decoded.end());
}

std::string utf8Of(const std::u32string& text, size_t from, size_t to) {
    to = std::min(to, text.size());
    from = std::min(from, to);
    return encodeUtf8(text.data() + from, to - from);
}

// The code points in the first `bytes` bytes of a UTF-8 text: the bytes that begin one.
uint64_t codePointsBefore(const std::string& utf8, uint64_t bytes) {
    bytes = std::min<uint64_t>(bytes, utf8.size());
    uint64_t count = 0;
    for (uint64_t i = 0; i < bytes; ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

ChatScreen::ChatScreen(ScreenNavigator& navigator, ScreenServices& services, const std::string& initialText)
    : Screen(navigator), input(codePoints(initialText)), cursor(input.size()), anchor(input.size()),
      unsentLine(initialText), services_(services) {
    updateSuggestions();
}

std::string ChatScreen::inputUtf8() const { return utf8Of(input, 0, input.size()); }

bool ChatScreen::keyPressed(int key, int mods) {
    GameSession* session = services_.session;
    if (!session) return true;
    TextCursor caret{size_t(cursor), size_t(anchor)};
    bool changed = false;
    if (handleTextShortcut(input, caret, kMaxLength, key, mods, changed)) {
        cursor = caret.cursor;
        anchor = caret.anchor;
        if (changed) historyIndex = -1;
        updateSuggestions();
        return true;
    }
    const bool completions = !suggestions.empty();
    switch (key) {
    case kEnter:
    case kKeypadEnter: sendLine(); break;
    case kTab:
        if (completions) {
            if (mods & kShift) moveSelection(-1);
            applyCompletion();
        }
        break;
    case kDown:
        if (completions) moveSelection(+1);
        else moveInHistory(+1);
        break;
    case kUp:
        if (completions) moveSelection(-1);
        else moveInHistory(-1);
        break;
    case kPageUp:
    case kPageDown: {
        if (!services_.options) break;
        const int page = int(160.0 * services_.options->chatHeightFocused + 20.0) / 9;
        session->chatLog.scroll(key == kPageUp ? page - 1 : -(page - 1), *services_.options);
        break;
    }
    default: break;
    }
    return true;
}

void ChatScreen::charTyped(char32_t codePoint) {
    if (!isAllowedTextChar(codePoint)) return;
    if (input.size() >= kMaxLength && cursor == anchor) return;
    TextCursor caret{size_t(cursor), size_t(anchor)};
    insertText(input, caret, kMaxLength, &codePoint, 1);
    historyIndex = -1;
    cursor = caret.cursor;
    anchor = caret.anchor;
    updateSuggestions();
}

bool ChatScreen::mouseScrolled(double, double, double delta) {
    if (!suggestions.empty()) {
        moveSelection(delta > 0 ? -1 : +1);
        return true;
    }
    if (GameSession* session = services_.session; session && services_.options) {
        const int steps = std::max(1, int(std::trunc(std::fabs(delta))));
        const int n = delta > 0 ? steps : delta < 0 ? -steps : 0;
        session->chatLog.scroll(n, *services_.options);
    }
    return true;
}

void ChatScreen::sendLine() {
    std::string line = inputUtf8();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty() && services_.session) services_.session->sendChatLine(line);
    onClose();
}

void ChatScreen::onClose() {
    if (services_.session) services_.session->chatLog.scrollOffset = 0;
    navigator.closeScreen();
}

void ChatScreen::moveInHistory(int direction) {
    GameSession* session = services_.session;
    if (!session) return;
    const std::vector<std::string>& history = session->chatLog.sentHistory;
    const int n = int(history.size());
    if (n == 0) return;
    bool restored = false;
    if (direction > 0) {
        // Down leaves the history from its newest entry; while not browsing it keeps the line.
        if (historyIndex < 0) return;
        if (historyIndex == 0) {
            historyIndex = -1;
            input = codePoints(unsentLine);
            restored = true;
        } else {
            --historyIndex;
        }
    } else if (historyIndex < 0) {
        unsentLine = inputUtf8();
        historyIndex = 0;
    } else {
        historyIndex = std::min(historyIndex + 1, n - 1);
    }
    if (!restored) input = codePoints(history[size_t(n - 1 - historyIndex)]);
    cursor = anchor = input.size();
    updateSuggestions();
}

void ChatScreen::updateSuggestions() {
    suggestions.clear();
    suggestionStart = 0;
    suggestionNode = nullptr;
    usageLines.clear();
    errorText.clear();
    selectedSuggestion = firstVisibleSuggestion = 0;
    GameSession* session = services_.session;
    if (!session || input.empty() || input[0] != U'/' || !session->commandTree) return;
    const std::string text = cursor > 1 ? utf8Of(input, 1, size_t(cursor)) : std::string();
    const CommandContext context = session->commandContext();
    const CommandNode& root = session->commandTree->root;
    Completions completions = argumentSuggestions(root, context, text);
    suggestions = std::move(completions.candidates);
    suggestionNode = completions.node;
    suggestionStart = codePointsBefore(text, completions.replaceFrom);
    if (!suggestions.empty()) return;
    // An error where the text merely stops (only blanks after it, as the parser puts an
    // incomplete command's error before the blank that ends it) shows the usage.
    const ParsedCommand parsed = parseCommand(root, context, text);
    const size_t typedEnd = text.find_last_not_of(' ') + 1;  // 0 for blanks alone
    if (parsed.complete || parsed.errorPos >= typedEnd || parsed.error.empty()) {
        usageLines = commandSuggestions(root, context, text);
        if (usageLines.size() > size_t(kListRows)) usageLines.resize(size_t(kListRows));
    } else if (parsed.error.rfind("command.", 0) == 0) {
        errorText = navigator.uiContext().translate(parsed.error);
    } else {
        errorText = parsed.error;
    }
}

void ChatScreen::applyCompletion() {
    if (suggestions.empty()) return;
    const size_t p = size_t(std::min<uint64_t>(input.size(), suggestionStart + 1));
    if (p < cursor) input.erase(p, size_t(cursor) - p);
    const std::u32string completion = codePoints(suggestions[size_t(selectedSuggestion)]);
    input.insert(p, completion);
    historyIndex = -1;
    cursor = anchor = p + completion.size();
    updateSuggestions();
}

void ChatScreen::moveSelection(int delta) {
    const int n = int(suggestions.size());
    if (n == 0) return;
    const int previous = selectedSuggestion;
    selectedSuggestion = (n + (selectedSuggestion + delta) % n) % n;
    if (selectedSuggestion < firstVisibleSuggestion) firstVisibleSuggestion = selectedSuggestion;
    if (selectedSuggestion > firstVisibleSuggestion + kListRows - 1)
        firstVisibleSuggestion = selectedSuggestion - (kListRows - 1);
    if (delta < 0 && previous == 0 && selectedSuggestion == n - 1) firstVisibleSuggestion = std::max(0, n - kListRows);
    if (delta > 0 && previous == n - 1 && selectedSuggestion == 0) firstVisibleSuggestion = 0;
}

std::string ChatScreen::highlightedInput() const {
    const std::string text = inputUtf8();
    GameSession* session = services_.session;
    if (!session || !session->commandTree) return text;
    return highlightCommand(session->commandTree.get(), session->commandContext(), text);
}

void ChatScreen::render(GuiGraphics& g, int, int, const FrameTime& frame) {
    g.timeMs = frame.timeMs;
    GameSession* session = services_.session;
    if (session) session->renderHud(g, width, height, true);
    const int y = height - 12;
    const Font& font = g.font;
    g.renderer.fillRect(2, float(height - 14), float(width - 2), float(height - 2), 0x80000000u);

    float x = 4;
    for (const TextSpan& span : parseLegacyText(highlightedInput())) {
        const uint32_t colour = span.hasColour ? 0xFF000000u | (span.rgb & 0xFFFFFFu) : 0xFFE0E0E0u;
        g.drawString(span.text, x, float(y), colour, true, span.underlined, span.bold);
        x += float(font.width(span.text, span.bold));
    }
    const auto widthTo = [&](uint64_t end) { return 4 + font.width(utf8Of(input, 0, size_t(end))); };
    if (cursor != anchor) {
        const uint64_t lo = std::min(cursor, anchor), hi = std::max(cursor, anchor);
        const int x0 = widthTo(lo), x1 = widthTo(hi);
        g.renderer.fillRect(float(x0), float(y - 1), float(x1), float(y + 9), 0xFFFFFFFFu);
        g.drawString(utf8Of(input, size_t(lo), size_t(hi)), float(x0), float(y), 0xFF1F1FFFu, false);
    }
    const int cx = widthTo(cursor);
    const size_t tokenStart = size_t(std::min<uint64_t>(input.size(), suggestionStart + 1));
    if (!suggestions.empty() && cursor == input.size()) {
        const std::string typed = utf8Of(input, tokenStart, input.size());
        const std::string& chosen = suggestions[size_t(selectedSuggestion)];
        if (chosen.size() > typed.size() && chosen.compare(0, typed.size(), typed) == 0)
            g.drawString(std::string_view(chosen).substr(typed.size()), float(cx), float(y), 0xFF808080u, true);
    }
    if (int64_t(std::floor(frame.timeMs / 400.0)) % 2 == 0) {
        if (cursor < input.size())
            g.renderer.fillRect(float(cx), float(y - 1), float(cx + 1), float(y + 9), 0xFFE0E0E0u);
        else
            g.drawString("_", float(cx), float(y), 0xFFE0E0E0u, true);
    }

    // The completions, or the error and the usage lines, in a box under the token.
    struct BoxLine {
        const std::string* text;
        uint32_t colour;
    };
    std::vector<BoxLine> lines;
    if (!suggestions.empty()) {
        for (int i = firstVisibleSuggestion; i < int(suggestions.size()) && int(lines.size()) < kListRows; ++i)
            lines.push_back({&suggestions[size_t(i)], i == selectedSuggestion ? 0xFFFFFF00u : 0xFFAAAAAAu});
    } else {
        if (!errorText.empty()) lines.push_back({&errorText, 0xFFFF5555u});
        for (const std::string& line : usageLines) lines.push_back({&line, 0xFFAAAAAAu});
    }
    if (lines.empty()) return;
    int w = 0;
    for (const BoxLine& line : lines) w = std::max(w, font.width(*line.text));
    const int left = std::min(std::max(0, widthTo(tokenStart)), std::max(0, width - w - 1));
    const int top = height - 15 - kLinePitch * int(lines.size());
    g.renderer.fillRect(float(left - 1), float(top), float(left + w + 1), float(height - 15), 0xD0000000u);
    for (size_t i = 0; i < lines.size(); ++i)
        g.drawString(*lines[i].text, float(left), float(top + 2 + kLinePitch * int(i)), lines[i].colour, true);
}

}  // namespace drovik
