#pragma once
// Shared by the tests of the Modvane catalogue and the App's mods: an id of the built-in
// optimisation list (read from its source, so no test repeats the list) and the rule's sentences.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace launcher::testing {

inline std::string listedOptimizationId() {
    std::ifstream in(std::filesystem::path(DROVIK_SOURCE_DIR) / "common/archive/optimization_mods.cpp");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    return std::regex_search(text, m, std::regex(R"re(kOptimizationMods\s*=\s*\{\s*"([a-z0-9]+)")re")) ? std::string(m[1]) : "";
}

// What follows the mod's name in the rule's sentence for a listed id, and for the category.
inline const std::string kOwnReason =
    " is an optimization mod (or only works with one). It replaces parts of the game that Drovik has written itself, "
    "so it is not compatible with Drovik and never will be.";
inline const std::string kFiledReason =
    " is filed under Optimization on Modvane. Optimization mods replace parts of the game that Drovik has written "
    "itself, so they are not compatible with Drovik and never will be.";
// What follows "<mod> needs <dependency>".
inline const std::string kNeedsReason =
    ", an optimization mod. Optimization mods are not compatible with Drovik and never will be.";

}  // namespace launcher::testing
