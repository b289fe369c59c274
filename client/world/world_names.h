#pragma once
// Names and seeds of new worlds: the folder name made from a typed world name, and the 64-bit
// seed made from the typed seed text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/core/text.h"

namespace drovik {

// A folder name made from a world name (UTF-8) that names no entry of the saves folder yet:
// control characters and . " * / : < > ? \ ` | become '_', device names (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, CLOCK$) are wrapped in '_', and " (n)" is appended while the name is taken.
// Empty when no usable name can be made (an empty name).
std::optional<std::string> worldFolderNameFor(const std::filesystem::path& savesFolder, std::string_view worldName);

// The seed of the create-world screen: the trimmed text as a decimal 64-bit number (optional
// leading '+' or '-'); empty text gives a fresh random number; any other text its hash.
int64_t seedFromText(std::string_view seedText);


// The last component of a path as UTF-8, ill-formed bytes replaced by U+FFFD.
std::string folderNameOf(const std::filesystem::path& folder);

}  // namespace drovik
