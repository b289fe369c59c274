#pragma once
// The demo asset tree's language side: the assets folder's "pack.mcmeta" (the demo pack's
// description and the list of languages), the English texts of the pack list, a German
// translation, and the "pack.png" icon of the built-in pack beside the assets folder.
#include <filesystem>

namespace drovik::demo {

// Writes into `assetsRoot` (the folder that holds "zuriredev/"): "pack.mcmeta",
// "zuriredev/lang/de_de.json", and the pack-list and command texts added to "zuriredev/lang/en_us.json"
// (created when missing; keys already there are kept). Writes "pack.png" into the parent of
// `assetsRoot`. Files whose contents would not change are left alone. Returns false when a file
// could not be written.
bool writeDemoLanguage(const std::filesystem::path& assetsRoot);

}  // namespace drovik::demo
