#pragma once
// The one reader of the data tables' small JSON files (recipes, tags, loot tables, predicates).
#include <filesystem>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace drovik {

// The parsed file, or nothing when it cannot be read, is larger than 16 MiB or is not JSON.
// Never throws.
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path);

}  // namespace drovik
