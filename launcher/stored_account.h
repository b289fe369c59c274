#pragma once
// The stored account, "account.bin" in the home folder, sealed for this user by the protected
// file: the Halvenor refresh token and the game services token of the last sign-in. Its plain
// text is the full form {"access","accessAt","accessLife","refresh"} or, between the Halvenor
// sign-in and the game account, the bare refresh token.
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/zuriredev.h"

namespace launcher {

struct StoredAccount {
    std::string refresh;     // empty: no usable account
    std::string access;      // the game services token
    int64_t accessAt = 0;    // Unix seconds when `access` was obtained
    int64_t accessLife = 0;  // its lifetime in seconds
};

// The home folder's "account.bin".
std::filesystem::path accountPath();
// The stored account; no account when the file is missing, cannot be unsealed, or holds a JSON
// object without "refresh" (a damaged full form, never sent as a token). Text that is not JSON
// is a bare refresh token.
StoredAccount readAccount(const std::filesystem::path& path);
// The full form's text, and its sealed write (false when it failed).
std::string storedAccountText(const StoredAccount& account);
bool writeAccountFile(const std::filesystem::path& path, const StoredAccount& account);
// The state's "account" object: {"avatar", "hasProfile", "name", "uuid"}.
nlohmann::json accountJson(const ZuriredevAccount& account, const std::string& avatar);

}  // namespace launcher
