#pragma once
// Forge and NeoForge metadata: the subset of TOML that mods.toml files use, read line by line into
// tables of text values (never failing, arrays dropped), and the version from the jar's manifest.
#include "common/archive/mod_info.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

class ZipArchive;

struct TomlTable {
    std::string name;  // the header without brackets, trimmed; empty for the root table
    std::map<std::string, std::string> values;
};

// The tables in file order; the first is always the root table. Headers written twice give two
// tables of the same name.
std::vector<TomlTable> parseTomlTables(std::string const& text);
// The key's value text; empty when the table lacks the key.
std::string tomlValue(TomlTable const& table, std::string const& key);
namespace toml {
// The text without leading and trailing space, tab, line feed, vertical tab, form feed and
// carriage return. (The client's own trimWhitespace also drops other control bytes; this one
// keeps the mods.toml rule, in a namespace of its own so that both can be linked together.)
std::string trimWhitespace(std::string_view text);
}  // namespace toml

// The first [[mods]] table that has a "modId", as a ModInfo of the given loader; a version holding a
// "${" placeholder is replaced by the manifest version.
std::optional<ModInfo> readModsToml(std::string const& text, std::string_view manifestVersion,
                                    std::string_view loader);
// "Implementation-Version:" of META-INF/MANIFEST.MF, or the empty text.
std::string readManifestVersion(ZipArchive const& archive);

}  // namespace drovik
