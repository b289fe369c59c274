// What the client sends in the play phase, byte for byte as the python test server received it:
// movement and its refresh, clicks, digging, faces, creative slots, the chat session, and chat
// and commands signed with an openssl-made key and checked by `openssl dgst -verify`; and the
// walk that finds a command's signable arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/app/core/log.h"
#include "client/net/multiplayer_client.h"
#include "client/net/reader.h"
#include "tests/client/net/account_support.h"

namespace drovik::net {
namespace {

using testing::LoggedFrame;
using testing::Scenario;
using testing::TestServer;

std::string hexOf(const std::vector<uint8_t>& bytes) { return testing::toHex(bytes); }

// A client in the play phase of a server that logs what it gets.
class Sent : public ::testing::Test {
protected:
    // Puts the client straight into the play phase by setting the field after connect, so no login
    // reply from the server is needed. The ASSERT lines stop the setup at the first failure,
    // before a dead server or connection can confuse a test.
    void SetUp() override {
        ASSERT_TRUE(server.started()) << server.error();
        std::string error;
        ASSERT_TRUE(client.connect("127.0.0.1", server.port(), "P", error)) << error;
        client.phase = kPhasePlay;
    }
    // Every frame after the handshake and the login start, once the client has closed.
    std::vector<LoggedFrame> played() {
        // Closing comes first because the server's script ends by waiting for it. Once "closed" is
        // logged, no later frame can be missed. A test can therefore send nothing after calling
        // this.
        client.close();
        EXPECT_TRUE(server.waitForEvent("closed"));
        auto frames = server.frames();
        // The min keeps the erase inside the vector when the connection broke early: with one
        // logged frame it erases one, and the size checks in the tests then report the loss.
        frames.erase(frames.begin(), frames.begin() + std::min<size_t>(2, frames.size()));
        return frames;
    }
    // The two expect steps take the frames that connect sends, then the script waits for the
    // close. The server is declared before the client, so the client is destroyed first, while its
    // server still exists.
    TestServer server{Scenario().expect(0).expect(0).waitClose()};
    MultiplayerClient client{nullptr};
};

// The id is decimal and the payload hex, so a frame without payload keeps its trailing space, as
// in "13 ".
std::string frameText(const LoggedFrame& f) { return std::to_string(f.id) + " " + hexOf(f.payload); }

TEST_F(Sent, MovementAndItsRefresh) {
    PlayerPose still{1.5, 64, -3, 10, 20, false, false};
    for (int i = 0; i < 40; ++i) client.sendMovement(still);  // 30 on the 20th and the 40th
    PlayerPose turned = still;
    turned.yaw = 90;
    client.sendMovement(turned);  // 32
    // The turn above was call 1 since the last position and these make 19. The next call is then
    // both a turn and the due refresh, and must give one combined frame, not two.
    for (int i = 0; i < 18; ++i) client.sendMovement(turned);
    turned.yaw = 180;
    client.sendMovement(turned);  // the 20th call since the position: 31
    // A first call on the ground sends 33; in the air nothing.
    client.poseInitialised = false;
    // All three fields go back together so that the next call counts as a first one. A leftover
    // tick count could bring a position frame in early, and a leftover ground flag could hide the
    // 33.
    client.lastSentOnGround = false;
    client.ticksSincePosition = 0;
    PlayerPose ground = still;
    ground.onGround = true;
    client.sendMovement(ground);
    client.poseInitialised = false;
    client.lastSentOnGround = false;
    client.ticksSincePosition = 0;
    // Must add nothing to the log: in the expected list the ground frame is followed directly by
    // the rotation frame.
    client.sendMovement(still);
    // Two true flags share one byte, giving 03 at the end of the frame.
    client.sendRotation(5, 6, true, true);

    const auto frames = played();
    // Three big-endian doubles, 1.5, 64 and -3, joined by the compiler into one string.
    const std::string position = "3ff8000000000000" "4050000000000000" "c008000000000000";
    const std::vector<std::string> expected = {
        "30 " + position + "00",
        "30 " + position + "00",
        "32 " "42b40000" "41a00000" "00",
        "31 " + position + "43340000" "41a00000" "00",
        "33 01",
        "32 " "40a00000" "40c00000" "03",
    };
    // An ASSERT, because the loop below indexes both lists with one counter.
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frameText(frames[i]), expected[i]) << i;
}

TEST_F(Sent, ClicksDiggingFacesAndSlots) {
    client.sendContainerClick(7, 3, 1, ClickType::Pickup, {{3, ItemStack(300, 5)}, {4, ItemStack()}}, ItemStack());
    // Window 7 had no state id set by the test. The click goes out with 0 and leaves an entry
    // behind; at() would throw if it had not.
    EXPECT_EQ(client.windowStateIds.at(7), 0);
    client.windowStateIds[2] = 9;
    // Covers a negative slot: -999 as a 16-bit value is 65536 - 999 = 64537, or fc19 on the wire.
    // The 9 stored above comes back as this frame's state id.
    client.sendContainerClick(2, -999, 0, ClickType::Throw, {}, ItemStack(1, 1));
    client.sendDigging(0, 10, 64, -5, 1);
    client.sendDigging(1, 10, 64, -5, 1);  // the abort: the next sequence, the same block and face
    // The two digging calls took sequences 1 and 2, so these six carry 3 to 8 and the later
    // sendUseItem carries 9. Adding or moving a sequenced call shifts all the numbers after it.
    for (int face = 0; face < 6; ++face) client.sendUseItemOn(0, 0, 0, face, 0.5, 1, 0.25);
    // Both ends of each index range: 0 to 8 go out as 36 to 44, 9 to 35 are unchanged, 36 to 39
    // run backwards as 8 to 5 (44 minus the index), and 40 becomes 45.
    for (int index : {40, 36, 0, 8, 9, 35, 39}) client.sendCreativeSlot(index, ItemStack());
    client.sendInteract(5, 0, 0, 0, false);
    client.sendInteract(5, 0.5, 0, 0, true);
    client.sendInteract(5, 5, 0, 0, false);
    client.sendUseItem(1, 2);
    client.sendPlayerAction(4);
    // 300 needs two VarInt bytes, ac02, so the entity frames below also show that the id is not
    // cut to one byte.
    client.playerEntityId = 300;
    client.sendSprinting(true);
    client.sendSprinting(false);
    client.sendStartFallFlying();
    client.sendCarriedItem(8);
    client.sendPaddleBoat(true, false);
    client.sendMoveVehicle(1, 2, 3, 4, 5, true);
    // A negative id takes the longest VarInt, five bytes: ffffffff0f.
    client.sendAttack(-1);
    client.sendRespawn();
    client.sendTickEnd();
    client.sendPlayerInput(0x41);
    client.sendPlayerLoaded();
    client.sendSwing();
    client.sendRenameItem("Axe");
    client.sendSelectTrade(2);
    client.sendContainerButtonClick(3, 1);
    client.sendCloseContainer(0);

    std::vector<uint8_t> position;
    writePosition(position, 10, 64, -5);
    std::vector<uint8_t> origin;
    writePosition(origin, 0, 0, 0);
    std::vector<std::string> expected = {
        "18 07" "00" "0003" "01" "00" "02" "0003" "01ac02050000" "0004" "00" "00",
        "18 02" "09" "fc19" "00" "04" "00" "0101010000",
        "41 00" + hexOf(position) + "04" "01",
        "41 01" + hexOf(position) + "04" "02",
    };
    // Indexed by the client's face number, with the wire's number as the value. Face 1 gives 04,
    // which is also what the digging frames above carry.
    const char* wireFaces[] = {"05", "04", "01", "00", "03", "02"};
    for (int face = 0; face < 6; ++face)
        expected.push_back(std::string("66 00") + hexOf(origin) + wireFaces[face] + "3f000000" "3f800000" "3e800000" "0000" +
                           hexOf(std::vector<uint8_t>{static_cast<uint8_t>(3 + face)}));
    for (const char* slot : {"002d", "0008", "0024", "002c", "0009", "0023", "0005"}) expected.push_back(std::string("57 ") + slot + "00");
    const auto frames = played();
    // 4 clicks and digs, 6 faces and 7 slots make 17 listed frames. The other 21 are checked one
    // at a time below, so a new send needs this number changed as well.
    ASSERT_EQ(frames.size(), expected.size() + 21);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(frameText(frames[i]), expected[i]) << i;
    // One running index for the rest: the checks must stay in the order of the sends, and each
    // must advance it exactly once.
    size_t i = expected.size();
    // The low-precision hit points: (0, 0, 0) one byte 0; (0.5, 0, 0) six bytes, low bits 1; a
    // component of 5 low bits 5 and a trailing VarInt 1.
    EXPECT_EQ(frameText(frames[i++]), "26 0500" "00" "00");
    {
        const LoggedFrame& f = frames[i++];
        // Entity id and hand take a byte each, the packed point six, and the closing flag one. The
        // size is asserted before the fixed offsets are read.
        ASSERT_EQ(f.payload.size(), 2u + 6 + 1);
        EXPECT_EQ(f.payload[2] & 7, 1);
        EXPECT_EQ(f.payload.back(), 1);
    }
    {
        const LoggedFrame& f = frames[i++];
        ASSERT_EQ(f.payload.size(), 2u + 6 + 1 + 1);
        // 5 is split in two: its low two bits give 1, and the bit worth 4 says that more follows,
        // so 1 + 4 = 5. The rest, 5 >> 2 = 1, is the extra byte after the six.
        EXPECT_EQ(f.payload[2] & 7, 5);
        EXPECT_EQ(f.payload[8], 1);  // the VarInt s >> 2
    }
    EXPECT_EQ(frameText(frames[i++]), "67 00" "09" "3f800000" "40000000");
    // This action carries a zero position and sequence 0, so it takes no number from the counter
    // that the digging and use calls share.
    EXPECT_EQ(frameText(frames[i++]), "41 04" "0000000000000000" "00" "00");
    EXPECT_EQ(frameText(frames[i++]), "42 ac02" "01" "00");
    EXPECT_EQ(frameText(frames[i++]), "42 ac02" "02" "00");
    EXPECT_EQ(frameText(frames[i++]), "42 ac02" "06" "00");
    EXPECT_EQ(frameText(frames[i++]), "54 0008");
    EXPECT_EQ(frameText(frames[i++]), "35 0100");
    EXPECT_EQ(frameText(frames[i++]), "34 3ff0000000000000" "4000000000000000" "4008000000000000" "40800000" "40a00000" "01");
    EXPECT_EQ(frameText(frames[i++]), "1 ffffffff0f");
    EXPECT_EQ(frameText(frames[i++]), "12 00");
    EXPECT_EQ(frameText(frames[i++]), "13 ");
    EXPECT_EQ(frameText(frames[i++]), "43 41");
    EXPECT_EQ(frameText(frames[i++]), "44 ");
    EXPECT_EQ(frameText(frames[i++]), "46 ");
    EXPECT_EQ(frameText(frames[i++]), "49 03417865");
    EXPECT_EQ(frameText(frames[i++]), "52 02");
    EXPECT_EQ(frameText(frames[i++]), "17 0301");
    EXPECT_EQ(frameText(frames[i++]), "19 00");
}

// Does without the fixture because that forces the play phase. Here the phase stays as connect
// left it, and the log must hold just the two connection frames.
TEST(SentOutsidePlay, NothingGoes) {
    TestServer server(Scenario().expect(0).expect(0).waitClose());
    ASSERT_TRUE(server.started()) << server.error();
    MultiplayerClient client(nullptr);
    std::string error;
    ASSERT_TRUE(client.connect("127.0.0.1", server.port(), "P", error)) << error;
    client.sendTickEnd();
    client.sendChatMessage("hi");
    client.sendMovement(PlayerPose{});
    client.close();
    ASSERT_TRUE(server.waitForEvent("closed"));
    EXPECT_EQ(server.frames().size(), 2u);
}

// A tree: root -> literal msg -> argument targets (an entity selector) -> argument message
// (parser 20); root -> literal say -> a phrase argument (parser 5, kind 2).
CommandTree chatTree() {
    // Children are indexes into nodes, so the order of the calls below is part of the tree: 0
    // root, 1 msg, 2 targets, 3 message, 4 say, 5 words. A node inserted in the middle would break
    // the links.
    CommandTree tree;
    auto node = [&](int kind, std::string name, int parser, std::vector<int32_t> children, int stringKind = 0) {
        CommandNode n;
        n.kind = kind;
        n.name = std::move(name);
        n.parser = parser;
        n.children = std::move(children);
        n.stringKind = stringKind;
        tree.nodes.push_back(std::move(n));
    };
    node(0, "", -1, {1, 4, 99, -1});  // two children outside the list, skipped
    node(1, "msg", -1, {2});
    node(2, "targets", 6, {3});
    node(2, "message", 20, {});
    node(1, "say", -1, {5});
    node(2, "words", 5, {}, 2);
    return tree;
}

// Checks an RSA-SHA256 signature with openssl against the key's public half.
bool opensslVerifies(const accounttest::RsaKey& key, const std::vector<uint8_t>& data, const std::vector<uint8_t>& signature) {
    // Gives each call its own folder, so one check cannot read the data or signature of an earlier
    // one.
    static int serial = 0;
    const auto folder = kit::freshFolder("verify-" + std::to_string(serial++));
    kit::writeTextFile(folder / "data", std::string(data.begin(), data.end()));
    kit::writeTextFile(folder / "sig", std::string(signature.begin(), signature.end()));
    // openssl exits with 0 when the signature matches. A missing file or an unreadable key also
    // gives a nonzero status, and so counts as not verified.
    return drovik::testing::runQuietly({"openssl", "dgst", "-sha256", "-verify", key.publicPem.string(), "-signature",
                                        (folder / "sig").string(), (folder / "data").string()}) == 0;
}

TEST_F(Sent, SignedChatAndCommands) {
    const auto& key = accounttest::rsaKey(2048);
    ASSERT_TRUE(key.ready);
    client.commandTree = chatTree();
    client.chatKeys.privateKey = key.pkcs8Der;
    client.chatKeys.publicKey = key.publicDer;
    client.chatKeys.publicKeySignature = {9, 8, 7};
    client.chatKeys.expiresAt = 1234567;
    client.chatKeysReady = true;
    client.sendChatSession();
    EXPECT_TRUE(client.chatSessionSent);
    client.sendChatMessage("hello");
    client.sendCommand("msg Steve hello there");
    // The phrase argument is not signable, so this goes out as a plain command and uses up no
    // message index.
    client.sendCommand("say a b c");
    // A broken key: both go unsigned, with their log lines.
    client.chatKeys.privateKey = {1, 2, 3};
    client.sendChatMessage("plain");
    client.sendCommand("msg Steve hi");
    const auto lines = log::recentLines(20);
    const auto logged = [&](const std::string& text) {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("a chat message could not be signed: "));
    EXPECT_TRUE(logged("a command could not be signed: "));
    // The signed chat took index 0 and the signed msg command index 1. Neither the unsigned say
    // nor the two failed signings moved the counter.
    EXPECT_EQ(client.chatMessageIndex, 2);

    const auto frames = played();
    ASSERT_EQ(frames.size(), 6u);
    // The session: a version-4 UUID, the expiry, the key and the services' signature.
    const LoggedFrame& session = frames[0];
    EXPECT_EQ(session.id, 10);
    ASSERT_GE(session.payload.size(), 16u);
    // The session id differs between runs, so just its fixed bits are checked: the version in the
    // high half of byte 6 and the variant in the top two bits of byte 8. The comparison below
    // starts after these 16 bytes.
    EXPECT_EQ(session.payload[6] >> 4, 4);
    EXPECT_EQ(session.payload[8] & 0xC0, 0x80);
    std::vector<uint8_t> tail;
    writeLong(tail, 1234567);
    writeVarInt(tail, static_cast<uint32_t>(key.publicDer.size()));
    tail.insert(tail.end(), key.publicDer.begin(), key.publicDer.end());
    // The signature's length, 3, followed by the three bytes set above.
    tail.insert(tail.end(), {3, 9, 8, 7});
    EXPECT_EQ(hexOf(std::vector<uint8_t>(session.payload.begin() + 16, session.payload.end())), hexOf(tail));

    const uint8_t* sessionId = client.chatSessionId.data();
    {
        const LoggedFrame& chat = frames[1];
        EXPECT_EQ(chat.id, 9);
        Reader r(chat.payload);
        EXPECT_EQ(r.readString(), "hello");
        const auto timestamp = static_cast<int64_t>(r.readLong());
        const auto salt = static_cast<int64_t>(r.readLong());
        ASSERT_TRUE(r.readBool());
        // A 2048-bit key gives a 256-byte signature, and it has no length prefix. It is copied
        // from the reader's position before the skip moves past it.
        std::vector<uint8_t> signature(chat.payload.begin() + static_cast<long>(r.pos),
                                       chat.payload.begin() + static_cast<long>(r.pos) + 256);
        r.skip(256);
        EXPECT_EQ(hexOf(std::vector<uint8_t>(chat.payload.begin() + static_cast<long>(r.pos), chat.payload.end())), "0000000001");
        // The signature covers the timestamp divided by 1000, while the frame holds the full
        // value: 1700000000123 sent is 1700000000 signed. Salt and timestamp must come from the
        // frame, since the client picks them while sending.
        EXPECT_TRUE(opensslVerifies(
            key, chatSignaturePayload(client.playerUuid.data(), sessionId, 0, salt, timestamp / 1000, "hello", {}), signature));
    }
    {
        const LoggedFrame& command = frames[2];
        EXPECT_EQ(command.id, 8);
        Reader r(command.payload);
        EXPECT_EQ(r.readString(), "msg Steve hello there");
        const auto timestamp = static_cast<int64_t>(r.readLong());
        const auto salt = static_cast<int64_t>(r.readLong());
        // One signed argument, sent by name. The signature covers its text, "hello there", and not
        // the whole command, and it uses index 1 because chat and commands share the counter.
        EXPECT_EQ(r.readVarInt(), 1u);
        EXPECT_EQ(r.readString(), "message");
        std::vector<uint8_t> signature(command.payload.begin() + static_cast<long>(r.pos),
                                       command.payload.begin() + static_cast<long>(r.pos) + 256);
        r.skip(256);
        EXPECT_EQ(r.remaining(), 5u);
        EXPECT_TRUE(opensslVerifies(
            key, chatSignaturePayload(client.playerUuid.data(), sessionId, 1, salt, timestamp / 1000, "hello there", {}),
            signature));
    }
    // An unsigned command has another frame id, 7 in place of 8, and holds nothing but the string.
    EXPECT_EQ(frameText(frames[3]), "7 " + hexOf([] {
                  std::vector<uint8_t> p;
                  writeString(p, "say a b c");
                  return p;
              }()));
    Reader plain(frames[4].payload);
    EXPECT_EQ(plain.readString(), "plain");
    plain.readLong();
    // Without a signature the salt is zero and the flag false, yet the five closing bytes remain.
    EXPECT_EQ(plain.readLong(), 0u);
    EXPECT_FALSE(plain.readBool());
    EXPECT_EQ(plain.remaining(), 5u);
    EXPECT_EQ(frames[5].id, 7);
}

TEST(SignableArguments, Walks) {
    const CommandTree tree = chatTree();
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(signableArguments(tree, "msg Steve hello there"), (Pairs{{"message", "hello there"}}));
    // Spaces inside the quotes, brackets and braces must not end the selector. If they did, part
    // of it would land in the message and be signed.
    EXPECT_EQ(signableArguments(tree, "msg @a[name=\"x y\",tag={a b}] hi"), (Pairs{{"message", "hi"}}));
    // After C++ unescaping the target is 'St \' eve', where the backslash keeps the inner quote
    // from closing the name early.
    EXPECT_EQ(signableArguments(tree, "msg 'St \\' eve' hi"), (Pairs{{"message", "hi"}}));
    EXPECT_TRUE(signableArguments(tree, "say a b c").empty());
    EXPECT_TRUE(signableArguments(tree, "nothing here").empty());
    // A tree with no nodes has no root to start from and must give an empty result.
    EXPECT_TRUE(signableArguments(CommandTree{}, "msg a b").empty());

    // Deeper than 64 levels for the typed text: the walk fails.
    CommandTree deep;
    for (int i = 0; i < 70; ++i) {
        CommandNode n;
        n.kind = i == 0 ? 0 : 1;
        n.name = "a";
        n.children = {i + 1};
        deep.nodes.push_back(n);
    }
    CommandNode message;
    message.kind = 2;
    message.name = "m";
    message.parser = 20;
    deep.nodes.push_back(message);
    std::string words;
    // 69 words match the literals at nodes 1 to 69, so "text" would reach the message at node 70
    // if depth were not limited.
    for (int i = 0; i < 69; ++i) words += "a ";
    EXPECT_TRUE(signableArguments(deep, words + "text").empty());
    std::string shorter;
    for (int i = 0; i < 60; ++i) shorter += "a ";
    // A shortcut from node 60 to the message: 60 words and then the text stay within the limit,
    // which shows that depth caused the failure above.
    deep.nodes[60].children = {70};
    EXPECT_EQ(signableArguments(deep, shorter + "text"), (Pairs{{"m", "text"}}));

    // Dead-end argument pairs: each level's two arguments lead to the next level's two, and the
    // last level ends. A 40-word command tries both at every level; remembered failures keep the
    // walk linear (without them it takes about 2^33 steps).
    CommandTree pairs;
    const int levels = 32;
    pairs.nodes.push_back(CommandNode{0, false, {1, 2}, -1, "", -1, 0});
    for (int level = 0; level < levels; ++level)
        for (int k = 0; k < 2; ++k) {
            CommandNode n{2, false, {}, -1, "arg" + std::to_string(level) + "_" + std::to_string(k), 6, 0};
            // Level n holds nodes 1 + 2n and 2 + 2n, so level 0 is 1 and 2 and its children are 3
            // and 4. The last level, 63 and 64, gets no children and leaves 8 of the 40 words
            // unmatched.
            if (level + 1 < levels) n.children = {1 + 2 * (level + 1), 2 + 2 * (level + 1)};
            pairs.nodes.push_back(n);
        }
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "w" + std::to_string(i) + (i + 1 < 40 ? " " : "");
    uint64_t steps = 0;
    EXPECT_TRUE(signableArguments(pairs, forty, &steps).empty());
    // The upper bound fails if dead ends are walked again. The lower one, just under the 64
    // argument nodes, shows that the walk did try the levels and did not give up early.
    EXPECT_LT(steps, 200u);
    EXPECT_GT(steps, 60u);
}

}  // namespace
}  // namespace drovik::net
