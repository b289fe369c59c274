#include <algorithm>

#include "client/resources/resource_source.h"
#include "common/archive/zip_archive.h"

namespace drovik {

namespace {

class ZipPack final : public ResourceSource {
public:
    explicit ZipPack(ZipArchive archive) : archive(std::move(archive)) {}

    bool contains(const ResourceLocation& location) const override {
        return names(location) && archive.contains(entryName(location));
    }

    std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const override {
        if (!names(location)) return std::nullopt;
        return archive.read(entryName(location));
    }

private:
    // A location with an unsafe path names nothing, and neither does one that would match a
    // directory entry ("assets/zuriredev/"): as in a folder pack, a folder is no resource.
    static bool names(const ResourceLocation& location) {
        return isSafeLocation(location) && !location.path.empty() && location.path.back() != '/';
    }

    // Compared byte for byte: "Assets/" or a name in other letter case does not match.
    static std::string entryName(const ResourceLocation& location) {
        std::string name;
        name.reserve(7 + location.ns.size() + 1 + location.path.size());
        name += "assets/";
        name += location.ns;
        name += '/';
        name += location.path;
        return name;
    }

    ZipArchive archive;
};

}  // namespace

std::shared_ptr<const ResourceSource> makeZipPack(ZipArchive archive) {
    // A pack's entries are bounded like the files of a folder pack.
    archive.setEntrySizeLimit(std::min(archive.entrySizeLimit(), maxResourceFileBytes));
    return std::make_shared<ZipPack>(std::move(archive));
}

}  // namespace drovik
