// The launcher's HTTP client against the HTTPS stand-in: what it sends, the answers it reads
// (compressed, chunked, cut, too large), redirects, the one retry, certificates, time-outs and
// the addresses it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/launcher/http_support.h"

namespace launcher {
namespace {

using namespace testing;

const std::string kSecure = "the secure connection to 127.0.0.1 failed (check the PC's date and time)";

TEST_F(HttpTest, SendsTheHeadersInOrderWithTheUserAgentAndReadsEveryStatus) {
    standIn.on("POST /echo", {answer(201, "made")});
    standIn.on("GET /missing", {answer(404, "<h1>not here</h1>")});
    start();
    const HttpResponse made =
        client->post(url("/echo"), {{"X-First", "1"}, {"Authorization", "Bearer secret"}, {"X-Last", "z"}}, "the body");
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(made.body, "made");
    EXPECT_EQ(made.error, "");
    const HttpResponse missing = client->get(url("/missing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "<h1>not here</h1>");
    EXPECT_EQ(missing.error, "");

    const std::vector<StandInRequest> requests = standIn.requests();
    ASSERT_EQ(requests.size(), 2u);
    const StandInRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "the body");
    ASSERT_NE(r.header("User-Agent"), nullptr);
    EXPECT_EQ(*r.header("User-Agent"), kUserAgent);
    ASSERT_NE(r.header("Accept-Encoding"), nullptr);
    EXPECT_EQ(*r.header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(r.header("Content-Type"), nullptr);
    EXPECT_EQ(r.header("Expect"), nullptr);
    std::vector<std::string> ours;
    for (const auto& [name, value] : r.headers)
        if (name == "X-First" || name == "Authorization" || name == "X-Last") ours.push_back(name + "=" + value);
    EXPECT_EQ(ours, (std::vector<std::string>{"X-First=1", "Authorization=Bearer secret", "X-Last=z"}));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(HttpTest, FiftyRequestsOfOneThreadShareOneConnection) {
    start();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(client->get(url("/zuriredev/profile"), {{"Authorization", "Bearer t"}}).status, 200);
    const std::vector<StandInRequest> requests = standIn.requests();
    ASSERT_EQ(requests.size(), 50u);
    for (const StandInRequest& r : requests) EXPECT_EQ(r.connection, requests[0].connection);
    // Another client on the same thread has connections of its own.
    const auto other = makeHttpClient(kUserAgent, shortLimits());
    ASSERT_EQ(other->get(url("/zuriredev/profile")).status, 401);
    EXPECT_NE(standIn.requests().back().connection, requests[0].connection);
}

TEST_F(HttpTest, CompressedChunkedCutAndTooLargeAnswers) {
    const std::string text(100000, 'q');
    StandInResponse gz = answer(200, text), deflate = answer(200, text), chunked = answer(200, text),
                    emptyChunked = answer(200), cut = answer(200, text), trickle = answer(200, text);
    gz.encoding = "gzip";
    deflate.encoding = "deflate";
    chunked.chunked = 4096;
    emptyChunked.chunked = 16;
    cut.cut = 5000;
    trickle.trickleBytes = 50000;
    trickle.trickleSeconds = 4;  // past the receive limit after the first piece
    standIn.on("GET /gzip", {gz}).on("GET /deflate", {deflate}).on("GET /chunked", {chunked});
    standIn.on("GET /empty-chunked", {emptyChunked}).on("GET /cut", {cut}).on("GET /stall", {trickle});
    standIn.on("GET /large", {drovik::testing::largeAnswer(200, "z", (size_t{17} << 20))});
    standIn.on("GET /sixteen", {drovik::testing::largeAnswer(200, "z", (size_t{16} << 20))});
    start();
    for (const char* path : {"/gzip", "/deflate", "/chunked"}) {
        const HttpResponse r = client->get(url(path));
        EXPECT_EQ(r.status, 200) << path << " " << r.error;
        EXPECT_EQ(r.body, text) << path;
    }
    const HttpResponse empty = client->get(url("/empty-chunked"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
    for (const char* path : {"/cut", "/stall"}) {
        const HttpResponse r = impatient->get(url(path));
        EXPECT_EQ(r.status, 0) << path;
        EXPECT_EQ(r.body, "") << path;
        EXPECT_EQ(r.error, "the connection broke while reading") << path;
    }
    const HttpResponse large = client->get(url("/large"));
    EXPECT_EQ(large.status, 0);
    EXPECT_EQ(large.body, "");
    EXPECT_EQ(large.error, "the answer was too large");
    EXPECT_EQ(client->get(url("/sixteen")).body.size(), size_t{16} << 20);
}

// A request given a smaller bound reads at most that much of the answer, whatever its status,
// compressed or chunked; a bound above the largest answer is the largest answer.
TEST_F(HttpTest, ARequestsOwnBoundLimitsItsAnswer) {
    const size_t bound = 1000;
    StandInResponse gz = answer(200, std::string(bound + 1, 'g')), chunked = answer(200, std::string(bound + 1, 'c'));
    gz.encoding = "gzip";
    chunked.chunked = 100;
    standIn.on("GET /exact", {answer(200, std::string(bound, 'e'))}).on("GET /over", {answer(200, std::string(bound + 1, 'o'))});
    standIn.on("POST /refused", {answer(400, std::string(bound + 1, 'r'))}).on("GET /gzip", {gz}).on("GET /chunked", {chunked});
    standIn.on("GET /large", {drovik::testing::largeAnswer(200, "z", (size_t{16} << 20) + 1)});
    start();
    struct Case {
        const char* method;
        const char* path;
        size_t bound;
        size_t read;  // 0: refused as too large
    };
    const Case cases[] = {
        {"GET", "/exact", bound, bound},       {"GET", "/over", bound, 0},   {"GET", "/over", bound + 1, bound + 1},
        {"POST", "/refused", bound, 0},        {"GET", "/gzip", bound, 0},   {"GET", "/chunked", bound, 0},
        {"GET", "/large", SIZE_MAX, 0},        {"GET", "/exact", kSmallJsonAnswerBytes, bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " bound " + std::to_string(c.bound));
        const HttpResponse r = client->request(c.method, url(c.path), {}, c.method[0] == 'P' ? "b" : "", c.bound);
        if (c.read) {
            EXPECT_NE(r.status, 0) << r.error;
            EXPECT_EQ(r.body.size(), c.read);
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.body, "");
            EXPECT_EQ(r.error, "the answer was too large");
        }
    }
}

// The launcher's end stops what a service keeps open: an answer that comes a byte at a time and
// one that never comes, read whole or downloaded, each end within about a second with "cancelled"
// (no file left), and every later call ends at once without asking.
TEST_F(HttpTest, StopAllEndsTransfersThatAServiceKeepsOpen) {
    StandInResponse trickle = answer(200, std::string(4000, 't')), silent = answer(200, "late");
    trickle.trickleBytes = 1;
    trickle.trickleSeconds = 0.05;  // 200 s for the whole body
    silent.delaySeconds = 40;
    standIn.on("GET /trickle*", {trickle}).on("GET /silent*", {silent});
    start();
    struct Case {
        const char* path;
        bool download;
        HttpResponse answer;
        double seconds = 0;
    };
    std::vector<Case> cases = {{"/trickle/a", false, {}}, {"/silent/a", false, {}}, {"/trickle/b", true, {}},
                               {"/silent/b", true, {}}};
    std::vector<std::thread> threads;
    std::chrono::steady_clock::time_point stop;
    for (size_t i = 0; i < cases.size(); ++i)
        threads.emplace_back([&, i, this] {
            Case& c = cases[i];
            c.answer = c.download ? client->download(url(c.path), folder / std::to_string(i), {}, nullptr)
                                  : client->get(url(c.path));
            c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
        });
    for (int i = 0; i < 500 && standIn.requests().size() < cases.size(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(standIn.requests().size(), cases.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the trickles are under way
    stop = std::chrono::steady_clock::now();
    client->stopAll();
    for (std::thread& t : threads) t.join();
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer.status, 0) << c.path;
        EXPECT_EQ(c.answer.error, "cancelled") << c.path;
        EXPECT_EQ(c.answer.body, "") << c.path;
        EXPECT_LT(c.seconds, 5.0) << c.path;
    }
    EXPECT_TRUE(fs::is_empty(folder.path())) << "a download left a file";

    const HttpResponse later = client->get(url("/silent/c"));
    EXPECT_EQ(later.error, "cancelled");
    EXPECT_EQ(client->download(url("/trickle/c"), folder / "c", {}, nullptr).error, "cancelled");
    EXPECT_EQ(standIn.requests().size(), cases.size());
    // Another client is not stopped.
    EXPECT_EQ(makeHttpClient(kUserAgent, shortLimits())->get(url("/zuriredev/profile")).status, 401);
}

TEST_F(HttpTest, RedirectsAreFollowedWithoutTheTokenToAnotherPortAndNeverToPlainHttp) {
    HttpsStandIn other;
    other.on("GET /target", {answer(200, "moved here")});
    start(other);
    standIn.on("GET /same", {answer(302, "", {{"Location", "/target"}})});
    standIn.on("GET /target", {answer(200, "same server")});
    standIn.on("GET /away", {answer(307, "", {{"Location", url("/target", other)}})});
    standIn.on("GET /plain", {answer(302, "", {{"Location", "http://127.0.0.1:" + std::to_string(other.port()) + "/target"}})});
    standIn.on("GET /loop", {answer(302, "", {{"Location", "/loop"}})});
    start();
    const HttpHeaders token = {{"Authorization", "Bearer secret"}};
    EXPECT_EQ(client->get(url("/same"), token).body, "same server");
    ASSERT_EQ(standIn.requests().size(), 2u);
    ASSERT_NE(standIn.requests()[1].header("Authorization"), nullptr);

    const HttpResponse away = client->get(url("/away"), token);
    EXPECT_EQ(away.status, 200);
    EXPECT_EQ(away.body, "moved here");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].header("Authorization"), nullptr);

    const HttpResponse plain = client->get(url("/plain"), token);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.error, "refused a redirect from 127.0.0.1 to an address that is not https");
    const HttpResponse plainDownload = client->download(url("/plain"), folder / "file", {}, nullptr);
    EXPECT_EQ(plainDownload.status, 0);
    EXPECT_EQ(plainDownload.error, plain.error);
    EXPECT_FALSE(fs::exists(folder / "file"));
    EXPECT_FALSE(fs::exists(folder / "file.part"));
    EXPECT_EQ(other.requests().size(), 1u);

    const HttpResponse loop = client->get(url("/loop"));
    EXPECT_EQ(loop.status, 0);
    EXPECT_EQ(loop.error, "network error 47");
}

// A body (a refresh token, a sign-in code, a ticket) goes only to the server it was posted to: a
// 307 or 308 that would send it on to another server is refused (another port is another
// server), one to the same server is followed with the body, and a 302 or 303 elsewhere is
// followed as a GET without it.
TEST_F(HttpTest, APostedBodyNeverFollowsARedirectToAnotherServer) {
    HttpsStandIn other;
    other.on("POST /target", {answer(200, "posted elsewhere")}).on("GET /target", {answer(200, "got elsewhere")});
    start(other);
    const std::string away = url("/target", other);
    standIn.on("POST /same", {answer(307, "", {{"Location", "/target"}})}).on("POST /target", {answer(200, "posted here")});
    standIn.on("POST /t307", {answer(307, "", {{"Location", away}})}).on("POST /t308", {answer(308, "", {{"Location", away}})});
    standIn.on("POST /hop", {answer(307, "", {{"Location", "/t308"}})});
    standIn.on("POST /t302", {answer(302, "", {{"Location", away}})}).on("POST /t303", {answer(303, "", {{"Location", away}})});
    start();
    const std::string secret = "refresh_token=SECRET-REFRESH";
    const HttpHeaders form = {{"Content-Type", "application/x-www-form-urlencoded"}};
    const HttpResponse same = client->post(url("/same"), form, secret);
    EXPECT_EQ(same.status, 200);
    EXPECT_EQ(same.body, "posted here");
    EXPECT_EQ(standIn.requests().back().body, secret);
    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    for (const Case& c : {Case{"/t307", 0, ""}, Case{"/t308", 0, ""}, Case{"/hop", 0, ""}, Case{"/t302", 200, "got elsewhere"},
                          Case{"/t303", 200, "got elsewhere"}}) {
        const HttpResponse r = client->post(url(c.path), form, secret);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        if (c.status == 0) EXPECT_EQ(r.error, "refused a redirect from 127.0.0.1 that would send the request's body to another server") << c.path;
    }
    for (const StandInRequest& r : other.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.body, "");
    }
    EXPECT_EQ(other.requests().size(), 2u);
}

TEST_F(HttpTest, AResetIsTriedOnceMoreOnANewConnection) {
    StandInResponse reset;
    reset.reset = true;
    standIn.on("GET /once", {reset, answer(200, "second time")});
    standIn.on("GET /always", {reset});
    start();
    const HttpResponse once = client->get(url("/once"));
    EXPECT_EQ(once.status, 200) << once.error;
    EXPECT_EQ(once.body, "second time");
    std::vector<StandInRequest> requests = standIn.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].connection, requests[1].connection);

    // A fresh client: a reused connection that fails is tried again by libcurl itself.
    const HttpResponse always = makeHttpClient(kUserAgent, shortLimits())->get(url("/always"));
    EXPECT_EQ(always.status, 0);
    EXPECT_TRUE(always.error == "network error 56" || always.error == "network error 52" ||
                always.error == "network error 55")
        << always.error;
    EXPECT_EQ(standIn.requests().size(), 4u);
}

TEST_F(HttpTest, RefusedCertificatesAndTheAuthoritysLimits) {
    const auto& refused = drovik::testing::refusedCertificates();
    ASSERT_TRUE(refused.ready) << refused.error;
    HttpsStandIn foreign, wrongName;
    foreign.useCertificate(refused.foreignCertificateFile, refused.foreignKeyFile);
    wrongName.useCertificate(refused.wrongNameCertificateFile, refused.wrongNameKeyFile);
    start(foreign);
    start(wrongName);
    for (HttpsStandIn* server : {&foreign, &wrongName}) {
        const HttpResponse r = client->get(url("/zuriredev/profile", *server));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.error, kSecure);
        EXPECT_TRUE(server->requests().empty());
    }
    // Without the setting the test authority is no one's.
    start();
    env.set("DROVIK_EXTRA_CA_FILE", nullptr);
    const auto fresh = makeHttpClient(kUserAgent, shortLimits());
    EXPECT_EQ(fresh->get(url("/zuriredev/profile")).error, kSecure);
}

TEST_F(HttpTest, NoAnswerTimeOutsAndRefusedAddresses) {
    StandInResponse slow = answer(200, "late");
    slow.delaySeconds = 4;
    standIn.on("GET /slow", {slow});
    start();
    const HttpResponse late = impatient->get(url("/slow"));
    EXPECT_EQ(late.status, 0);
    EXPECT_EQ(late.error, "the server took too long to answer");

    const HttpResponse refused = client->get("https://127.0.0.1:" + std::to_string(closedPort()) + "/x");
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.error, "could not connect to 127.0.0.1");

    const std::string longHost = "https://" + std::string(256, 'a') + ".test/x";
    const std::string longPath = url("/" + std::string(2047, 'p'));
    for (const std::string& address : {longHost, longPath, std::string("http://127.0.0.1/x"), std::string("not an address"),
                                       std::string("ftp://127.0.0.1/x"), std::string()}) {
        const HttpResponse r = client->get(address);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.error, "bad address: " + address);
    }
    // 255 characters of host and a path of 2047 pass the split (and then fail elsewhere or not).
    EXPECT_EQ(client->get(url("/" + std::string(2046, 'p'))).status, 404);

    // Credentials in the address are never sent.
    const std::string withUser = "https://user:pass@127.0.0.1:" + std::to_string(standIn.port()) + "/zuriredev/profile";
    EXPECT_EQ(client->get(withUser).status, 401);
    const StandInRequest last = standIn.requests().back();
    EXPECT_EQ(last.header("Authorization"), nullptr);

    HttpClientOptions broken = shortLimits();
    broken.failToStart = true;
    const auto none = makeHttpClient(kUserAgent, broken);
    EXPECT_EQ(none->get(url("/x")).error, "no network stack");
    const HttpResponse d = none->download(url("/x"), folder / "file", {}, nullptr);
    EXPECT_EQ(d.error, "no network stack");
    EXPECT_FALSE(fs::exists(folder / "file"));
    EXPECT_FALSE(fs::exists(folder / "file.part"));
}

}  // namespace
}  // namespace launcher
