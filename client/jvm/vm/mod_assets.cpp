/*
 * Collects namespaces from entry names alone, reading no entry's contents; the archive is reopened
 * only for a non-empty namespace list.
 */
#include "client/jvm/vm/mod_assets.h"

#include <set>
#include <string_view>

namespace drovik::jvm {

std::vector<std::string> assetNamespaces(ZipArchive const& jar) {
    constexpr std::string_view kAssets = "assets/";
    std::set<std::string> found;
    for (auto const& [name, entry] : jar.entries()) {
        if (!name.starts_with(kAssets)) continue;
        size_t slash = name.find('/', kAssets.size());
        // Skips files directly under the folder, such as "assets/a.txt", and the empty name in
        // "assets//x". For "assets/foo/b.png" the slash is at 10, giving substr(7, 3), "foo".
        if (slash == std::string::npos || slash == kAssets.size()) continue;
        found.insert(name.substr(kAssets.size(), slash - kAssets.size()));
    }
    return {found.begin(), found.end()};
}

std::shared_ptr<ZipArchive> openAssetArchive(std::filesystem::path const& path,
                                             std::vector<std::string> const& namespaces) {
    // Tested first, so a jar without assets costs no file access.
    if (namespaces.empty()) return nullptr;
    auto jar = ZipArchive::open(path);
    if (!jar) return nullptr;
    return std::make_shared<ZipArchive>(std::move(*jar));
}

}  // namespace drovik::jvm
