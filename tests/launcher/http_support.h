#pragma once
// Shared by the launcher's HTTP tests: the test authority trusted for 127.0.0.1, no proxy from
// the environment, and a client with short limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/http.h"
#include "tests/kit/scoped_env.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/platform/https_standin.h"

namespace launcher::testing {

using drovik::testing::answer;
using drovik::testing::HttpsStandIn;
using drovik::testing::StandInRequest;
using drovik::testing::StandInResponse;

inline const char* const kUserAgent = "DrovikLauncher/1.4.0";

// Limits that a loaded machine still meets; `impatient` ones for the tests of a stall.
inline HttpClientOptions shortLimits() {
    HttpClientOptions o;
    o.connectTimeoutMs = 10000;
    o.sendStallMs = 15000;
    o.receiveStallMs = 15000;
    return o;
}
inline HttpClientOptions impatientLimits() {
    HttpClientOptions o = shortLimits();
    o.receiveStallMs = 2000;
    return o;
}

class HttpTest : public ::testing::Test {
protected:
    HttpTest() {
        const auto& authority = drovik::testing::testAuthority();
        if (authority.ready) env.set("DROVIK_EXTRA_CA_FILE", authority.caFile.c_str());
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            env.set(name, nullptr);
    }
    void start() { start(standIn); }
    void start(HttpsStandIn& server) { ASSERT_TRUE(server.start(60)) << server.error(); }
    std::string url(const std::string& path, const HttpsStandIn& server) const { return server.address() + path; }
    std::string url(const std::string& path) const { return url(path, standIn); }

    drovik::kit::ScopedEnv env;
    HttpsStandIn standIn;
    std::unique_ptr<HttpClient> client = makeHttpClient(kUserAgent, shortLimits());
    std::unique_ptr<HttpClient> impatient = makeHttpClient(kUserAgent, impatientLimits());
    TempFolder folder;
};

}  // namespace launcher::testing
