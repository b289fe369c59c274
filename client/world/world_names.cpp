#include "client/world/world_names.h"

#include <charconv>
#include <random>
#include <system_error>

#include "client/app/core/text.h"

namespace drovik {
namespace fs = std::filesystem;

namespace {

// Folder names stay well below the 255-byte limit of common file systems, leaving room for " (n)".
constexpr size_t kMaxFolderNameBytes = 200;

bool isReservedDeviceName(const std::string& name) {
    // The part before the first full stop decides (as the file system of the game's home does);
    // full stops are already replaced here, so it is the whole name.
    const std::string upper = [&] {
        std::string u = name;
        for (char& c : u)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return u;
    }();
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CLOCK$") return true;
    if (upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
        upper[3] >= '1' && upper[3] <= '9')
        return true;
    return false;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
void cutAtCharacter(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    size_t end = limit;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

bool entryExists(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    // An unreadable status counts as taken: never hand out a name we cannot check.
    if (ec) return ec != std::errc::no_such_file_or_directory;
    return status.type() != fs::file_type::not_found;
}

}  // namespace

std::string folderNameOf(const fs::path& folder) {
    fs::path name = folder.filename();
    if (name.empty()) name = folder.parent_path().filename();
    return lossyUtf8(name.native());
}

std::optional<std::string> worldFolderNameFor(const fs::path& savesFolder, std::string_view worldName) {
    std::string name;
    for (char c : lossyUtf8(worldName)) {
        const auto b = static_cast<uint8_t>(c);
        switch (c) {
        case '.': case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '`': case '|':
            name.push_back('_');
            break;
        default:
            name.push_back(b < 32 ? '_' : c);
        }
    }
    if (name.empty()) return std::nullopt;
    if (isReservedDeviceName(name)) name = "_" + name + "_";
    cutAtCharacter(name, kMaxFolderNameBytes);
    if (name.empty()) return std::nullopt;

    std::string candidate = name;
    for (int n = 1; entryExists(savesFolder / pathFromUtf8(candidate)); ++n) {
        if (n > 100000) return std::nullopt;
        std::string number;
        number.resize(12);
        auto r = std::to_chars(number.data(), number.data() + number.size(), n);
        number.resize(static_cast<size_t>(r.ptr - number.data()));
        candidate = name + " (" + number + ")";
    }
    return candidate;
}

int64_t seedFromText(std::string_view seedText) {
    const std::string text = trimWhitespace(seedText);
    if (text.empty()) {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device()};
        std::mt19937_64 generator(seq);
        return static_cast<int64_t>(generator());
    }
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    // from_chars takes '-' but not '+'; neither sign may be followed by another.
    if (!digits.empty() && digits.front() != '+' && !(text.front() == '+' && digits.front() == '-')) {
        int64_t value = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
        if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) return value;
    }
    // The hash the game uses for text seeds: 31 * h + c over the UTF-16 code units, as 32 bits.
    uint32_t hash = 0;
    for (char16_t unit : utf8ToWide(text)) hash = hash * 31u + static_cast<uint32_t>(unit);
    return static_cast<int64_t>(static_cast<int32_t>(hash));
}

}  // namespace drovik
