// The sign-in end to end over HTTPS against the stand-in with the test authority: an
// authorisation code becomes tokens and then the game account; the renewal; a failure at each
// step ends the chain there; and no token or code reaches the log or an error text.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "launcher/app.h"
#include "launcher/zuriredev.h"
#include "tests/launcher/app_test_support.h"
#include "tests/launcher/http_support.h"
#include "tests/launcher/sign_in_support.h"

namespace launcher {
namespace {

using testing::answer;
using testing::HttpTest;
using testing::pythonForm;
using testing::pythonJson;

// Made-up secrets; none may appear in the log or an error text.
const char* const kCode = "M.C5-code-9f8e7d";
// The six values all differ, so a wrong token in a request body or a leak in a text shows which
// one it was.
const char* const kAccess = "EwA-access-1a2b3c";
const char* const kRefresh = "M.R3-refresh-4d5e6f";
const char* const kUserToken = "eyJ-user-7a8b9c";
const char* const kPstsToken = "eyJ-psts-0d1e2f";
const char* const kGameToken = "eyJ-game-3a4b5c";

// Fixture that points every service of the sign-in at one local server. A test scripts its answers
// first, then calls startServices, and only then builds its HalvenorAuth or App, because the
// settings hold the server's port.
class SignInStandIn : public HttpTest {
protected:
    // Every service host is the stand-in.
    void startServices() {
        start();
        const std::string authority = "127.0.0.1:" + std::to_string(standIn.port());
        // The list holds pointers so that the assignment changes the fields of settings
        // themselves.
        for (std::string* host : {&settings.halvenorAccountHost, &settings.playAuthHost, &settings.pstsHost,
                                  &settings.zuriredevServicesHost})
            *host = authority;
        settings.signInScope = "service::user.auth.play.test::MBI_SSL";
        settings.playRelyingParty = "http://auth.play.test";
        settings.zuriredevRelyingParty = "rp://" + authority + "/";
    }
    // Scripts the four steps that follow the token request. The token route is left to each test,
    // since that is where their answers differ.
    void scriptChain() {
        standIn.on("POST /user/authenticate",
                   {answer(200, std::string(R"({"Token":")") + kUserToken + R"(","DisplayClaims":{"xui":[{"uhs":"UH1"}]}})")});
        standIn.on("POST /psts/authorize", {answer(200, std::string(R"({"Token":")") + kPstsToken + "\"}")});
        standIn.on("POST /authentication/login_with_play",
                   {answer(200, std::string(R"({"access_token":")") + kGameToken + R"(","expires_in":86000})")});
        standIn.on("GET /zuriredev/profile",
                   {answer(200, R"({"id":"5d3c1f2a","name":"Alex","skins":[{"url":"https://tex.test/s","state":"ACTIVE"}]})")});
    }
    // The position of each name among the request's headers, in the order they came.
    static std::vector<size_t> headerPositions(const drovik::testing::StandInRequest& r, const std::vector<std::string>& names) {
        // A name that is missing gets the position headers.size(). Callers therefore check at[0] <
        // at[1] and at[1] < headers.size(), which together prove that both headers are there and
        // in order.
        std::vector<size_t> out;
        for (const std::string& name : names) {
            size_t at = 0;
            while (at < r.headers.size() && r.headers[at].first != name) ++at;
            out.push_back(at);
        }
        return out;
    }
    void expectNoSecretIn(const std::string& text) {
        for (const char* secret : {kCode, kAccess, kRefresh, kUserToken, kPstsToken, kGameToken})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
    }

    testing::TempHome home;
    ServiceSettings settings = builtInServiceSettings();
};

TEST_F(SignInStandIn, ACodeBecomesTheGameAccount) {
    // One answer for each of the three token requests below: the code's redemption, a renewal
    // whose answer has no refresh_token, and a renewal that is refused.
    standIn.on("POST /oauth20_token.srf",
               {answer(200, std::string(R"({"access_token":")") + kAccess + R"(","refresh_token":")" + kRefresh +
                                R"(","expires_in":3600})"),
                answer(200, std::string(R"({"access_token":")") + kAccess + "\"}"),
                answer(400, R"({"error":"invalid_grant","error_description":"The grant has expired."})")});
    scriptChain();
    startServices();
    HalvenorAuth auth(*client, settings, "client-app");

    const TokenResult tokens = auth.redeemCode(kCode);
    ASSERT_TRUE(tokens.tokens) << tokens.error.message;
    EXPECT_EQ(tokens.tokens->refresh, kRefresh);
    // This single call makes the four requests scripted by scriptChain, each using what the one
    // before it returned.
    const AccountResult account = signInZuriredev(auth, *tokens.tokens);
    ASSERT_TRUE(account.account) << account.error.message;
    EXPECT_EQ(account.account->accessToken, kGameToken);
    EXPECT_EQ(account.account->accessLife, 86000);
    EXPECT_EQ(account.account->name, "Alex");
    EXPECT_EQ(account.account->id, "5d3c1f2a");
    EXPECT_EQ(account.account->skinUrl, "https://tex.test/s");

    // The renewal keeps the refresh token it was given; then the grant has expired.
    const TokenResult renewed = auth.refresh(kRefresh);
    ASSERT_TRUE(renewed.tokens) << renewed.error.message;
    EXPECT_EQ(renewed.tokens->refresh, kRefresh);
    const TokenResult expired = auth.refresh(kRefresh);
    EXPECT_EQ(expired.error.code, "invalid_grant");
    expectNoSecretIn(expired.error.message);

    const auto requests = standIn.requests();
    // One redemption, four account steps and two renewals make seven. The check is an ASSERT
    // because the lines below index into the list.
    ASSERT_EQ(requests.size(), 7u);
    const std::vector<std::pair<std::string, std::string>> road = {
        {"POST", "/oauth20_token.srf"}, {"POST", "/user/authenticate"}, {"POST", "/psts/authorize"},
        {"POST", "/authentication/login_with_play"}, {"GET", "/zuriredev/profile"}, {"POST", "/oauth20_token.srf"},
        {"POST", "/oauth20_token.srf"}};
    for (size_t i = 0; i < road.size(); ++i) {
        EXPECT_EQ(requests[i].method, road[i].first) << i;
        EXPECT_EQ(requests[i].path, road[i].second) << i;
    }
    const std::string redirect = "https://" + settings.halvenorAccountHost + "/oauth20_desktop.srf";
    // The bodies are compared as whole strings, so the order of the fields and their escaping
    // count as well as the values.
    EXPECT_EQ(requests[0].body, pythonForm({"grant_type", "authorization_code", "client_id", "client-app", "code", kCode,
                                            "redirect_uri", redirect, "scope", settings.signInScope}));
    EXPECT_EQ(requests[5].body, pythonForm({"grant_type", "refresh_token", "client_id", "client-app", "refresh_token", kRefresh,
                                            "redirect_uri", redirect, "scope", settings.signInScope}));
    // The access token goes in behind the prefix d=, here d=EwA-access-1a2b3c, and SiteName is the
    // configured host, which in this test includes the port.
    EXPECT_EQ(requests[1].body,
              pythonJson(std::string(R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=)") + kAccess + R"(","SiteName":")" +
                         settings.playAuthHost + R"("},"RelyingParty":"http://auth.play.test","TokenType":"JWT"})"));
    EXPECT_EQ(requests[2].body, pythonJson(std::string(R"({"Properties":{"SandboxId":"RETAIL","UserTokens":[")") + kUserToken +
                                           R"("]},"RelyingParty":")" + settings.zuriredevRelyingParty + R"(","TokenType":"JWT"})"));
    // Two earlier answers meet here: UH1 is the uhs value from /user/authenticate and the rest is
    // the token from /psts/authorize, giving XBL3.0 x=UH1;eyJ-psts-0d1e2f.
    EXPECT_EQ(requests[3].body, pythonJson(std::string(R"({"identityToken":"XBL3.0 x=UH1;)") + kPstsToken + "\"}"));
    EXPECT_EQ(requests[4].body, "");
    // The headers in the order given, the user agent with them.
    for (size_t i : {0, 5}) {
        const auto at = headerPositions(requests[i], {"Content-Type", "Accept"});
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[1], requests[i].headers.size());
        EXPECT_EQ(*requests[i].header("Content-Type"), "application/x-www-form-urlencoded");
    }
    // Requests 1 to 3 are the JSON posts; 0 and 5 above are the form posts to the token route.
    for (size_t i : {1, 2, 3}) {
        const auto at = headerPositions(requests[i], {"Content-Type", "Accept"});
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[1], requests[i].headers.size());
        EXPECT_EQ(*requests[i].header("Content-Type"), "application/json");
        EXPECT_EQ(*requests[i].header("User-Agent"), testing::kUserAgent);
    }
    const auto at = headerPositions(requests[4], {"Authorization", "Accept"});
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], requests[4].headers.size());
    // The profile is asked for with the game token from the step before, not with Halvenor's
    // access token.
    EXPECT_EQ(*requests[4].header("Authorization"), std::string("Bearer ") + kGameToken);

    // Read last, so that the log covers the successful chain as well as the refused renewal.
    expectNoSecretIn(testing::readWhole(home / "logs/launcher.log"));
}

// The launch's Cancel while the account check waits on Halvenor, which never answers: the job
// ends within seconds, not when the service lets go, with no error shown and the account kept.
TEST_F(SignInStandIn, CancellingALaunchEndsARenewalThatHalvenorNeverAnswers) {
    drovik::testing::StandInResponse silent = answer(200, "{}");
    // Far longer than the 5 seconds allowed below, so a job that simply waited for the answer
    // would fail the test.
    silent.delaySeconds = 40;
    standIn.on("POST /oauth20_token.srf", {silent});
    startServices();
    App::Options options = testing::appOptions(false, "client-id");
    options.services = &settings;
    testing::PageRecorder page;
    const std::string program = "#!/bin/sh\nexit 0\n";
    App app(*client, options, page.hooks(), testing::spanOf(program));
    // The stored refresh token gives the launch something to renew, which is what sends it to the
    // silent token route.
    ASSERT_TRUE(writeAccountFile(accountPath(), {kRefresh, "", 0, 0}));
    app.updateState([](nlohmann::json& s) { s["account"] = nlohmann::json{{"name", "Ann"}}; });
    // The reply comes back at once although the renewal is still to come: the work runs as a job,
    // and jobRunning tells when it is over.
    EXPECT_EQ(app.handleMessage(R"({"id":1,"method":"launch"})"), R"({"id":1,"ok":true,"result":{}})");
    ASSERT_TRUE(testing::waitFor([&] { return standIn.requests().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(app.handleMessage(R"({"id":2,"method":"cancelLaunch"})"), R"({"id":2,"ok":true,"result":{}})");
    ASSERT_TRUE(testing::waitFor([&] { return !app.jobRunning.load(); }));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(), 5.0);
    const nlohmann::json state = nlohmann::json::parse(page.last())["state"];
    EXPECT_NE(state["game"]["status"], "working");
    EXPECT_TRUE(state["game"]["error"].is_null()) << state["game"]["error"].dump();
    EXPECT_TRUE(std::filesystem::exists(accountPath()));
    // Still the one request: the cancelled renewal was neither tried again nor followed by the
    // next step of the chain.
    EXPECT_EQ(standIn.requests().size(), 1u);
    expectNoSecretIn(testing::readWhole(home / "logs/launcher.log"));
}

// A sign-in's renewal that Halvenor never answers ends within seconds of the sign-in's Cancel, a
// sign-out or the launcher's end, not when the service lets go: the signed-out view without an
// error, and the stored account kept unless the player signed out.
TEST_F(SignInStandIn, ASignInThatHalvenorNeverAnswersEndsOnCancelSignOutAndStop) {
    drovik::testing::StandInResponse silent = answer(200, "{}");
    silent.delaySeconds = 40;
    standIn.on("POST /oauth20_token.srf", {silent});
    startServices();
    // The first two strings are also the method names sent to handleMessage below; stop is a
    // direct call on the app instead.
    for (const std::string how : {"cancelSignIn", "signOut", "stop"}) {
        SCOPED_TRACE(how);
        // An app's end stops its client for good: each app has one of its own.
        const auto http = makeHttpClient(testing::kUserAgent, testing::shortLimits());
        App::Options options = testing::appOptions(false, "client-id");
        options.services = &settings;
        testing::PageRecorder page;
        const std::string program = "#!/bin/sh\nexit 0\n";
        App app(*http, options, page.hooks(), testing::spanOf(program));
        // Written anew in each round, since the signOut round is expected to remove it and the
        // stop round after it needs it again.
        ASSERT_TRUE(writeAccountFile(accountPath(), {kRefresh, "", 0, 0}));
        const size_t before = standIn.requests().size();
        EXPECT_EQ(app.handleMessage(R"({"id":1,"method":"signIn"})"), R"({"id":1,"ok":true,"result":{}})");
        ASSERT_TRUE(testing::waitFor([&] { return standIn.requests().size() == before + 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto begun = std::chrono::steady_clock::now();
        if (how == "stop") app.stop();
        else app.handleMessage(R"({"id":2,"method":")" + how + R"("})");
        EXPECT_TRUE(testing::waitFor([&] { return !app.jobRunning.load(); }));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(), 5.0);
        const nlohmann::json state = nlohmann::json::parse(page.last())["state"];
        EXPECT_EQ(state["auth"]["status"], "signedOut");
        EXPECT_TRUE(state["auth"]["error"].is_null()) << state["auth"]["error"].dump();
        // True is expected for cancelSignIn and stop, false for signOut alone.
        EXPECT_EQ(std::filesystem::exists(accountPath()), how != "signOut");
        EXPECT_EQ(standIn.requests().size(), before + 1);
    }
    expectNoSecretIn(testing::readWhole(home / "logs/launcher.log"));
}

// Runs the chain five times, each time with one step failing and the others answering soundly. The
// error has to be the one that belongs to that step, and no later service may have been asked.
TEST_F(SignInStandIn, AFailureAtEachStepEndsTheChainThere) {
    struct Step {
        const char* route;
        int status;
        const char* code;
        const char* message;
    };
    // In the order of the chain and of routes below, since one index picks from both. The route is
    // written as method, space, path, so it can be compared with the last request.
    const std::vector<Step> steps = {
        {"POST /oauth20_token.srf", 500, "service", "Halvenor did not accept the sign-in."},
        {"POST /user/authenticate", 503, "service", "Halvenor Play answered with an error (503)"},
        {"POST /psts/authorize", 401, "play_child",
         "This is a child account. An adult has to add it to a Halvenor family before it can play online."},
        {"POST /authentication/login_with_play", 500, "service", "the Zuriredev service answered with an error (500)"},
        {"GET /zuriredev/profile", 502, "service", "the Zuriredev service answered with an error (502)"},
    };
    for (size_t failing = 0; failing < steps.size(); ++failing) {
        std::vector<std::pair<std::string, std::string>> routes = {
            {"POST /oauth20_token.srf", std::string(R"({"access_token":")") + kAccess + "\"}"},
            {"POST /user/authenticate", std::string(R"({"Token":")") + kUserToken + R"(","DisplayClaims":{"xui":[{"uhs":"U"}]}})"},
            {"POST /psts/authorize", std::string(R"({"Token":")") + kPstsToken + "\"}"},
            {"POST /authentication/login_with_play", std::string(R"({"access_token":")") + kGameToken + "\"}"},
            {"GET /zuriredev/profile", R"({"id":"i","name":"n"})"},
        };
        // A new server for each round starts with an empty request list, which the count of
        // failing + 1 depends on.
        drovik::testing::HttpsStandIn server;
        for (size_t i = 0; i < routes.size(); ++i) {
            // Only the third step fails with a body. Its XErr goes with the play_child code
            // expected in the table, while the other steps have just their status to go by.
            if (i == failing) server.on(routes[i].first, {answer(steps[i].status, i == 2 ? R"({"XErr":2148916238})" : "")});
            else server.on(routes[i].first, {answer(200, routes[i].second)});
        }
        start(server);
        const std::string authority = "127.0.0.1:" + std::to_string(server.port());
        ServiceSettings s = builtInServiceSettings();
        // Only the hosts are redirected. The relying parties keep their built-in values, as this
        // test does not look at the request bodies.
        s.halvenorAccountHost = s.playAuthHost = s.pstsHost = s.zuriredevServicesHost = authority;
        HalvenorAuth auth(*client, s, "client-app");

        Error error;
        const TokenResult tokens = auth.redeemCode(kCode);
        // A failure at the first step shows up in redeemCode and leaves no tokens to pass on, so
        // signInZuriredev is called only when there are some.
        if (!tokens.tokens) error = tokens.error;
        else error = signInZuriredev(auth, *tokens.tokens).error;
        EXPECT_EQ(error.code, steps[failing].code) << failing;
        EXPECT_EQ(error.message, steps[failing].message) << failing;
        expectNoSecretIn(error.message);
        // The failing step was the last request.
        const auto requests = server.requests();
        // With failing at 2, for example, the token, user and psts requests were made: three in
        // all, and neither the login nor the profile.
        ASSERT_EQ(requests.size(), failing + 1) << failing;
        EXPECT_EQ(requests.back().method + " " + requests.back().path, steps[failing].route);
    }
    expectNoSecretIn(testing::readWhole(home / "logs/launcher.log"));
}

// Every answer of the chain is a few KB by nature: one past 1 MiB (here a sound answer with blanks
// after it) ends the chain at its step before the JSON reader sees it; one of exactly 1 MiB is read.
TEST_F(SignInStandIn, AnAnswerPastOneMebibyteEndsTheChainAtItsStep) {
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"POST /oauth20_token.srf", std::string(R"({"access_token":")") + kAccess + "\"}"},
        {"POST /user/authenticate", std::string(R"({"Token":")") + kUserToken + R"(","DisplayClaims":{"xui":[{"uhs":"U"}]}})"},
        {"POST /psts/authorize", std::string(R"({"Token":")") + kPstsToken + "\"}"},
        {"POST /authentication/login_with_play", std::string(R"({"access_token":")") + kGameToken + "\"}"},
        {"GET /zuriredev/profile", R"({"id":"i","name":"n"})"},
    };
    // The name each step's error text uses, at the same index as its route. Neighbouring steps can
    // share a name, so the last request is checked as well.
    const char* const services[] = {"Halvenor", "Halvenor Play", "Halvenor Play", "the Zuriredev service",
                                    "the Zuriredev service"};
    // JSON allows blanks after the value, so the padded answer stays valid and its size is the
    // only thing that can make it fail. The size must not be below the text's length, or resize
    // would cut it.
    const auto padded = [](std::string text, size_t size) {
        text.resize(size, ' ');
        return text;
    };
    // `large` past the routes: every answer is exactly at the bound, and the chain succeeds.
    for (size_t large = 0; large <= routes.size(); ++large) {
        SCOPED_TRACE(large);
        drovik::testing::HttpsStandIn server;
        // The comparison adds 1 for the chosen route only: that answer is a single byte over the
        // bound, and the others sit exactly on it.
        for (size_t i = 0; i < routes.size(); ++i)
            server.on(routes[i].first, {answer(200, padded(routes[i].second, kSmallJsonAnswerBytes + (i == large)))});
        start(server);
        const std::string authority = "127.0.0.1:" + std::to_string(server.port());
        ServiceSettings s = builtInServiceSettings();
        s.halvenorAccountHost = s.playAuthHost = s.pstsHost = s.zuriredevServicesHost = authority;
        HalvenorAuth auth(*client, s, "client-app");

        const TokenResult tokens = auth.redeemCode(kCode);
        AccountResult account;
        if (tokens.tokens) account = signInZuriredev(auth, *tokens.tokens);
        // An oversized first answer leaves tokens empty and account untouched, so the error is
        // taken from whichever call came last.
        const Error& error = tokens.tokens ? account.error : tokens.error;
        const auto requests = server.requests();
        if (large == routes.size()) {
            ASSERT_TRUE(account.account) << error.message;
            EXPECT_EQ(account.account->name, "n");
            EXPECT_EQ(requests.size(), routes.size());
            // The checks below are for the failing rounds; in this one large is 5, which is past
            // the end of services and routes.
            continue;
        }
        EXPECT_FALSE(account.account);
        // An answer that is too large is reported like a failed connection, with the code network,
        // unlike the error statuses of the test above, which mostly give service.
        EXPECT_EQ(error.code, "network");
        EXPECT_EQ(error.message, std::string("Could not reach ") + services[large] + ": the answer was too large");
        // Having large + 1 requests shows that the chain stopped at the oversized answer: with
        // large at 0 only the token request was made.
        ASSERT_EQ(requests.size(), large + 1);
        EXPECT_EQ(requests.back().method + " " + requests.back().path, routes[large].first);
    }
}

}  // namespace
}  // namespace launcher
