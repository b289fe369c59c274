/*
 * Turns the text typed for a new world into a folder name and a 64-bit seed. The name is cleaned,
 * wrapped if it is a device name, split from a trailing counter and cut to length; candidates are
 * then probed in turn until one looks free. Nothing is created here, so the answer holds only for
 * the moment of the probe. The seed side parses a decimal number and falls back on hashing the
 * text.
 */
#include "client/world/world_names.h"

#include <system_error>
#include <vector>

#include "client/app/core/text.h"

namespace drovik {
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFolderNameCodePoints = 255;
constexpr int64_t kMaxCandidates = 100000;
constexpr size_t kMaxCounterDigits = 9;

bool replacedInFolderNames(char32_t c) {
    switch (c) {
    case '.': case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '`': case '|':
        return true;
    default:
        return c < 0x20;
    }
}

// Compares the whole name, so "con" matches but "console" does not; "COM0" does not match either,
// since the digit must be 1 to 9.
bool isReservedDeviceName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "COM" || upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CLOCK$")
        return true;
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

// Takes a trailing " (n)" off the name into `counter`. False when the parentheses hold nothing
// or more than nine digits: no name can be made then.
bool takeCounter(std::string& name, int64_t& counter) {
    counter = 0;
    if (name.empty() || name.back() != ')') return true;
    const size_t open = name.rfind('(', name.size() - 1);
    // Only a parenthesis after a space counts: "World(2)" keeps its text, while "World (2)"
    // becomes "World" with counter 2.
    if (open == std::string::npos || open == 0 || name[open - 1] != ' ') return true;
    const std::string_view digits = std::string_view(name).substr(open + 1, name.size() - open - 2);
    for (char c : digits)
        if (c < '0' || c > '9') return true;
    // Nine digits cap the counter at 999999999, far from overflowing the sum here or the caller's
    // upper bound.
    if (digits.empty() || digits.size() > kMaxCounterDigits) return false;
    for (char c : digits) counter = counter * 10 + (c - '0');
    name.resize(open - 1);
    return true;
}

fs::file_type statusType(const fs::path& path) {
    std::error_code ignored;
    return fs::status(path, ignored).type();
}

}  // namespace

std::string folderNameOf(const fs::path& folder) {
    fs::path name = folder.filename();
    // A path ending in a separator has an empty filename; its parent then carries the name.
    if (name.empty()) name = folder.parent_path().filename();
    return lossyUtf8(name.native());
}

std::optional<std::string> worldFolderNameFor(const fs::path& savesFolder, std::string_view worldName) {
    return worldFolderNameFor(savesFolder, worldName, statusType);
}

std::optional<std::string> worldFolderNameFor(const fs::path& savesFolder, std::string_view worldName,
                                              const FolderProbe& probe) {
    // Well-formed first, so that every candidate converts to a path.
    std::vector<char32_t> codePoints = decodeUtf8(lossyUtf8(worldName));
    for (char32_t& c : codePoints)
        if (replacedInFolderNames(c)) c = U'_';
    std::string name = encodeUtf8(codePoints.data(), codePoints.size());
    // An empty name would probe the saves folder itself.
    if (name.empty()) return std::nullopt;
    if (isReservedDeviceName(name)) name = "_" + name + "_";

    int64_t start = 0;
    if (!takeCounter(name, start)) return std::nullopt;
    codePoints = decodeUtf8(name);
    // Cutting decoded code points cannot split a multi-byte character. A counter suffix comes on
    // top of these 255.
    if (codePoints.size() > kMaxFolderNameCodePoints) name = encodeUtf8(codePoints.data(), kMaxFolderNameCodePoints);

    for (int64_t counter = start; counter < start + kMaxCandidates; ++counter) {
        const std::string candidate = counter == 0 ? name : name + " (" + std::to_string(counter) + ")";
        const fs::file_type type = probe(savesFolder / pathFromUtf8(candidate));
        if (type == fs::file_type::not_found || type == fs::file_type::none) return candidate;
    }
    return std::nullopt;
}

int64_t seedFromText(std::string_view seedText, std::mt19937_64& generator) {
    const std::string text = trimWhitespace(seedText);
    if (text.empty()) return static_cast<int64_t>(generator());

    const bool negative = text[0] == '-';
    // A lone sign is not skipped, so the loop meets it as a non-digit and the text is hashed.
    const size_t first = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    bool number = true;
    uint64_t value = 0;
    for (size_t i = first; i < text.size() && number; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            number = false;
            break;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        // Checks value * 10 + digit against the limit before it can overflow. For
        // 9223372036854775808 without a sign, the last step finds 922337203685477579 below
        // 922337203685477580 and rejects the number.
        if ((limit - digit) / 10 < value) number = false;
        else value = value * 10 + digit;
    }
    // Negating as unsigned lets -9223372036854775808 through, whose magnitude does not fit
    // int64_t.
    if (number) return static_cast<int64_t>(negative ? uint64_t{0} - value : value);

    // The Java string hash of the text: 31 * h + c over its UTF-16 code units, as 32 bits.
    uint32_t hash = 0;
    for (char16_t unit : utf8ToWide(text)) hash = hash * 31u + static_cast<uint32_t>(unit);
    return static_cast<int64_t>(static_cast<int32_t>(hash));
}

}  // namespace drovik
