/*
 * Builds the rows of two screens that edit the running game, and the adapter through which they
 * reach its session. Each control gets its starting value when the rows are built and writes back
 * through the shared WorldControls when changed. The options screen hands that same object to the
 * rules screen it opens, so both act on one game. Handlers ask again whether a session exists
 * before writing, because it may end while a screen is open. Without a session no rows are added,
 * and on a server they are added but made inactive.
 */
#include "client/screens/world_options_screen.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <utility>
#include <vector>

#include "client/app/core/translation_format.h"
#include "client/session/game_session.h"
#include "client/ui/screen_services.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"

namespace drovik {
namespace {

// Holds no session pointer, only the services, and looks the session up on each call. Getters
// without a session return fixed fallbacks and setters do nothing, so callers need no null checks
// of their own.
class SessionControls : public WorldControls {
public:
    explicit SessionControls(ScreenServices& services) : services_(services) {}
    GameSession* s() const { return services_.session; }
    bool hasSession() const override { return s() != nullptr; }
    bool remote() const override { return s() && s()->isRemote(); }
    int difficulty() const override { return s() ? s()->difficulty : 2; }
    void setDifficulty(int d) override {
        // The clamp keeps the stored difficulty within the four choices the options screen offers.
        if (GameSession* session = s()) session->difficulty = std::clamp(d, 0, 3);
    }
    int gameMode() const override { return s() ? s()->gameMode() : 0; }
    void requestGameMode(int mode) override {
        if (GameSession* session = s()) session->requestGameMode(mode);
    }
    bool allowCommands() const override { return s() && s()->levelInfo.allowCommands; }
    void setAllowCommands(bool allow) override {
        if (GameSession* session = s()) session->levelInfo.allowCommands = allow;
    }
    std::string gameRule(const std::string& name) const override { return s() ? s()->gameRuleValue(name) : std::string(); }
    void setGameRule(const std::string& name, const std::string& value) override {
        if (GameSession* session = s()) session->setGameRule(name, value);
    }

private:
    // A reference, so the services must outlive this object, including the shared copies held by
    // screens and widget handlers.
    ScreenServices& services_;
};

constexpr const char* kFireSpread = "fire_spread_radius_around_player";

}  // namespace

std::shared_ptr<WorldControls> makeWorldControls(ScreenServices& services) {
    return std::make_shared<SessionControls>(services);
}

const std::map<std::string, std::string>& gameRuleTable() { return GameSession::defaultGameRules(); }

// Stops at the first character that doesn't fit, without reporting it: "-12abc" gives -12, while
// "true", "- 5" and an empty text give 0.
int32_t parseRuleInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // At most one sign is taken; a second one ends the number before any digit, giving 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above INT32_MAX so that "-2147483648" still reaches INT32_MIN exactly,
        // while the positive number is clamped to 2147483647 at the end. It also bounds the next
        // multiplication far below the 64-bit limit.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // saturated; more digits change nothing
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A default of 3 with a current value of 250 gives a range up to 250, and a default of 150 with a
// current value of 10 gives one up to 300. Below that, the range ends at 100.
RuleSliderRange ruleSliderRange(const std::string& name, const std::string& current, const std::string& defaultText) {
    RuleSliderRange r;
    r.min = name == kFireSpread ? -1 : 0;
    // Held in 64 bits so that doubling a default near the int limit can't overflow.
    const int64_t c = parseRuleInteger(current);
    const int64_t d = parseRuleInteger(defaultText);
    const int64_t wanted = std::max({int64_t{100}, c, 2 * d});
    // max - min + 1 must fit an int.
    r.max = static_cast<int32_t>(std::min<int64_t>(wanted, int64_t{INT32_MAX} - 1 + r.min));
    // A current value below the minimum shows as the minimum, so -5 appears as 0 for an ordinary
    // rule.
    r.value = static_cast<int32_t>(std::clamp<int64_t>(c, r.min, r.max));
    return r;
}

// ---- game rules ----

GameRulesScreen::GameRulesScreen(ScreenNavigator& navigator, ScreenServices& services)
    : GameRulesScreen(navigator, services, makeWorldControls(services)) {}

GameRulesScreen::GameRulesScreen(ScreenNavigator& navigator, ScreenServices& services, std::shared_ptr<WorldControls> world)
    : GameOptionsScreen(navigator, "editGamerule.title", services), world_(std::move(world)) {}

std::string GameRulesScreen::ruleLabel(const std::string& name) {
    std::string label = name;
    std::replace(label.begin(), label.end(), '_', ' ');
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

// The default text decides the kind of control, not the current value: "true" or "false" makes a
// toggle, anything else an integer slider. The table is ordered by name, and that order fills the
// pairs from left to right.
void GameRulesScreen::addOptions() {
    if (!world_->hasSession()) return;
    UiContext& ui = navigator.uiContext();
    const bool remote = world_->remote();
    std::vector<std::unique_ptr<Widget>> controls;
    for (const auto& [name, defaultText] : gameRuleTable()) {
        const std::string label = ruleLabel(name);
        const std::string current = world_->gameRule(name);
        std::unique_ptr<Widget> control;
        if (defaultText == "true" || defaultText == "false") {
            // The handler owns a copy of the name and a share of the world controls, so it needs
            // neither the loop variables nor this screen to be alive.
            control = makeToggle(label, current == "true", 150, [world = world_, name = name](bool on) {
                if (world->hasSession()) world->setGameRule(name, on ? "true" : "false");
            });
        } else {
            const RuleSliderRange range = ruleSliderRange(name, current, defaultText);
            control = makeIntSlider(
                range.min, range.max, range.value, 150, [label](int v) { return label + ": " + std::to_string(v); },
                [world = world_, name = name](int v) {
                    if (world->hasSession()) world->setGameRule(name, std::to_string(v));
                });
        }
        control->tooltip = formatTranslation(ui.translate("editGamerule.default"), {defaultText});
        // Comes after the default tooltip is set, because it replaces it.
        if (remote) {
            control->active = false;
            control->tooltip = WorldOptionsScreen::kServerDecides;
        }
        controls.push_back(std::move(control));
    }
    // With an odd number of rules, the last row gets a null second widget.
    for (size_t i = 0; i < controls.size(); i += 2)
        addPair(std::move(controls[i]), i + 1 < controls.size() ? std::move(controls[i + 1]) : nullptr);
}

// ---- world options ----

WorldOptionsScreen::WorldOptionsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : WorldOptionsScreen(navigator, services, makeWorldControls(services)) {}

WorldOptionsScreen::WorldOptionsScreen(ScreenNavigator& navigator, ScreenServices& services,
                                       std::shared_ptr<WorldControls> world)
    : GameOptionsScreen(navigator, "World Options", services), world_(std::move(world)) {}

void WorldOptionsScreen::addOptions() {
    if (!world_->hasSession()) return;
    UiContext& ui = navigator.uiContext();
    // The position in this list is the difficulty number itself, so the order must not change.
    static const std::vector<std::string> kDifficulties = {"options.difficulty.peaceful", "options.difficulty.easy",
                                                           "options.difficulty.normal", "options.difficulty.hard"};
    const bool remote = world_->remote();
    addHeader(ui.translate("options.worldOptions.general.title"));

    // Clamped because it indexes kDifficulties just below.
    const int difficulty = std::clamp(world_->difficulty(), 0, 3);
    // Made with an empty handler, since the real one needs a pointer to the button, which exists
    // only after this call. The cast below relies on makeChoice returning a CycleButton.
    auto difficultyChoice = makeChoice("options.difficulty", kDifficulties, difficulty, 310, {});
    auto* difficultyButton = static_cast<CycleButton*>(difficultyChoice.get());
    difficultyButton->tooltip = ui.translate(kDifficulties[size_t(difficulty)] + ".info");
    // The button owns this handler, and moving its unique_ptr into a row doesn't move the button,
    // so the raw pointer stays good whenever the handler runs.
    difficultyButton->onChange = [this, difficultyButton](int i) {
        if (world_->hasSession()) world_->setDifficulty(i);
        difficultyButton->tooltip = navigator.uiContext().translate(kDifficulties[size_t(std::clamp(i, 0, 3))] + ".info");
    };

    auto mode = makeChoice("Game Mode", {"gameMode.survival", "gameMode.creative", "gameMode.adventure", "gameMode.spectator"},
                           std::clamp(world_->gameMode(), 0, 3), 150, [this](int i) {
                               if (world_->hasSession()) world_->requestGameMode(i);
                           });
    auto rules = makeLink("editGamerule.inGame.button", 150, [this]() -> std::unique_ptr<Screen> {
        return std::make_unique<GameRulesScreen>(navigator, services, world_);
    });
    // Raw pointers are taken before the owners are moved into the rows. The allow toggle's handler
    // uses them later, so these two widgets must live as long as that toggle can be changed.
    Widget* modeWidget = mode.get();
    Widget* rulesWidget = rules.get();
    // Greys the two rows that need commands, with their tooltips.
    const auto commandsAllowed = [this, modeWidget, rulesWidget](bool allowed) {
        modeWidget->active = allowed;
        rulesWidget->active = allowed;
        UiContext& context = navigator.uiContext();
        modeWidget->tooltip = allowed ? "" : context.translate("options.worldOptions.game_mode.disabled.operator.tooltip");
        rulesWidget->tooltip = allowed ? "" : context.translate("editGamerule.inGame.disabled.tooltip");
    };
    // Sets the starting state; the toggle below runs the same lambda on each change, so the two
    // rows follow it without rebuilding the screen.
    commandsAllowed(world_->allowCommands());

    auto allow = makeToggle("selectWorld.allowCommands", world_->allowCommands(), 310, [this, commandsAllowed](bool on) {
        if (!world_->hasSession()) return;
        world_->setAllowCommands(on);
        commandsAllowed(on);
    });
    allow->tooltip = ui.translate("options.worldOptions.allow_commands.tooltip");

    // Has to follow commandsAllowed, which would otherwise make the mode and rules rows active
    // again, and to precede the moves below, after which allow.get() would be null.
    if (remote) {
        for (Widget* w : {static_cast<Widget*>(difficultyButton), modeWidget, rulesWidget, allow.get()}) {
            w->active = false;
            w->tooltip = kServerDecides;
        }
    }
    addRow(std::move(difficultyChoice));
    addPair(std::move(mode), std::move(rules));
    addRow(std::move(allow));
}

}  // namespace drovik
