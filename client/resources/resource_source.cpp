#include "client/resources/resource_source.h"

#include "common/archive/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace drovik {

namespace {

// A namespace or path names something inside its folder when it is empty or passes the archive
// library's check of entry names: not absolute, no drive letter, no ".." component (with "/" or a
// backslash as separator), no NUL byte. An empty text adds no component (":x" is the file x of the folder).
bool safeRelative(std::string_view text) { return text.empty() || isSafeEntryName(text); }

// Names are taken as they are. On a case-insensitive file system (Windows) a folder pack would
// match a location in any letter case; this file system is case-sensitive, so a folder pack
// matches only the exact spelling, as a ZIP pack does.
class DirectoryPack final : public ResourceSource {
public:
    explicit DirectoryPack(std::filesystem::path root) : assets(std::move(root) / "assets") {}

    bool contains(const ResourceLocation& location) const override {
        auto file = resourceFile(assets, location);
        return file && isRegularFile(*file);
    }

    std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const override {
        auto file = resourceFile(assets, location);
        if (!file) return std::nullopt;
        return readFileBytes(*file);
    }

private:
    std::filesystem::path assets;
};

}  // namespace

ResourceSource::~ResourceSource() = default;

std::shared_ptr<const ResourceSource> makeDirectoryPack(std::filesystem::path root) {
    return std::make_shared<DirectoryPack>(std::move(root));
}

bool isSafeLocation(const ResourceLocation& location) {
    return safeRelative(location.ns) && safeRelative(location.path);
}

std::optional<std::filesystem::path> resourceFile(const std::filesystem::path& folder,
                                                  const ResourceLocation& location) {
    if (!isSafeLocation(location)) return std::nullopt;
    return folder / location.ns / location.path;
}

bool isRegularFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::status(file, error));
}


}  // namespace drovik
