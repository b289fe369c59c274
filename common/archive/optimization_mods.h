#pragma once
// Optimisation mods replace parts of the game that Drovik implements itself, so they can never
// work with it. This rule recognises them (by id, Modvane category or dependency) and says why.
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

struct OptimizationVerdict {
    bool flagged = false;
    std::string reason;  // the message for the player; empty when not flagged
};

// The ASCII letters and digits of the id, letters lower-cased; every other byte dropped.
std::string normalizeModId(std::string_view id);
// Whether the normalised id is one of the known optimisation mods.
bool isKnownOptimizationMod(std::string_view id);
// The mod's own id first, then its Modvane categories, then the ids of the mods it depends on.
OptimizationVerdict checkOptimizationMod(std::string_view id, std::string_view name,
                                         std::vector<std::string> const& categories,
                                         std::vector<std::string> const& dependencyIds);

}  // namespace drovik
