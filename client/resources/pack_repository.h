#pragma once
// Every resource pack the player can select: the game's own assets ("vanilla"), the two packs
// that ship inside them ("high_contrast", "programmer_art") and each folder and ZIP file of the
// resource-pack folders ("file/" + its file name). Used on the main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/core/image.h"
#include "client/resources/resource_source.h"

namespace drovik {

class Language;

// Whether a pack fits this client's pack format; the pack list warns for every value but 0.
namespace PackCompatibility {
inline constexpr int32_t Compatible = 0;
inline constexpr int32_t TooOld = 1;       // made for an older pack format
inline constexpr int32_t TooNew = 2;       // made for a newer pack format
inline constexpr int32_t Unspecified = 3;  // no "pack.mcmeta", or one that does not say (or is malformed)
}  // namespace PackCompatibility

// The resource-pack format of this client.
inline constexpr int32_t supportedPackFormat = 97;

// Every pack keeps its icon decoded while the game runs and shows it 32 pixels a side: a pack.png
// past maxPackIconFileSide a side is refused from its header (the pack shows no icon), and a larger
// one than maxPackIconSide is kept halved until it fits, so that a few kilobytes of compressed
// picture cannot hold tens of megabytes each.
inline constexpr int32_t maxPackIconFileSide = 4096;
inline constexpr int32_t maxPackIconSide = 256;

struct PackInfo {
    std::string id;
    std::string title;
    std::string description;  // plain text; the screen breaks it into lines
    uint32_t descriptionColour = 0xff808080;  // ARGB
    bool required = false;  // cannot be deselected: "vanilla" only
    bool builtIn = false;   // comes with the game's assets
    int32_t compatibility = PackCompatibility::Unspecified;
    std::optional<Image> icon;   // the decoded "pack.png", halved to at most maxPackIconSide a side
    std::filesystem::path path;  // the folder or ZIP file of a "file/" pack; empty for built-in ones
};

class PackRepository {
public:
    using PackMap = std::map<std::string, PackInfo>;

    // The built-in packs (titles and descriptions translated through `language`), then the packs
    // of gameDir / "resourcepacks" and of each extra folder. Never fails for a bad pack.
    static PackRepository load(const Language& language, const std::filesystem::path& assetsRoot,
                               const std::filesystem::path& gameDir,
                               std::vector<std::filesystem::path> extraFolders);

    // Scans the pack folders again; true when the set of folder packs (ids, paths, descriptions)
    // changed.
    bool rescan();
    const PackInfo* find(const std::string& id) const;
    // The source serving the pack's files, or null: for "vanilla" (the base folder serves it),
    // for an unknown id, and for a pack whose folder or archive no longer opens.
    std::shared_ptr<const ResourceSource> makeSource(const std::string& id) const;

    // Ordered by byte-wise comparison of the ids: the folder packs come first.
    const PackMap& packs() const { return packs_; }
    PackMap::const_iterator begin() const { return packs_.begin(); }
    PackMap::const_iterator end() const { return packs_.end(); }

    // gameDir / "resourcepacks".
    std::filesystem::path resourcePacksFolder() const;
    // resourcePacksFolder first, then the extra folders in order.
    std::vector<std::filesystem::path> packFolders() const;

    // A PackCompatibility value for the text of a "pack.mcmeta".
    static int32_t readCompatibility(std::string_view mcmeta);
    // The pack's description from the text of a "pack.mcmeta" (a string, or the "text" of a
    // text component); empty when it has none.
    static std::string readDescription(std::string_view mcmeta);

private:
    void scanFolders();
    void add(PackInfo pack);

    PackMap packs_;
    std::filesystem::path assetsRoot_;
    std::filesystem::path gameDir_;
    std::vector<std::filesystem::path> extraFolders_;
};

}  // namespace drovik
