/*
 * Decides whether a mod is refused as an optimization mod and words the message for the player.
 * Ids and categories are normalised before they are compared, so spelling variants meet the same
 * table entry. checkOptimizationMod tries its three sources in turn and returns at the first hit,
 * so the message gives one reason even when several apply.
 */
#include "common/archive/optimization_mods.h"

#include <algorithm>
#include <array>

namespace drovik {

namespace {

// Already normalised.
constexpr std::array<std::string_view, 58> kOptimizationMods = {
    "sodium", "sodiumextra", "reesessodiumoptions", "sodiumoptions", "sodiumdynamiclights",
    "sodiumshadowypathblocks", "embeddium", "embeddiumextra", "embeddiumplus", "rubidium",
    "rubidiumextra", "rubidiumplus", "magnesium", "indium", "iris", "irisshaders", "oculus", "nvidium",
    "immediatelyfast", "entityculling", "moreculling", "cullleaves", "enhancedblockentities",
    "fastquit", "betterfps", "optifine", "optifabric", "optifabricplus", "vulkanmod", "dashloader",
    "phosphor", "starlight", "lithium", "canary", "radium", "ferritecore", "krypton", "c2me",
    "c2mefabric", "c2meneoforge", "vmp", "vmpfabric", "modernfix", "memoryleakfix", "lazydfu",
    "smoothboot", "smoothbootfabric", "smoothbootreloaded", "dynamicfps", "fastload", "noisium",
    "threadtweak", "clumps", "saturn", "ksyxis", "scalablelux", "moonrise", "paperium",
};

}  // namespace

// Dropping separators lets one table entry cover several spellings: "Sodium-Extra" and
// "sodium_extra" both become "sodiumextra". New table entries must be written in this form or they
// can never match.
std::string normalizeModId(std::string_view id) {
    std::string result;
    result.reserve(id.size());
    for (char c : id) {
        if (c >= 'A' && c <= 'Z') result += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) result += c;
    }
    return result;
}

bool isKnownOptimizationMod(std::string_view id) {
    std::string normalized = normalizeModId(id);
    // An id without ASCII letters or digits normalises to nothing. Returning here also keeps it
    // from matching an empty element, which the array would hold if its declared size exceeded its
    // list.
    if (normalized.empty()) return false;
    // The whole id must be equal, so a longer id that merely begins with a listed one does not
    // match, and variants need entries of their own.
    return std::find(kOptimizationMods.begin(), kOptimizationMods.end(), normalized) != kOptimizationMods.end();
}

OptimizationVerdict checkOptimizationMod(std::string_view id, std::string_view name,
                                         std::vector<std::string> const& categories,
                                         std::vector<std::string> const& dependencyIds) {
    // The messages fall back to the id when the mod has no name.
    std::string display(name.empty() ? id : name);
    if (isKnownOptimizationMod(id)) {
        return {true, display + " is an optimization mod (or only works with one). It replaces parts of the "
                                "game that Drovik has written itself, so it is not compatible with Drovik "
                                "and never will be."};
    }
    for (std::string const& category : categories) {
        // Normalising makes the test ignore letter case, so "Optimization" matches too.
        if (normalizeModId(category) == "optimization") {
            return {true, display + " is filed under Optimization on Modvane. Optimization mods replace parts "
                                    "of the game that Drovik has written itself, so they are not compatible "
                                    "with Drovik and never will be."};
        }
    }
    for (std::string const& dependency : dependencyIds) {
        if (isKnownOptimizationMod(dependency)) {
            // Only the first listed dependency is named, spelled as the caller gave it.
            return {true, display + " needs " + dependency +
                              ", an optimization mod. Optimization mods are not compatible with Drovik and "
                              "never will be."};
        }
    }
    return {};
}

}  // namespace drovik
