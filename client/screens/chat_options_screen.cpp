#include "client/screens/chat_options_screen.h"

#include <cmath>
#include <string>

#include "client/ui/widget.h"

namespace drovik {

ChatOptionsScreen::ChatOptionsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : GameOptionsScreen(navigator, "options.chat.title", services) {}

void ChatOptionsScreen::addOptions() {
    GameOptions fallback;
    const GameOptions& o = options() ? *options() : fallback;
    const auto store = [this](double GameOptions::*field) {
        return [this, field](double v) {
            if (GameOptions* live = options()) live->*field = v;
        };
    };
    // A slider of a fraction shown in pixels: floor(span x + base).
    const auto pixels = [this, &o, &store](const std::string& key, double GameOptions::*field, double span, double base) {
        return makeSlider(o.*field, 150,
                          [this, key, span, base](double x) { return pixelCaption(key, int(std::floor(span * x + base))); },
                          store(field));
    };

    addPair(makeChoice("options.chat.visibility",
                       {"options.chat.visibility.full", "options.chat.visibility.system", "options.chat.visibility.hidden"},
                       o.chatVisibility, 150,
                       [this](int index) {
                           if (GameOptions* live = options()) live->chatVisibility = index;
                       }),
            optionToggle("options.chat.color", &GameOptions::chatColors, "", 150));
    addPair(optionToggle("options.chat.links", &GameOptions::chatLinks, "", 150),
            optionToggle("options.chat.links.prompt", &GameOptions::chatLinksPrompt, "", 150));
    addPair(chatOpacitySlider(),
            percentSlider("options.accessibility.text_background_opacity", &GameOptions::textBackgroundOpacity, "", false,
                          150));
    addPair(percentSlider("options.chat.scale", &GameOptions::chatScale, "", true, 150),
            percentSlider("options.chat.line_spacing", &GameOptions::chatLineSpacing, "", false, 150));
    addPair(chatDelaySlider(),
            pixels("options.chat.width", &GameOptions::chatWidth, 280, 40));
    addPair(pixels("options.chat.height.focused", &GameOptions::chatHeightFocused, 160, 20),
            pixels("options.chat.height.unfocused", &GameOptions::chatHeightUnfocused, 160, 20));
    addPair(narratorButton(), optionToggle("options.autoSuggestCommands", &GameOptions::autoSuggestions, "", 150));
    addPair(optionToggle("options.hideMatchedNames", &GameOptions::hideMatchedNames, "options.hideMatchedNames.tooltip", 150),
            optionToggle("options.reducedDebugInfo", &GameOptions::reducedDebugInfo, "", 150));
    addPair(optionToggle("options.onlyShowSecureChat", &GameOptions::onlyShowSecureChat, "options.onlyShowSecureChat.tooltip",
                         150),
            optionToggle("options.chat.drafts", &GameOptions::saveChatDrafts, "options.chat.drafts.tooltip", 150));
}

}  // namespace drovik
