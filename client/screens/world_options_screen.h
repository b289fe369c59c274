#pragma once
// The world options and the game rules of the running game: difficulty, game mode, whether the
// world allows commands, and every game rule as a toggle or an integer slider. They edit the
// game session, never the options; every change reads the session again, so a session that
// ended meanwhile makes the controls do nothing. On a server the server owns these settings:
// the rows are shown inactive there. Main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "client/screens/game_options_screen.h"

namespace drovik {

// What the two screens read and change of the running game. The client's is over the services'
// session, looked up at every call; tests give their own.
class WorldControls {
public:
    virtual ~WorldControls() = default;
    virtual bool hasSession() const = 0;
    // Playing on a server.
    virtual bool remote() const = 0;
    virtual int difficulty() const = 0;
    virtual void setDifficulty(int difficulty) = 0;
    virtual int gameMode() const = 0;
    // Switches the mode only once the world is ready and allows commands.
    virtual void requestGameMode(int mode) = 0;
    virtual bool allowCommands() const = 0;
    virtual void setAllowCommands(bool allow) = 0;
    // The rule's text in the world, else its default.
    virtual std::string gameRule(const std::string& name) const = 0;
    virtual void setGameRule(const std::string& name, const std::string& value) = 0;
};

std::shared_ptr<WorldControls> makeWorldControls(ScreenServices& services);

// The rules and their default texts, ordered by name.
const std::map<std::string, std::string>& gameRuleTable();

// The integer of a rule's text as atoi reads an ordinary number (leading blanks, a sign, digits;
// 0 for a text that is not a number), saturated at the int limits instead of undefined.
int32_t parseRuleInteger(const std::string& text);

struct RuleSliderRange {
    int32_t min = 0;
    int32_t max = 100;
    int32_t value = 0;
};
// max(100, current, 2 x default) worked out in 64 bits and kept so that max - min + 1 fits an int;
// min -1 for the fire spread radius, else 0; the current value clamped into the range.
RuleSliderRange ruleSliderRange(const std::string& name, const std::string& current, const std::string& defaultText);

class GameRulesScreen : public GameOptionsScreen {
public:
    GameRulesScreen(ScreenNavigator& navigator, ScreenServices& services);
    GameRulesScreen(ScreenNavigator& navigator, ScreenServices& services, std::shared_ptr<WorldControls> world);
    void addOptions() override;

    // "advance_time" -> "Advance time".
    static std::string ruleLabel(const std::string& name);

private:
    std::shared_ptr<WorldControls> world_;
};

class WorldOptionsScreen : public GameOptionsScreen {
public:
    WorldOptionsScreen(ScreenNavigator& navigator, ScreenServices& services);
    WorldOptionsScreen(ScreenNavigator& navigator, ScreenServices& services, std::shared_ptr<WorldControls> world);
    void addOptions() override;

    // The tooltip of the rows a server decides.
    static constexpr const char* kServerDecides = "The server decides this.";

private:
    std::shared_ptr<WorldControls> world_;
};

}  // namespace drovik
