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

bool isSafeDataName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view segment = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace drovik
