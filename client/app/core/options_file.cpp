#include "client/app/core/options_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

namespace drovik {

namespace {

// An options file is a few kilobytes; anything larger than this is not one.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Reads a double the way the C library's strtod does in the C locale (leading white space, an
// optional sign, decimal or "0x" hexadecimal forms, "inf", "infinity" and "nan"), but requires the
// whole text to be used and refuses values outside the double range.
bool parseWholeDouble(std::string_view text, double& out) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    text.remove_prefix(i);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-') return false;
    std::chars_format format = std::chars_format::general;
    if (startsWithNoCase(text, "0x")) {
        std::string_view digits = text.substr(2);
        // "0x" alone, or followed by something that is no hexadecimal number, is not accepted
        // as a whole (strtod would stop after the 0).
        if (digits.empty() || digits[0] == '+' || digits[0] == '-') return false;
        text = digits;
        format = std::chars_format::hex;
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = negative ? -value : value;
    return true;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes a folder's entries durable. Failures are ignored: some file systems cannot do it.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

OptionsFile OptionsFile::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > kMaxFileSize)
        return {};
    std::string text;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxFileSize) return {};
    }
    return parse(text);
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

    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const std::string text = serialize();

    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // The bytes reach the disk before the rename, so a power loss leaves the old file or the
    // complete new one, never an empty one.
    if (!writeAll(fd, text) || ::fsync(fd) != 0) {
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) return false;
    syncFolder(folder);

    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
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
