#pragma once
// The game rules: named settings of a local world, each held as a text. A world stores only the
// rules set in it (the session's rule map, saved as the compound "gameRules"); every other known
// rule has its default. A rule whose default is "true" or "false" is a boolean rule, every other
// one an integer rule; nothing else records a kind, and a stored text is never checked against it.
#include <cstdint>
#include <map>
#include <string>

namespace drovik {

// A world's rule map: rule name to value text, as given.
using GameRuleMap = std::map<std::string, std::string>;

// The 59 known rules and their default texts, in byte order of the names. Built on the first call
// (from any thread) and never changed.
const GameRuleMap& gameRuleDefaults();

// Whether the name is one of the known rules.
bool isKnownGameRule(const std::string& name);

// A rule's text: the world's value when set, else the default, else (an unknown name) empty.
std::string gameRuleValue(const GameRuleMap& rules, const std::string& name);

// A boolean rule: true exactly when its text (as gameRuleValue finds it) is the four bytes "true";
// "TRUE", "1" or "yes" read as false, and so does an unknown name.
bool gameRuleIsTrue(const GameRuleMap& rules, const std::string& name);

// An integer rule: the leading integer of its text, 0 when the text begins with none, saturated
// to the int32 range (atoiSaturated of client/app/core/text.h, which also reads a rule's text
// where it is applied).
int32_t gameRuleInt(const GameRuleMap& rules, const std::string& name);

}  // namespace drovik
