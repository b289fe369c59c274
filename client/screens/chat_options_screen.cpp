#include "client/screens/chat_options_screen.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "client/app/core/translation_format.h"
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
    addPair(makeSlider(o.chatOpacity, 150,
                       [this](double x) { return percentCaption("options.chat.opacity", 0.9 * x + 0.1); },
                       store(&GameOptions::chatOpacity)),
            percentSlider("options.accessibility.text_background_opacity", &GameOptions::textBackgroundOpacity, "", false,
                          150));
    addPair(percentSlider("options.chat.scale", &GameOptions::chatScale, "", true, 150),
            percentSlider("options.chat.line_spacing", &GameOptions::chatLineSpacing, "", false, 150));
    // The delay in tenths of a second, rounded half away from zero; stored as seconds.
    addPair(makeIntSlider(
                0, 60, int(std::lround(10.0 * o.chatDelay)), 150,
                [this](int v) {
                    UiContext& ui = navigator.uiContext();
                    const double seconds = v / 10.0;
                    if (seconds <= 0) return ui.translate("options.chat.delay_none");
                    char text[32];
                    std::snprintf(text, sizeof text, "%.*f", 1, seconds);
                    return formatTranslation(ui.translate("options.chat.delay"), {text});
                },
                [this](int v) {
                    if (GameOptions* live = options()) live->chatDelay = v / 10.0;
                }),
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
