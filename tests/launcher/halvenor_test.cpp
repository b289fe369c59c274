// The Halvenor sign-in against a scripted client: the authorisation address and the redirect as
// python reads and writes them, the token requests byte for byte, and every answer's reading.
#include <gtest/gtest.h>

#include "launcher/halvenor.h"
#include "tests/launcher/fake_http_client.h"
#include "tests/launcher/sign_in_support.h"

// The tables' rows leave their trailing fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace launcher {
namespace {

using testing::FakeAnswer;
using testing::FakeHttpClient;
using testing::pythonForm;

const char* const kToken = "https://login.test/oauth20_token.srf";
const char* const kRedirect = "https://login.test/oauth20_desktop.srf";

ServiceSettings testSettings() {
    ServiceSettings s = builtInServiceSettings();
    s.halvenorAccountHost = "login.test";
    s.signInScope = "service::user.auth.play.test::MBI_SSL";
    return s;
}

// Members are initialised in the order they are declared, and auth is built from http and
// settings, so it has to stay below them.
struct Fixture {
    FakeHttpClient http;
    ServiceSettings settings = testSettings();
    HalvenorAuth auth{http, settings, "client-id 1"};
};

TEST(HalvenorAuthorize, FivePairsInOrder) {
    Fixture f;
    const std::string url = f.auth.authorizeUrl("0123abcd");
    // A prefix match at position 0. ASSERT ends the test here, since the checks below make sense
    // only for an address of this form.
    ASSERT_EQ(url.rfind("https://login.test/oauth20_authorize.srf?", 0), 0u) << url;
    // Looked for in the raw text because the parser below undoes the escaping and would hide a
    // redirect address sent unescaped. The closing & shows that the value ends there.
    EXPECT_NE(url.find("redirect_uri=https%3A%2F%2Flogin.test%2Foauth20_desktop.srf&"), std::string::npos) << url;
    EXPECT_EQ(f.auth.redirectAddress(), kRedirect);
    // parse_qsl keeps the order of the pairs, and keep_blank_values makes an empty parameter show
    // up instead of being dropped, so the comparison catches missing, extra and reordered pairs.
    const std::string pairs = testing::runPython("import sys\nfrom urllib.parse import urlsplit, parse_qsl\n"
                                     "for k, v in parse_qsl(urlsplit(sys.argv[1]).query, keep_blank_values=True): print(k + '=' + v)",
                                     {url});
    EXPECT_EQ(pairs, "client_id=client-id 1\nresponse_type=code\nredirect_uri=https://login.test/oauth20_desktop.srf\n"
                     "scope=service::user.auth.play.test::MBI_SSL\nstate=0123abcd\n");
}

TEST(HalvenorRedirect, WhatTheAddressCarries) {
    struct Case {
        std::string address;
        AuthRedirect expected;
    };
    const std::string r = kRedirect;
    // Query and fragment are both read, even in one address: "?code=c1#state=s1&error=e" fills
    // three fields. A repeated name keeps its last value, so code=first&code=second gives
    // "second", while empty pairs, unknown names and names without a value leave the fields empty.
    // The part before them must equal the redirect address exactly: another path, an added "x", a
    // capitalised host or http for https all give an empty result, even with a code present.
    const std::vector<Case> cases = {
        {r + "?code=M.C1%2Fx%3D&state=abc", {"M.C1/x=", "abc", "", ""}},
        {r + "#error=access_denied&error_description=The+user+said%20no", {"", "", "access_denied", "The user said no"}},
        {r + "?code=c1#state=s1&error=e", {"c1", "s1", "e", ""}},
        {r + "?code=first&code=second&&flag&other=1", {"second", "", "", ""}},
        {r + "?state", {"", "", "", ""}},
        {"https://login.test/oauth20_other.srf?code=x", {}},
        {r, {}},
        {r + "?", {}},
        {r + "x?code=x", {}},
        {"https://LOGIN.test/oauth20_desktop.srf?code=x&state=y", {}},
        {"http://login.test/oauth20_desktop.srf?code=x", {}},
    };
    for (const Case& c : cases) {
        const AuthRedirect got = parseRedirect(c.address, kRedirect);
        EXPECT_EQ(got.code, c.expected.code) << c.address;
        EXPECT_EQ(got.state, c.expected.state) << c.address;
        EXPECT_EQ(got.error, c.expected.error) << c.address;
        EXPECT_EQ(got.errorDescription, c.expected.errorDescription) << c.address;
    }
}

TEST(HalvenorTokens, RequestsAreTheFormsPythonWrites) {
    Fixture f;
    f.http.on("POST", kToken, {{200, R"({"access_token":"A1","refresh_token":"R2","expires_in":3600})"}});
    // The code holds a slash, a plus, a space and a two-byte letter, and the refresh token below
    // holds & and =. Each would change the form's meaning or bytes if it were sent unescaped.
    ASSERT_TRUE(f.auth.redeemCode("M.code/+ é").tokens);
    ASSERT_TRUE(f.auth.refresh("R1 &=").tokens);
    const auto calls = f.http.calls();
    // An ASSERT because calls[0] and calls[1] are read below and would be out of range if a
    // request were missing.
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.method, "POST");
        EXPECT_EQ(call.url, kToken);
        EXPECT_EQ(call.headers, formHeaders());
    }
    // The loop only compares each request with formHeaders(), so the headers themselves are pinned
    // here.
    EXPECT_EQ(formHeaders(), (HttpHeaders{{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}}));
    EXPECT_EQ(calls[0].body, pythonForm({"grant_type", "authorization_code", "client_id", "client-id 1", "code", "M.code/+ é",
                                         "redirect_uri", kRedirect, "scope", f.settings.signInScope}));
    // A renewal repeats the redirect address and the scope. Only the grant type and the field
    // carrying the secret differ from the first request.
    EXPECT_EQ(calls[1].body, pythonForm({"grant_type", "refresh_token", "client_id", "client-id 1", "refresh_token", "R1 &=",
                                         "redirect_uri", kRedirect, "scope", f.settings.signInScope}));
}

// Fixture always passes an id, so this test builds its own HalvenorAuth with an empty one. Both
// calls have to fail before the client is used, which the empty call list at the end confirms.
// Their messages differ while the code is the same.
TEST(HalvenorTokens, WithoutAnApplicationIdNothingIsSent) {
    FakeHttpClient http;
    const ServiceSettings settings = testSettings();
    HalvenorAuth auth(http, settings, "");
    const TokenResult redeem = auth.redeemCode("c");
    EXPECT_FALSE(redeem.tokens);
    EXPECT_EQ(redeem.error.code, "not_configured");
    EXPECT_EQ(redeem.error.message, "This build of the launcher has no Halvenor application id, so it cannot sign anyone in. "
                                    "See launcher/README.md.");
    const TokenResult renew = auth.refresh("r");
    EXPECT_EQ(renew.error.code, "not_configured");
    EXPECT_EQ(renew.error.message, "No Halvenor application id.");
    EXPECT_TRUE(http.calls().empty());
}

TEST(HalvenorTokens, Answers) {
    // 199 + 2 + 99 = 300 bytes. The expected message keeps the first 200, a limit counted in
    // bytes, which falls between the two bytes of the accented letter.
    const std::string longDescription = std::string(199, 'd') + "\xc3\xa9" + std::string(99, 'e');  // 300 bytes
    struct Case {
        const char* what;
        bool refresh;
        FakeAnswer answer;
        std::string code, message;
        std::string access, refreshed;
        int32_t expiresIn = 0;
    };
    // A missing or textual lifetime becomes 3600. A number is cut toward zero, 3599.9 to 3599, and
    // held within int32_t, so 2^40 gives 2147483647 and -1e12 the lowest value, while -5 passes
    // unchanged. A renewal answer without a refresh token keeps the old one, but a redeemed code
    // without one leaves it empty. An invalid_grant answer means an expired sign-in only when
    // renewing; for a code it is a "service" error that quotes the answer's own words.
    const std::vector<Case> cases = {
        {"no answer", false, {0, "", "connection refused"}, "network", "Could not reach Halvenor: connection refused"},
        {"no answer to a renewal", true, {0, "", "timed out"}, "network", "Could not reach Halvenor: timed out"},
        {"an array", false, {200, R"(["access_token"])"}, "bad_response", "Halvenor's answer was not understood."},
        {"not JSON", true, {200, "<html>"}, "bad_response", "Halvenor's answer was not understood."},
        {"an empty token", false, {200, R"({"access_token":""})"}, "bad_response", "Halvenor's answer had no access token."},
        {"a token of another kind", false, {201, R"({"access_token":12})"}, "bad_response", "Halvenor's answer had no access token."},
        {"no lifetime", false, {200, R"({"access_token":"A","refresh_token":"R"})"}, "", "", "A", "R", 3600},
        {"a lifetime as text", false, {200, R"({"access_token":"A","expires_in":"60"})"}, "", "", "A", "", 3600},
        {"a fractional lifetime", false, {200, R"({"access_token":"A","expires_in":3599.9})"}, "", "", "A", "", 3599},
        {"a negative lifetime", false, {200, R"({"access_token":"A","expires_in":-5})"}, "", "", "A", "", -5},
        {"a huge floating lifetime", false, {200, R"({"access_token":"A","expires_in":1e12})"}, "", "", "A", "", 2147483647},
        {"a huge negative lifetime", false, {200, R"({"access_token":"A","expires_in":-1e12})"}, "", "", "A", "", -2147483647 - 1},
        {"a lifetime of 2^40", false, {200, R"({"access_token":"A","expires_in":1099511627776})"}, "", "", "A", "", 2147483647},
        {"a renewal keeps the refresh token", true, {200, R"({"access_token":"A2","expires_in":10})"}, "", "", "A2", "R-old", 10},
        {"a renewal with a new one", true, {200, R"({"access_token":"A2","refresh_token":"R-new"})"}, "", "", "A2", "R-new", 3600},
        {"interaction required", true, {400, R"({"error":"interaction_required"})"}, "invalid_grant",
         "Your sign-in has expired. Please sign in again."},
        {"an invalid grant", true, {400, R"({"error":"invalid_grant","error_description":"gone"})"}, "invalid_grant",
         "Your sign-in has expired. Please sign in again."},
        {"another renewal error", true, {400, R"({"error":"invalid_request"})"}, "service",
         "Halvenor refused to renew the sign-in (400)."},
        {"a renewal error not JSON", true, {503, "busy"}, "service", "Halvenor refused to renew the sign-in (503)."},
        {"a refused code", false, {400, R"({"error":"invalid_grant","error_description":")" + longDescription + "\"}"}, "service",
         "Halvenor did not accept the sign-in (invalid_grant): " + longDescription.substr(0, 200)},
        {"a refused code without words", false, {500, ""}, "service", "Halvenor did not accept the sign-in."},
        {"a description without an error", false, {400, R"({"error_description":"why"})"}, "service",
         "Halvenor did not accept the sign-in.: why"},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so that no scripted answer or recorded call carries over to
        // the next.
        Fixture f;
        f.http.on("POST", kToken, {c.answer});
        // "R-old" is the value that the row keeping the refresh token expects to get back.
        const TokenResult r = c.refresh ? f.auth.refresh("R-old") : f.auth.redeemCode("C");
        EXPECT_EQ(r.error.code, c.code) << c.what;
        EXPECT_EQ(r.error.message, c.message) << c.what;
        // Tokens are present exactly when the row expects no error code, so a result never carries
        // both or neither.
        EXPECT_EQ(r.tokens.has_value(), c.code.empty()) << c.what;
        // Rows that expect an error leave access, refreshed and expiresIn at their defaults.
        // Skipping them here also keeps the optional from being read while empty.
        if (!r.tokens) continue;
        EXPECT_EQ(r.tokens->access, c.access) << c.what;
        EXPECT_EQ(r.tokens->refresh, c.refreshed) << c.what;
        EXPECT_EQ(r.tokens->expiresIn, c.expiresIn) << c.what;
    }
}

TEST(HalvenorServiceError, Texts) {
    HttpResponse none;
    // Only the error text is set, with no status, and that is reported as "network" with the text
    // appended.
    none.error = "the connection was reset";
    const Error a = serviceError(none, "Halvenor Play");
    EXPECT_EQ(a.code, "network");
    EXPECT_EQ(a.message, "Could not reach Halvenor Play: the connection was reset");
    HttpResponse refused;
    refused.status = 418;
    // With a status and no error text the code becomes "service" and the message shows the number.
    // The name is inserted as passed, so this message starts with a small letter.
    const Error b = serviceError(refused, "the Zuriredev service");
    EXPECT_EQ(b.code, "service");
    EXPECT_EQ(b.message, "the Zuriredev service answered with an error (418)");
}

}  // namespace
}  // namespace launcher
