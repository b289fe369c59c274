/*
 * Turns a Halvenor access token into a game account through a chain of JSON requests in which each
 * answer feeds the next. The user token and hash come first, the PSTS token is obtained with the
 * user token, the services login combines the hash with the PSTS token, and the profile is read
 * with the access token from that login. The steps share nothing but these local values, so their
 * order cannot change. The first refusal or unusable answer returns at once with a code and a
 * message, except that a 404 for the profile still counts as success.
 */
#include "launcher/zuriredev.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "launcher/json_read.h"
#include "launcher/json_text.h"

namespace launcher {
namespace {

using json = nlohmann::json;

const char* const kPlay = "Halvenor Play";
const char* const kZuriredev = "the Zuriredev service";

// Only 2xx passes, so a status of 0 or a redirect such as 302 is handled as a failure.
bool success(const HttpResponse& r) { return r.status >= 200 && r.status <= 299; }

AccountResult failed(Error e) { return AccountResult::failure(std::move(e.code), std::move(e.message)); }

AccountResult playNotUnderstood() { return AccountResult::failure("bad_response", "Halvenor Play's answer was not understood."); }

// The user hash: the "uhs" of the first element of "DisplayClaims"."xui".
std::string userHash(const json& answer) {
    const auto claims = answer.find("DisplayClaims");
    if (claims == answer.end() || !claims->is_object()) return {};
    const auto xui = claims->find("xui");
    // The empty check has to come before front(), which is undefined on an empty array.
    if (xui == claims->end() || !xui->is_array() || xui->empty()) return {};
    return jsonString(xui->front(), "uhs");
}

// The first listed skin with an address, replaced by a later one only when that one is active.
std::string chooseSkin(const json& profile) {
    const auto skins = profile.find("skins");
    if (skins == profile.end() || !skins->is_array()) return {};
    std::string chosen;
    for (const json& skin : *skins) {
        if (!skin.is_object()) continue;
        std::string url = jsonString(skin, "url");
        if (url.empty()) continue;
        // With skins A (inactive), B (active) and C (inactive), A is taken first, B replaces it
        // and C is passed over. If several are active, the last of them wins.
        if (chosen.empty() || jsonString(skin, "state") == "ACTIVE") chosen = std::move(url);
    }
    return chosen;
}

}  // namespace

Error playError(int64_t xerr, const ServiceSettings& settings) {
    // The codes are above 2147483647, the largest signed 32-bit value, so they have to stay 64-bit
    // from the answer to this switch.
    switch (xerr) {
    case 2148916233:
        return {"play_no_account", "This Halvenor account has no Halvenor Play profile yet. Sign in once at " +
                                       settings.playWebsiteDomain + " to create one, then try again."};
    case 2148916235: return {"play_region", "Halvenor Play is not available in this account's country or region."};
    case 2148916236:
    case 2148916237:
        return {"play_adult", "This account needs adult verification on the Halvenor Play site before it can be used."};
    case 2148916238:
        return {"play_child", "This is a child account. An adult has to add it to a Halvenor family before it can play online."};
    default: return {"play_denied", "Halvenor Play refused this account (error " + std::to_string(xerr) + ")."};
    }
}

AccountResult signInZuriredev(const HalvenorAuth& auth, const HalvenorTokens& tokens) {
    HttpClient& http = auth.http;
    const ServiceSettings& s = auth.settings;
    const std::string& token = tokens.access;

    // 1-2. Halvenor Play user authentication, the ticket with each prefix until one is taken.
    std::vector<std::string> tickets;
    // A token that already carries a prefix is sent once as it is. Otherwise "abc" gives "d=abc"
    // and then "t=abc".
    if (token.size() >= 2 && (token.compare(0, 2, "d=") == 0 || token.compare(0, 2, "t=") == 0)) tickets = {token};
    else tickets = {"d=" + token, "t=" + token};
    HttpResponse user;
    for (const std::string& ticket : tickets) {
        // nlohmann/json makes an object of a braced list whose elements are all pairs starting
        // with a string, so this is one object with a nested "Properties" object.
        const json body = {{"Properties", {{"AuthMethod", "RPS"}, {"RpsTicket", ticket}, {"SiteName", s.playAuthHost}}},
                           {"RelyingParty", s.playRelyingParty},
                           {"TokenType", "JWT"}};
        user = http.post("https://" + s.playAuthHost + "/user/authenticate", jsonHeaders(), jsonText(body),
                         kSmallJsonAnswerBytes);
        // Another prefix is worth trying only after a refusal: a 401 for "d=" moves on to "t=",
        // while a 503 or a status of 0 ends the loop. `user` keeps the last answer, and the check
        // below reports that one.
        if (user.status == 0 || user.status >= 500 || success(user)) break;
    }
    if (!success(user)) return failed(serviceError(user, kPlay));
    const json userAnswer = parseJson(user.body);
    if (!userAnswer.is_object()) return playNotUnderstood();
    const std::string userToken = jsonString(userAnswer, "Token");
    const std::string hash = userHash(userAnswer);
    // Both values are needed later: the token goes into "UserTokens" of the PSTS request and the
    // hash into the login's identity token.
    if (userToken.empty() || hash.empty()) return playNotUnderstood();

    // 3. PSTS.
    const json pstsBody = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", json::array({userToken})}}},
                           {"RelyingParty", s.zuriredevRelyingParty},
                           {"TokenType", "JWT"}};
    const HttpResponse psts =
        http.post("https://" + s.pstsHost + "/psts/authorize", jsonHeaders(), jsonText(pstsBody), kSmallJsonAnswerBytes);
    // Parsed before the status is looked at, because a 401 carries its "XErr" in the JSON body
    // too.
    const json pstsAnswer = parseJson(psts.body);
    std::string pstsToken;
    if (success(psts)) {
        pstsToken = jsonString(pstsAnswer, "Token");
        if (!pstsAnswer.is_object() || pstsToken.empty()) return playNotUnderstood();
    } else {
        if (psts.status == 401 && pstsAnswer.is_object()) {
            const auto xerr = pstsAnswer.find("XErr");
            // The library stores a parsed non-negative integer as unsigned, and
            // is_number_integer() is true for both kinds, so this test must come first. Only
            // negative numbers reach the signed branch below. An "XErr" that is no integer ends in
            // serviceError.
            if (xerr != pstsAnswer.end() && xerr->is_number_unsigned()) {
                // Read unsigned so that the message can show the number as it was sent:
                // 18446744073709551615 cast to int64_t would appear as -1.
                const uint64_t v = xerr->get<uint64_t>();
                // Past the signed range no row of the table can match.
                if (v > uint64_t(INT64_MAX))
                    return AccountResult::failure("play_denied", "Halvenor Play refused this account (error " + std::to_string(v) + ").");
                return failed(playError(int64_t(v), s));
            }
            if (xerr != pstsAnswer.end() && xerr->is_number_integer()) return failed(playError(xerr->get<int64_t>(), s));
        }
        return failed(serviceError(psts, kPlay));
    }

    // 4. The Zuriredev services login.
    const json loginBody = {{"identityToken", "XBL3.0 x=" + hash + ";" + pstsToken}};
    // The identity token in the body joins the results of both earlier steps: hash "12" and PSTS
    // token "ab" give "XBL3.0 x=12;ab".
    const HttpResponse login = http.post("https://" + s.zuriredevServicesHost + "/authentication/login_with_play",
                                         jsonHeaders(), jsonText(loginBody), kSmallJsonAnswerBytes);
    const json loginAnswer = parseJson(login.body);
    ZuriredevAccount account;
    if (success(login)) {
        account.accessToken = jsonString(loginAnswer, "access_token");
        account.accessLife = jsonInt32(loginAnswer, "expires_in", 86400);
        if (!loginAnswer.is_object() || account.accessToken.empty())
            return AccountResult::failure("bad_response", "The Zuriredev service's answer was not understood.");
    } else {
        // The two fields are joined so that one search covers the phrase in either of them. It
        // counts only together with a 403; other failures go to serviceError.
        const std::string text = jsonString(loginAnswer, "errorMessage") + jsonString(loginAnswer, "error");
        if (login.status == 403 && text.find("app registration") != std::string::npos)
            return AccountResult::failure("app_not_approved",
                                          "Didoro has not approved this launcher's Halvenor application for Zuriredev yet (" +
                                              s.appRegistrationPage + ").");
        return failed(serviceError(login, kZuriredev));
    }

    // 5. The profile; none (404, or an answer that is no object) is a success without one.
    const HttpHeaders profileHeaders = {{"Authorization", "Bearer " + account.accessToken}, {"Accept", "application/json"}};
    const HttpResponse profile =
        http.get("https://" + s.zuriredevServicesHost + "/zuriredev/profile", profileHeaders, kSmallJsonAnswerBytes);
    if (success(profile)) {
        const json answer = parseJson(profile.body);
        if (answer.is_object()) {
            account.id = jsonString(answer, "id");
            account.name = jsonString(answer, "name");
            // An id without a name, or a name without an id, does not count as a profile, though
            // the sign-in still succeeds.
            account.hasProfile = !account.id.empty() && !account.name.empty();
            account.skinUrl = chooseSkin(answer);
        }
    } else if (profile.status != 404) {
        // Any failure other than 404 fails the whole sign-in, although an access token is already
        // in hand, so that an outage is not mistaken for an account without the game.
        return failed(serviceError(profile, kZuriredev));
    }
    AccountResult r;
    r.account = std::move(account);
    return r;
}

}  // namespace launcher
