/*
 * Signs a user in to Halvenor with the OAuth authorization code flow and renews the sign-in later.
 * authorizeUrl gives the page to open, parseRedirect picks the code and state out of the address
 * the browser ends on, and redeemCode trades the code for tokens; refresh does the same with a
 * stored refresh token. Both go through postToken and parseTokens. The state is only handed back,
 * so comparing it with the one sent is up to the caller. Failures come back as an error code with
 * a sentence to show.
 */
#include "launcher/halvenor.h"

#include <nlohmann/json.hpp>

#include "launcher/json_read.h"

namespace launcher {
namespace {

using json = nlohmann::json;

// No answer from the token endpoint.
TokenResult unreachable(const HttpResponse& response) {
    // Called only for status 0, so serviceError gives its "network" form here.
    Error e = serviceError(response, "Halvenor");
    return TokenResult::failure(std::move(e.code), std::move(e.message));
}

}  // namespace

const HttpHeaders& formHeaders() {
    // Built once on first use, which C++ makes thread-safe, and shared from then on, so callers
    // may keep the reference.
    static const HttpHeaders headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    return headers;
}

const HttpHeaders& jsonHeaders() {
    static const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    return headers;
}

Error serviceError(const HttpResponse& response, const std::string& service) {
    if (response.status == 0) return {"network", "Could not reach " + service + ": " + response.error};
    return {"service", service + " answered with an error (" + std::to_string(response.status) + ")"};
}

AuthRedirect parseRedirect(const std::string& address, const std::string& redirectAddress) {
    AuthRedirect out;
    const size_t start = redirectAddress.size();
    // At least a separator and one more character must follow the redirect address. Any other
    // address gives an empty result, which means that the sign-in has not come back yet.
    if (address.compare(0, start, redirectAddress) != 0 || address.size() < start + 2) return out;
    // Without this test a longer path that merely begins like the redirect address would match.
    if (address[start] != '?' && address[start] != '#') return out;
    size_t at = start + 1;
    while (at <= address.size()) {
        // A "#" separates like "&", so the query and the fragment are read as one list. After the
        // last segment `at` becomes size + 1, which ends the loop.
        size_t end = address.find_first_of("&#", at);
        if (end == std::string::npos) end = address.size();
        const std::string_view segment(address.data() + at, end - at);
        at = end + 1;
        if (segment.empty()) continue;
        const size_t equals = segment.find('=');
        const std::string key = urlDecode(segment.substr(0, equals));
        // A segment without "=" is a key with an empty value: substr(0, npos) takes it whole.
        // Splitting comes before decoding, so an encoded "&" or "=" stays inside its value. When a
        // key is repeated, the last one counts.
        std::string value = equals == std::string_view::npos ? std::string() : urlDecode(segment.substr(equals + 1));
        if (key == "code") out.code = std::move(value);
        else if (key == "state") out.state = std::move(value);
        else if (key == "error") out.error = std::move(value);
        else if (key == "error_description") out.errorDescription = std::move(value);
    }
    return out;
}

std::string HalvenorAuth::endpoint(const char* path) const { return "https://" + settings.halvenorAccountHost + path; }

// authorizeUrl and postToken both take the address from here, because OAuth requires the token
// request to repeat the redirect address of the authorization request exactly.
std::string HalvenorAuth::redirectAddress() const { return endpoint("/oauth20_desktop.srf"); }

std::string HalvenorAuth::authorizeUrl(const std::string& state) const {
    return endpoint("/oauth20_authorize.srf") + "?" +
           formEncode({{"client_id", clientId},
                       {"response_type", "code"},
                       {"redirect_uri", redirectAddress()},
                       {"scope", settings.signInScope},
                       {"state", state}});
}

// Expects the body of a successful answer. Only the access token is required: a missing lifetime
// becomes 3600 seconds, and a missing refresh token stays empty, which refresh then fills in.
TokenResult HalvenorAuth::parseTokens(const HttpResponse& response) {
    const json answer = parseJson(response.body);
    if (!answer.is_object()) return TokenResult::failure("bad_response", "Halvenor's answer was not understood.");
    HalvenorTokens tokens;
    tokens.access = jsonString(answer, "access_token");
    tokens.refresh = jsonString(answer, "refresh_token");
    tokens.expiresIn = jsonInt32(answer, "expires_in", 3600);
    if (tokens.access.empty()) return TokenResult::failure("bad_response", "Halvenor's answer had no access token.");
    TokenResult r;
    r.tokens = std::move(tokens);
    return r;
}

// The POST of a token request: the grant, the application id, the grant's own pair, the
// redirect address and the scope, in this order.
HttpResponse HalvenorAuth::postToken(const char* grant, const char* key, const std::string& value) const {
    return http.post(endpoint("/oauth20_token.srf"), formHeaders(),
                     formEncode({{"grant_type", grant},
                                 {"client_id", clientId},
                                 {key, value},
                                 {"redirect_uri", redirectAddress()},
                                 {"scope", settings.signInScope}}),
                     kSmallJsonAnswerBytes);
}

TokenResult HalvenorAuth::redeemCode(const std::string& code) const {
    // Checked before any request is made, so a build without an application id sends nothing.
    if (clientId.empty())
        return TokenResult::failure("not_configured", "This build of the launcher has no Halvenor application id, so it "
                                                      "cannot sign anyone in. See launcher/README.md.");
    const HttpResponse response = postToken("authorization_code", "code", code);
    if (response.status == 0) return unreachable(response);
    if (response.status >= 200 && response.status <= 299) return parseTokens(response);
    const json answer = parseJson(response.body);
    const std::string error = jsonString(answer, "error");
    const std::string description = jsonString(answer, "error_description");
    std::string message = "Halvenor did not accept the sign-in";
    message += error.empty() ? "." : " (" + error + ")";
    // The server's text is cut to 200 bytes to keep the message short. With both fields present it
    // reads like "Halvenor did not accept the sign-in (invalid_grant): ...".
    if (!description.empty()) message += ": " + description.substr(0, 200);
    return TokenResult::failure("service", std::move(message));
}

TokenResult HalvenorAuth::refresh(const std::string& refreshToken) const {
    if (clientId.empty()) return TokenResult::failure("not_configured", "No Halvenor application id.");
    const HttpResponse response = postToken("refresh_token", "refresh_token", refreshToken);
    if (response.status == 0) return unreachable(response);
    if (response.status >= 200 && response.status <= 299) {
        TokenResult r = parseTokens(response);
        // A server may leave the refresh token out when the old one stays valid. Keeping the old
        // one here means the caller can store the result as it is without losing the means to
        // renew.
        if (r.tokens && r.tokens->refresh.empty()) r.tokens->refresh = refreshToken;
        return r;
    }
    const std::string error = jsonString(parseJson(response.body), "error");
    // Both words mean that only a new sign-in helps, so they share one code. Other refusals become
    // "service", which lets a caller keep the stored sign-in and try again later.
    if (error == "invalid_grant" || error == "interaction_required")
        return TokenResult::failure("invalid_grant", "Your sign-in has expired. Please sign in again.");
    return TokenResult::failure("service", "Halvenor refused to renew the sign-in (" + std::to_string(response.status) + ").");
}

}  // namespace launcher
