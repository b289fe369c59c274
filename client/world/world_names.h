#pragma once
// Names and seeds of new worlds: the folder name made from a typed world name, and the 64-bit
// seed made from the typed seed text.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace drovik {

// What a name's probe sees in the saves folder: not_found, or none when the probe itself failed,
// leaves the name free.
using FolderProbe = std::function<std::filesystem::file_type(const std::filesystem::path&)>;

// A folder name made from a world name (UTF-8; ill-formed bytes read as U+FFFD) that names no
// entry of the saves folder when it was probed:
// - code points below 0x20 and . " * / : < > ? \ ` | become '_';
// - the device names CON, PRN, AUX, NUL, COM, COM1-9, LPT1-9 and CLOCK$ (in any case) are wrapped
//   in '_';
// - a trailing " (n)" of up to nine digits is taken off and probing starts at n;
// - the name keeps its first 255 code points;
// - the first free of name, "name (n)", "name (n+1)", ... (counter 0 is the bare name).
// Empty for an empty name, " ()", a counter of ten or more digits, or 100000 taken candidates. The probe is
// std::filesystem::status's type unless one is given.
std::optional<std::string> worldFolderNameFor(const std::filesystem::path& savesFolder, std::string_view worldName);
std::optional<std::string> worldFolderNameFor(const std::filesystem::path& savesFolder, std::string_view worldName,
                                              const FolderProbe& probe);

// The seed of the create-world screen. The text trimmed of bytes up to 0x20:
// - empty: one draw of the generator (the only case that advances it);
// - a decimal number in the 64-bit range, with an optional '+' or '-' before at least one digit:
//   that number;
// - anything else: the 32-bit Java string hash of the trimmed text, sign-extended.
int64_t seedFromText(std::string_view seedText, std::mt19937_64& generator);

// The last component of a path as UTF-8, ill-formed bytes replaced by U+FFFD.
std::string folderNameOf(const std::filesystem::path& folder);

}  // namespace drovik
