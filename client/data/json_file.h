#pragma once
// The one reader of the data tables' small JSON files (recipes, tags, loot tables, predicates).
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace drovik {

// The parsed file, or nothing when it cannot be read, is larger than 16 MiB, is not JSON or holds
// more than a data file's budget (kDataFileJsonBudget, which is logged with the path). Never throws.
std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path);

// A table of the downloaded data (registries.json, items.json...) parsed within a table's budget
// (kDataTableJsonBudget). Throws std::runtime_error with the library's own words for text that is
// not JSON, or "<name> holds more than 4194304 values" for a table past the budget.
nlohmann::json parseDataTable(std::string_view text, std::string_view name);
nlohmann::ordered_json parseOrderedDataTable(std::string_view text, std::string_view name);

// Whether a name from a data file or from typed text ("mineable/pickaxe") may become a file path
// below its folder: not empty, no leading "/", no empty, "." or ".." segment, no backslash and no
// NUL byte. Anything else names no file.
bool isSafeDataName(std::string_view name);

}  // namespace drovik
