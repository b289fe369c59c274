#include "client/app/core/options_file.h"

#include "client/app/core/c_locale.h"
#include "client/app/core/text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace drovik {

namespace {

// An options file is a few kilobytes; anything larger than this is not one.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

// Reads a double as the C library's strtod does in the C locale (leading white space, an optional
// sign, decimal or "0x" hexadecimal forms, "inf", "infinity" and "nan"), but requires the whole
// text to be used and refuses what strtod reports as a range error: values beyond the double
// range, and results too small to be held exactly (an inexact subnormal or zero).
bool parseWholeDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double value = strtodC(text.c_str(), &end);
    if (errno == ERANGE || end != text.c_str() + text.size()) return false;
    out = value;
    return true;
}

}  // namespace

OptionsFile OptionsFile::load(const std::filesystem::path& path) {
    std::string ignored;
    return load(path, ignored);
}

OptionsFile OptionsFile::load(const std::filesystem::path& path, std::string& failure) {
    failure.clear();
    // A FIFO or device in place of the file is refused without waiting on it.
    platform::FileReadFailure why;
    auto bytes = readFileBytes(path, kMaxFileSize, &why);
    if (bytes) return parse(std::string(bytes->begin(), bytes->end()));
    switch (why.kind) {
    case platform::FileReadFailure::NotAFile:
        failure = std::string("it is ") + why.typeText;
        break;
    case platform::FileReadFailure::TooLarge:
        failure = "it is larger than " + std::to_string(kMaxFileSize) + " bytes";
        break;
    case platform::FileReadFailure::CannotOpen:
        // Nothing there (or no folder for it) is the first run, not a failure.
        if (why.error == ENOENT || why.error == ENOTDIR) break;
        [[fallthrough]];
    default:
        failure = std::error_code(why.error, std::generic_category()).message();
    }
    return {};
}

OptionsFile OptionsFile::parse(const std::string& text) {
    OptionsFile file;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        file.entries_.insert_or_assign(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
    }
    return file;
}

std::string OptionsFile::serialize() const {
    size_t size = 0;
    for (const auto& [key, value] : entries_) size += key.size() + value.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& [key, value] : entries_) {
        text += key;
        text += ':';
        text += value;
        text += '\n';
    }
    return text;
}

bool OptionsFile::save(const std::filesystem::path& path) const {
    std::error_code error;
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    // The bytes reach the disk before the rename, so a power loss leaves the old file or the
    // complete new one, never an empty one; a link at the temporary name is never followed.
    const std::string text = serialize();
    return replaceFileWhole(path, text.data(), text.size(), 0666);
}

bool OptionsFile::contains(const std::string& key) const { return entries_.count(key) != 0; }

void OptionsFile::set(const std::string& key, const std::string& value) { entries_.insert_or_assign(key, value); }

void OptionsFile::set(const std::string& key, bool value) { set(key, std::string(value ? "true" : "false")); }

void OptionsFile::set(const std::string& key, double value) {
    // "%.4f" in the C locale, cut to 63 characters as a 64-byte buffer would.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string();
    if (text.size() > 63) text.resize(63);
    set(key, text);
}

void OptionsFile::set(const std::string& key, int value) {
    char buffer[16];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    set(key, std::string(buffer, end));
}

int OptionsFile::getInt(const std::string& key, int fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    const std::string& text = it->second;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return fallback;
    return value;
}

bool OptionsFile::getBool(const std::string& key, bool fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    if (it->second == "true") return true;
    if (it->second == "false") return false;
    return fallback;
}

double OptionsFile::getDouble(const std::string& key, double fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    double value = 0;
    return parseWholeDouble(it->second, value) ? value : fallback;
}

std::string OptionsFile::getString(const std::string& key, const std::string& fallback) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? fallback : it->second;
}

}  // namespace drovik
