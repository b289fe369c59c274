#pragma once
// Shared by the account services' tests: a fixture that points the three services at an HTTPS
// stand-in on 127.0.0.1 (trusting the test authority) and the per-user folder at a fresh one, a
// sleeper that counts the retry waits instead of sleeping, RSA keys made by openssl, and the
// python reference values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/net/https_request.h"
#include "tests/client/net/test_server.h"
#include "tests/kit/kit.h"
#include "tests/kit/scoped_env.h"
#include "tests/platform/https_standin.h"

namespace drovik::net::accounttest {

namespace fs = std::filesystem;
using drovik::testing::answer;
using drovik::testing::dropped;
using drovik::testing::HttpsStandIn;
using drovik::testing::StandInRequest;
using drovik::testing::StandInResponse;

inline std::string readWhole(const fs::path& path) { return kit::readTextFile(path); }

inline std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    kit::writeTextFile(path, std::string(bytes.begin(), bytes.end()));
}

// A retry waiter that records the waits asked for and sleeps none of them.
struct CountingWait {
    std::vector<int> waits;
    std::mutex mutex;
    std::shared_ptr<RetryWait> waiter = std::make_shared<RetryWait>([this](int seconds) {
        const std::lock_guard<std::mutex> lock(mutex);
        waits.push_back(seconds);
    });
    RetryWait* get() { return waiter.get(); }
};

// An RSA key pair made by `openssl genrsa`, in the forms the tests need.
struct RsaKey {
    fs::path pem;         // the private key, PEM as openssl writes it
    fs::path publicPem;   // SubjectPublicKeyInfo, PEM
    std::vector<uint8_t> publicDer;   // SubjectPublicKeyInfo, DER
    std::vector<uint8_t> pkcs1Der;    // RSAPrivateKey, DER
    std::vector<uint8_t> pkcs8Der;    // PrivateKeyInfo, DER
    std::string pkcs8Pem, pkcs1Pem;
    size_t modulusBytes = 0;
    bool ready = false;
};

// One key of each size per process.
inline const RsaKey& rsaKey(int bits) {
    static std::mutex mutex;
    static std::map<int, RsaKey> keys;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = keys.find(bits);
    if (found != keys.end()) return found->second;
    RsaKey& k = keys[bits];
    const fs::path folder = kit::freshFolder("rsa-" + std::to_string(bits));
    k.pem = folder / "key.pem";
    k.publicPem = folder / "public.pem";
    const fs::path publicDer = folder / "public.der", pkcs1 = folder / "pkcs1.der", pkcs8 = folder / "pkcs8.der",
                   pkcs1Pem = folder / "pkcs1.pem", pkcs8Pem = folder / "pkcs8.pem";
    using drovik::testing::runQuietly;
    const std::string in = k.pem.string();
    k.ready = runQuietly({"openssl", "genrsa", "-out", in, std::to_string(bits)}) == 0 &&
              runQuietly({"openssl", "rsa", "-in", in, "-pubout", "-out", k.publicPem.string()}) == 0 &&
              runQuietly({"openssl", "rsa", "-in", in, "-pubout", "-outform", "DER", "-out", publicDer.string()}) == 0 &&
              runQuietly({"openssl", "rsa", "-in", in, "-traditional", "-outform", "DER", "-out", pkcs1.string()}) == 0 &&
              runQuietly({"openssl", "rsa", "-in", in, "-traditional", "-out", pkcs1Pem.string()}) == 0 &&
              runQuietly({"openssl", "pkcs8", "-topk8", "-nocrypt", "-in", in, "-outform", "DER", "-out", pkcs8.string()}) == 0 &&
              runQuietly({"openssl", "pkcs8", "-topk8", "-nocrypt", "-in", in, "-out", pkcs8Pem.string()}) == 0;
    if (k.ready) {
        k.publicDer = bytesOf(readWhole(publicDer));
        k.pkcs1Der = bytesOf(readWhole(pkcs1));
        k.pkcs8Der = bytesOf(readWhole(pkcs8));
        k.pkcs1Pem = readWhole(pkcs1Pem);
        k.pkcs8Pem = readWhole(pkcs8Pem);
        k.modulusBytes = static_cast<size_t>(bits / 8);
    }
    return k;
}

// The JSON value account_fixtures.py prints for the kind and argument.
inline nlohmann::json pythonFixture(const std::string& kind, const nlohmann::json& argument) {
    const std::string out = drovik::testing::captureOutput(
        {drovik::testing::python3(), net::testing::serversFolder() + "/account_fixtures.py", kind, argument.dump()});
    return nlohmann::json::parse(out, nullptr, false);
}

// A player-certificates answer with the key's PEM texts, a signature and an expiry text.
inline std::string certificatesBody(const RsaKey& key, const std::string& expiresAt,
                                    const std::string& signatureV2 = "c2lnbmF0dXJl") {
    nlohmann::json body = {{"keyPair", {{"privateKey", key.pkcs8Pem}, {"publicKey", readWhole(key.publicPem)}}},
                           {"publicKeySignatureV2", signatureV2},
                           {"expiresAt", expiresAt}};
    return body.dump();
}

// Milliseconds since the epoch as an ISO date-time text in UTC with milliseconds and "Z".
inline std::string isoTime(int64_t ms) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

inline unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

// The services at the stand-in, the per-user folder in a fresh one, no proxy, the join not
// skipped. The stand-in is started by the test after scripting it (`start`).
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& authority = drovik::testing::testAuthority();
        ASSERT_TRUE(authority.ready) << authority.error;
        home = kit::freshFolder("account");
        env.set("DROVIK_EXTRA_CA_FILE", authority.caFile.c_str());
        env.set("LOCALAPPDATA", home.c_str());
        env.set("DROVIK_TEST_SKIP_SESSION_JOIN", nullptr);
        for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) env.set(proxy, nullptr);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    // Starts the stand-in and points the services at it.
    void start() {
        ASSERT_TRUE(standIn.start()) << standIn.error();
        const std::string address = standIn.address();
        for (const char* service : {"DROVIK_SESSION_SERVICE", "DROVIK_ZURIREDEV_SERVICES", "DROVIK_TEXTURE_SERVICE"})
            env.set(service, address.c_str());
    }
    // Points the services at a port nothing listens on.
    void pointAtClosedPort() {
        const std::string address = "https://127.0.0.1:" + std::to_string(net::testing::closedPort());
        for (const char* service : {"DROVIK_SESSION_SERVICE", "DROVIK_ZURIREDEV_SERVICES", "DROVIK_TEXTURE_SERVICE"})
            env.set(service, address.c_str());
    }
    kit::ScopedEnv env;
    fs::path home;
    HttpsStandIn standIn;
};

}  // namespace drovik::net::accounttest
