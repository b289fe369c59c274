#pragma once
// The one reader of the data tables' small JSON files (recipes, tags, loot tables, predicates).
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace drovik {

// The parsed file, or nothing when it cannot be read, is larger than 16 MiB or is not JSON.
// Never throws.
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path);

// Whether a name from a data file or from typed text ("mineable/pickaxe") may become a file path
// below its folder: not empty, no leading "/", no empty, "." or ".." segment, no backslash and no
// NUL byte. Anything else names no file.
bool isSafeDataName(std::string_view name);

}  // namespace drovik
