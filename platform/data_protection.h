#pragma once
// Secrets at rest for the client and the launcher (chat keys, the account file): AES-256-GCM
// under a random key of this user, kept in a key file of its own.
//
// The key file holds "DPK1" and 32 random bytes. It is made on the first `protectData`, 0600 in a
// folder made 0700, and is used only while it is a regular file (never through a link) that
// belongs to the user and that no one else may read or write, in a folder no one else may write.
// Sealed data is "DPG1", a 12-byte random nonce, the cipher text and the 16-byte tag; the purpose
// text is authenticated with it, so data sealed for one purpose never opens for another. Anything
// that was changed, sealed under another key or for another purpose does not open.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::platform {

// The user's key file: "protection.key" in the "keys" folder of the per-user folder
// (perUserFolder()); empty when that folder is not known.
std::optional<std::filesystem::path> defaultProtectionKeyFile();

// Seals `plain` for `purpose` under the key of `keyFile`, making the key file (and its folder)
// when there is none. Empty when the key cannot be made or read or the library fails; `failure`
// then gets a sentence (never holding the data).
std::optional<std::vector<uint8_t>> protectData(const std::vector<uint8_t>& plain, std::string_view purpose,
                                                const std::filesystem::path& keyFile, std::string* failure = nullptr);
// Opens what `protectData` sealed with the same purpose and key file. Never makes a key: empty
// when there is no usable key file or the data does not open.
std::optional<std::vector<uint8_t>> unprotectData(const std::vector<uint8_t>& sealed, std::string_view purpose,
                                                  const std::filesystem::path& keyFile);

// The same under the user's key file (empty when it is not known).
std::optional<std::vector<uint8_t>> protectData(const std::vector<uint8_t>& plain, std::string_view purpose,
                                                std::string* failure = nullptr);
std::optional<std::vector<uint8_t>> unprotectData(const std::vector<uint8_t>& sealed, std::string_view purpose);

// Makes `folder` (its parents as usual) and leaves it 0700. False when it cannot be made, or
// when what stands there is a link, not a folder or another user's.
bool makePrivateFolder(const std::filesystem::path& folder);

}  // namespace drovik::platform
