// The session join and the key exchange: the signed digests and the server id hash against
// python's hashlib, the DER reading, RSA encryption turned back by openssl, the join request
// against the stand-in (its body byte for byte and its answers), the task's rules and the
// disconnect reason's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/net/connection.h"
#include "client/net/session_join.h"
#include "client/net/text_component.h"
#include "tests/client/net/account_support.h"

namespace drovik::net {
namespace {

using namespace accounttest;
using drovik::testing::runQuietly;

std::vector<uint8_t> derLength(size_t length, int longBytes = 0) {
    // Below 128 the length is its own single byte, so 5 gives 05. A nonzero longBytes skips this
    // and forces the long form even on a short content.
    if (longBytes == 0 && length < 0x80) return {static_cast<uint8_t>(length)};
    // Counts the bytes the length needs: 300 is 0x012C, so two, and the result is 82 01 2C.
    if (longBytes == 0)
        for (size_t rest = length; rest; rest >>= 8) ++longBytes;
    std::vector<uint8_t> out = {static_cast<uint8_t>(0x80 | longBytes)};
    // Most significant byte first. Positions 8 and up are written as 0 because shifting a 64-bit
    // size_t by 64 or more is undefined. With longBytes 4 a length of 5 becomes 84 00 00 00 05.
    for (int i = longBytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(i >= 8 ? 0 : length >> (8 * i)));
    return out;
}

// One element: tag, length, content. The result can be the content of another call, which is how
// the nested structures are made; longBytes only changes how the length is written.
std::vector<uint8_t> der(uint8_t tag, const std::vector<uint8_t>& content, int longBytes = 0) {
    std::vector<uint8_t> out = {tag};
    const std::vector<uint8_t> length = derLength(content.size(), longBytes);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The first part is taken by value, so the caller's vector stays as it was.
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A SubjectPublicKeyInfo made of its parts.
std::vector<uint8_t> spki(const std::vector<uint8_t>& n, const std::vector<uint8_t>& e, int outerLongBytes = 0,
                          std::vector<uint8_t> bitString = {}) {
    // A SEQUENCE (0x30) of an OBJECT IDENTIFIER (0x06) and an empty NULL (0x05), the same for
    // every key made here.
    const std::vector<uint8_t> algorithm =
        der(0x30, cat(der(0x06, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01}), der(0x05, {})));
    // Without a bit string of the caller's own, the usual one is built: a byte for the number of
    // unused bits, then a SEQUENCE of the two INTEGERs. n goes in as given, so the caller adds the
    // zero byte DER wants before a number whose top bit is set.
    if (bitString.empty()) bitString = cat({0x00}, der(0x30, cat(der(0x02, n), der(0x02, e))));
    return der(0x30, cat(algorithm, der(0x03, bitString)), outerLongBytes);
}

TEST(SessionJoinDigest, SignedHexOfTheWorkedValuesAndEdges) {
    // This digest starts a9993e36. Its top bit is set, so it is read as negative: the two's
    // complement starts 5666c1c9 and gets a minus sign.
    EXPECT_EQ(signedHexDigest(hashBytes("SHA1", bytesOf("abc"))), "-5666c1c9b8f97e9545c1da8e87af3d93632f2763");
    // Only 38 digits from 20 bytes: the digest's first byte is zero, and leading zeros are
    // dropped.
    EXPECT_EQ(signedHexDigest(hashBytes("SHA1", bytesOf("jf"))), "2e23b9512c2b19a361d0fa9d7207e91c14c61a");
    // The bytes are one big-endian two's complement number. FF 00 is -256, hence "-100" in hex,
    // while 00 80 stays positive because of its zero byte. No bytes at all give no text, not "0".
    struct Case {
        std::vector<uint8_t> digest;
        const char* text;
    } cases[] = {
        {std::vector<uint8_t>(20, 0), "0"}, {{0xFF}, "-1"}, {{0x00, 0x80}, "80"}, {{0x80}, "-80"},
        {{0xFF, 0x00}, "-100"}, {{0x7F, 0xFF}, "7fff"}, {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(signedHexDigest(c.digest), c.text);

    // Against python over a spread of inputs (each digest's first byte differs).
    const std::vector<std::string> inputs = {"", "61", "6a66", "0001020304", "ffffffff", "4e6f746368", "73696d6f6e",
                                             "00112233445566778899aabbccddeeff"};
    const nlohmann::json expected = pythonFixture("digests", inputs);
    // Stops before the indexing below if python gave no list.
    ASSERT_TRUE(expected.is_array()) << expected.dump();
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(signedHexDigest(hashBytes("SHA1", net::testing::fromHex(inputs[i]))), expected[i].get<std::string>()) << inputs[i];

    EXPECT_EQ(net::testing::toHex(hashBytes("SHA256", bytesOf("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // An unknown algorithm is reported by an empty result, so a caller has to check for that
    // before using the digest.
    EXPECT_TRUE(hashBytes("NO-SUCH-DIGEST", bytesOf("abc")).empty());
}

TEST(SessionJoinDigest, ServerIdHashAgreesWithPython) {
    const RsaKey& key = rsaKey(1024);
    ASSERT_TRUE(key.ready);
    const std::vector<uint8_t> secret = net::testing::fromHex("009e604a6e419cd6a010ed980eea3d8a");
    for (const std::string id : {"", "srv-1", "ServerWithALongerIdentifier"}) {
        // The secret and the key travel to python as hex, the id as plain text.
        const nlohmann::json expected =
            pythonFixture("server_id", {id, net::testing::toHex(secret), net::testing::toHex(key.publicDer)});
        ASSERT_TRUE(expected.is_string());
        EXPECT_EQ(serverIdHash(id, secret, key.publicDer), expected.get<std::string>()) << id;
    }
}

TEST(SessionJoinIds, Hex16AndTheAccountIdRule) {
    const uint8_t bytes[16] = {0x5d, 0x3c, 0x1f, 0x2a, 0xb8, 0xe9, 0x4c, 0x7d, 0x9a, 0x0b, 0x6e, 0x1f, 0x2c, 0x3d, 0x4e, 0x5f};
    EXPECT_EQ(hex16(bytes), "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f");
    // The rule: 32 hex digits in either case, with dashes skipped wherever they stand. 31 or 33
    // digits, a letter past f or a space is refused.
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {"5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f", true},
        {"5D3C1F2A-B8E9-4C7D-9A0B-6E1F2C3D4E5F", true},
        {"-5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f--", true},
        {"5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5", false},
        {"5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f0", false},
        {"5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5g", false},
        {"5d3c1f2a b8e94c7d9a0b6e1f2c3d4e5f", false},
        {"", false},
        {"--------", false},
    };
    for (const Case& c : cases) {
        uint8_t out[16] = {};
        EXPECT_EQ(parseUuid(c.text, out), c.ok) << c.text;
        // Formatting the parsed bytes again shows that dashes and upper case leave no trace. The
        // bytes are compared only after a success.
        if (c.ok) EXPECT_EQ(hex16(out), "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f");
    }
}

TEST(SessionJoinDer, ElementsAndLeadingZeros) {
    // Up to four length bytes are read, even when fewer would do, and bytes after the element are
    // allowed. A length is refused when it runs past the data, as FF FF FF FF does with one byte
    // there.
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        size_t length;
    } cases[] = {
        {{0x02, 0x01, 0x05}, true, 1},
        {{0x02, 0x00}, true, 0},
        {{0x02, 0x02, 0x05}, false, 0},              // content past the end
        {{0x02}, false, 0},                           // no length byte
        {{0x04, 0x81, 0x01, 0xAA}, true, 1},
        {{0x04, 0x82, 0x00, 0x01, 0xAA, 0xBB}, true, 1},  // ends before the end
        {{0x04, 0x84, 0x00, 0x00, 0x00, 0x01, 0xAA}, true, 1},
        {{0x04, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAA}, false, 0},  // five length bytes
        {{0x04, 0x80, 0xAA}, false, 0},               // no length bytes
        {{0x04, 0x82, 0x01}, false, 0},               // length bytes missing
        {{0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA}, false, 0},
    };
    for (const Case& c : cases) {
        const uint8_t* cursor = c.bytes.data();
        DerElement e;
        EXPECT_EQ(readDerElement(cursor, c.bytes.data() + c.bytes.size(), e), c.ok) << net::testing::toHex(c.bytes);
        if (c.ok) {
            EXPECT_EQ(e.length, c.length);
            // The cursor stops right behind the value, ready for the next element: for 04 82 00 01
            // AA BB the value is AA and the cursor points at BB. The value points into the input,
            // which must therefore outlive it.
            EXPECT_EQ(cursor, e.value + e.length);
            EXPECT_EQ(e.tag, c.bytes[0]);
        }
    }
    // At least one byte is kept, so that zero stays a number: 00 00 gives 00. Only an empty input
    // gives an empty result.
    const auto strip = [](std::vector<uint8_t> b) { return stripLeadingZeros(b.data(), b.size()); };
    EXPECT_EQ(strip({}), std::vector<uint8_t>{});
    EXPECT_EQ(strip({0}), std::vector<uint8_t>{0});
    EXPECT_EQ(strip({0, 0}), std::vector<uint8_t>{0});
    EXPECT_EQ(strip({0, 0, 1, 0}), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(ntStatusText(0), "0x00000000");
    EXPECT_EQ(ntStatusText(0xC000000Dul), "0xC000000D");
    // Only the low 32 bits are printed, so the leading 12 is lost.
    EXPECT_EQ(ntStatusText(0x1234ABCDEFul), "0x34ABCDEF");
}

TEST(SessionJoinRsa, EncryptionIsTurnedBackByOpenssl) {
    for (const int bits : {1024, 2048}) {
        const RsaKey& key = rsaKey(bits);
        ASSERT_TRUE(key.ready);
        const fs::path folder = kit::freshFolder("rsa-decrypt");
        for (const std::vector<uint8_t>& data : {net::testing::fromHex("00112233445566778899aabbccddeeff"),
                                                 net::testing::fromHex("cafe0001")}) {
            std::vector<uint8_t> encrypted;
            std::string error;
            ASSERT_TRUE(rsaEncrypt(key.publicDer, data, encrypted, error)) << error;
            // An RSA result is as long as the modulus, whatever the data's length: 128 bytes for
            // 1024 bits, 256 for 2048.
            EXPECT_EQ(encrypted.size(), key.modulusBytes);
            writeBytes(folder / "in.bin", encrypted);
            // With no padding option pkeyutl expects PKCS #1 v1.5, so getting the data back also
            // fixes the padding rsaEncrypt has to use.
            ASSERT_EQ(runQuietly({"openssl", "pkeyutl", "-decrypt", "-inkey", key.pem.string(), "-in",
                                  (folder / "in.bin").string(), "-out", (folder / "out.bin").string()}),
                      0);
            EXPECT_EQ(bytesOf(readWhole(folder / "out.bin")), data);
        }
        // Two encryptions of one secret differ (random padding).
        std::vector<uint8_t> a, b;
        std::string error;
        ASSERT_TRUE(rsaEncrypt(key.publicDer, {1, 2, 3}, a, error));
        ASSERT_TRUE(rsaEncrypt(key.publicDer, {1, 2, 3}, b, error));
        EXPECT_NE(a, b);
    }
}

TEST(SessionJoinRsa, MalformedKeysAreRefusedAndFourLengthBytesAccepted) {
    const RsaKey& key = rsaKey(1024);
    ASSERT_TRUE(key.ready);
    std::vector<uint8_t> n, e;
    ASSERT_TRUE(readRsaPublicKey(key.publicDer, n, e));
    // The modulus comes back without the zero byte DER puts before it, which is why the builders
    // below add one again.
    EXPECT_EQ(n.size(), 128u);
    EXPECT_EQ(e, (std::vector<uint8_t>{0x01, 0x00, 0x01}));
    // Our own assembly of the same key is the same bytes.
    EXPECT_EQ(spki(cat({0x00}, n), e), key.publicDer);

    // One byte short, so the outer length now promises more than there is.
    std::vector<uint8_t> truncated = key.publicDer;
    truncated.pop_back();
    // The reader is looser than DER: a length written in four bytes, bytes behind the key and a
    // modulus without its zero byte still pass. It refuses five length bytes, empty or absent
    // numbers, a wrong outer tag and a bit string holding nothing but its unused-bits byte.
    struct Case {
        const char* name;
        std::vector<uint8_t> key;
        bool ok;
    } cases[] = {
        {"as openssl writes it", key.publicDer, true},
        {"four length bytes", spki(cat({0x00}, n), e, 4), true},
        {"trailing bytes", cat(key.publicDer, {0xDE, 0xAD}), true},
        {"no leading zero", spki(n, e), true},
        {"five length bytes", spki(cat({0x00}, n), e, 5), false},
        {"a BIT STRING of length 1", spki(n, e, 0, {0x00}), false},
        {"the outer length past the data", truncated, false},
        {"an empty modulus", spki({}, e), false},
        {"an empty exponent", spki(n, {}), false},
        {"no exponent", spki(n, e, 0, cat({0x00}, der(0x30, der(0x02, n)))), false},
        {"not a SEQUENCE", cat({0x31}, std::vector<uint8_t>(key.publicDer.begin() + 1, key.publicDer.end())), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> encrypted;
        std::string error;
        EXPECT_EQ(rsaEncrypt(c.key, {1, 2, 3, 4}, encrypted, error), c.ok) << c.name << ": " << error;
        // The accepted variants hold the same modulus, hence one size. The refused ones share one
        // message, so only the name tells which case failed.
        if (c.ok) EXPECT_EQ(encrypted.size(), 128u) << c.name;
        else EXPECT_EQ(error, "the server's public key cannot be read") << c.name;
    }
    // A key that reads but that the library will not use.
    std::vector<uint8_t> encrypted;
    std::string error;
    // A modulus of 5 with exponent 3 is well-formed DER but far too small to encrypt with, so the
    // failure comes from a later step and has its own message.
    EXPECT_FALSE(rsaEncrypt(spki({0x05}, {0x03}), {1, 2, 3, 4}, encrypted, error));
    EXPECT_EQ(error.rfind("the key exchange failed (0x", 0), 0u) << error;
    // The prefix and the total length are fixed, not the code itself, which leaves room for eight
    // digits and the closing bracket.
    EXPECT_EQ(error.size(), std::string("the key exchange failed (0x12345678)").size());
}

using SessionJoin = AccountTest;

TEST_F(SessionJoin, SendsTheBodyByteForByteWithTheTokenOnlyInIt) {
    start();
    std::string error;
    // The quote in the token shows that the body is escaped as JSON; the dashed upper-case id has
    // to arrive as 32 lower-case digits.
    ASSERT_TRUE(joinSession("to\"ken", "5D3C1F2A-B8E9-4C7D-9A0B-6E1F2C3D4E5F", "-2e23b95", error)) << error;
    const auto log = standIn.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/session/zuriredev/join");
    EXPECT_EQ(log[0].body,
              "{\"accessToken\":\"to\\\"ken\",\"selectedProfile\":\"5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f\",\"serverId\":\"-2e23b95\"}");
    EXPECT_EQ(log[0].header("Authorization"), nullptr);
    ASSERT_NE(log[0].header("Content-Type"), nullptr);
    EXPECT_EQ(*log[0].header("Content-Type"), "application/json");

    // A bad account id fails before any request.
    for (const char* id : {"5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5", "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5g", ""}) {
        EXPECT_FALSE(joinSession("token", id, "hash", error));
        EXPECT_EQ(error, "the account's id is not known: start Drovik from the launcher");
    }
    EXPECT_EQ(standIn.requests().size(), 1u);
}

TEST_F(SessionJoin, TurnsEachAnswerIntoItsResult) {
    const std::string prefix = "Zuriredev's session server did not accept the sign-in";
    HttpsResponse limited;
    limited.status = 429;
    limited.retryAfterSeconds = 120;
    HttpsResponse failing;
    failing.status = 503;
    struct Case {
        StandInResponse answer;
        bool ok;
        std::string error;
        // The waits asked for between tries, in order; n waits mean n + 1 requests.
        std::vector<int> waits;
    };
    // A message in the answer goes into brackets only if it is a JSON string; a number or a body
    // that is not JSON falls back to the plain text. 429 ends the join at once, while 503 is tried
    // four times before the same kind of message is given.
    const std::vector<Case> cases = {
        {answer(200, "{\"ignored\":1}"), true, "", {}},
        {answer(204), true, "", {}},
        {answer(403, "{\"errorMessage\":\"Invalid session (Try restarting your game)\"}"), false,
         prefix + " (Invalid session (Try restarting your game)): start Drovik from the launcher again", {}},
        {answer(401), false, prefix + ": start Drovik from the launcher again", {}},
        {answer(403, "{\"errorMessage\":7}"), false, prefix + ": start Drovik from the launcher again", {}},
        {answer(403, "not json"), false, prefix + ": start Drovik from the launcher again", {}},
        {answer(418), false, "Zuriredev's session server answered 418", {}},
        {answer(429, "", {{"Retry-After", "120"}}), false, rateLimitMessage(limited), {}},
        {answer(503), false, rateLimitMessage(failing), {1, 2, 4}},
    };
    // One queue serves the whole list: eight cases take one answer each and the 503 takes four,
    // twelve in total. A try too many or too few would shift the answers of the cases behind it.
    std::vector<StandInResponse> script;
    for (const Case& c : cases)
        for (size_t i = 0; i < (c.waits.empty() ? 1 : c.waits.size() + 1); ++i) script.push_back(c.answer);
    standIn.on("POST /session/zuriredev/join", script);
    start();
    for (const Case& c : cases) {
        // A new recorder for each case, so that earlier waits are not counted again.
        CountingWait wait;
        std::string error;
        EXPECT_EQ(joinSession("token", "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f", "hash", error, wait.get()), c.ok) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(wait.waits, c.waits) << c.error;
    }

    pointAtClosedPort();
    std::string error;
    CountingWait wait;
    // A connection that cannot be made is not retried, unlike a 503.
    EXPECT_FALSE(joinSession("token", "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f", "hash", error, wait.get()));
    EXPECT_EQ(error, "Drovik could not reach Zuriredev's session server (error 7)");
    EXPECT_TRUE(wait.waits.empty());
}

TEST_F(SessionJoin, TheTaskJoinsOnlyWhenTheServerAuthenticatesAndNothingSkipsIt) {
    // Two answers for the two joins below that really reach the server.
    standIn.on("POST /session/zuriredev/join", {answer(204), answer(418)});
    start();
    const std::string id = "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f";
    EXPECT_FALSE(sessionJoinSkipped());
    // The first flag says that the server authenticates, the second that the join is skipped. In
    // both of these calls there is nothing to do, and the empty text means success.
    EXPECT_EQ(runSessionJoin({false, false, "token", id, "hash"}), "");
    EXPECT_EQ(runSessionJoin({true, true, "token", id, "hash"}), "");
    EXPECT_TRUE(standIn.requests().empty());
    env.set("DROVIK_TEST_SKIP_SESSION_JOIN", "");
    EXPECT_TRUE(sessionJoinSkipped());
    env.set("DROVIK_TEST_SKIP_SESSION_JOIN", nullptr);

    // The task runs on a thread of its own with copies of its inputs.
    SessionJoinInputs inputs{true, false, "token", id, "hash"};
    std::future<std::string> joined = startSessionJoin(inputs);
    // Changed after the start: the first logged body must still hold "token".
    inputs.accessToken = "changed";
    // get() also waits for the thread, so the 204 is used up before the next join asks and
    // receives the 418.
    EXPECT_EQ(joined.get(), "");
    EXPECT_EQ(startSessionJoin({true, false, "token", id, "hash"}).get(), "Zuriredev's session server answered 418");
    // Refused before sending, which is why the log below still has two entries.
    EXPECT_EQ(startSessionJoin({true, false, "token", "not an id", "hash"}).get(),
              "the account's id is not known: start Drovik from the launcher");
    const auto log = standIn.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].body.find("\"accessToken\":\"token\""), std::string::npos);
}

TEST(SessionJoinText, DisconnectReasons) {
    // JSON is flattened to its text: parts are joined in order, and a translation key stands for
    // itself. What does not parse as JSON, such as a plain sentence or a cut-off object, comes
    // back unchanged.
    struct Case {
        const char* reason;
        const char* text;
    } cases[] = {
        {"\"Server closed\"", "Server closed"},
        {"Kicked: you were idle", "Kicked: you were idle"},
        {"{\"text\":\"Outdated \",\"extra\":[{\"text\":\"client\"},\"!\"]}", "Outdated client!"},
        {"[\"a\",{\"text\":\"b\"}]", "ab"},
        {"{\"translate\":\"multiplayer.disconnect.kicked\"}", "multiplayer.disconnect.kicked"},
        {"", ""},
        {"{\"text\":", "{\"text\":"},
    };
    for (const Case& c : cases) EXPECT_EQ(disconnectReasonText(c.reason), c.text) << c.reason;
    // A reason past a component's 256 KiB is not read (16 MiB of "[" took a gigabyte as JSON):
    // it gives no text, so the kick reads "the connection was closed".
    struct Long {
        std::string reason;
        size_t textBytes;
    };
    // The limit counts the raw bytes of the reason, not the text inside. Exactly kTextMaxBytes is
    // read and one more gives nothing; in the last case the letters alone would fit, but the two
    // quotes push it over.
    const Long longCases[] = {
        {std::string(kTextMaxBytes, 'a'), kTextMaxBytes},
        {std::string(kTextMaxBytes + 1, 'a'), 0},
        {std::string(kMaxFrameLength - 8, '['), 0},
        {"\"" + std::string(kTextMaxBytes, 'b') + "\"", 0},
    };
    // A failure prints the size, since the reason itself can be megabytes long.
    for (const Long& c : longCases) EXPECT_EQ(disconnectReasonText(c.reason).size(), c.textBytes) << c.reason.size();
}

}  // namespace
}  // namespace drovik::net
