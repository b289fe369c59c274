// The world's game rules in the session: the rule map over the table of defaults, and the three
// rules that change the block rules at once.
#include <algorithm>

#include "client/app/core/text.h"
#include "client/data/game_rules.h"
#include "client/session/game_session.h"
#include "client/world/block_physics.h"

namespace drovik {

void GameSession::setGameRule(const std::string& name, const std::string& value) {
    if (!isKnownGameRule(name)) return;
    gameRules[name] = value;
    applyGameRule(name, value);
}

void GameSession::applyGameRule(const std::string& name, const std::string& value) {
    if (!blockPhysics) return;
    if (name == "random_tick_speed")
        blockPhysics->randomTickSpeed = std::max<int32_t>(0, atoiSaturated(value));
    else if (name == "tnt_explodes")
        blockPhysics->tntExplodes = value == "true";
    else if (name == "fire_spread_radius_around_player")
        blockPhysics->fireSpreadRadius = atoiSaturated(value);
}

std::string GameSession::gameRuleValue(const std::string& name) const { return drovik::gameRuleValue(gameRules, name); }

bool GameSession::gameRuleIsTrue(const std::string& name) const { return drovik::gameRuleIsTrue(gameRules, name); }

const std::map<std::string, std::string>& GameSession::defaultGameRules() { return gameRuleDefaults(); }

}  // namespace drovik
