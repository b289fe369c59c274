// The multiplayer client against the python test server (and the HTTPS stand-in for an
// online-mode login): the login offline and online with its key exchange, compression, the
// configuration phase, every failure text, and the per-frame step's packet budget, faults and
// the end of the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "client/app/core/log.h"
#include "client/net/multiplayer_client.h"
#include "client/net/reader.h"
#include "client/net/session_join.h"
#include "tests/client/net/account_support.h"

namespace drovik::net {
namespace {

using json = nlohmann::json;
using accounttest::AccountTest;
using drovik::testing::answer;
using testing::LoggedFrame;
using testing::Scenario;
using testing::TestServer;

// The uuid overload copies its bytes into a vector because toHex takes one. Comparing hex text
// instead of raw bytes makes a failed expectation readable.
std::string hexOf(const std::vector<uint8_t>& bytes) { return testing::toHex(bytes); }
std::string hexOf(const UuidBytes& bytes) { return testing::toHex(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

std::vector<uint8_t> stringBytes(const std::string& text) {
    std::vector<uint8_t> out;
    writeString(out, text);
    return out;
}
std::vector<uint8_t> varInt(uint32_t value) {
    std::vector<uint8_t> out;
    writeVarInt(out, value);
    return out;
}
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Sixteen different bytes, so a uuid read with a shift or in the wrong byte order cannot compare
// equal by chance.
const UuidBytes kServerUuid = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                               0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};

// The payload is the uuid as 16 raw bytes, the name with its length in front, and a count of 0, so
// no properties follow. The name may differ from the one the client logged in with.
std::vector<uint8_t> loginSuccess(const std::string& name) {
    return concat({std::vector<uint8_t>(kServerUuid.begin(), kServerUuid.end()), stringBytes(name), varInt(0)});
}

// Network NBT: a string root, and a compound of named strings and ints.
std::vector<uint8_t> nbtString(const std::string& text) {
    // Tag type 8, then a two-byte length with the high byte first, then the text: "gone" becomes
    // 08 00 04 and its four letters. This length differs from the one stringBytes writes, so the
    // two helpers are not interchangeable. Text past 65535 bytes would get a wrong length.
    std::vector<uint8_t> out = {8, static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}
// Writes the head of one compound entry: the type byte, a two-byte length and the name. For type 3
// and "width" that is 03 00 05 and the five letters. The caller must append the value straight
// after it, in the form the type calls for.
void nbtName(std::vector<uint8_t>& out, int type, const std::string& name) {
    out.push_back(static_cast<uint8_t>(type));
    out.push_back(static_cast<uint8_t>(name.size() >> 8));
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}
// Opens with the compound type 10 and no root name, as network NBT has none.
std::vector<uint8_t> paintingData(const std::string& asset, int width, int height) {
    std::vector<uint8_t> out = {10};
    nbtName(out, 8, "asset_id");
    // The high byte of the length is fixed at 0, so an asset name must stay under 256 bytes.
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(asset.size()));
    out.insert(out.end(), asset.begin(), asset.end());
    nbtName(out, 3, "width");
    writeInt(out, static_cast<uint32_t>(width));
    nbtName(out, 3, "height");
    writeInt(out, static_cast<uint32_t>(height));
    // Type 0 ends the compound; without it a reader would go on looking for another named entry.
    out.push_back(0);
    return out;
}

// Registry data: the id, then each entry's id and its data (none when empty).
std::vector<uint8_t> registryData(const std::string& id,
                                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    std::vector<uint8_t> out = concat({stringBytes(id), varInt(static_cast<uint32_t>(entries.size()))});
    for (const auto& [name, data] : entries) {
        const auto nameBytes = stringBytes(name);
        out.insert(out.end(), nameBytes.begin(), nameBytes.end());
        // The flag tells the reader whether NBT follows. An empty vector stands for "no data", so
        // a caller cannot express data that is present but empty.
        out.push_back(data.empty() ? 0 : 1);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// Calls update every few milliseconds until `done` holds; false after the time-out.
bool pump(MultiplayerClient& client, RemoteHandler& handler, const std::function<bool()>& done, int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before each update, so nothing is handled once it holds, and a
    // condition that already holds costs no update at all. The time-out is looked at between
    // updates and does not interrupt one that is running.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.update(handler);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A handler that records the disconnects.
struct Recorder {
    std::vector<std::string> disconnects;
    RemoteHandler handler;
    // The lambda keeps the address of this object, so a copied or moved Recorder would still write
    // into the one it came from. Build it where it will stay.
    Recorder() {
        handler.onDisconnect = [this](const std::string& reason) { disconnects.push_back(reason); };
    }
};

// Returns the first match, or null. The phase is part of the search because ids repeat between
// phases: 3 is the login acknowledgement in one and the finish in another. The pointer leads into
// the given vector, which must outlive it.
const LoggedFrame* findFrame(const std::vector<LoggedFrame>& frames, const std::string& phase, int32_t id) {
    for (const auto& f : frames)
        if (f.phase == phase && f.id == id) return &f;
    return nullptr;
}

TEST(MultiplayerLogin, OfflineToThePlayPhase) {
    // The login, then the configuration phase played to the end: keep-alive, ping, known packs,
    // registries (the painting list replaced, a registry kept nowhere, the biomes twice), finish.
    TestServer played([&] {
        Scenario whole;
        // The two packets with id 0 are the handshake and the login start. The name sent back is
        // deliberately not the "Alex" the client connects with, so the test can see which one is
        // kept.
        whole.expect(0).expect(0).send(2, loginSuccess("Server Name"));
        whole.expect(3)
            .expect(2)
            .send(4, {1, 2, 3, 4, 5, 6, 7, 8})
            .expect(4)
            .send(5, {0xCA, 0xFE, 0xBA, 0xBE})
            .expect(5)
            .send(15, varInt(0))
            .expect(7)
            .send(7, registryData("zuriredev:painting_variant", {{"zuriredev:old", paintingData("x:old", 9, 9)}}))
            .send(7, registryData("zuriredev:painting_variant",
                                  {{"zuriredev:a", paintingData("zuriredev:kebab", 2, 3)}, {"zuriredev:b", {}}}))
            .send(7, registryData("zuriredev:enchantment", {{"zuriredev:sharpness", {}}, {"zuriredev:mending", {}}}))
            .send(7, registryData("zuriredev:worldgen/biome", {{"zuriredev:plains", {}}, {"zuriredev:desert", {}}}))
            .send(7, registryData("zuriredev:other", {{"zuriredev:x", nbtString("kept nowhere")}}))
            .send(7, registryData("zuriredev:worldgen/biome", {{"zuriredev:desert", {}}, {"zuriredev:plains", {}}}))
            .send(3)
            .expect(3)
            .waitClose();
        return whole;
    }());
    ASSERT_TRUE(played.started()) << played.error();

    MultiplayerClient client(nullptr);
    Recorder recorder;
    // The first biome registry arrives without biomeIdOf; the second with it.
    std::vector<int16_t> biomesWithoutTable;
    int registries = 0;
    // The hook sees a packet before the client acts on it. At the sixth registry it can therefore
    // still save what the first biome list gave, and install biomeIdOf in time for the second
    // list, the sixth packet itself.
    client.packetTestHook = [&](const ReceivedPacket& packet) {
        if (client.phase != kPhaseConfiguration || packet.id != 7) return;
        // Counts the registry packets in the order the scenario sends them: two painting lists,
        // the enchantments, the biomes, the unknown registry, then the biomes again as number 6.
        // Adding or moving a registry above means changing this number.
        if (++registries == 6) {
            biomesWithoutTable = client.biomeIds;
            client.biomeIdOf = [](const std::string& name) -> int16_t { return name == "zuriredev:desert" ? 7 : 3; };
        }
    };
    std::string error;
    ASSERT_TRUE(client.connect("127.0.0.1", played.port(), "Alex", error)) << error;
    // connect leaves the client in the login phase; the server's answers are dealt with in update.
    // Until the login success arrives, the uuid is the one derived from the name.
    EXPECT_EQ(client.phase, kPhaseLogin);
    EXPECT_EQ(hexOf(client.playerUuid), hexOf(nameDerivedUuid("Alex")));
    ASSERT_TRUE(pump(client, recorder.handler, [&] { return client.phase == kPhasePlay; }));
    EXPECT_TRUE(recorder.disconnects.empty());
    EXPECT_EQ(client.playerName, "Server Name");
    EXPECT_EQ(hexOf(client.playerUuid), hexOf(kServerUuid));
    // Two entries, not three: the second painting list replaces the first, so the 9 by 9 "old"
    // painting is gone.
    ASSERT_EQ(client.paintingVariants.size(), 2u);
    EXPECT_EQ(client.paintingVariants[0].assetId, "zuriredev:kebab");
    EXPECT_EQ(client.paintingVariants[0].width, 2);
    EXPECT_EQ(client.paintingVariants[0].height, 3);
    // An entry without data keeps its place with an empty asset and a size of 1 by 1. Dropping it
    // would shift the index of each entry after it.
    EXPECT_EQ(client.paintingVariants[1].assetId, "");
    EXPECT_EQ(client.paintingVariants[1].width, 1);
    EXPECT_EQ(client.paintingVariants[1].height, 1);
    EXPECT_EQ(client.enchantmentNames, (std::vector<std::string>{"zuriredev:sharpness", "zuriredev:mending"}));
    // Without a table both biomes get 0, and the list still has one element per entry. With the
    // table, desert comes first in the second list, hence 7 before 3.
    EXPECT_EQ(biomesWithoutTable, (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(client.biomeIds, (std::vector<int16_t>{7, 3}));

    // The scenario ends by waiting for the client to leave, so closing here is what brings the
    // "closed" event. The frames are read after it, when the log can no longer grow.
    client.close();
    ASSERT_TRUE(played.waitForEvent("closed"));
    const auto frames = played.frames();
    // The nine are the handshake, the login start, the login acknowledgement, the client's
    // settings, the brand, and the replies to keep-alive, ping, known packs and finish.
    ASSERT_GE(frames.size(), 9u);
    EXPECT_EQ(json::parse(frames[0].decoded),
              (json{{"protocol", 777}, {"host", "127.0.0.1"}, {"port", played.port()}, {"next", 2}}));
    EXPECT_EQ(json::parse(frames[1].decoded)["name"], "Alex");
    EXPECT_EQ(json::parse(frames[1].decoded)["uuid"], hexOf(nameDerivedUuid("Alex")));
    EXPECT_EQ(frames[2].phase, "login");
    EXPECT_EQ(frames[2].id, 3);
    EXPECT_TRUE(frames[2].payload.empty());
    const LoggedFrame* info = findFrame(frames, "configuration", 0);
    ASSERT_TRUE(info);
    // The adjacent literals join into one string; the gaps mark where one field ends and the next
    // begins.
    EXPECT_EQ(hexOf(info->payload), "05656e5f7573" "08" "00" "01" "7f" "01" "00" "01" "00");
    const LoggedFrame* brand = findFrame(frames, "configuration", 2);
    ASSERT_TRUE(brand);
    EXPECT_EQ(json::parse(brand->decoded)["brand"], "drovik");
    EXPECT_EQ(json::parse(brand->decoded)["channel"], "zuriredev:brand");
    // Keep-alive and ping must come back with exactly the bytes the server sent. The answer to the
    // known packs is a single 00, an empty list.
    EXPECT_EQ(hexOf(findFrame(frames, "configuration", 4)->payload), "0102030405060708");
    EXPECT_EQ(hexOf(findFrame(frames, "configuration", 5)->payload), "cafebabe");
    EXPECT_EQ(hexOf(findFrame(frames, "configuration", 7)->payload), "00");
    const LoggedFrame* finish = findFrame(frames, "configuration", 3);
    ASSERT_TRUE(finish);
    EXPECT_TRUE(finish->payload.empty());
}

TEST(MultiplayerLogin, CompressedSessions) {
    // With 0 every client packet in this session is compressed; with 256 none of them is large
    // enough, so both forms of the compressed frame are covered.
    for (const int threshold : {0, 256}) {
        SCOPED_TRACE(threshold);
        Scenario s;
        // Packet 3 itself still travels in the old framing; the threshold step after it switches
        // the test server over, so the login success is the first packet in the new one. The
        // 300-letter enchantment name makes one server packet larger than 256 bytes, so the client
        // has to inflate something at either threshold.
        s.expect(0)
            .expect(0)
            .send(3, varInt(static_cast<uint32_t>(threshold)))
            .threshold(threshold)
            .send(2, loginSuccess("P"))
            .expect(3)
            .expect(2)
            .send(7, registryData("zuriredev:enchantment", {{std::string(300, 'e'), {}}}))
            .send(3)
            .expect(3)
            .waitClose();
        TestServer server(s);
        ASSERT_TRUE(server.started()) << server.error();
        MultiplayerClient client(nullptr);
        Recorder recorder;
        std::string error;
        ASSERT_TRUE(client.connect("127.0.0.1", server.port(), "P", error)) << error;
        ASSERT_TRUE(pump(client, recorder.handler, [&] { return client.phase == kPhasePlay; }));
        EXPECT_EQ(client.enchantmentNames, std::vector<std::string>{std::string(300, 'e')});
        client.close();
        ASSERT_TRUE(server.waitForEvent("closed"));
        const auto frames = server.frames();
        ASSERT_GE(frames.size(), 6u);
        // Starts at 2 because the handshake and the login start were sent before compression was
        // agreed and carry no data length.
        for (size_t i = 2; i < frames.size(); ++i) {
            ASSERT_TRUE(frames[i].dataLength) << i;
            // Below 256 bytes a packet goes uncompressed, marked by data length 0.
            EXPECT_EQ(*frames[i].dataLength == 0, threshold == 256) << i;
        }
        EXPECT_EQ(hexOf(findFrame(frames, "configuration", 0)->payload), "05656e5f7573" "08" "00" "01" "7f" "01" "00" "01" "00");
    }
}

class MultiplayerOnline : public AccountTest {};

TEST_F(MultiplayerOnline, JoinsTheSessionAndEncryptsBothWays) {
    start();
    Scenario s;
    // The flag on the encryption request is what makes the client register the session with the
    // account service. With false, as in the next test, the connection is encrypted without it.
    s.expect(0)
        .expect(0)
        .encryptionRequest("", true)
        .send(2, loginSuccess("Online"))
        .expect(3)
        .expect(2)
        .send(3)
        .expect(3)
        .expect(10)  // the chat session, once the keys are in
        .waitClose();
    TestServer server(s);
    ASSERT_TRUE(server.started()) << server.error();
    MultiplayerClient client(nullptr);
    client.accessToken = "token-of-the-test";
    // Given with dashes on purpose: the client must accept this form, and both playerUuid and the
    // join request below carry it without them.
    client.accountUuid = "5d3c1f2a-b8e9-4c7d-9a0b-6e1f2c3d4e5f";
    Recorder recorder;
    std::string error;
    ASSERT_TRUE(client.connect("127.0.0.1", server.port(), "Online", error)) << error;
    EXPECT_EQ(hexOf(client.playerUuid), "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f");
    // The chat keys come from a task of their own and may arrive after the play phase has begun,
    // so the phase alone would be too early a moment to stop.
    ASSERT_TRUE(pump(client, recorder.handler, [&] { return client.phase == kPhasePlay && client.chatSessionSent; }))
        << (recorder.disconnects.empty() ? "" : recorder.disconnects[0]);
    ASSERT_TRUE(client.chatKeysReady);

    // The eight are the handshake, the login start, the encryption response, the login
    // acknowledgement, the settings, the brand, the finish and the chat session. chatSessionSent
    // speaks for the client's side, so closing without this wait could cut off the last frame.
    ASSERT_TRUE(server.waitForFrames(8));
    client.close();
    ASSERT_TRUE(server.waitForEvent("closed"));
    const auto exchange = server.records("encryption");
    ASSERT_EQ(exchange.size(), 1u);
    const json record = json::parse(exchange[0]);
    // The server's record holds what it got by decrypting with its private key, so equal secrets
    // show that the client encrypted for the right key.
    EXPECT_TRUE(record["token_ok"].get<bool>());
    EXPECT_EQ(record["secret"], hexOf(std::vector<uint8_t>(client.sharedSecret.begin(), client.sharedSecret.end())));
    EXPECT_EQ(record["secret_length"], 128);  // the server's 1024-bit key

    // The join carries the hash python made of the same id, secret and key.
    int joins = 0;
    for (const auto& request : standIn.requests()) {
        if (request.path != "/session/zuriredev/join") continue;
        ++joins;
        const json body = json::parse(request.body);
        EXPECT_EQ(body["serverId"], record["server_id_hash"]);
        EXPECT_EQ(body["accessToken"], "token-of-the-test");
        EXPECT_EQ(body["selectedProfile"], "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f");
    }
    EXPECT_EQ(joins, 1);

    // After the response every frame is encrypted: the login acknowledgement is not 01 03 on the wire.
    const auto frames = server.frames();
    const LoggedFrame* ack = findFrame(frames, "login", 3);
    ASSERT_TRUE(ack);
    EXPECT_NE(hexOf(ack->wire), "0103");
    const LoggedFrame* session = findFrame(frames, "play", 10);
    ASSERT_TRUE(session);
    // The payload is read in wire order: 16 bytes of session id, the expiry time, the public key
    // with its length, then the signature. Each read moves the reader on, so a check cannot be
    // moved without the reads before it.
    Reader reader(session->payload);
    uint8_t id[16];
    for (auto& b : id) b = reader.readByte();
    // These two checks recognise a random (version 4) uuid: the high half of byte 6 is 4, and the
    // top two bits of byte 8 are 10. For example, 0x4a shifted gives 4, and 0xb3 masked with 0xC0
    // gives 0x80.
    EXPECT_EQ(id[6] >> 4, 4);
    EXPECT_EQ(id[8] & 0xC0, 0x80);
    EXPECT_EQ(hexOf(std::vector<uint8_t>(id, id + 16)), hexOf(client.chatSessionId));
    EXPECT_EQ(static_cast<int64_t>(reader.readLong()), client.chatKeys.expiresAt);
    const uint32_t keyLength = reader.readVarInt();
    EXPECT_EQ(keyLength, client.chatKeys.publicKey.size());
    reader.skip(keyLength);
    // The key's bytes are stepped over, and for the signature the length alone is compared.
    EXPECT_EQ(reader.readVarInt(), client.chatKeys.publicKeySignature.size());
}

TEST_F(MultiplayerOnline, AnOfflineServerAskingForEncryptionWithoutAToken) {
    start();
    Scenario s;
    s.expect(0).expect(0).encryptionRequest("offline-id", false).send(2, loginSuccess("Off")).expect(3).waitClose();
    TestServer server(s);
    ASSERT_TRUE(server.started()) << server.error();
    MultiplayerClient client(nullptr);
    Recorder recorder;
    std::string error;
    ASSERT_TRUE(client.connect("127.0.0.1", server.port(), "Off", error)) << error;
    ASSERT_TRUE(pump(client, recorder.handler, [&] { return client.sessionJoin.valid() || client.phase == kPhaseClosed; }));
    // Checked while the join is still at hand: once update has collected a task its future is
    // invalid too, so a later check could not tell "never started" from "already done".
    EXPECT_FALSE(client.chatKeysTask.valid());
    ASSERT_TRUE(pump(client, recorder.handler, [&] { return client.phase == kPhaseConfiguration; }));
    client.close();
    ASSERT_TRUE(server.waitForEvent("closed"));
    const auto exchange = server.records("encryption");
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_TRUE(json::parse(exchange[0])["token_ok"].get<bool>());
    // Neither a join nor a request for chat keys reached the account service, although the
    // connection was encrypted.
    EXPECT_TRUE(standIn.requests().empty());
}

// Every way a connection ends before the play phase, side by side.
TEST_F(MultiplayerOnline, FailureTexts) {
    standIn.on("POST /session/zuriredev/join", {answer(403, R"({"errorMessage":"Invalid session"})")});
    start();
    // What the tasks and the key encryption say, made directly.
    std::string joinFailure;
    // The direct call gets the same 403 answer as the client will, so its text serves as the
    // expected one and the wording need not be repeated here.
    ASSERT_FALSE(joinSession("token", "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f", "abc", joinFailure));
    const std::string badKey = "3003020100";
    std::string rsaFailure;
    std::vector<uint8_t> ignored;
    ASSERT_FALSE(rsaEncrypt(testing::fromHex(badKey), {1, 2, 3}, ignored, rsaFailure));

    // Carries a scenario through the login success and its acknowledgement, so the steps added
    // afterwards take place in the configuration phase.
    const auto afterLogin = [](Scenario s) {
        return s.send(2, loginSuccess("P")).expect(3);
    };
    // An empty expected text means that the reason depends on how the socket reports the end; it
    // is then taken from the connection after the run.
    struct Case {
        std::string name;
        Scenario scenario;
        std::string expected;
        std::string token;
        bool noRandomBytes = false;
    };
    std::vector<Case> cases;
    const auto add = [&](std::string name, Scenario s, std::string expected, std::string token = "",
                         bool noRandomBytes = false) {
        cases.push_back({std::move(name), std::move(s), std::move(expected), std::move(token), noRandomBytes});
    };
    // The text component is flattened: "Go " and its extra "away" become one line. The next case
    // is not valid JSON, so its text is shown as it came, and an empty reason falls back to the
    // general sentence.
    add("json login disconnect", Scenario().expect(0).expect(0).send(0, stringBytes(R"({"text":"Go ","extra":["away"]})")),
        "Go away");
    add("plain login disconnect", Scenario().expect(0).expect(0).send(0, stringBytes("plain words {")), "plain words {");
    add("empty login disconnect", Scenario().expect(0).expect(0).send(0, stringBytes("")), "the connection was closed");
    // In the configuration phase the reason arrives as NBT and not as a JSON string, and the
    // client puts "disconnected: " in front of it.
    add("configuration disconnect", afterLogin(Scenario().expect(0).expect(0)).send(2, nbtString("gone")),
        "disconnected: gone");
    // The key claims five bytes but two follow, so the request runs out before it is complete.
    add("short encryption request", Scenario().expect(0).expect(0).send(1, concat({stringBytes(""), varInt(5), {1, 2}})),
        "the server's request for encryption cannot be read");
    const std::string empty;
    add("empty public key", Scenario().expect(0).expect(0).encryptionRequest("", false, &empty),
        "the server's request for encryption cannot be read");
    add("online without a token", Scenario().expect(0).expect(0).encryptionRequest("", true),
        "this server checks accounts (online mode): start Drovik from the Drovik Launcher, which signs in with your "
        "Zuriredev account");
    // The same request as in the case before, but with a token, so the client gets as far as the
    // join and reports the service's refusal.
    add("session join refused", Scenario().expect(0).expect(0).encryptionRequest("", true), joinFailure, "token");
    add("unusable key", Scenario().expect(0).expect(0).encryptionRequest("", false, &badKey), rsaFailure);
    add("no random bytes", Scenario().expect(0).expect(0).encryptionRequest("", false),
        "the system cannot make a secret for the encryption", "", true);
    // A second request after encryption is on: the response cannot turn it on again.
    add("encryption twice", Scenario().expect(0).expect(0).encryptionRequest("", false).encryptionRequest("", false),
        "the connection cannot be encrypted");
    add("code of conduct", afterLogin(Scenario().expect(0).expect(0)).send(20, stringBytes("be nice")),
        "the server asks for the code of conduct to be accepted: Drovik cannot show it yet");
    add("server closes", Scenario().expect(0).expect(0).close(), "");

    std::vector<std::unique_ptr<TestServer>> servers;
    // The sleep holds the connection open after the last step, so the client ends for the case's
    // own reason and not because the stream stopped. In the "server closes" case the close comes
    // before the sleep.
    for (auto& c : cases) servers.push_back(std::make_unique<TestServer>(c.scenario.sleep(60000), 120));
    std::vector<std::unique_ptr<MultiplayerClient>> clients;
    // Created at full size and never grown, because each handler holds the address of its
    // Recorder.
    std::vector<Recorder> recorders(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(servers[i]->started()) << cases[i].name << ": " << servers[i]->error();
        clients.push_back(std::make_unique<MultiplayerClient>(nullptr));
        clients[i]->accessToken = cases[i].token;
        clients[i]->accountUuid = "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f";
        // A source that returns false stands for a system that has no random bytes to give.
        if (cases[i].noRandomBytes) clients[i]->secretSource = [](void*, int) { return false; };
        std::string error;
        ASSERT_TRUE(clients[i]->connect("127.0.0.1", servers[i]->port(), "P", error)) << error;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // One thread steps all clients in turn, so the cases wait together and not one after another.
    // The loop ends when a whole round finds no client open, or at the deadline. Clients that are
    // already closed go on being updated.
    for (bool open = true; open && std::chrono::steady_clock::now() < deadline;) {
        open = false;
        for (size_t i = 0; i < cases.size(); ++i) {
            clients[i]->update(recorders[i].handler);
            open = open || clients[i]->phase != kPhaseClosed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(clients[i]->phase, kPhaseClosed);
        // Exactly one report, even though update went on being called after the close while other
        // cases were still running.
        ASSERT_EQ(recorders[i].disconnects.size(), 1u);
        std::string expected = cases[i].expected;
        if (expected.empty()) {
            expected = clients[i]->connection.lastError();
            if (expected.empty()) expected = "the connection was closed";
        }
        EXPECT_EQ(recorders[i].disconnects[0], expected);
        EXPECT_EQ(clients[i]->disconnectReason, expected);
    }

    // A refused connection.
    MultiplayerClient client(nullptr);
    std::string error;
    // Here connect itself fails, so there is no update and no handler to tell; the reason is in
    // the out parameter and in disconnectReason.
    EXPECT_FALSE(client.connect("127.0.0.1", testing::closedPort(), "P", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(client.disconnectReason, error);
    EXPECT_EQ(client.phase, kPhaseClosed);
}

// A client in the play phase of a server that does nothing but send what the scenario says.
struct PlayClient {
    // The added waitClose keeps the server connected after its last step until the client leaves.
    explicit PlayClient(Scenario s) : server(s.waitClose()) {}
    // Skips the login by setting the phase by hand. This has to happen before the first update:
    // packets that arrive earlier just wait in the connection's queue, and the phase at the time
    // of handling decides what their ids mean.
    bool start() {
        std::string error;
        if (!server.started() || !client.connect("127.0.0.1", server.port(), "P", error)) return false;
        client.phase = kPhasePlay;  // the flooded ids mean nothing to the play dispatch
        return true;
    }
    // Waits without calling update, so nothing leaves the queue meanwhile. Each queued packet
    // counts as its payload plus 64 bytes; callers must include that in the sum.
    bool waitQueued(size_t bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (client.connection.queuedBytes() < bytes) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Members are destroyed in reverse order, so the client goes before the server, whose scenario
    // is waiting for it to leave.
    TestServer server;
    MultiplayerClient client{nullptr};
    Recorder recorder;
};

TEST(MultiplayerUpdate, HandlesAtMost4000PacketsAFrame) {
    PlayClient play(Scenario().expect(0).expect(0).flood(99, 4, 5000));
    ASSERT_TRUE(play.start()) << play.server.error();
    int handled = 0;
    play.client.packetTestHook = [&](const ReceivedPacket&) { ++handled; };
    play.client.packetClock = [] { return 0.0; };  // the count alone ends the frame's packets
    // 5000 packets of 4 + 64 bytes make 340000. With the whole flood queued first, a short first
    // update can only come from the limit and not from packets still on their way.
    ASSERT_TRUE(play.waitQueued(5000 * (4 + 64)));
    play.client.update(play.recorder.handler);
    EXPECT_EQ(handled, 4000);
    // The 1000 packets left over stay queued and are handled by the next update.
    play.client.update(play.recorder.handler);
    EXPECT_EQ(handled, 5000);
    EXPECT_TRUE(play.recorder.disconnects.empty());
}

// Each packet takes a millisecond of the update's clock: an update stops once its packet time
// is spent, then handles the keep-alives and the kick queued behind what it leaves (a kick ends
// it there), but nothing behind a start of configuration, whose ids mean another phase. Every
// packet is handled once.
TEST(MultiplayerUpdate, PacketTimeEndsAFrameAndKeepAlivesAndKicksGoAhead) {
    struct Run {
        int32_t id;
        size_t size, count;
    };
    struct Case {
        const char* what;
        std::vector<Run> sent;
        std::vector<int32_t> firstUpdate;
        bool kicked;
    };
    // The test's clock moves on by 1 for each packet, so the time check lets packets through at 0,
    // 1, 2 and 3 and stops at 4. That is why four ordinary packets open each first update that
    // runs out of time.
    const std::vector<int32_t> four(4, 99);
    const auto plus = [&](std::vector<int32_t> more) {
        std::vector<int32_t> out = four;
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    // In the second row the first update handles four of the 99s, then both 45s, the second of
    // them from behind three more 99s. Five 99s remain, and two more updates finish them. In the
    // last row three packets end at clock 3, so the limit is not reached and the order is as sent.
    const Case cases[] = {
        {"a keep-alive behind ten packets", {{99, 4, 10}, {45, 8, 1}}, plus({45}), false},
        {"two keep-alives among them, in order", {{99, 4, 6}, {45, 8, 1}, {99, 4, 3}, {45, 8, 1}}, plus({45, 45}), false},
        {"a kick, and nothing after it", {{99, 4, 10}, {32, 1, 1}, {45, 8, 1}}, plus({32}), true},
        {"nothing passes a start of configuration", {{99, 4, 10}, {120, 0, 1}, {45, 8, 1}}, four, false},
        {"fewer packets than the time: all in order", {{99, 4, 2}, {45, 8, 1}}, {99, 99, 45}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario = Scenario().expect(0).expect(0);
        size_t bytes = 0, total = 0, keepAlives = 0;
        for (const Run& run : c.sent) {
            scenario.flood(run.id, run.size, run.count);
            // Adds up the same 64 bytes per packet that waitQueued expects.
            bytes += run.count * (run.size + 64);
            total += run.count;
            keepAlives += run.id == 45 ? run.count : 0;
        }
        PlayClient play(scenario);
        ASSERT_TRUE(play.start()) << play.server.error();
        double clock = 0;
        std::vector<int32_t> handled;
        play.client.packetClock = [&] { return clock; };
        // Recording an id also advances the clock, so time passes through handled packets alone
        // and the result does not depend on the machine's speed.
        play.client.packetTestHook = [&](const ReceivedPacket& p) {
            handled.push_back(p.id);
            clock += 1.0;
        };
        // Everything must be queued first: a keep-alive that has not arrived yet could not be
        // taken ahead, and the first update would look different.
        ASSERT_TRUE(play.waitQueued(bytes));
        play.client.update(play.recorder.handler);
        EXPECT_EQ(handled, c.firstUpdate);
        EXPECT_EQ(play.client.phase == kPhaseClosed, c.kicked);
        if (c.kicked) {
            EXPECT_EQ(play.recorder.disconnects.size(), 1u);
            // After a kick the packets behind it are never handled, so the totals below do not
            // apply.
            continue;
        }
        // At four packets an update, the largest case of 12 needs three in all; the bound of 20
        // keeps a queue that never empties from hanging the test.
        for (int frame = 0; frame < 20 && play.client.connection.queuedBytes() > 0; ++frame)
            play.client.update(play.recorder.handler);
        // Together the two counts show that a packet taken ahead of the others is neither lost nor
        // handled again when its old place in the queue is reached.
        EXPECT_EQ(handled.size(), total);
        EXPECT_EQ(size_t(std::count(handled.begin(), handled.end(), 45)), keepAlives);
    }
}

TEST(MultiplayerUpdate, APacketThatThrows) {
    PlayClient play(Scenario().expect(0).expect(0).flood(5, 1, 10));
    ASSERT_TRUE(play.start()) << play.server.error();
    int handled = 0;
    // The hook runs inside the part of update that catches exceptions, so throwing here stands in
    // for a packet whose handling fails.
    play.client.packetTestHook = [&](const ReceivedPacket&) {
        if (++handled == 2) throw std::runtime_error("bad data");
    };
    ASSERT_TRUE(play.waitQueued(10 * (1 + 64)));
    ::testing::internal::CaptureStderr();
    play.client.update(play.recorder.handler);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[drovik] packet 5 of the play phase threw: bad data\n"), std::string::npos) << err;
    // The other eight packets stay unhandled: the failure ends the connection, and the second
    // update below neither handles one nor reports the reason again.
    EXPECT_EQ(handled, 2);
    const std::string reason = "Drovik could not deal with a packet from the server (number 5 in the play phase: bad data)";
    EXPECT_EQ(play.recorder.disconnects, std::vector<std::string>{reason});
    play.client.update(play.recorder.handler);
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(play.recorder.disconnects.size(), 1u);
}

TEST(MultiplayerUpdate, QueuedPacketsComeBeforeTheLoss) {
    PlayClient play(Scenario().expect(0).expect(0).flood(4, 1, 10).close());
    ASSERT_TRUE(play.start()) << play.server.error();
    std::vector<std::string> events;
    play.client.packetTestHook = [&](const ReceivedPacket& p) { events.push_back("packet " + std::to_string(p.id)); };
    // Replaces the Recorder's own handler so that packets and the loss land in one list, where
    // their order can be seen.
    play.recorder.handler.onDisconnect = [&](const std::string& reason) { events.push_back("lost: " + reason); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits, without updating, until the connection has noticed the end of the stream. The ten
    // packets are then still queued, and a single update has to hand them out before it reports
    // the loss.
    while (play.client.connection.isOpen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    play.client.update(play.recorder.handler);
    ASSERT_EQ(events.size(), 11u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(events[i], "packet 4");
    const std::string error = play.client.connection.lastError();
    EXPECT_EQ(events[10], "lost: " + (error.empty() ? std::string("the connection was closed") : error));
    EXPECT_EQ(play.client.phase, kPhaseClosed);
}

TEST(MultiplayerUpdate, TasksThatThrow) {
    PlayClient play(Scenario().expect(0).expect(0));
    ASSERT_TRUE(play.start()) << play.server.error();
    // Back to the login phase, where the client waits for a join. The two futures are put in by
    // hand, in the place of those the client makes for itself.
    play.client.phase = kPhaseLogin;
    play.client.chatKeysTask = std::async(std::launch::async, []() -> KeysResult { throw std::runtime_error("keys broke"); });
    play.client.sessionJoin = std::async(std::launch::async, []() -> std::string { throw std::runtime_error("join broke"); });
    ASSERT_TRUE(pump(play.client, play.recorder.handler, [&] { return play.client.phase == kPhaseClosed; }));
    // A failed join ends the connection with the exception's bare text. Failed chat keys add no
    // second report; they leave chat unsigned and a line in the log.
    EXPECT_EQ(play.recorder.disconnects, std::vector<std::string>{"join broke"});
    // The client may close before it has looked at the key task, so updates go on until that
    // future has been collected.
    ASSERT_TRUE(pump(play.client, play.recorder.handler, [&] { return !play.client.chatKeysTask.valid(); }));
    EXPECT_FALSE(play.client.chatKeysReady);
    bool logged = false;
    for (const std::string& line : log::recentLines(50)) logged = logged || line.find("chat is not signed: keys broke") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(MultiplayerEntityData, StepsOverParticlesAndProfiles) {
    // Never connected: stepping over a value needs the reader and the table of particle kinds, not
    // a server.
    MultiplayerClient client(nullptr);
    client.particleKinds = {{5, 2}};  // particle 5 carries 4 bytes of options
    struct Case {
        const char* name;
        int32_t type;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // The lists begin with a VarInt count: 0x81 0x20 is 1 + 32 * 128 = 4097. In "two particles"
    // the 2 is the count, 5 takes the four bytes after it as options, and 9 stands alone. The int
    // 0x80 0x01 is 128 in two bytes, so stepping over one byte would leave a rest.
    const Case cases[] = {
        {"a particle with options", 16, {5, 1, 2, 3, 4}, true},
        {"a particle without options", 16, {9}, true},
        {"a particle cut short", 16, {5, 1, 2}, false},
        {"an empty particle list", 17, {0}, true},
        {"two particles", 17, {2, 5, 1, 2, 3, 4, 9}, true},
        {"a list of 4097", 17, {0x81, 0x20, 9}, false},
        {"a list cut short", 17, {3, 9, 9}, false},
        {"a profile with id and name", 41, concat({{1}, std::vector<uint8_t>(16, 7), stringBytes("Name"), {0, 0, 0, 0, 0}}), true},
        {"a profile of 65 properties", 41, {0, 0, 0, 65}, false},
        {"an int", 1, {0x80, 0x01}, true},
    };
    for (const Case& c : cases) {
        Reader reader(c.bytes);
        EXPECT_EQ(client.skipEntityDataValue(c.type, reader), c.ok) << c.name;
        // Ending exactly at the end matters, since the next field is read from there. For a
        // refused value the reader's position is left unchecked.
        if (c.ok) EXPECT_TRUE(reader.atEnd()) << c.name;
    }
}

}  // namespace
}  // namespace drovik::net
