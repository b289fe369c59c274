// The client's small encodings: handshake and login start bytes, the client information, UUIDs
// from text and from names (against python), the low-precision vector (against python and read
// back), hashed stacks, faces and creative slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "client/net/outgoing.h"
#include "client/net/reader.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

using json = nlohmann::json;

// Runs outgoing.py in the mode named by the first argument and returns the strings of the JSON
// array it prints. Parsing with exceptions off turns output that is not JSON into a value that is
// no array, so the caller gets an empty list and its size assertion stops the test before
// expected[i] is read.
std::vector<std::string> python(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {testing::serversFolder() + "/outgoing.py"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const json j = json::parse(testing::runPython(all), nullptr, false);
    return j.is_array() ? j.get<std::vector<std::string>>() : std::vector<std::string>{};
}

TEST(NetOutgoing, HandshakeLoginStartAndClientInformation) {
    // 0c is the host's length, 12, and its capitals are kept; port 25565 is 63dd, high byte first.
    EXPECT_EQ(testing::toHex(handshakePayload("Play.Example", 25565, 2)), "8906" "0c" + testing::toHex({'P', 'l', 'a', 'y', '.', 'E', 'x', 'a', 'm', 'p', 'l', 'e'}) + "63dd" "02");
    EXPECT_EQ(testing::toHex(handshakePayload("h", 258, 1)), "890601680102" "01");
    UuidBytes uuid{};
    // Only the last byte is set, so a UUID written in reverse order would show.
    uuid[15] = 9;
    EXPECT_EQ(testing::toHex(loginStartPayload("Ann", uuid)), "03416e6e" "00000000000000000000000000000009");
    // 05 is the length of "en_us"; eight single bytes follow.
    EXPECT_EQ(testing::toHex(clientInformationPayload()), "05656e5f7573" "08" "00" "01" "7f" "01" "00" "01" "00");
}

TEST(NetOutgoing, Uuids) {
    // Lengths 0, 5, 16 and 19: below, at and past the 16 bytes of a UUID.
    const std::vector<std::string> names = {"", "Steve", "0123456789abcdef", "0123456789abcdefXYZ"};
    const auto expected = python({"uuid", names[0], names[1], names[2], names[3]});
    ASSERT_EQ(expected.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const UuidBytes u = nameDerivedUuid(names[i]);
        EXPECT_EQ(testing::toHex(std::vector<uint8_t>(u.begin(), u.end())), expected[i]) << names[i];
    }
    // Past the end of a short name the bytes rise by 7.
    const UuidBytes shortName = nameDerivedUuid("ab");
    // Starts at 3 so that both bytes compared lie past "ab". The cast undoes the wrap at 256: 3 -
    // 252 is -249, which becomes 7.
    for (int i = 3; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t>(shortName[i] - shortName[i - 1]), 7);

    struct Case {
        const char* text;
        bool ok;
    };
    // Hyphens are skipped wherever they stand, but exactly 32 hex digits of either case must
    // remain; a space is refused.
    const Case cases[] = {
        {"0123456789abcdefABCDEF0123456789", true},
        {"01234567-89ab-cdef-ABCD-EF0123456789", true},
        {"-0-1-2-3456789abcdefABCDEF0123456789-", true},
        {"0123456789abcdefABCDEF012345678", false},    // 31 digits
        {"0123456789abcdefABCDEF01234567890", false},  // 33
        {"0123456789abcdefABCDEF012345678g", false},
        {"", false},
        {"--", false},
        {"0123456789abcdefABCDEF 0123456789", false},
    };
    for (const Case& c : cases) {
        UuidBytes out{};
        EXPECT_EQ(parseUuid(c.text, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(testing::toHex(std::vector<uint8_t>(out.begin(), out.end())), "0123456789abcdefabcdef0123456789");
    }
}

TEST(NetOutgoing, LowPrecisionVectors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::array<double, 3>> vectors = {
        {0.5, 0.25, -0.125}, {1e-6, 0, 0}, {100.3, -7, 2}, {nan, 1, 1e20}, {3, -3, 0}, {3.5, 0, 0}, {-0.0001, 0, 0}};
    std::vector<std::string> arguments = {"vector"};
    for (const auto& v : vectors)
        for (double c : v) arguments.push_back(std::isnan(c) ? "nan" : std::to_string(c));
    // std::to_string keeps six decimals: the C++ side encodes the same texts' values.
    const auto expected = python(arguments);
    ASSERT_EQ(expected.size(), vectors.size());
    for (size_t i = 0; i < vectors.size(); ++i) {
        double c[3];
        // Argument 0 is the mode, so y of vector 2 is arguments[1 + 6 + 1], "-7.000000".
        for (int k = 0; k < 3; ++k) c[k] = std::isnan(vectors[i][k]) ? nan : std::stod(arguments[1 + i * 3 + k]);
        std::vector<uint8_t> out;
        writeLowPrecisionVector(out, c[0], c[1], c[2]);
        EXPECT_EQ(testing::toHex(out), expected[i]) << i;
        // Read back within the precision of the scale.
        Reader r(out);
        const auto back = r.readPackedVelocity();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.pos, out.size());
        // Only x is guarded against NaN and only z is capped, because the table has its NaN and
        // its 1e20 there; a new vector with either elsewhere needs the same handling here.
        const double scale = std::ceil(std::max({std::fabs(std::isnan(c[0]) ? 0 : c[0]), std::fabs(c[1]), std::fabs(std::min(c[2], 17179869183.0))}));
        // Skips one-byte encodings and the 1e20 vector, whose scale of 17179869183 is past 1e9.
        // For {100.3, -7, 2} the scale is 101 and the tolerance about 0.0063.
        if (out.size() > 1 && scale < 1e9) {
            EXPECT_NEAR(back.x, std::isnan(c[0]) ? 0 : c[0], scale / 16000);
            EXPECT_NEAR(back.y, c[1], scale / 16000);
            EXPECT_NEAR(back.z, c[2], scale / 16000);
        }
    }
}

TEST(NetOutgoing, StacksFacesAndSlots) {
    std::vector<uint8_t> out;
    writeHashedItem(out, ItemStack{});
    writeHashedItem(out, ItemStack(5, 0));
    writeHashedItem(out, ItemStack(5, -1));
    ItemStack rich(300, 64);
    // Damage and name must leave no trace in the bytes below.
    rich.damage = 7;
    rich.customName = "kept out";
    writeHashedItem(out, rich);
    // Each of the three empty stacks is a single 00. The last one is 01, then 300 as the VarInt
    // ac02 (44 + 2 * 128), then 64 as 40.
    EXPECT_EQ(testing::toHex(out), "000000" "01" "ac02" "40" "00" "00");
    // The mapping is not its own inverse: 0 goes to 5, but 5 goes to 2.
    const int faces[6] = {5, 4, 1, 0, 3, 2};
    for (int f = 0; f < 6; ++f) EXPECT_EQ(wireFace(f), faces[f]);
    // Both ends of each range: 0..8 move up by 36, 9..35 stay, 36..39 run backwards from 8 to 5,
    // and 40 goes to 45, as do the out-of-range 41 and -1.
    const std::pair<int, int> slots[] = {{0, 36}, {8, 44}, {9, 9}, {35, 35}, {36, 8}, {39, 5}, {40, 45}, {41, 45}, {-1, 45}};
    for (const auto& [index, wire] : slots) EXPECT_EQ(creativeWireSlot(index), wire) << index;
}

}  // namespace
}  // namespace drovik::net
