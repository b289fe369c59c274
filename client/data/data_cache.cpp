/*
 * Gives the data caches their file access: stamping a source file, reading it whole and replacing
 * a finished cache, with file-system errors turned into empty or ignored results.
 */
#include "client/data/data_cache.h"

#include "client/app/core/text.h"

namespace drovik::datacache {

namespace fs = std::filesystem;

std::optional<FileStamp> fileStamp(const fs::path& path) {
    std::error_code ec;
    // Each query can fail by itself, for instance when the file vanishes in between, so a partial
    // stamp is never returned.
    if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    const fs::file_time_type time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(size), static_cast<int64_t>(time.time_since_epoch().count())};
}

std::optional<std::vector<uint8_t>> readWholeFile(const fs::path& path, uint64_t limit) {
    return readFileBytes(path, limit);
}

void replaceFile(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    replaceFileWhole(folder / name, bytes.data(), bytes.size());
}

std::string pathText(const fs::path& path) { return path.string(); }

}  // namespace drovik::datacache
