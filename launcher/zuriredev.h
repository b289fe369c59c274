#pragma once
// The game account from Halvenor tokens: Halvenor Play user authentication, a PSTS token for the
// Zuriredev services, their login, and the player's profile (id, name, skin). Four to five HTTPS
// requests in a fixed order on the caller's thread, ending at the first failure; nothing waits,
// retries beyond the HTTP client's own, or can be cancelled mid-call.
#include <cstdint>
#include <optional>
#include <string>

#include "launcher/error.h"
#include "launcher/halvenor.h"

namespace launcher {

struct ZuriredevAccount {
    std::string accessToken;    // the Zuriredev services token the client is started with
    int32_t accessLife = 86400; // its lifetime in seconds
    bool hasProfile = false;    // both id and name given: the account owns the game
    std::string id;             // the profile's account id; empty without a profile
    std::string name;           // the player's name; empty without a profile
    std::string skinUrl;        // the chosen skin texture; empty when none is listed
};

struct AccountResult {
    std::optional<ZuriredevAccount> account;  // present exactly on success
    Error error;

    static AccountResult failure(std::string code, std::string message) {
        AccountResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};

// The refusal of PSTS named by its XErr (compared as signed 64-bit values).
Error playError(int64_t xerr, const ServiceSettings& settings);

// Uses the `http` and `settings` of `auth` and the access token of `tokens`.
AccountResult signInZuriredev(const HalvenorAuth& auth, const HalvenorTokens& tokens);

}  // namespace launcher
