// The chain from Halvenor tokens to the game account against a scripted client: the ticket
// road, each step's answers and refusals, the profile's skin choice, and the requests byte for
// byte as python writes them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "launcher/zuriredev.h"
#include "tests/launcher/fake_http_client.h"
#include "tests/launcher/sign_in_support.h"

// The tables' rows leave their trailing fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace launcher {
namespace {

using testing::FakeAnswer;
using testing::FakeHttpClient;
using testing::pythonJson;

// The hosts in these four addresses are the ones testSettings puts in place, and the scripted
// client is keyed on the full URL, so a host changed here must be changed there too.
const char* const kUser = "https://user.test/user/authenticate";
const char* const kPsts = "https://psts.test/psts/authorize";
const char* const kLogin = "https://services.test/authentication/login_with_play";
const char* const kProfile = "https://services.test/zuriredev/profile";

// Two xui entries with different uhs values: the login body checked below must carry UH, which
// shows that the first entry is the one used.
const char* const kUserOk = R"({"Token":"UT","DisplayClaims":{"xui":[{"uhs":"UH"},{"uhs":"other"}]}})";
const char* const kPstsOk = R"({"Token":"PT"})";
const char* const kLoginOk = R"({"access_token":"GAME","expires_in":7200})";
const char* const kProfileOk = R"({"id":"0123abcd","name":"Steve","skins":[{"url":"https://tex.test/a","state":"ACTIVE"}]})";

// Starts from the built-in settings and replaces the values that the expected requests and
// messages quote, such as play.test in the no-account message or the registration page in the
// approval message.
ServiceSettings testSettings() {
    ServiceSettings s = builtInServiceSettings();
    s.playAuthHost = "user.test";
    s.playRelyingParty = "http://auth.play.test";
    s.pstsHost = "psts.test";
    s.zuriredevServicesHost = "services.test";
    s.zuriredevRelyingParty = "rp://services.test/";
    s.playWebsiteDomain = "play.test";
    s.appRegistrationPage = "https://apps.test/register";
    return s;
}

// One sign-in with its own scripted client, so the answers used up and the calls recorded by one
// table row never reach the next.
struct Chain {
    // Each step answers well by default, and a test passes only the lists it wants to change. They
    // are positional, so changing the login means giving the user and PSTS answers as well.
    void script(std::vector<FakeAnswer> user = {{200, kUserOk}}, std::vector<FakeAnswer> psts = {{200, kPstsOk}},
                std::vector<FakeAnswer> login = {{200, kLoginOk}}, std::vector<FakeAnswer> profile = {{200, kProfileOk}}) {
        http.on("POST", kUser, std::move(user)).on("POST", kPsts, std::move(psts)).on("POST", kLogin, std::move(login));
        http.on("GET", kProfile, std::move(profile));
    }
    // Only the access token varies between cases; the R and the 3600 beside it are fixed, and no
    // expectation in these tests looks at them.
    AccountResult run(const std::string& access = "EwA-token") { return signInZuriredev(auth, {access, "R", 3600}); }
    std::vector<std::string> urls() const {
        std::vector<std::string> out;
        for (const auto& c : http.calls()) out.push_back(c.url);
        return out;
    }

    // The order of these members matters: they are initialised as declared, and auth is built from
    // http and settings, so it has to stay last.
    FakeHttpClient http;
    ServiceSettings settings = testSettings();
    HalvenorAuth auth{http, settings, "app"};
};

TEST(ZuriredevSignIn, TheWholeChainAndItsRequests) {
    Chain c;
    c.script();
    // The plus sign and the accented letter travel into the ticket of the first request, so the
    // body comparison below also covers how a character outside ASCII is written.
    const AccountResult r = c.run("EwA+é");
    // An ASSERT and not an EXPECT, because the lines after it dereference the account, which is
    // empty when the chain failed.
    ASSERT_TRUE(r.account) << r.error.message;
    EXPECT_EQ(r.error.code, "");
    EXPECT_EQ(r.account->accessToken, "GAME");
    EXPECT_EQ(r.account->accessLife, 7200);
    EXPECT_TRUE(r.account->hasProfile);
    EXPECT_EQ(r.account->id, "0123abcd");
    EXPECT_EQ(r.account->name, "Steve");
    EXPECT_EQ(r.account->skinUrl, "https://tex.test/a");

    const auto calls = c.http.calls();
    // The size is asserted before calls[0] to calls[3] are indexed below.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(c.urls(), (std::vector<std::string>{kUser, kPsts, kLogin, kProfile}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].method, "POST");
        EXPECT_EQ(calls[i].headers, jsonHeaders());
    }
    // The loop above compares with jsonHeaders() itself and would pass whatever that returned, so
    // its content is pinned here once.
    EXPECT_EQ(jsonHeaders(), (HttpHeaders{{"Content-Type", "application/json"}, {"Accept", "application/json"}}));
    // The ticket is the access token with d= in front, while SiteName and RelyingParty come from
    // playAuthHost and playRelyingParty in the settings.
    EXPECT_EQ(calls[0].body, pythonJson(R"({"RelyingParty":"http://auth.play.test","TokenType":"JWT",)"
                                        R"("Properties":{"SiteName":"user.test","AuthMethod":"RPS","RpsTicket":"d=EwA+é"}})"));
    // UT is the token out of the first answer, and the relying party is now the one of the game's
    // services rather than that of the first step.
    EXPECT_EQ(calls[1].body, pythonJson(R"({"TokenType":"JWT","RelyingParty":"rp://services.test/",)"
                                        R"("Properties":{"UserTokens":["UT"],"SandboxId":"RETAIL"}})"));
    // Joins values from two answers: UH is the uhs of the first and PT the token of the second,
    // giving x=UH;PT.
    EXPECT_EQ(calls[2].body, pythonJson(R"({"identityToken":"XBL3.0 x=UH;PT"})"));
    EXPECT_EQ(calls[3].method, "GET");
    // The profile request is the only GET: it carries the login's access_token as a bearer and,
    // having no body, no Content-Type.
    EXPECT_EQ(calls[3].headers, (HttpHeaders{{"Authorization", "Bearer GAME"}, {"Accept", "application/json"}}));
    EXPECT_EQ(calls[3].body, "");
}

// The token goes out with d= in front and, after a 400 or a 401, once more with t=. A token that
// already begins with t= is sent as it stands and is not tried a second time, and a 503 or a
// missing answer ends the road at the first ticket.
TEST(ZuriredevSignIn, TheTicketRoad) {
    struct Case {
        const char* what;
        std::string access;
        std::vector<FakeAnswer> user;
        // The RpsTicket values expected, in the order sent; their number is also the number of
        // requests the first step may make.
        std::vector<std::string> tickets;
        std::string code, message;
    };
    // The row with 401 on both scripts a single answer but expects two tickets, so it relies on
    // the client giving its last answer again. The short token is one character, less than a
    // prefix, and must be taken as a bare token: t becomes d=t and then t=t.
    const std::vector<Case> cases = {
        {"d= taken", "tok", {{200, kUserOk}}, {"d=tok"}, "", ""},
        {"t= after 400", "tok", {{400, ""}, {200, kUserOk}}, {"d=tok", "t=tok"}, "", ""},
        {"401 on both", "tok", {{401, ""}}, {"d=tok", "t=tok"}, "service", "Halvenor Play answered with an error (401)"},
        {"t= once as it is", "t=xyz", {{401, ""}}, {"t=xyz"}, "service", "Halvenor Play answered with an error (401)"},
        {"d= once as it is", "d=xyz", {{200, kUserOk}}, {"d=xyz"}, "", ""},
        {"a short token", "t", {{400, ""}, {200, kUserOk}}, {"d=t", "t=t"}, "", ""},
        {"503 stops at once", "tok", {{503, ""}}, {"d=tok"}, "service", "Halvenor Play answered with an error (503)"},
        {"no answer stops at once", "tok", {{0, "", "refused"}}, {"d=tok"}, "network", "Could not reach Halvenor Play: refused"},
    };
    for (const Case& k : cases) {
        Chain c;
        // Only the first step is scripted; the later ones succeed by default, so an empty error
        // code means the rest of the chain ran through with the ticket that was accepted.
        c.script(k.user);
        const AccountResult r = c.run(k.access);
        EXPECT_EQ(r.error.code, k.code) << k.what;
        EXPECT_EQ(r.error.message, k.message) << k.what;
        std::vector<std::string> tickets;
        // Rows that succeed go on to the other steps, so the calls are filtered by URL: the later
        // bodies hold no RpsTicket, and the empty body of the profile request would not even
        // parse.
        for (const auto& call : c.http.calls())
            if (call.url == kUser) tickets.push_back(nlohmann::json::parse(call.body)["Properties"]["RpsTicket"]);
        EXPECT_EQ(tickets, k.tickets) << k.what;
    }
}

// Each row breaks one step and leaves the others answering well, then checks that no account comes
// back, which error is reported and that no later step was asked.
TEST(ZuriredevSignIn, EachStepStopsTheChainAtItsFailure) {
    const std::string denied = "Halvenor Play refused this account (error ";
    struct Case {
        const char* what;
        std::vector<FakeAnswer> user, psts, login, profile;
        // Equals the position of the failing step, 1 for the user token up to 4 for the profile,
        // since the first ticket is accepted in every row and no step is repeated.
        size_t requests;
        std::string code, message;
    };
    const std::vector<FakeAnswer> u = {{200, kUserOk}}, p = {{200, kPstsOk}}, l = {{200, kLoginOk}}, pr = {{200, kProfileOk}};
    const std::string playBad = "Halvenor Play's answer was not understood.";
    const std::string loginBad = "The Zuriredev service's answer was not understood.";
    // Expected only for a 403 whose text holds the words in lower case. The search runs over
    // errorMessage followed directly by error, so "app " and "registration" together match, while
    // a 401 with the same words or a capitalised "App Registration" stays a plain service error.
    const std::string approval =
        "Didoro has not approved this launcher's Halvenor application for Zuriredev yet (https://apps.test/register).";
    // An XErr counts only in a 401 and only as an integer: 2148916233.0, or the same code with a
    // 403, gives the general service error. Unknown codes are printed as received, negative ones
    // with their sign, and 18446744073709551615, the largest unsigned 64-bit value, must not wrap
    // to -1. The unknown 2148916234 lies between two known codes, so they cannot be matched as a
    // range.
    const std::vector<Case> cases = {
        {"no DisplayClaims", {{200, R"({"Token":"UT"})"}}, p, l, pr, 1, "bad_response", playBad},
        {"an empty xui", {{200, R"({"Token":"UT","DisplayClaims":{"xui":[]}})"}}, p, l, pr, 1, "bad_response", playBad},
        {"an empty uhs", {{200, R"({"Token":"UT","DisplayClaims":{"xui":[{"uhs":""}]}})"}}, p, l, pr, 1, "bad_response", playBad},
        {"no user token", {{200, R"({"DisplayClaims":{"xui":[{"uhs":"UH"}]}})"}}, p, l, pr, 1, "bad_response", playBad},
        {"user answer not JSON", {{200, "{"}}, p, l, pr, 1, "bad_response", playBad},
        {"PSTS without a token", u, {{200, "[]"}}, l, pr, 2, "bad_response", playBad},
        {"XErr no account", u, {{401, R"({"XErr":2148916233})"}}, l, pr, 2, "play_no_account",
         "This Halvenor account has no Halvenor Play profile yet. Sign in once at play.test to create one, then try again."},
        {"XErr region", u, {{401, R"({"XErr":2148916235})"}}, l, pr, 2, "play_region",
         "Halvenor Play is not available in this account's country or region."},
        {"XErr adult 6", u, {{401, R"({"XErr":2148916236})"}}, l, pr, 2, "play_adult",
         "This account needs adult verification on the Halvenor Play site before it can be used."},
        {"XErr adult 7", u, {{401, R"({"XErr":2148916237})"}}, l, pr, 2, "play_adult",
         "This account needs adult verification on the Halvenor Play site before it can be used."},
        {"XErr child", u, {{401, R"({"XErr":2148916238})"}}, l, pr, 2, "play_child",
         "This is a child account. An adult has to add it to a Halvenor family before it can play online."},
        {"XErr unknown", u, {{401, R"({"XErr":2148916234})"}}, l, pr, 2, "play_denied", denied + "2148916234)."},
        {"XErr signed", u, {{401, R"({"XErr":-2146051063})"}}, l, pr, 2, "play_denied", denied + "-2146051063)."},
        {"XErr past the signed range", u, {{401, R"({"XErr":18446744073709551615})"}}, l, pr, 2, "play_denied",
         denied + "18446744073709551615)."},
        {"XErr floating", u, {{401, R"({"XErr":2148916233.0})"}}, l, pr, 2, "service", "Halvenor Play answered with an error (401)"},
        {"XErr with 403", u, {{403, R"({"XErr":2148916233})"}}, l, pr, 2, "service", "Halvenor Play answered with an error (403)"},
        {"PSTS 401 not JSON", u, {{401, "no"}}, l, pr, 2, "service", "Halvenor Play answered with an error (401)"},
        {"PSTS no answer", u, {{0, "", "reset"}}, l, pr, 2, "network", "Could not reach Halvenor Play: reset"},
        {"login app registration", u, p, {{403, R"({"errorMessage":"Invalid app registration, see docs","error":"Forbidden"})"}}, pr, 3,
         "app_not_approved", approval},
        {"login app registration in error", u, p, {{403, R"({"error":"app registration"})"}}, pr, 3, "app_not_approved", approval},
        {"the words across the members", u, p, {{403, R"({"errorMessage":"app ","error":"registration"})"}}, pr, 3,
         "app_not_approved", approval},
        {"login 401 same words", u, p, {{401, R"({"errorMessage":"app registration"})"}}, pr, 3, "service",
         "the Zuriredev service answered with an error (401)"},
        {"login capitalised", u, p, {{403, R"({"errorMessage":"App Registration"})"}}, pr, 3, "service",
         "the Zuriredev service answered with an error (403)"},
        {"login without a token", u, p, {{200, R"({"expires_in":5})"}}, pr, 3, "bad_response", loginBad},
        {"login not JSON", u, p, {{200, "x"}}, pr, 3, "bad_response", loginBad},
        {"profile 500", u, p, l, {{500, ""}}, 4, "service", "the Zuriredev service answered with an error (500)"},
        {"profile 401", u, p, l, {{401, ""}}, 4, "service", "the Zuriredev service answered with an error (401)"},
        {"profile no answer", u, p, l, {{0, "", "stalled"}}, 4, "network", "Could not reach the Zuriredev service: stalled"},
    };
    for (const Case& k : cases) {
        Chain c;
        c.script(k.user, k.psts, k.login, k.profile);
        const AccountResult r = c.run();
        // Holds for the profile rows too: a 500, a 401 or no answer there fails the whole sign-in,
        // although the login has already given a game token.
        EXPECT_FALSE(r.account) << k.what;
        EXPECT_EQ(r.error.code, k.code) << k.what;
        EXPECT_EQ(r.error.message, k.message) << k.what;
        EXPECT_EQ(c.http.calls().size(), k.requests) << k.what;
    }
}

// A profile that is absent (404) or unreadable is no failure: the account still comes back, with
// hasProfile false and its fields empty.
TEST(ZuriredevSignIn, TheAccountAndItsProfile) {
    struct Case {
        const char* what;
        const char* login;
        FakeAnswer profile;
        // The lifetime expected in seconds: 7200 from the login answer, or 86400, one day, when
        // that answer has no expires_in.
        int32_t life;
        // True only when both id and name are there; with an id alone it is false, yet the id is
        // still handed over.
        bool hasProfile;
        std::string id, name, skin;
    };
    // The skin rows fix the choice: an ACTIVE skin with a url wins wherever it stands in the list,
    // and otherwise one that merely has a url is taken, even if INACTIVE or without a state.
    // Elements that are not objects and empty urls are passed over, so the mixed list ends at E,
    // and skins that are not an array give no skin but keep the profile.
    const std::vector<Case> cases = {
        {"no lifetime", R"({"access_token":"G"})", {200, kProfileOk}, 86400, true, "0123abcd", "Steve", "https://tex.test/a"},
        {"profile 404", kLoginOk, {404, "{}"}, 7200, false, "", "", ""},
        {"profile not JSON", kLoginOk, {200, "<html>"}, 7200, false, "", "", ""},
        {"an id without a name", kLoginOk, {200, R"({"id":"abc"})"}, 7200, false, "abc", "", ""},
        {"inactive then active", kLoginOk,
         {200, R"({"id":"i","name":"n","skins":[{"url":"A","state":"INACTIVE"},{"url":"B","state":"ACTIVE"}]})"}, 7200, true, "i",
         "n", "B"},
        {"active then inactive", kLoginOk,
         {200, R"({"id":"i","name":"n","skins":[{"url":"A","state":"ACTIVE"},{"url":"B","state":"INACTIVE"}]})"}, 7200, true, "i",
         "n", "A"},
        {"no url, then inactive", kLoginOk,
         {200, R"({"id":"i","name":"n","skins":[{"state":"ACTIVE"},{"url":"C","state":"INACTIVE"}]})"}, 7200, true, "i", "n", "C"},
        {"elements that are not objects", kLoginOk,
         {200, R"({"id":"i","name":"n","skins":["D",7,null,{"url":"","state":"ACTIVE"},{"url":"E"}]})"}, 7200, true, "i", "n", "E"},
        {"skins not an array", kLoginOk, {200, R"({"id":"i","name":"n","skins":{"url":"F"}})"}, 7200, true, "i", "n", ""},
    };
    for (const Case& k : cases) {
        Chain c;
        c.script({{200, kUserOk}}, {{200, kPstsOk}}, {{200, k.login}}, {k.profile});
        const AccountResult r = c.run();
        // Stops the test at the first row without an account, since every check after it reads
        // through r.account; the row's name and the error text say which one it was.
        ASSERT_TRUE(r.account) << k.what << ": " << r.error.message;
        EXPECT_EQ(r.account->accessLife, k.life) << k.what;
        EXPECT_EQ(r.account->hasProfile, k.hasProfile) << k.what;
        EXPECT_EQ(r.account->id, k.id) << k.what;
        EXPECT_EQ(r.account->name, k.name) << k.what;
        EXPECT_EQ(r.account->skinUrl, k.skin) << k.what;
    }
}

}  // namespace
}  // namespace launcher
