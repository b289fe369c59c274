#pragma once
#include "client/app/core/text.h"
// Where resources come from: resource packs as folders or ZIP archives, and the resource folders
// of mod jars. A source never changes after it is made and may be read from any thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "client/resources/resource_location.h"

namespace drovik {

class ZipArchive;

class ResourceSource {
public:
    virtual ~ResourceSource();
    // Whether this source holds the resource.
    virtual bool contains(const ResourceLocation& location) const = 0;
    // The resource's bytes; empty when the source does not hold it or cannot read it.
    virtual std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const = 0;
};

using ResourceSourceList = std::vector<std::shared_ptr<const ResourceSource>>;

// A pack that is a folder: a location is the file root / "assets" / namespace / path.
std::shared_ptr<const ResourceSource> makeDirectoryPack(std::filesystem::path root);

// A pack that is a ZIP archive, or a mod's jar: a location is the entry
// "assets/" + namespace + "/" + path, compared byte for byte with the archive's names.
std::shared_ptr<const ResourceSource> makeZipPack(ZipArchive archive);

// The largest resource file read (256 MiB, the same bound as readFileBytes).
inline constexpr uint64_t maxResourceFileBytes = kMaxFileBytes;

// The largest "pack.mcmeta" that is parsed (1 MiB); a larger one counts as malformed.
inline constexpr uint64_t maxPackMetadataBytes = uint64_t{1} << 20;


// Whether a location may name a resource at all: false when its namespace or path, taken as a
// relative path, is absolute, begins with a drive letter ("c:"), has a ".." component ("/" and
// the backslash both separate) or holds a NUL byte (the archive library's isSafeEntryName). No
// source and no folder holds such a location.
bool isSafeLocation(const ResourceLocation& location);

// The file of a location below a folder: folder / namespace / path, with "/" in the path acting
// as a separator. Empty for a location that is not isSafeLocation.
std::optional<std::filesystem::path> resourceFile(const std::filesystem::path& folder,
                                                  const ResourceLocation& location);

// Whether the status of the file, taken without throwing and following links, is a regular file.
bool isRegularFile(const std::filesystem::path& file);

}  // namespace drovik
