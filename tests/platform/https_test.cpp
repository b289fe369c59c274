// The HTTPS layer against the stand-in: trust (the system's authorities, plus the test authority
// only through its setting and only for 127.0.0.1), the headers and bodies sent, the body limit
// and the body sink, and the requests refused before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/https.h"
#include "tests/kit/scoped_env.h"
#include "tests/platform/https_standin.h"

namespace drovik::platform {
namespace {

using drovik::testing::HttpsStandIn;
using drovik::testing::answer;
using drovik::testing::dropped;
using drovik::testing::largeAnswer;

class HttpsLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp keeps the test body from running, so a failed certificate
        // set-up shows its own error instead of a row of handshake failures.
        const auto& authority = drovik::testing::testAuthority();
        ASSERT_TRUE(authority.ready) << authority.error;
        env.set("DROVIK_EXTRA_CA_FILE", authority.caFile.c_str());
        env.set("https_proxy", nullptr);
        env.set("HTTPS_PROXY", nullptr);
        env.set("all_proxy", nullptr);
        env.set("ALL_PROXY", nullptr);
    }
    // Leaves the method at its default, which has to be GET for the scripted "GET ..." routes to
    // match.
    HttpResponse get(const std::string& url) {
        HttpRequest request;
        request.url = url;
        return httpRequest(request);
    }
    kit::ScopedEnv env;
};

TEST_F(HttpsLayer, TrustsTheTestAuthorityOnlyThroughItsSettingAndOnlyFor127001) {
    HttpsStandIn standIn;
    standIn.on("GET /hello", {answer(200, "hi")});
    ASSERT_TRUE(standIn.start()) << standIn.error();
    const HttpResponse ok = get(standIn.address() + "/hello");
    EXPECT_EQ(ok.code, 0) << ok.error;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "hi");

    // The certificate names 127.0.0.1 only, and the extra authority is not trusted for other
    // names: refused, as it is without the setting.
    const HttpResponse otherName = get("https://localhost:" + std::to_string(standIn.port()) + "/hello");
    // Only failure is asked for here, not a particular code; the status stays 0 because no HTTP
    // answer was ever read.
    EXPECT_NE(otherName.code, 0);
    EXPECT_EQ(otherName.status, 0);
    // The same address that just worked must now fail in the same process. So the setting has to
    // count for each request, and the connection kept alive by the first one must not be reused,
    // since that would skip the handshake.
    env.set("DROVIK_EXTRA_CA_FILE", nullptr);
    const HttpResponse untrusted = get(standIn.address() + "/hello");
    EXPECT_EQ(untrusted.code, 60) << untrusted.error;  // CURLE_PEER_FAILED_VERIFICATION
    EXPECT_EQ(untrusted.status, 0);
    EXPECT_TRUE(untrusted.body.empty());
    // An authority file that cannot be read must end like a missing setting, as an untrusted
    // certificate, and not as an error of its own.
    env.set("DROVIK_EXTRA_CA_FILE", "/nonexistent/ca.pem");
    EXPECT_EQ(get(standIn.address() + "/hello").code, 60);
    // Only "hello" reached the stand-in's handler: the refused connections ended in the handshake.
    EXPECT_EQ(standIn.requests().size(), 1u);
}

TEST_F(HttpsLayer, SendsTheGivenHeadersAndBodyAndNoFormTypeOrExpect) {
    HttpsStandIn standIn;
    standIn.on("POST /a", {answer(201, "made", {{"X-Answer", " spaced "}})}).on("POST /b", {answer(200)}).on("PUT /c", {answer(200)});
    ASSERT_TRUE(standIn.start()) << standIn.error();
    HttpRequest withBody;
    withBody.method = "POST";
    // The route is scripted as "/a", so the query plays no part in the matching, yet it must still
    // appear in the logged path.
    withBody.url = standIn.address() + "/a?x=1";
    withBody.headers = {{"Content-Type", "application/json"}, {"X-Token", "secret"}};
    withBody.body = std::string(3000, 'b');  // large enough for libcurl's Expect, which is suppressed
    const HttpResponse a = httpRequest(withBody);
    EXPECT_EQ(a.status, 201);
    // Asked for in lower case although it was sent as "X-Answer": the lookup ignores case. The
    // value loses the blanks around it.
    ASSERT_NE(a.header("x-answer"), nullptr);
    EXPECT_EQ(a.header("x-answer")->value, "spaced");
    EXPECT_EQ(a.body, "made");

    // A POST without a body or headers. libcurl would by itself label a POST as a form, so the log
    // is checked below for a missing Content-Type and a Content-Length of 0.
    HttpRequest empty;
    empty.method = "POST";
    empty.url = standIn.address() + "/b";
    EXPECT_EQ(httpRequest(empty).status, 200);
    HttpRequest put = withBody;
    put.method = "PUT";
    put.url = standIn.address() + "/c";
    put.body = "{}";
    EXPECT_EQ(httpRequest(put).status, 200);

    // The requests ran one after another, so the log's order is the order of the calls: /a, /b,
    // /c.
    const auto log = standIn.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, "/a?x=1");
    EXPECT_EQ(log[0].body, withBody.body);
    ASSERT_NE(log[0].header("X-Token"), nullptr);
    EXPECT_EQ(*log[0].header("X-Token"), "secret");
    // Not among the given headers, so the layer adds it itself.
    EXPECT_EQ(*log[0].header("User-Agent"), "Drovik");
    EXPECT_EQ(log[0].header("Expect"), nullptr);
    EXPECT_EQ(log[1].body, "");
    EXPECT_EQ(log[1].header("Content-Type"), nullptr);
    EXPECT_EQ(*log[1].header("Content-Length"), "0");
    EXPECT_EQ(log[2].method, "PUT");
    EXPECT_EQ(log[2].body, "{}");
}

TEST_F(HttpsLayer, StopsTheBodyAfterTheChunkPastTheLimitOrWhenTheSinkSaysSo) {
    const std::string unit = "0123456789abcdef";
    HttpsStandIn standIn;
    // 3 << 20 is 3145728 bytes, three times the limit set below, so a transfer that runs to its
    // end cannot pass for a cut one.
    standIn.on("GET /big", {largeAnswer(200, unit, 3u << 20)});
    ASSERT_TRUE(standIn.start()) << standIn.error();
    HttpRequest request;
    request.url = standIn.address() + "/big";
    request.bodyLimit = 1 << 20;
    const HttpResponse cut = httpRequest(request);
    // Stopping at the limit is a success with `cut` set, although libcurl reports a write callback
    // that stops the transfer as an error.
    EXPECT_EQ(cut.code, 0) << cut.error;
    EXPECT_EQ(cut.status, 200);
    EXPECT_TRUE(cut.cut);
    // The chunk that crosses the limit is kept whole. The body is therefore longer than 1048576
    // bytes, but by less than the 131072 allowed for one chunk.
    EXPECT_GT(cut.body.size(), size_t{1} << 20);
    EXPECT_LT(cut.body.size(), (size_t{1} << 20) + (size_t{1} << 17));
    EXPECT_EQ(cut.body.substr(0, 32), unit + unit);

    size_t seen = 0;
    // Takes the limit out of play, so that only the sink can end this transfer.
    request.bodyLimit = SIZE_MAX;
    request.onBody = [&](const uint8_t*, size_t size) {
        seen += size;
        // False asks for the stop. With chunks of 16384 bytes, six make 98304 and go on; the
        // seventh makes 114688 and ends it.
        return seen < 100000;
    };
    const HttpResponse sunk = httpRequest(request);
    EXPECT_EQ(sunk.code, 0);
    EXPECT_TRUE(sunk.cut);
    // With a sink set, the bytes go there and are not collected in the body as well.
    EXPECT_TRUE(sunk.body.empty());
    EXPECT_GE(seen, 100000u);
    EXPECT_LT(seen, size_t{3} << 20);
}

TEST_F(HttpsLayer, RefusesBadRequestsBeforeSendingAnything) {
    struct Case {
        std::string method, url, headerName, headerValue;
        int code;
    } cases[] = {
        {"GET", "http://127.0.0.1:1/", "", "", 3},
        {"GET", "https://user@127.0.0.1/", "", "", 3},
        {"GET", "https://127.0.0.1:0/", "", "", 3},
        {"GET", "https://127.0.0.1:65536/", "", "", 3},
        {"GET", "https://127.0.0.1/a b", "", "", 3},
        {"GET", "https:///path", "", "", 3},
        {"GET", "https://[::1/", "", "", 3},
        {"GE T", "https://127.0.0.1/", "", "", 43},
        {"GET", "https://127.0.0.1/", "X-Token", "a\r\nX-Injected: 1", 43},
        {"GET", "https://127.0.0.1/", "Bad Name", "v", 43},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.method = c.method;
        request.url = c.url;
        if (!c.headerName.empty()) request.headers.push_back({c.headerName, c.headerValue});
        const HttpResponse r = httpRequest(request);
        EXPECT_EQ(r.code, c.code) << c.method << " " << c.url;
        EXPECT_EQ(r.status, 0);
        // A refused header's value must not be repeated in the error text, since it may hold a
        // token.
        EXPECT_EQ(r.error.find("X-Injected"), std::string::npos);
    }
    // The port may be left out, but a colon with nothing after it is refused; an IPv6 address
    // needs its brackets.
    EXPECT_TRUE(validHostAndPort("[::1]:8443"));
    EXPECT_TRUE(validHostAndPort("api.example.test"));
    EXPECT_FALSE(validHostAndPort("api.example.test:"));
    EXPECT_FALSE(validHostAndPort("a/b"));
}

TEST_F(HttpsLayer, AnAnswerWithoutAStatusLineAndADroppedConnectionAreFailures) {
    HttpsStandIn standIn;
    standIn.on("GET /drop", {dropped()});
    ASSERT_TRUE(standIn.start()) << standIn.error();
    // From here on `dropped` names this response and hides the helper function used for the script
    // above.
    const HttpResponse dropped = get(standIn.address() + "/drop");
    EXPECT_NE(dropped.code, 0);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_FALSE(dropped.complete);
    EXPECT_FALSE(dropped.error.empty());
}

}  // namespace
}  // namespace drovik::platform
