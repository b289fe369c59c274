#include "client/data/data_cache.h"

#include <cstdio>
#include <fstream>

namespace drovik::datacache {

namespace fs = std::filesystem;

std::optional<FileStamp> fileStamp(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    const fs::file_time_type time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(size), static_cast<int64_t>(time.time_since_epoch().count())};
}

std::optional<std::vector<uint8_t>> readWholeFile(const fs::path& path, uint64_t limit) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff end = in.tellg();
    if (end < 0 || static_cast<uint64_t>(end) > limit) return std::nullopt;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), end)) return std::nullopt;
    return bytes;
}

void replaceFile(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path target = folder / name;
    const fs::path temporary = folder / (name + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) return;
    }
    fs::rename(temporary, target, ec);
    if (ec) fs::remove(temporary, ec);
}

std::string pathText(const fs::path& path) { return path.string(); }

}  // namespace drovik::datacache
