#pragma once
// Signing in with a Halvenor account: the OAuth 2.0 authorisation-code flow of a desktop
// application. The address the sign-in window opens, the reading of the address Halvenor sends
// the window back to, the redemption of the code for tokens and their renewal. Every call is
// synchronous on the caller's thread and keeps nothing between calls; no failure throws.
#include <cstdint>
#include <optional>
#include <string>

#include "launcher/error.h"
#include "launcher/http.h"
#include "launcher/service_settings.h"

namespace launcher {

// What one successful token answer gives. `expiresIn` is the access token's lifetime in
// seconds as stated (3600 when not).
struct HalvenorTokens {
    std::string access;
    std::string refresh;
    int32_t expiresIn = 3600;
};

struct TokenResult {
    std::optional<HalvenorTokens> tokens;  // present exactly on success
    Error error;

    static TokenResult failure(std::string code, std::string message) {
        TokenResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};

// What the redirect carried; each text empty when it did not.
struct AuthRedirect {
    std::string code, state, error, errorDescription;
};

// The header lists of the sign-in chain, in the order sent: the token requests' form, and the
// JSON requests of Halvenor Play, PSTS and the Zuriredev login.
const HttpHeaders& formHeaders();
const HttpHeaders& jsonHeaders();

// A failed exchange with a named service: "network", "Could not reach <service>: <transport
// text>" without an answer, else "service", "<service> answered with an error (<status>)".
Error serviceError(const HttpResponse& response, const std::string& service);

// The parameters of an address that begins, byte for byte, with `redirectAddress` followed by
// "?" or "#" and at least one more character; query and fragment are both read, a later key
// replaces an earlier one. Anything else gives four empty texts.
AuthRedirect parseRedirect(const std::string& address, const std::string& redirectAddress);

class HalvenorAuth {
public:
    // An empty `clientId` means the launcher is not configured for sign-in. `http` and
    // `settings` must outlive the object.
    HalvenorAuth(HttpClient& http, const ServiceSettings& settings, std::string clientId)
        : http(http), settings(settings), clientId(std::move(clientId)) {}

    // The address for the sign-in window, carrying the caller's fresh random state.
    std::string authorizeUrl(const std::string& state) const;
    // The address at which the sign-in window stops: "https://<account host>/oauth20_desktop.srf".
    std::string redirectAddress() const;
    // The code of the redirect exchanged for tokens.
    TokenResult redeemCode(const std::string& code) const;
    // New tokens for a refresh token; a renewal without a new refresh token keeps the one given.
    // The code "invalid_grant" means the sign-in is no longer usable.
    TokenResult refresh(const std::string& refreshToken) const;
    // The reading of a successful token answer.
    static TokenResult parseTokens(const HttpResponse& response);

    HttpClient& http;
    const ServiceSettings& settings;
    const std::string clientId;

private:
    std::string endpoint(const char* path) const;
    HttpResponse postToken(const char* grant, const char* key, const std::string& value) const;
};

}  // namespace launcher
