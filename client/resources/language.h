#pragma once
// The translation table: the game's English texts ("en_us") with the chosen language laid over
// them, read from "lang/<code>.json" of the "zuriredev" namespace and of the loaded mods'
// namespaces, through every copy in the assets folder and the selected packs.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/resources/resource_location.h"

namespace drovik {

class ResourceManager;

class Language {
public:
    // An empty table: every key translates to itself.
    Language() = default;
    // The English files of all namespaces, then the files of `code` over them (not for "en_us"
    // or an empty code). Throws std::runtime_error when the English base or the chosen language
    // has no "zuriredev" file that is a JSON object.
    Language(const ResourceManager& resources, std::string_view code);

    // The text stored under the key, or the key itself when no file knows it.
    std::string translate(const std::string& key) const;
    // Adds, for each mod namespace in order, its English file and then its file for `code`.
    void merge(const ResourceManager& resources, std::string_view code);

    size_t size() const { return table_.size(); }
    bool contains(const std::string& key) const { return table_.count(key) != 0; }

    // The resource namespaces of the loaded mods other than "zuriredev", read by every later
    // construction and merge. Replaced whole.
    static void setModNamespaces(std::vector<std::string> namespaces);
    static std::vector<std::string> modNamespaces();

private:
    friend bool loadLanguageFile(const ResourceManager&, std::string_view, std::string_view, Language&);
    std::unordered_map<std::string, std::string> table_;
};

// One selectable language, from the "language" object of the assets folder's "pack.mcmeta".
struct LanguageInfo {
    std::string code;
    std::string name;
    std::string region;
    bool bidirectional = false;

    bool operator==(const LanguageInfo&) const = default;
};

// What the start-up language task hands back: the table, the code actually loaded, and the
// reason the requested code could not be loaded (empty when it was).
struct LoadedLanguage {
    Language language;
    std::string code;
    std::string error;
};

// The "zuriredev" file for the code, then each mod namespace's; the result is the "zuriredev"
// file's alone.
bool loadLanguage(const ResourceManager& resources, std::string_view code, Language& into);
// Every copy of (namespace, "lang/" + code + ".json"), base folder first, then the packs bottom
// to top; string members replace what is there. True when at least one copy was a JSON object.
bool loadLanguageFile(const ResourceManager& resources, std::string_view ns, std::string_view code,
                      Language& into);
// The selectable languages by code; English alone when the file lists none.
std::vector<LanguageInfo> listLanguages(const ResourceManager& resources);

// Replaces the first "%s" of the pattern by the value (a "%" ending the pattern is no placeholder).
std::string fillFirstPlaceholder(std::string pattern, const std::string& value);
// fillFirstPlaceholder with the first value, then with the second on the result.
std::string fillTwoPlaceholders(std::string pattern, const std::string& first, const std::string& second);

// The language reload test of a resource reload.
// "zuriredev:lang/" + code + ".json".
ResourceLocation langLocation(std::string_view code);
// Whether the places holding the location (sourcesWith: the base folder first as a null entry,
// then the packs bottom to top) differ between the managers before and after a change, in number
// or in any entry; packs are compared by identity, so one that stays enabled is the same place.
bool sourcesChanged(const ResourceManager& before, const ResourceManager& after, const ResourceLocation& location);
// A requested code other than the loaded one reloads; otherwise only a change of the places that
// hold the English file or, failing that, the code's own file.
bool languageNeedsReload(std::string_view requestedCode, std::string_view loadedCode, const ResourceManager& before,
                         const ResourceManager& after);

}  // namespace drovik
