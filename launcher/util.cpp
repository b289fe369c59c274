/*
 * Holds the launcher's shared helpers for its home folder, text conversion, random names,
 * whole-file access and opening addresses. They keep no state between calls. Failure is told in
 * different ways: the text conversions return an empty string, the file functions return false,
 * and homeDir and randomHex throw.
 */
#include "launcher/util.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <sys/random.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/heap.h"
#include "platform/process.h"
#include "platform/utf8.h"

namespace launcher {
namespace fs = std::filesystem;

// An empty DROVIK_LAUNCHER_HOME counts as not set, so the per-user folder is tried next.
fs::path homeDir() {
    const char* chosen = std::getenv("DROVIK_LAUNCHER_HOME");
    if (chosen && *chosen) return fs::path(chosen);
    if (auto perUser = drovik::platform::perUserFolder()) return *perUser;
    throw std::runtime_error(
        "The launcher has no home folder: LOCALAPPDATA, XDG_DATA_HOME and HOME are not set and the account has "
        "no home folder.");
}

bool keepFreedHeap() { return drovik::platform::keepFreedMemory(size_t{4} << 20, size_t{32} << 20); }

// An unpaired surrogate makes the whole result empty instead of being replaced, so a caller that
// must tell this from empty input has to check the input.
std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
            // Each surrogate carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. The ++i consumes the second unit, which the test above has proved
            // to be there.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The reverse of toUtf8, with the same rule that one invalid sequence empties the whole result.
std::u16string toWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const drovik::platform::Utf8Step step = drovik::platform::readUtf8Step(text, i);
        if (!step.valid) return {};
        const char32_t c = step.codePoint;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give D83D and its lower ten
            // bits 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        i += step.length;
    }
    return out;
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 letters pass through
// untouched.
std::string toLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string toHex(const void* bytes, size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    // Unsigned bytes keep the shift within 0 to 15; a negative char would index outside the
    // digits.
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 0x0F];
    }
    return out;
}

// n counts bytes, not digits: randomHex(6) returns 12 characters.
std::string randomHex(size_t n) {
    std::string bytes(n, '\0');
    size_t filled = 0;
    while (filled < n) {
        const ssize_t got = ::getrandom(bytes.data() + filled, n - filled, 0);
        // getrandom may be interrupted by a signal or deliver fewer bytes than asked, so the loop
        // retries or goes on from what is filled. A result of 0 is raised as EIO, as it would
        // otherwise loop for ever.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::system_error(got < 0 ? errno : EIO, std::generic_category(), "getrandom");
        filled += static_cast<size_t>(got);
    }
    return toHex(bytes.data(), n);
}

// On failure `out` keeps its former content.
bool readFile(const fs::path& path, std::string& out) {
    auto bytes = drovik::platform::readFileBytes(path);
    if (!bytes) return false;
    out.assign(bytes->begin(), bytes->end());
    return true;
}

bool writeFileAtomic(const fs::path& path, std::string_view bytes, unsigned mode) {
    std::error_code ignored;
    // An error here is dropped on purpose, as the caller learns the outcome from the write that
    // follows.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
    return drovik::platform::replaceFileWhole(path, bytes.data(), bytes.size(), mode);
}

bool isSafeHttpsUrl(std::string_view text) {
    // Nine characters are the 8 of the scheme plus at least one more. The scheme must be in lower
    // case, which hostOf in the service settings also expects.
    if (text.size() < 9 || text.size() > 2048 || !text.starts_with("https://")) return false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>') return false;
    }
    return true;
}

void openInBrowser(const std::string& address) {
    // The variable's mere presence counts, even when empty. This comes before the address check,
    // so a refused address is logged too.
    if (std::getenv("DROVIK_LAUNCHER_NO_BROWSER")) {
        log("would open " + address);
        return;
    }
    if (!isSafeHttpsUrl(address)) return;
    drovik::platform::startDetached({"xdg-open", address});
}

void openPath(const fs::path& path) { drovik::platform::startDetached({"xdg-open", path.string()}); }

}  // namespace launcher
