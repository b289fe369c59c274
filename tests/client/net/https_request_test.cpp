// The account service requests against the HTTPS stand-in: the headers sent, the answers as
// received, the retry rule with its waits counted (Retry-After, the back-off, the budget), no
// answer, the body limit, the busy sentence and the service settings.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "client/net/https_request.h"
#include "tests/client/net/account_support.h"

namespace drovik::net {
namespace {

using namespace accounttest;

using AccountRequests = AccountTest;

TEST_F(AccountRequests, SendsAcceptTheTokenAndTheBodyOnlyWhenGiven) {
    standIn.on("GET /zuriredev/profile", {answer(404, "{\"x\":1}")}).on("POST /p", {answer(500, "oops")});
    start();
    const HttpsResponse get = httpsRequest("GET", standIn.address(), "/zuriredev/profile", "tok.en-1", "");
    EXPECT_EQ(get.status, 404);
    EXPECT_EQ(get.body, "{\"x\":1}");
    // A 404 is still an answer: `error` stays empty and the body is handed over. `error` is filled
    // when no answer came, as the closed port test shows.
    EXPECT_EQ(get.error, "");
    EXPECT_EQ(get.retryAfterSeconds, 0);
    const HttpsResponse post = httpsRequest("POST", standIn.address(), "/p", "", "{\"a\":\"b\"}");
    EXPECT_EQ(post.status, 500);
    EXPECT_EQ(post.body, "oops");
    const HttpsResponse bare = httpsRequest("POST", standIn.address(), "/p", "", "");
    EXPECT_EQ(bare.status, 500);

    // The entries stand in the order of the calls, so 0 is the GET, 1 the POST with a body and 2
    // the bare POST. The size is asserted first because the indexing below depends on it.
    const std::vector<StandInRequest> log = standIn.requests();
    ASSERT_EQ(log.size(), 3u);
    for (const StandInRequest& r : log) {
        // `header` gives a null pointer for a header that was not sent, so presence is asserted
        // before the value is dereferenced.
        ASSERT_NE(r.header("Accept"), nullptr);
        EXPECT_EQ(*r.header("Accept"), "application/json");
        ASSERT_NE(r.header("User-Agent"), nullptr);
        EXPECT_EQ(*r.header("User-Agent"), "Drovik");
    }
    EXPECT_EQ(log[0].method, "GET");
    ASSERT_NE(log[0].header("Authorization"), nullptr);
    EXPECT_EQ(*log[0].header("Authorization"), "Bearer tok.en-1");
    EXPECT_EQ(log[0].header("Content-Type"), nullptr);
    EXPECT_EQ(log[0].body, "");
    // An empty token leaves the Authorization header out altogether, rather than sending "Bearer "
    // with nothing after it.
    EXPECT_EQ(log[1].header("Authorization"), nullptr);
    ASSERT_NE(log[1].header("Content-Type"), nullptr);
    EXPECT_EQ(*log[1].header("Content-Type"), "application/json");
    EXPECT_EQ(log[1].body, "{\"a\":\"b\"}");
    EXPECT_EQ(log[2].header("Authorization"), nullptr);
    // An empty body likewise leaves out Content-Type, even though the method is POST.
    EXPECT_EQ(log[2].header("Content-Type"), nullptr);
    EXPECT_EQ(log[2].body, "");
}

TEST_F(AccountRequests, RetriesBusyAnswersByTheRule) {
    // A null `retryAfter` builds the answer without the header, which is different from sending it
    // with a value that cannot be read.
    const auto busy = [](int status, const char* retryAfter = nullptr) {
        return retryAfter ? answer(status, "busy", {{"Retry-After", retryAfter}}) : answer(status, "busy");
    };
    // One run of the retry rule. `budget` bounds the sum of the waits in seconds, `waits` lists
    // those expected in order, and `status` and `retryAfter` belong to the last answer received.
    // Each wait is followed by one more request, so `requests` is one more than the number of
    // waits.
    struct Case {
        const char* name;
        std::vector<StandInResponse> answers;
        int budget;
        std::vector<int> waits;
        size_t requests;
        int status;
        int retryAfter;
    };
    // The back-off waits 1, 2, then 4 s. Three 502 use 1 + 2 + 4 = 7 of the 8 s; after a fourth,
    // another 8 s would pass the budget, so that 502 is returned. With a Retry-After of 3, two
    // waits make 6 and a third would make 9, so the third 429 is returned. A wait taken from
    // Retry-After also advances the back-off, which is why 502s after it wait 2 and 4. A value
    // that is negative, unreadable or too long falls back to the back-off.
    const std::vector<Case> cases = {
        {"503 asks for 2 s", {busy(503, "2"), answer(200, "ok")}, 8, {2}, 2, 200, 0},
        {"429 asks for more than the budget", {busy(429, "120")}, 8, {}, 1, 429, 120},
        {"a negative Retry-After", {busy(503, "-5"), answer(200)}, 8, {1}, 2, 200, 0},
        {"a word", {busy(429, "soon"), answer(200)}, 8, {1}, 2, 200, 0},
        {"an HTTP date", {busy(503, "Wed, 21 Oct 2026 07:28:00 GMT"), answer(200)}, 8, {1}, 2, 200, 0},
        {"three 502", {busy(502), busy(502), busy(502), answer(200)}, 8, {1, 2, 4}, 4, 200, 0},
        {"four 502", {busy(502), busy(502), busy(502), busy(502), answer(200)}, 8, {1, 2, 4}, 4, 502, 0},
        {"502 never reads Retry-After", {busy(502, "3"), answer(200)}, 8, {1}, 2, 200, 0},
        {"the back-off doubles after Retry-After too", {busy(503, "1"), busy(502), busy(502), answer(200)}, 8, {1, 2, 4}, 4, 200, 0},
        {"Retry-After until the budget is spent", {busy(429, "3")}, 8, {3, 3}, 3, 429, 3},
        {"a budget of 0", {busy(503, "1"), answer(200)}, 0, {}, 1, 503, 1},
        {"a negative budget", {busy(502), answer(200)}, -3, {}, 1, 502, 0},
        {"not busy", {busy(500, "5"), answer(200)}, 8, {}, 1, 500, 0},
        {"a Retry-After of 31 characters", {busy(503, "0000000000000000000000000000002"), answer(200)}, 8, {1}, 2, 200, 0},
    };
    // One route per case on one stand-in.
    for (size_t i = 0; i < cases.size(); ++i) standIn.on("POST /retry/" + std::to_string(i), cases[i].answers);
    start();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The log keeps growing from case to case, so each case has its own path and counts only
        // the entries that carry it.
        const std::string path = "/retry/" + std::to_string(i);
        CountingWait wait;
        const HttpsResponse r = httpRequestWithRetry("POST", standIn.address(), path, "", "{}", c.budget, wait.get());
        // The recorded waits are compared as a list, so their order and number count as well as
        // their sum.
        EXPECT_EQ(wait.waits, c.waits) << c.name;
        size_t requests = 0;
        for (const StandInRequest& logged : standIn.requests()) requests += logged.path == path;
        EXPECT_EQ(requests, c.requests) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.retryAfterSeconds, c.retryAfter) << c.name;
    }
}

TEST_F(AccountRequests, NoAnswerIsReturnedAtOnceWithTheTransportCode) {
    // From here the Zuriredev service address leads to a port where nothing listens, so connecting
    // fails before any HTTP is exchanged.
    pointAtClosedPort();
    CountingWait wait;
    const HttpsResponse r = httpRequestWithRetry("GET", serviceAddress(Service::Zuriredev), "/zuriredev/profile",
                                                 "secret-token", "{\"secret\":1}", 8, wait.get());
    // Status 0 together with a non-empty `error` is how a caller tells "no answer" from an HTTP
    // failure.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.error, "error 7");  // CURLE_COULDNT_CONNECT
    // The budget of 8 s is untouched: only busy answers are retried, not a failed connection.
    EXPECT_TRUE(wait.waits.empty());

    // A dropped connection, and a host outside the address rules, are no answer either.
    standIn.on("GET /drop", {dropped()});
    start();
    const HttpsResponse drop = httpsRequest("GET", standIn.address(), "/drop", "secret-token", "");
    EXPECT_EQ(drop.status, 0);
    // `rfind` at position 0 tests for a prefix. The exact code is left open here, since a dropped
    // connection can surface as more than one transport error.
    EXPECT_EQ(drop.error.rfind("error ", 0), 0u) << drop.error;
    // The error text may end up in front of a user, so the token given to the request must not
    // appear in it.
    EXPECT_EQ(drop.error.find("secret"), std::string::npos);
    // Code 3 is CURLE_URL_MALFORMAT. The host carries a path and a query mark, which would change
    // where the request goes once the path is appended; the next call has a path without its
    // leading slash.
    EXPECT_EQ(httpsRequest("GET", "evil.test/x?", "/p", "", "").error, "error 3");
    EXPECT_EQ(httpsRequest("GET", standIn.address(), "p", "", "").error, "error 3");
    // Code 43 is CURLE_BAD_FUNCTION_ARGUMENT. A line break in the token would end the
    // Authorization header and start another one, so the request is refused.
    EXPECT_EQ(httpsRequest("GET", standIn.address(), "/p", "a\r\nX-Injected: 1", "").error, "error 43");
    EXPECT_EQ(standIn.requests().size(), 1u);
}

TEST_F(AccountRequests, CutsALargeBodyAfterTheChunkPastOneMebibyte) {
    // The unit is 24 bytes long and repeats to fill 3 MiB, so the content expected at any multiple
    // of 24 is known.
    const std::string unit = "{\"padding\":\"0123456789\"}";
    standIn.on("GET /texture/big", {drovik::testing::largeAnswer(200, unit, 3u << 20)});
    start();
    const HttpsResponse r = httpsRequest("GET", standIn.address(), "/texture/big", "", "");
    // Reaching the limit is not an error: the caller sees the real status and an empty `error`,
    // and can tell the cut only from the body's size.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "");
    // The size is strictly above the limit because the chunk that crosses it is kept whole before
    // the transfer ends.
    EXPECT_GT(r.body.size(), kHttpsBodyLimit);
    // One chunk of the HTTP layer at most beyond the limit.
    EXPECT_LE(r.body.size(), kHttpsBodyLimit + (size_t{64} << 10));
    EXPECT_EQ(r.body.substr(0, unit.size()), unit);
    // Offset 24 × 1000 = 24000 lies well inside the kept part; a match there shows that the
    // received chunks were joined without gaps or shifts.
    EXPECT_EQ(r.body.substr(unit.size() * 1000, unit.size()), unit);
}

TEST_F(AccountRequests, AStopEndsTheWaitsWithTheLastAnswer) {
    // A waiter that is stopped before the retries: one request, the busy answer.
    standIn.on("POST /session/zuriredev/join", {answer(503, "", {{"Retry-After", "2"}}), answer(200)});
    start();
    CountingWait counting;
    // The stop comes before the first request. It does not prevent that request, only the wait
    // that would follow its 503.
    counting.waiter->stop();
    const HttpsResponse r =
        httpRequestWithRetry("POST", standIn.address(), "/session/zuriredev/join", "", "{}", 8, counting.get());
    EXPECT_EQ(r.status, 503);
    EXPECT_TRUE(counting.waits.empty());
    EXPECT_EQ(standIn.requests().size(), 1u);

    // A real wait, stopped from another thread while it sleeps.
    RetryWait sleeping;
    // The thread refers to `sleeping` on this stack, so it has to be joined before the test
    // returns.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sleeping.stop();
    });
    // False means the wait was cut short. If the stop arrives before the wait has begun, the
    // result is the same, so the 50 ms are not a timing condition.
    EXPECT_FALSE(sleeping.wait(120));
    stopper.join();
    EXPECT_TRUE(sleeping.stopped());
    // A stop is lasting: later waits on the same object also return false.
    EXPECT_FALSE(sleeping.wait(1));
}

TEST(AccountRequestText, BusySentence) {
    struct Case {
        int status, retryAfter;
        const char* text;
    } cases[] = {
        {429, 30, "Zuriredev's servers are limiting requests from this account or connection right now (HTTP 429); they ask to wait 30 seconds, then try again"},
        {429, 0, "Zuriredev's servers are limiting requests from this account or connection right now (HTTP 429); wait about a minute, then try again"},
        {503, 5, "Zuriredev's servers are limiting requests from this account or connection right now (HTTP 503); they ask to wait 5 seconds, then try again"},
        {500, 0, "Zuriredev's servers are limiting requests from this account or connection right now (HTTP 500), then try again"},
        {502, 0, "Zuriredev's servers are limiting requests from this account or connection right now (HTTP 502), then try again"},
    };
    // Only the status and the seconds are filled in, so the sentence depends on nothing else in
    // the response.
    for (const Case& c : cases) {
        HttpsResponse r;
        r.status = c.status;
        r.retryAfterSeconds = c.retryAfter;
        EXPECT_EQ(rateLimitMessage(r), c.text);
    }
}

// Leading blanks and a plus sign are accepted, and reading ends at the first character that is not
// a digit, so "1.5" gives 1. Text without a leading number and negative values give 0, and values
// too large stop at INT32_MAX.
TEST(AccountRequestText, RetryAfterReadsLikeADecimalNumber) {
    struct Case {
        const char* text;
        int32_t seconds;
    } cases[] = {
        {"30", 30}, {"  \t7", 7}, {"+12", 12}, {"-5", 0}, {"soon", 0}, {"", 0}, {"12abc", 12}, {"1.5", 1},
        {"2147483647", INT32_MAX}, {"99999999999999999999", INT32_MAX}, {"-99999999999999999999", 0}, {"- 3", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(retryAfterSeconds(c.text), c.seconds) << "'" << c.text << "'";
}

TEST(AccountRequestSettings, ServiceAddressesComeFromTheirSettingsWhenHttps) {
    kit::ScopedEnv env;
    env.set("DROVIK_SESSION_SERVICE", nullptr);
    env.set("DROVIK_ZURIREDEV_SERVICES", nullptr);
    env.set("DROVIK_TEXTURE_SERVICE", nullptr);
    // With none of the settings given, each service falls back to its built-in host over HTTPS.
    for (const Service s : {Service::Session, Service::Zuriredev, Service::Textures})
        EXPECT_EQ(serviceAddress(s), std::string("https://") + builtInServiceHost(s));
    // A setting counts only as an https origin: host, optional port and at most a closing slash,
    // which is dropped. Plain http, a path, user information, a missing scheme or an empty value
    // gives the built-in address instead.
    struct Case {
        const char* value;
        std::string address;
    } cases[] = {
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"https://127.0.0.1:8443/", "https://127.0.0.1:8443"},
        {"https://session.example.test", "https://session.example.test"},
        {"https://[::1]:9000", "https://[::1]:9000"},
        {"http://127.0.0.1:8443", std::string("https://") + builtInServiceHost(Service::Session)},
        {"https://127.0.0.1:8443/path", std::string("https://") + builtInServiceHost(Service::Session)},
        {"https://user@host", std::string("https://") + builtInServiceHost(Service::Session)},
        {"127.0.0.1:8443", std::string("https://") + builtInServiceHost(Service::Session)},
        {"", std::string("https://") + builtInServiceHost(Service::Session)},
    };
    for (const Case& c : cases) {
        // The setting is changed between calls and the next call follows it, so the address must
        // not be cached.
        env.set("DROVIK_SESSION_SERVICE", c.value);
        EXPECT_EQ(serviceAddress(Service::Session), c.address) << c.value;
    }
    env.set("DROVIK_ZURIREDEV_SERVICES", "https://127.0.0.1:1");
    env.set("DROVIK_TEXTURE_SERVICE", "https://127.0.0.1:2");
    EXPECT_EQ(serviceAddress(Service::Zuriredev), "https://127.0.0.1:1");
    EXPECT_EQ(serviceAddress(Service::Textures), "https://127.0.0.1:2");
}

}  // namespace
}  // namespace drovik::net
