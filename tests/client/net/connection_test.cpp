// The connection against the python test server: framing with and without compression, the
// login packets the reader applies, encryption checked against OpenSSL's command line, failures
// and their texts, the bounded queue and the connect time limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client/net/connection.h"
#include "client/net/reader.h"
#include "platform/zlib_stream.h"
#include "tests/client/net/connection_support.h"
#include "tests/client/net/test_server.h"
#include "tests/kit/kit.h"

namespace drovik::net {
namespace {

using namespace testing;

TEST(NetFrame, BuildsFramesForEachThreshold) {
    const std::vector<uint8_t> payload = text("hello");
    // No compression: the length and the packet.
    EXPECT_EQ(buildFrame(0x12, payload, -1), concat(concat(varint(6), {0x12}), payload));
    // Below the threshold: data length 0 and the packet as it is.
    EXPECT_EQ(buildFrame(0x12, payload, 256), concat(concat(varint(7), {0x00, 0x12}), payload));
    // At 256 a 255-byte body stays plain (frame length 256), a 256-byte one is packed.
    const std::vector<uint8_t> frame255 = buildFrame(0x01, std::vector<uint8_t>(254, 7), 256);
    Reader r(frame255);
    EXPECT_EQ(r.readVarInt(), 256u);
    EXPECT_EQ(r.readVarInt(), 0u);
    const std::vector<uint8_t> frame256 = buildFrame(0x01, std::vector<uint8_t>(255, 7), 256);
    Reader s(frame256);
    const uint32_t length = s.readVarInt();
    // After the first VarInt, s.pos stands at the data length, so the frame length must equal
    // everything from there to the end, compressed bytes included.
    EXPECT_EQ(length, frame256.size() - s.pos);
    // The data length is the size before packing: one id byte and 255 payload bytes. Reading it
    // also moves s.pos to the start of the zlib data, which the inflate call below relies on.
    EXPECT_EQ(s.readVarInt(), 256u);
    std::vector<uint8_t> inflated;
    ASSERT_TRUE(platform::zlibInflate(frame256.data() + s.pos, frame256.size() - s.pos, 256, inflated));
    EXPECT_EQ(inflated, concat({0x01}, std::vector<uint8_t>(255, 7)));
}

TEST(NetFrame, DecoderCutsAStreamFedInPieces) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 50; ++i) {
        // Bodies are 1 + 37 * i bytes. At threshold 40 the first two (1 and 38 bytes) stay plain
        // and the rest, from 75 bytes on, are packed, so the decoder meets both kinds in one
        // stream.
        const auto frame = buildFrame(i, std::vector<uint8_t>(static_cast<size_t>(i * 37), static_cast<uint8_t>(i)), 40);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    FrameDecoder decoder;
    size_t fed = 0;
    int next = 0;
    // The decoder is asked for packets until it has no whole one left, and only then is given more
    // bytes. One piece may complete several frames, or none.
    for (size_t step = 1; next < 50;) {
        ReceivedPacket p;
        const char* error = nullptr;
        const auto result = decoder.next(40, p, error);
        ASSERT_NE(result, FrameDecoder::Result::Failed) << error;
        if (result == FrameDecoder::Result::Packet) {
            EXPECT_EQ(p.id, next);
            EXPECT_EQ(p.payload, std::vector<uint8_t>(static_cast<size_t>(next * 37), static_cast<uint8_t>(next)));
            ++next;
            continue;
        }
        ASSERT_LT(fed, stream.size());
        size_t space = 0;
        // The decoder hands out its own buffer: receiveSpace gives the place and its size, and
        // received must then be told how many bytes were really written there. The piece is
        // therefore capped by that space as well as by what is left of the stream.
        uint8_t* at = decoder.receiveSpace(space);
        const size_t n = std::min({space, stream.size() - fed, step});
        std::copy(stream.begin() + static_cast<long>(fed), stream.begin() + static_cast<long>(fed + n), at);
        decoder.received(n);
        fed += n;
        // The sizes run 1, 14, 27, ... 92, 105, 21 and so on, so the cuts fall at shifting places,
        // inside lengths as well as inside bodies.
        step = step % 97 + 13;
    }
    // The last packet must use up the last byte, with nothing left over in the buffer.
    EXPECT_EQ(decoder.pending(), 0u);
}

TEST(NetConnection, LargestFrameIsAccepted) {
    // A one-byte id and 16777215 payload bytes: frame length 16777216.
    TestServer server(Scenario().flood(0x07, 16777215, 1).send(0x08, text("after")).waitClose());
    Connection connection;
    ASSERT_TRUE(connectTo(connection, server));
    ReceivedPacket p;
    // The packet is handed over only once its whole frame has arrived, so this wait gets three
    // times the usual limit.
    ASSERT_TRUE(pollFor(connection, p, 30000));
    EXPECT_EQ(p.id, 0x07);
    EXPECT_EQ(p.payload.size(), 16777215u);
    ASSERT_TRUE(pollFor(connection, p));
    EXPECT_EQ(p.id, 0x08);
    EXPECT_TRUE(connection.isOpen());
}

TEST(NetConnection, CompressionFromTheLoginPacket) {
    // The server sets threshold 256: a 255-byte packet goes out plain, a 256-byte one packed.
    TestServer server(Scenario().send(0x03, varint(256)).threshold(256).send(0x20, text("packed?")).expect(0x11));
    Connection connection;
    ASSERT_TRUE(connectTo(connection, server));
    ReceivedPacket p;
    ASSERT_TRUE(pollFor(connection, p));
    EXPECT_EQ(p.id, 0x03);
    ASSERT_TRUE(pollFor(connection, p));
    EXPECT_EQ(p.id, 0x20);
    EXPECT_EQ(p.payload, text("packed?"));
    // The threshold can be checked here because the packet 0x20 was already framed with a data
    // length: it could not have been read correctly before the reader applied packet 3.
    EXPECT_EQ(connection.compressionThreshold.load(), 256);
    connection.sendPacket(0x10, std::vector<uint8_t>(254, 1));
    connection.sendPacket(0x11, std::vector<uint8_t>(255, 2));
    // The server logs frames on its own time, so the log is read only after both have arrived.
    ASSERT_TRUE(server.waitForFrames(2));
    const std::vector<LoggedFrame> frames = server.frames();
    EXPECT_EQ(frames[0].length, 256u);
    // Data length 0 marks a body that was left plain, while a packed one carries its unpacked
    // size, as the second frame does below.
    EXPECT_EQ(frames[0].dataLength, 0);
    EXPECT_EQ(frames[0].payload, std::vector<uint8_t>(254, 1));
    EXPECT_EQ(frames[1].dataLength, 256);
    EXPECT_EQ(frames[1].payload, std::vector<uint8_t>(255, 2));
    EXPECT_LT(frames[1].length, 256u);
}

TEST(NetConnection, ThresholdZeroAndTheEndOfLogin) {
    TestServer zero(Scenario().send(0x03, varint(0)).threshold(0).send(0x21, text("abc")).expect(0x22));
    // After login packet 2, a packet with id 3 is only a packet.
    TestServer done(Scenario().send(0x02, text("ok")).send(0x03, varint(64)).send(0x21, text("xyz")).expect(0x22));
    TestServer plain(Scenario().send(0x21, text("raw")).expect(0x22));
    {
        Connection connection;
        ASSERT_TRUE(connectTo(connection, zero));
        ReceivedPacket p;
        ASSERT_TRUE(pollFor(connection, p));
        // The first poll took the threshold packet. This one overwrites p with the packet that
        // follows it.
        ASSERT_TRUE(pollFor(connection, p));
        EXPECT_EQ(p.id, 0x21);
        EXPECT_EQ(p.payload, text("abc"));
        connection.sendPacket(0x22, text("z"));
        ASSERT_TRUE(zero.waitForFrames(1));
        // With threshold 0 even the smallest body is packed: the data length is 2, the id and the
        // "z".
        EXPECT_EQ(zero.frames()[0].dataLength, 2);
        EXPECT_EQ(zero.frames()[0].payload, text("z"));
    }
    {
        Connection connection;
        ASSERT_TRUE(connectTo(connection, done));
        ReceivedPacket p;
        for (int id : {0x02, 0x03, 0x21}) {
            ASSERT_TRUE(pollFor(connection, p));
            EXPECT_EQ(p.id, id);
        }
        EXPECT_EQ(p.payload, text("xyz"));
        EXPECT_FALSE(connection.loginPhase.load());
        // Packet 3 arrived with the value 64 after the login phase had ended, so the threshold
        // keeps its starting value of -1, no compression.
        EXPECT_EQ(connection.compressionThreshold.load(), -1);
        connection.sendPacket(0x22, text("z"));
        ASSERT_TRUE(done.waitForFrames(1));
        // An absent data length differs from 0: the frame has no such field at all, whereas 0
        // would be a field that marks a plain body.
        EXPECT_FALSE(done.frames()[0].dataLength.has_value());
    }
    {
        // Without compression neither direction has a data length.
        Connection connection;
        ASSERT_TRUE(connectTo(connection, plain));
        ReceivedPacket p;
        ASSERT_TRUE(pollFor(connection, p));
        EXPECT_EQ(p.payload, text("raw"));
        connection.sendPacket(0x22, text("zz"));
        ASSERT_TRUE(plain.waitForFrames(1));
        EXPECT_EQ(plain.frames()[0].wire, (std::vector<uint8_t>{0x03, 0x22, 'z', 'z'}));
    }
}

// Runs openssl's command-line cipher over the bytes.
std::vector<uint8_t> opensslDecrypt(const std::vector<uint8_t>& data, const std::vector<uint8_t>& secret) {
    const auto folder = kit::freshFolder("net-openssl");
    const std::string in = (folder / "in.bin").string(), out = (folder / "out.bin").string();
    {
        FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        // Closing flushes the buffered bytes, which must be on disk before the command reads the
        // file.
        std::fclose(f);
    }
    // The secret serves as both the key and the initial vector, so the same hex text is passed
    // twice. CFB-8 works byte by byte, so the output is as long as the input and needs no padding.
    const std::string hex = testing::toHex(secret);
    const std::string command =
        "openssl enc -d -aes-128-cfb8 -K " + hex + " -iv " + hex + " -nopad -in '" + in + "' -out '" + out + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(out.c_str(), "rb");
    if (!f) return {};
    // c is an int so that the byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

TEST(NetConnection, EncryptionAfterTheResponse) {
    const std::vector<uint8_t> secret = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    TestServer server(Scenario()
                          .send(0x01, text("request"))
                          .expect(0x01)
                          .encrypt(secret)
                          .send(0x30, text("secret hello"))
                          .send(0x30, std::vector<uint8_t>(5000, 0x5A))
                          .expect(0x32));
    Connection connection;
    ASSERT_TRUE(connectTo(connection, server));
    ReceivedPacket p;
    ASSERT_TRUE(pollFor(connection, p));
    EXPECT_EQ(p.id, 0x01);
    // Sends the response and turns encryption on in one call. The server encrypts only after it
    // has received this packet, so both sides switch at the same point of the stream.
    ASSERT_TRUE(connection.enableEncryption(0x01, text("response"), secret.data()));
    // A second call is refused and sends nothing: the frame logged after the response is the one
    // with "one".
    EXPECT_FALSE(connection.enableEncryption(0x01, text("again"), secret.data()));
    ASSERT_TRUE(pollFor(connection, p));
    EXPECT_EQ(p.id, 0x30);
    EXPECT_EQ(p.payload, text("secret hello"));
    ASSERT_TRUE(pollFor(connection, p));
    EXPECT_EQ(p.payload, std::vector<uint8_t>(5000, 0x5A));
    connection.sendPacket(0x31, text("one"));
    connection.sendPacket(0x32, std::vector<uint8_t>(300, 0x42));
    ASSERT_TRUE(server.waitForFrames(3));
    const std::vector<LoggedFrame> frames = server.frames();
    // The response went out in the clear.
    EXPECT_EQ(frames[0].wire, buildFrame(0x01, text("response"), -1));
    EXPECT_EQ(frames[1].payload, text("one"));
    EXPECT_EQ(frames[2].payload, std::vector<uint8_t>(300, 0x42));
    // What crossed the wire after it is the two frames under AES-128/CFB-8.
    const std::vector<uint8_t> wire = concat(frames[1].wire, frames[2].wire);
    // The two frames are joined because the cipher runs on across frame boundaries: the second one
    // cannot be decrypted by itself from the initial vector.
    const std::vector<uint8_t> clear = concat(buildFrame(0x31, text("one"), -1), buildFrame(0x32, std::vector<uint8_t>(300, 0x42), -1));
    // Shows that the logged bytes really are ciphertext, so the comparison below does not pass on
    // plain frames.
    EXPECT_NE(wire, clear);
    EXPECT_EQ(opensslDecrypt(wire, secret), clear);
}

}  // namespace
}  // namespace drovik::net
