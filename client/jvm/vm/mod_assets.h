#pragma once
// A mod jar as a source of the game's assets: the namespaces its "assets/" folder holds, and the
// jar opened anew for the resource manager.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/archive/zip_archive.h"

namespace drovik::jvm {

// Every distinct non-empty N, sorted, for which the jar has an entry beginning "assets/" N "/".
std::vector<std::string> assetNamespaces(ZipArchive const& jar);

// The jar at `path`, opened again, when `namespaces` is not empty; null without namespaces or when
// the file cannot be opened as a ZIP archive.
std::shared_ptr<ZipArchive> openAssetArchive(std::filesystem::path const& path,
                                             std::vector<std::string> const& namespaces);

}  // namespace drovik::jvm
