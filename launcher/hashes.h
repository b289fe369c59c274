#pragma once
// SHA-1 and SHA-256 of buffers and files as lower-case hexadecimal text, and the protected
// account file: bytes sealed for this user (AES-256-GCM under the user's random key, see
// platform/data_protection.h) and written so that they are never seen half-written.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// The digest as 40 (SHA-1) or 64 (SHA-256) lower-case digits; empty when hashing failed, which
// never equals a checksum.
std::string sha1Hex(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
// The digest of a file's whole content, read in 256 KiB pieces; empty when it cannot be read.
std::string fileHashHex(const std::filesystem::path& path, bool sha256);
inline std::string fileSha1Hex(const std::filesystem::path& path) { return fileHashHex(path, false); }
inline std::string fileSha256Hex(const std::filesystem::path& path) { return fileHashHex(path, true); }

// Seals the bytes for this user and writes them to `path` (through a new "<name>.tmp", 0600,
// never through a link, synced, renamed over the file). False when sealing or writing failed;
// the old file then stays and no ".tmp" is left.
bool writeProtectedFile(const std::filesystem::path& path, std::string_view bytes);
// The bytes `writeProtectedFile` stored; no value when the file is missing, empty, unreadable,
// changed, or sealed for another user or under another key.
std::optional<std::string> readProtectedFile(const std::filesystem::path& path);

}  // namespace launcher
