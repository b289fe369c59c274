/*
 * Checks which mods are flagged as optimization mods and the exact sentence given as the reason.
 * One test covers ids alone: how they are normalised and then looked up in the known list. The
 * other passes id, name, categories and dependencies together, which shows the order in which the
 * rules apply.
 */
#include "common/archive/optimization_mods.h"

#include <gtest/gtest.h>

namespace drovik {
namespace {

// These endings follow directly on a mod's name, so they begin with a space or a comma.
std::string const kOwn =
    " is an optimization mod (or only works with one). It replaces parts of the game that Drovik has written "
    "itself, so it is not compatible with Drovik and never will be.";
std::string const kCategory =
    " is filed under Optimization on Modvane. Optimization mods replace parts of the game that Drovik has "
    "written itself, so they are not compatible with Drovik and never will be.";
std::string const kNeeds = ", an optimization mod. Optimization mods are not compatible with Drovik and never will be.";

TEST(OptimizationMods, NormalisedIds) {
    // Letters are lowered, digits stay, and everything else goes, the non-ASCII letter included.
    EXPECT_EQ(normalizeModId("Sodium Extra_-.1 ü"), "sodiumextra1");
    EXPECT_EQ(normalizeModId("-_. "), "");
    struct Case {
        char const* id;
        bool known;
    };
    // The whole normalised id must match. "sodium 0.5" becomes "sodium05" and "sodiüm" becomes
    // "sodim", neither of which is listed.
    Case const cases[] = {
        {"sodium", true},       {"SODIUM", true},        {"Sodium-Extra", true}, {"c2me_fabric", true},
        {"Iris Shaders", true}, {"ferrite.core", true},  {"paperium", true},     {"sodium1", false},
        {"sodium 0.5", false},  {"sodiumplus", false},   {"mysodium", false},    {"-_.", false},
        {"", false},            {"fabric-api", false},   {"sodiüm", false},
    };
    for (Case const& c : cases) EXPECT_EQ(isKnownOptimizationMod(c.id), c.known) << c.id;
}

TEST(OptimizationMods, Verdicts) {
    struct Case {
        char const* what;
        std::string id, name;
        std::vector<std::string> categories, dependencies;
        bool flagged;
        std::string reason;
    };
    // The id is judged first, then the categories, then the dependencies: lithium meets all three
    // rules but gets the reason for its id. An empty name is replaced by the id as it was given,
    // not normalised. The first listed dependency is the one named, so Sodium comes up and iris
    // does not.
    Case const cases[] = {
        {"listed id with a name", "lithium", "Lithium", {"optimization"}, {"sodium"}, true, "Lithium" + kOwn},
        {"listed id without a name", "Mod-Menu-Sodium", "", {}, {}, false, ""},
        {"listed id, empty name", "Sodium_Extra", "", {}, {}, true, "Sodium_Extra" + kOwn},
        {"category", "fancy", "Fancy", {"utility", "Optimization"}, {"iris"}, true, "Fancy" + kCategory},
        {"category in lower case", "fancy", "", {"optimization"}, {}, true, "fancy" + kCategory},
        {"not the category", "fancy", "", {"optimizations", "decoration"}, {}, false, ""},
        {"second dependency", "addon", "Addon", {}, {"fabric-api", "Sodium", "iris"}, true, "Addon needs Sodium" + kNeeds},
        {"clean", "addon", "Addon", {"utility"}, {"fabric-api", "modmenu"}, false, ""},
        {"empty", "", "", {}, {}, false, ""},
    };
    for (Case const& c : cases) {
        OptimizationVerdict v = checkOptimizationMod(c.id, c.name, c.categories, c.dependencies);
        EXPECT_EQ(v.flagged, c.flagged) << c.what;
        // Compared for unflagged mods as well, whose reason must be empty.
        EXPECT_EQ(v.reason, c.reason) << c.what;
    }
}

}  // namespace
}  // namespace drovik
