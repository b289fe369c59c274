#include "client/data/json_file.h"

#include <nlohmann/json.hpp>

#include "client/data/data_cache.h"

namespace drovik {

namespace {

// Tag, recipe and loot files are small; a bigger file is not read.
constexpr uint64_t kMaxJsonFile = uint64_t{16} << 20;

}  // namespace

std::optional<nlohmann::json> readJsonFile(const std::filesystem::path& path) {
    auto bytes = datacache::readWholeFile(path, kMaxJsonFile);
    if (!bytes) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace drovik
