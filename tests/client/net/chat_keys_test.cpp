// The profile, the chat keys and the signing: the signed bytes against python's struct, the
// signature of both key forms verified by openssl, ISO times against python's datetime, the
// answers' texts, and the cache rules with a clock seam and file times, the cache file sealed on
// disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "client/net/chat_keys.h"
#include "client/net/session_join.h"
#include "tests/client/net/account_support.h"

namespace drovik::net {
namespace {

using namespace accounttest;
using drovik::testing::runQuietly;
using json = nlohmann::json;

const std::string kAccount = "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f";

TEST(ChatSigning, PayloadMatchesPythonsStruct) {
    uint8_t sender[16], session[16];
    // The sixteen bytes of each id all differ and run in opposite directions, from 0 up to 255 and
    // from 255 down to 240, so swapped ids or a reversed byte order change the payload.
    for (int i = 0; i < 16; ++i) sender[i] = static_cast<uint8_t>(i * 17), session[i] = static_cast<uint8_t>(255 - i);
    std::array<uint8_t, 256> first{}, second{};
    for (int i = 0; i < 256; ++i) first[i] = static_cast<uint8_t>(i), second[i] = static_cast<uint8_t>(i ^ 0x5a);
    // The rows go from nothing at all, through a negative salt with one seen signature, to the
    // limits: the largest index, the smallest salt, a timestamp of -1, text with multi-byte
    // characters and two seen signatures, whose order matters.
    struct Case {
        std::string text;
        std::vector<std::array<uint8_t, 256>> seen;
        int32_t index;
        int64_t salt, timestamp;
    } cases[] = {
        {"", {}, 0, 0, 0},
        {"hello, world", {first}, 7, -1234567890123456789, 1767225600},
        {"caf\xc3\xa9 \xe2\x9c\x93", {first, second}, INT32_MAX, INT64_MIN, -1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = chatSignaturePayload(sender, session, c.index, c.salt, c.timestamp, c.text, c.seen);
        // The fixed part takes 64 bytes and the text counts in bytes, not characters. The last row
        // has 9 bytes of text and two seen signatures: 64 + 9 + 512 = 585.
        EXPECT_EQ(bytes.size(), 64 + c.text.size() + 256 * c.seen.size());
        json seen = json::array();
        for (const auto& s : c.seen) seen.push_back(net::testing::toHex(std::vector<uint8_t>(s.begin(), s.end())));
        const json expected = pythonFixture("payload", {{"sender", net::testing::toHex({sender, sender + 16})},
                                                        {"session", net::testing::toHex({session, session + 16})},
                                                        {"index", c.index},
                                                        {"salt", c.salt},
                                                        {"timestamp", c.timestamp},
                                                        {"text", c.text},
                                                        {"last_seen", seen}});
        // If python gives anything but a string, the test stops here and prints what came back.
        ASSERT_TRUE(expected.is_string()) << expected.dump();
        EXPECT_EQ(net::testing::toHex(bytes), expected.get<std::string>()) << c.text;
    }
}

TEST(ChatSigning, BothKeyFormsGiveOneSignatureThatOpensslVerifies) {
    const RsaKey& key = rsaKey(2048);
    ASSERT_TRUE(key.ready);
    // The PEM forms decode to the DER forms.
    EXPECT_EQ(pemToDer(key.pkcs1Pem), key.pkcs1Der);
    EXPECT_EQ(pemToDer(key.pkcs8Pem), key.pkcs8Der);
    const std::vector<uint8_t> data = bytesOf("the bytes of one chat message");
    std::vector<uint8_t> pkcs1, pkcs8;
    std::string error;
    ASSERT_TRUE(signSha256Rsa(key.pkcs1Der, data, pkcs1, error)) << error;
    ASSERT_TRUE(signSha256Rsa(key.pkcs8Der, data, pkcs8, error)) << error;
    // RSA signatures of this kind contain no random part, so one key and one text must give
    // identical bytes whichever form the key came in.
    EXPECT_EQ(pkcs1, pkcs8);
    EXPECT_EQ(pkcs1.size(), key.modulusBytes);
    const fs::path folder = kit::freshFolder("chat-sign");
    writeBytes(folder / "data.bin", data);
    writeBytes(folder / "sig.bin", pkcs1);
    // Has openssl check the signature with the public key alone. Exit code 0 means it verified;
    // the later run with the other text's signature must give a different code.
    EXPECT_EQ(runQuietly({"openssl", "dgst", "-sha256", "-verify", key.publicPem.string(), "-signature",
                          (folder / "sig.bin").string(), (folder / "data.bin").string()}),
              0);
    // Another text, another signature, which does not verify the first text.
    std::vector<uint8_t> other;
    ASSERT_TRUE(signSha256Rsa(key.pkcs1Der, bytesOf("another"), other, error));
    writeBytes(folder / "sig.bin", other);
    EXPECT_NE(runQuietly({"openssl", "dgst", "-sha256", "-verify", key.publicPem.string(), "-signature",
                          (folder / "sig.bin").string(), (folder / "data.bin").string()}),
              0);
    // The 1024-bit key signs with 128 bytes.
    ASSERT_TRUE(signSha256Rsa(rsaKey(1024).pkcs8Der, data, other, error));
    EXPECT_EQ(other.size(), 128u);
}

TEST(ChatSigning, UnreadableOrInconsistentKeysFail) {
    const RsaKey& key = rsaKey(1024);
    ASSERT_TRUE(key.ready);
    std::vector<uint8_t> signature;
    std::string error;
    // Forty bytes keep the start of the key but break off long before the length its outer element
    // states.
    std::vector<uint8_t> cut(key.pkcs1Der.begin(), key.pkcs1Der.begin() + 40);
    // Covers empty input, a key cut short, a public key in place of the private one, and two tiny
    // DER elements that hold no key. All must end in the same message.
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>{}, cut, key.publicDer, std::vector<uint8_t>{0x30, 0x03, 0x02, 0x01, 0x00},
          std::vector<uint8_t>{0x04, 0x00}}) {
        // Cleared on each pass, so a message left by the previous key cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(signSha256Rsa(bad, {1}, signature, error));
        EXPECT_EQ(error, "the private key cannot be read");
    }
    // The same key with one prime's last byte changed: it reads, but the primes and the
    // modulus disagree.
    std::vector<uint8_t> changed = key.pkcs1Der;
    const uint8_t* cursor = changed.data();
    DerElement outer, element;
    ASSERT_TRUE(readDerElement(cursor, changed.data() + changed.size(), outer));
    cursor = outer.value;
    // readDerElement moves the cursor on, so five reads inside the outer element pass the version,
    // the modulus and both exponents and leave element on the first prime.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(readDerElement(cursor, outer.value + outer.length, element));
    // element.value points into changed, so subtracting the start of the buffer gives the index of
    // the prime's last byte. Flipping bit 1 keeps the length and leaves the number odd, so the
    // structure still reads and the values alone disagree.
    changed[static_cast<size_t>(element.value + element.length - 1 - changed.data())] ^= 0x02;
    // The message ends in a code that is not pinned down here, so the check covers its beginning.
    EXPECT_FALSE(signSha256Rsa(changed, {1}, signature, error));
    EXPECT_EQ(error.rfind("signing failed (0x", 0), 0u) << error;
}

TEST(ChatKeyTimes, IsoTimesAgreeWithPythonsDatetime) {
    // The fields say what python should compute, and so what the parser is meant to ignore.
    // Fraction digits after the third are cut, not rounded (.9999 is 999 ms), the +05:00 offset is
    // not applied, and a leading space or trailing text does no harm. The 1969 row gives a
    // negative time.
    struct Case {
        const char* text;
        std::vector<int> fields;  // y, mo, d, h, mi, s, ms for python
    } cases[] = {
        {"1970-01-01T00:00:00", {1970, 1, 1, 0, 0, 0, 0}},
        {"1970-01-01T00:00:01.25", {1970, 1, 1, 0, 0, 1, 250}},
        {"2024-02-29T23:59:59.9999Z", {2024, 2, 29, 23, 59, 59, 999}},
        {"2026-07-14T08:30:00.123456+05:00", {2026, 7, 14, 8, 30, 0, 123}},
        {"1969-07-20T20:17:40Z", {1969, 7, 20, 20, 17, 40, 0}},
        {" 2000-03-01T00:00:00.5x", {2000, 3, 1, 0, 0, 0, 500}},
        {"2100-12-31T23:59:59.1", {2100, 12, 31, 23, 59, 59, 100}},
        {"0001-01-01T00:00:00", {1, 1, 1, 0, 0, 0, 0}},
    };
    json fields = json::array();
    for (const Case& c : cases) fields.push_back(c.fields);
    const json expected = pythonFixture("times", fields);
    ASSERT_TRUE(expected.is_array()) << expected.dump();
    // The fixture returns one number per row in the order sent, so the index pairs them.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(parseIsoTimeMillis(cases[i].text), expected[i].get<int64_t>()) << cases[i].text;
    // The leap day counts: one millisecond before the first of March.
    EXPECT_EQ(parseIsoTimeMillis("2024-02-29T23:59:59.999") + 1, parseIsoTimeMillis("2024-03-01T00:00:00"));
}

TEST(ChatKeyTimes, FieldsAreUncheckedButOverflowsGiveMinusOne) {
    // Fields are added up as they stand: hour -1 on the second of January is 86400000 - 3600000 =
    // 82800000. A point without digits after it adds nothing. The year 2147483647 fits an int, but
    // its milliseconds, about 6.8e19, do not fit 64 bits, so it gives -1 like a missing field
    // does.
    struct Case {
        const char* text;
        int64_t ms;
    } cases[] = {
        {"2024-02-29T23:59", -1},                // five fields
        {"2024-02-29 23:59:59", -1},
        {"soon", -1},
        {"", -1},
        {"1970-01-01T00:00:60", 60000},          // fields are not range-checked
        {"1970-01-02T-1:00:00", 82800000},
        {"+1970-+01-01T00:00:02", 2000},
        {"2147483648-01-01T00:00:00", -1},       // a field past the int range
        {"1970-01-01T00:00:2147483648", -1},
        {"2147483647-01-01T00:00:00", -1},       // a result past the 64-bit range
        {"-2147483648-01-01T00:00:00", -1},
        {"1970-01-01T00:00:2147483647", int64_t{2147483647} * 1000},
        {"1970-01-01T00:00:00.", 0},
        {"1970-01-01T00:00:00.x9", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseIsoTimeMillis(c.text), c.ms) << c.text;
    // A year that still fits.
    EXPECT_GT(parseIsoTimeMillis("200000000-01-01T00:00:00"), int64_t{6} * 1000000000000000000);
}

TEST(ChatKeyAnswers, ParseTextsAndFallbacks) {
    const RsaKey& key = rsaKey(1024);
    ASSERT_TRUE(key.ready);
    // The private key goes in as PKCS#8 text and the public key as the text of its PEM file; the
    // checks below expect the DER bytes of both.
    const json pair = {{"privateKey", key.pkcs8Pem}, {"publicKey", readWhole(key.publicPem)}};
    const std::string expires = "2030-01-01T00:00:00Z";
    struct Case {
        std::string name, text;
        bool ok;
        std::string error;
        std::string signature;
    };
    // Starts from a complete body without a signature and lays the extra fields over it. Equal
    // names are replaced, which is how a row can swap expiresAt for a number.
    const auto with = [&](json extra) {
        json body = {{"keyPair", pair}, {"expiresAt", expires}};
        for (auto& [k, v] : extra.items()) body[k] = v;
        return body.dump();
    };
    // The V2 signature wins when it is non-empty text; otherwise the first form is used. The three
    // messages mark how far parsing got: no object with a keyPair object in it, a key that is
    // missing or not text, and a signature, expiry or key that does not decode. The URL-safe row
    // also leaves out the padding.
    const std::vector<Case> cases = {
        {"both signatures", with({{"publicKeySignatureV2", "djI="}, {"publicKeySignature", "djE="}}), true, "", "v2"},
        {"only the first form", with({{"publicKeySignature", "djE="}}), true, "", "v1"},
        {"an empty V2", with({{"publicKeySignatureV2", ""}, {"publicKeySignature", "djE="}}), true, "", "v1"},
        {"a V2 that is not text", with({{"publicKeySignatureV2", 5}, {"publicKeySignature", "djE="}}), true, "", "v1"},
        {"URL-safe Base64", with({{"publicKeySignatureV2", "-_8"}}), true, "", "\xfb\xff"},
        {"not JSON", "<html>", false, "Zuriredev sent no chat keys", ""},
        {"an array", "[]", false, "Zuriredev sent no chat keys", ""},
        {"no keyPair", json{{"expiresAt", expires}}.dump(), false, "Zuriredev sent no chat keys", ""},
        {"keyPair not an object", json{{"keyPair", "x"}}.dump(), false, "Zuriredev sent no chat keys", ""},
        {"no private key", json{{"keyPair", {{"publicKey", "x"}}}}.dump(), false, "the chat keys are incomplete", ""},
        {"a public key that is a number", json{{"keyPair", {{"privateKey", "x"}, {"publicKey", 1}}}}.dump(), false,
         "the chat keys are incomplete", ""},
        {"no signature", with({}), false, "the chat keys cannot be read", ""},
        {"a signature that does not decode", with({{"publicKeySignatureV2", "***"}}), false, "the chat keys cannot be read", ""},
        {"an expiry that is a number", with({{"publicKeySignatureV2", "djI="}, {"expiresAt", 1893456000000}}), false,
         "the chat keys cannot be read", ""},
        {"an expiry without six fields", with({{"publicKeySignatureV2", "djI="}, {"expiresAt", "2030-01-01"}}), false,
         "the chat keys cannot be read", ""},
    };
    for (const Case& c : cases) {
        ChatKeys keys;
        std::string error;
        EXPECT_EQ(parseChatKeys(c.text, keys, error), c.ok) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // After a failure the contents of keys are not checked, so callers should not rely on
        // them.
        if (!c.ok) continue;
        EXPECT_EQ(std::string(keys.publicKeySignature.begin(), keys.publicKeySignature.end()), c.signature) << c.name;
        EXPECT_EQ(keys.privateKey, key.pkcs8Der);
        EXPECT_EQ(keys.publicKey, key.publicDer);
        // 1893456000000 is 2030-01-01T00:00:00Z in milliseconds, the expiry that with() puts in.
        EXPECT_EQ(keys.expiresAt, int64_t{1893456000000});
    }
    // A key that does not decode leaves the pair unreadable.
    ChatKeys keys;
    std::string error;
    EXPECT_FALSE(parseChatKeys(json{{"keyPair", {{"privateKey", "-----BEGIN-----\n!!\n"}, {"publicKey", readWhole(key.publicPem)}}},
                                    {"publicKeySignatureV2", "djI="}, {"expiresAt", expires}}.dump(), keys, error));
    EXPECT_EQ(error, "the chat keys cannot be read");
}

// Base64 groups may be split over lines with either line ending, and the marker lines are
// optional. Text that does not decode gives an empty result, the same as a body with nothing in
// it, so a caller cannot tell the two apart.
TEST(ChatKeyAnswers, PemLinesAreJoinedWithoutTheirMarkers) {
    EXPECT_EQ(pemToDer("-----BEGIN X-----\r\nAAEC\r\nAwQ=\r\n-----END X-----\r\n"), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pemToDer("AAEC\n\nAwQ="), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(pemToDer("-----BEGIN X-----\n-----END X-----").empty());
    EXPECT_TRUE(pemToDer("not base64 at all!").empty());
    EXPECT_TRUE(pemToDer("").empty());
}

// The cache rules with the clock held at `kNow`.
constexpr int64_t kNow = 1'800'000'000'000;
// A plain function, because the clock seam is handed a function and SetUp passes this one.
int64_t fixedNow() { return kNow; }
constexpr int64_t kHour = 3'600'000;

// Holds the clock at kNow and gives each test a cache file whose expiry and age are set
// independently. Both are measured from kNow, so the results do not depend on the day the tests
// run.
class ChatKeyCache : public AccountTest {
protected:
    void SetUp() override {
        // The base goes first, since the cache path is checked against its home folder a few lines
        // on. A failed ASSERT here keeps the test body from running.
        AccountTest::SetUp();
        setChatKeyClock(fixedNow);
        key = &rsaKey(1024);
        ASSERT_TRUE(key->ready);
        cache = chatKeyCachePath(kAccount);
        ASSERT_EQ(cache, home / "Drovik" / "profilekeys" / (kAccount + ".json"));
    }
    void TearDown() override {
        // Takes fixedNow out of the seam, so the held clock does not reach tests that run later in
        // the same process.
        setChatKeyClock(nullptr);
        AccountTest::TearDown();
    }
    // A cache file whose keys expire at `expiresAt`, written `age` ms before now.
    void writeCache(int64_t expiresAt, int64_t age, const std::string& signature = "Y2FjaGVk") {
        // Stores through the real function, so the file has the form that the loader expects. The
        // age has to be set afterwards, because writing the file would reset its time.
        ASSERT_TRUE(storeCachedChatKeys(cache, certificatesBody(*key, isoTime(expiresAt), signature)));
        setAge(age);
    }
    // Sets the file's modification time, which the age rule goes by. Milliseconds split into
    // seconds and microseconds: an age of five hours gives 1799982000 s and 0 us. A negative age
    // puts the file in the future.
    void setAge(int64_t age) {
        const int64_t written = kNow - age;
        timeval times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(written / 1000);
        times[0].tv_usec = times[1].tv_usec = static_cast<suseconds_t>(written % 1000 * 1000);
        ASSERT_EQ(::utimes(cache.c_str(), times), 0);
    }
    // Fetches with the waits counted; the keys' signature as text.
    bool fetch(std::string& signature, std::string& error, const std::string& account = kAccount) {
        ChatKeys keys;
        CountingWait wait;
        const bool ok = fetchChatKeys("token", account, keys, error, wait.get());
        // Copied whether or not the fetch succeeded, so look at the returned value before trusting
        // the text.
        signature.assign(keys.publicKeySignature.begin(), keys.publicKeySignature.end());
        return ok;
    }
    // This body's signature reads "fresh" and the one from writeCache reads "cached", so a test
    // can tell where its keys came from. The expiry 48 hours ahead is well beyond the one hour
    // that a cached key must have left.
    std::string fresh() { return certificatesBody(*key, isoTime(kNow + 48 * kHour), "ZnJlc2g="); }
    const RsaKey* key = nullptr;
    fs::path cache;
};

TEST_F(ChatKeyCache, AFreshCacheIsUsedWithoutARequest) {
    standIn.on("POST /player/certificates", {answer(200, fresh())});
    start();
    // Inside both limits: two hours of life left and written five hours ago.
    writeCache(kNow + 2 * kHour, 5 * kHour);
    std::string signature, error;
    ASSERT_TRUE(fetch(signature, error)) << error;
    EXPECT_EQ(signature, "cached");
    EXPECT_TRUE(standIn.requests().empty());

    // Written seven hours ago, or expiring within the hour: fetched again, and the cache
    // rewritten with the new answer.
    for (const auto& [expiresAt, age] : {std::pair{kNow + 2 * kHour, 7 * kHour}, std::pair{kNow + 59 * 60000, int64_t{0}}}) {
        // Each pair breaks one limit and keeps the other: seven hours old with two hours left,
        // then just written with 59 minutes left. A rule that had stopped working would show up by
        // itself.
        writeCache(expiresAt, age);
        ASSERT_TRUE(fetch(signature, error)) << error;
        EXPECT_EQ(signature, "fresh");
        ChatKeys stored;
        ASSERT_TRUE(loadCachedChatKeys(cache, false, stored));
        EXPECT_EQ(std::string(stored.publicKeySignature.begin(), stored.publicKeySignature.end()), "fresh");
    }
    // One request for each of the two stale files; the first fetch sent none.
    EXPECT_EQ(standIn.requests().size(), 2u);
    // A file written in the future passes.
    writeCache(kNow + 2 * kHour, -kHour);
    ASSERT_TRUE(fetch(signature, error));
    EXPECT_EQ(signature, "cached");
    EXPECT_EQ(standIn.requests().size(), 2u);
}

TEST_F(ChatKeyCache, AFailedRequestFallsBackToKeysThatHaveNotExpired) {
    // Six answers for six fetches, taken in order: the first three serve the loop with usable
    // keys, and the same three kinds of failure return for the loop with expired keys.
    standIn.on("POST /player/certificates", {answer(500), answer(403), dropped(), answer(500), answer(403), dropped()});
    start();
    // Expiring in a minute: used after each failure, with no error.
    for (int i = 0; i < 3; ++i) {
        // With one minute left the keys are too close to expiry to be used without asking, yet
        // still valid when the request fails. The file is written anew on each pass, so all three
        // failures meet the same state.
        writeCache(kNow + 60000, 0);
        std::string signature, error;
        EXPECT_TRUE(fetch(signature, error));
        EXPECT_EQ(signature, "cached");
        EXPECT_EQ(error, "");
    }
    // Expired a second ago: the request's own text.
    HttpsResponse serverError;
    serverError.status = 500;
    // The first text comes from the same function that words a status 500, so rewording it does
    // not break this test. The last one stops before the error number, which is why the comparison
    // below covers just the beginning.
    const std::string texts[] = {rateLimitMessage(serverError), "Zuriredev would not give the chat keys (it answered 403)",
                                 "Drovik could not reach Zuriredev's servers for the chat keys (error "};
    for (const std::string& text : texts) {
        writeCache(kNow - 1000, 0);
        std::string signature, error;
        EXPECT_FALSE(fetch(signature, error));
        EXPECT_EQ(error.substr(0, text.size()), text);
    }
    // Three fetches in each loop and one request for each: a failure is not retried within a fetch
    // here.
    EXPECT_EQ(standIn.requests().size(), 6u);
}

TEST_F(ChatKeyCache, AnAnswerThatIsNotJsonIsAnErrorEvenWithACache) {
    standIn.on("POST /player/certificates", {answer(200, "<html>maintenance</html>")});
    start();
    // Seven hours old forces a request although the keys have two hours left. A 200 answer that
    // cannot be parsed is reported and does not fall back to those keys, unlike a refused or
    // dropped request.
    writeCache(kNow + 2 * kHour, 7 * kHour);
    std::string signature, error;
    EXPECT_FALSE(fetch(signature, error));
    EXPECT_EQ(error, "Zuriredev sent no chat keys");
    // The cache is left as it was.
    ChatKeys stored;
    // With false the load accepts this seven-hour-old file, which the fetch above would not use
    // without a request.
    EXPECT_TRUE(loadCachedChatKeys(cache, false, stored));
}

TEST_F(ChatKeyCache, AnIdThatIsNoUuidFetchesWithoutACache) {
    standIn.on("POST /player/certificates", {answer(200, fresh())});
    start();
    // An empty path is the sign that this account has no cache; the fetch still works but neither
    // reads nor stores a file.
    EXPECT_TRUE(chatKeyCachePath("player-name").empty());
    std::string signature, error;
    ASSERT_TRUE(fetch(signature, error, "player-name")) << error;
    EXPECT_EQ(signature, "fresh");
    // The second fetch has to ask again because the first left nothing on disk.
    ASSERT_TRUE(fetch(signature, error, "player-name"));
    EXPECT_EQ(standIn.requests().size(), 2u);
    EXPECT_FALSE(fs::exists(home / "Drovik" / "profilekeys"));
    const auto log = standIn.requests();
    // Stops the test if the header is missing, because the next line dereferences the pointer.
    ASSERT_NE(log[0].header("Authorization"), nullptr);
    EXPECT_EQ(*log[0].header("Authorization"), "Bearer token");
    // The POST carries no body, so it must not announce a type for one either.
    EXPECT_EQ(log[0].header("Content-Type"), nullptr);
    EXPECT_EQ(log[0].body, "");
}

TEST_F(ChatKeyCache, TheFileIsSealedPrivateAndNeverWrittenThroughALink) {
    standIn.on("POST /player/certificates", {answer(200, fresh())});
    start();
    std::string signature, error;
    ASSERT_TRUE(fetch(signature, error)) << error;
    const std::string onDisk = readWhole(cache);
    // Neither the PEM marker nor the JSON field name may be found in the file's bytes, which they
    // would be if the answer were stored as it came.
    EXPECT_EQ(onDisk.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(onDisk.find("keyPair"), std::string::npos);
    EXPECT_EQ(modeOf(cache), 0600u);
    EXPECT_EQ(modeOf(cache.parent_path()), 0700u);
    // A leftover temporary file beside the cache would be a second copy of the keys.
    EXPECT_FALSE(fs::exists(cache.string() + ".tmp"));

    // Every changed byte makes it no cache: the keys are fetched again.
    const size_t before = standIn.requests().size();
    std::string changed = onDisk;
    // Flips a single bit in the middle of the file and keeps its length.
    changed[changed.size() / 2] ^= 0x10;
    kit::writeTextFile(cache, changed);
    // Sets the mode to 0600 again, so that the file's permissions cannot be the reason the load
    // fails.
    ASSERT_EQ(::chmod(cache.c_str(), 0600), 0);
    ChatKeys keys;
    EXPECT_FALSE(loadCachedChatKeys(cache, false, keys));
    ASSERT_TRUE(fetch(signature, error));
    EXPECT_EQ(standIn.requests().size(), before + 1);

    // Another account's file copied over this one's does not open either.
    const fs::path other = chatKeyCachePath("00000000000000000000000000000001");
    ASSERT_TRUE(storeCachedChatKeys(other, fresh()));
    // The copied file is intact and its keys are current, so the load can fail just because the
    // content belongs to another account's path.
    fs::copy_file(other, cache, fs::copy_options::overwrite_existing);
    EXPECT_FALSE(loadCachedChatKeys(cache, false, keys));

    // A link planted at the name is neither read nor followed: it is replaced by a file.
    const fs::path target = home / "elsewhere.json";
    kit::writeTextFile(target, "untouched");
    // The name has to be free first, as create_symlink fails when something is already there.
    fs::remove(cache);
    fs::create_symlink(target, cache);
    EXPECT_FALSE(loadCachedChatKeys(cache, false, keys));
    ASSERT_TRUE(fetch(signature, error));
    // The fetch stored new keys, so unchanged text here shows that the write did not go through
    // the link.
    EXPECT_EQ(readWhole(target), "untouched");
    EXPECT_FALSE(fs::is_symlink(cache));
    // The fetch has just written the file by the system's clock, so its time is set against kNow
    // before the load with true.
    setAge(0);
    EXPECT_TRUE(loadCachedChatKeys(cache, true, keys));
}

using AccountProfile = AccountTest;

// The answers are queued in the order of the rows and each request takes the next one, so a row
// that sent more than one request would shift all that follow. The 429 row leaves its error empty,
// which selects the check on the start of the message instead of an exact match.
TEST_F(AccountProfile, TurnsEachAnswerIntoTheProfileOrItsText) {
    HttpsResponse limited;
    limited.status = 429;
    struct Case {
        StandInResponse answer;
        bool ok;
        std::string error;
    };
    const std::vector<Case> cases = {
        {answer(200, "{\"id\":\"5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f\",\"name\":\"Alex\",\"skins\":[]}"), true, ""},
        {answer(200, "{\"id\":\"x\"}"), false, "Zuriredev sent no profile for this account"},
        {answer(200, "not json"), false, "Zuriredev sent no profile for this account"},
        {answer(401), false, "Your Zuriredev sign-in has expired: start Drovik from the launcher again"},
        {answer(403, "{}"), false, "Your Zuriredev sign-in has expired: start Drovik from the launcher again"},
        {answer(404), false, "Zuriredev sent no profile for this account"},
        {answer(429, "", {{"Retry-After", "60"}}), false, ""},
    };
    std::vector<StandInResponse> script;
    for (const Case& c : cases) script.push_back(c.answer);
    standIn.on("GET /zuriredev/profile", script);
    start();
    for (const Case& c : cases) {
        // The marker "before" shows that a failed request leaves the caller's id alone; an answer
        // with an id but no name must not fill it in either.
        std::string id = "before", name = "before", error;
        CountingWait wait;
        EXPECT_EQ(requestProfile("token", id, name, error, wait.get()), c.ok) << c.error;
        if (c.ok) {
            EXPECT_EQ(id, "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f");
            EXPECT_EQ(name, "Alex");
        } else {
            EXPECT_EQ(id, "before");
            if (!c.error.empty()) EXPECT_EQ(error, c.error);
            else EXPECT_EQ(error.rfind("Zuriredev's servers are limiting requests", 0), 0u) << error;
        }
    }
    EXPECT_EQ(*standIn.requests()[0].header("Authorization"), "Bearer token");
    // From here nothing answers, so the failure comes from the connection and not from an HTTP
    // status.
    pointAtClosedPort();
    std::string id, name, error;
    EXPECT_FALSE(requestProfile("token", id, name, error));
    EXPECT_EQ(error, "Drovik could not reach Zuriredev's servers (error 7)");
}

TEST_F(AccountProfile, TheChatKeyTaskUsesTheStandInsDefaultAnswer) {
    start();
    std::future<KeysResult> task = startChatKeys("token", kAccount);
    // get() waits for the task to finish and hands over its result; the future cannot be read a
    // second time.
    const KeysResult result = task.get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(result.keys.privateKey.empty());
    EXPECT_GT(result.keys.expiresAt, 0);
    // The issued key signs.
    std::vector<uint8_t> signature;
    std::string error;
    ASSERT_TRUE(signSha256Rsa(result.keys.privateKey, {1, 2, 3}, signature, error)) << error;
    // 256 bytes mean that the issued key has 2048 bits, unlike the 1024-bit key of the cache
    // tests.
    EXPECT_EQ(signature.size(), 256u);
    // Without a token the services refuse, and there is no usable cache for another account.
    const KeysResult refused = startChatKeys("", "00000000000000000000000000000002").get();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Zuriredev would not give the chat keys (it answered 401)");
}

}  // namespace
}  // namespace drovik::net
