// The packet reader and writers against bytes packed by python's struct module, network NBT from
// the python NBT writer, and the lenient base64 decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/net/reader.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

using testing::fromHex;

// Feeds byte sequences to Reader and checks the value returned, ok and often pos, because a read
// gives back a value even when the data runs out and ok is what tells of the failure. The bytes
// come from literal lists through this helper, from the writers under test, or from fixtures.py,
// which packs fixed-width values and supplies named NBT trees. The NBT tests then walk the
// returned tag tree, and the last test decodes base64 text. The tests share no state but the
// cached NBT table, so their order doesn't matter.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The NBT cases of fixtures.py, written once per process.
std::vector<uint8_t> pythonNbt(const std::string& name) {
    // Being static, the table is filled on the first call, and later calls in the process start no
    // further Python run.
    static const std::map<std::string, std::string> cases = testing::pythonHexTable({"nbt"});
    auto it = cases.find(name);
    // EXPECT_NE records the failure but lets the function go on, so an unknown name must still
    // return something: empty data.
    EXPECT_NE(it, cases.end()) << name;
    return it == cases.end() ? std::vector<uint8_t>{} : fromHex(it->second);
}

// format and values are pasted as they are into a JSON request, so values must be a valid JSON
// list with one entry for each letter of the format. check then reads the packed bytes back.
struct PackCase {
    const char* format;
    const char* values;
    std::function<void(Reader&)> check;
};

TEST(NetReader, FixedWidthReadsMatchPythonStruct) {
    const std::vector<PackCase> cases = {
        {">b", "[-5]", [](Reader& r) { EXPECT_EQ(r.readByte(), 0xFB); }},
        {">?", "[true]", [](Reader& r) { EXPECT_TRUE(r.readBool()); }},
        {">B", "[2]", [](Reader& r) { EXPECT_TRUE(r.readBool()); }},
        {">h", "[-300]", [](Reader& r) { EXPECT_EQ(r.readShort(), -300); }},
        {">H", "[65535]", [](Reader& r) { EXPECT_EQ(r.readUnsignedShort(), 65535); }},
        {">i", "[-70000]", [](Reader& r) { EXPECT_EQ(static_cast<int32_t>(r.readInt()), -70000); }},
        {">I", "[4000000000]", [](Reader& r) { EXPECT_EQ(r.readInt(), 4000000000u); }},
        {">q", "[-1099511627776]", [](Reader& r) { EXPECT_EQ(static_cast<int64_t>(r.readLong()), -1099511627776); }},
        {">f", "[1.5]", [](Reader& r) { EXPECT_EQ(r.readFloat(), 1.5f); }},
        {">f", "[-0.1]", [](Reader& r) { EXPECT_EQ(r.readFloat(), -0.1f); }},
        {">d", "[-2.25e300]", [](Reader& r) { EXPECT_EQ(r.readDouble(), -2.25e300); }},
        {">qq", "[81985529216486895, -81985529216486896]",
         [](Reader& r) {
             // The second number is the bitwise complement of the first, 0xFEDCBA9876543210, so
             // swapped halves or a lost sign would show.
             const Uuid u = r.readUuid();
             EXPECT_EQ(u.high, 0x0123456789ABCDEFull);
             EXPECT_EQ(static_cast<int64_t>(u.low), -81985529216486896);
         }},
        {">q", "[-1]",
         [](Reader& r) {
             // All 64 bits are set, so each field has its sign bit set and must be sign-extended
             // to give -1.
             EXPECT_EQ(r.readPosition(), (BlockPosition{-1, -1, -1}));
         }},
        {">q", "[9223371899415824383]",
         [](Reader& r) { EXPECT_EQ(r.readPosition(), (BlockPosition{33554431, 2047, -33554432})); }},
        {">b", "[-128]", [](Reader& r) { EXPECT_EQ(r.readAngle(), -180.0f); }},
        {">b", "[64]", [](Reader& r) { EXPECT_EQ(r.readAngle(), 90.0f); }},
        {">ddddddff", "[1.5, -2.5, 3.0, 0.25, -0.5, 8.0, 90.0, -45.5]",
         [](Reader& r) {
             // Six doubles and two floats, 56 bytes. The eight values all differ, so two fields
             // read in the wrong order can't pass.
             const PositionAndMotion m = r.readPositionAndMotion();
             EXPECT_EQ(m.x, 1.5);
             EXPECT_EQ(m.y, -2.5);
             EXPECT_EQ(m.z, 3.0);
             EXPECT_EQ(m.motionX, 0.25);
             EXPECT_EQ(m.motionY, -0.5);
             EXPECT_EQ(m.motionZ, 8.0);
             EXPECT_EQ(m.yaw, 90.0f);
             EXPECT_EQ(m.pitch, -45.5f);
         }},
    };
    // All cases go into one request, which starts like [[">b",[-5]],[">?",[true]], so Python is
    // started once for the whole table.
    std::string request = "[";
    for (size_t i = 0; i < cases.size(); ++i)
        request += std::string(i ? "," : "") + "[\"" + cases[i].format + "\"," + cases[i].values + "]";
    request += "]";
    int status = -1;
    const std::string out = testing::runPython({testing::serversFolder() + "/fixtures.py", "pack", request}, &status);
    ASSERT_EQ(status, 0) << out;
    // The output is a JSON list of hex strings.
    std::vector<std::string> hexes;
    for (size_t at = out.find('"'); at != std::string::npos; at = out.find('"', at + 1)) {
        const size_t end = out.find('"', at + 1);
        hexes.push_back(out.substr(at + 1, end - at - 1));
        // Moves on to the closing quote, or the next search would take it for an opening one. With
        // ["fb","01"] the first string spans 1 to 4, and the search resumes at 5 and finds the
        // quote at 6.
        at = end;
    }
    // Has to stop the test on a mismatch, since the loop below indexes hexes by the case number.
    ASSERT_EQ(hexes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].format) + " " + cases[i].values);
        const std::vector<uint8_t> data = fromHex(hexes[i]);
        Reader r(data);
        cases[i].check(r);
        EXPECT_TRUE(r.ok);
        // Together with ok this fixes the width of the read: nothing left over and nothing read
        // past the end.
        EXPECT_EQ(r.pos, data.size());
    }
}

TEST(NetReader, VarIntEdges) {
    struct Case {
        std::vector<uint8_t> data;
        uint32_t value;
        bool ok;
        uint64_t pos;
    };
    // Each byte gives seven bits, lowest group first, and its high bit promises another byte: 80
    // 01 is 0 + (1 << 7) = 128. A number that is cut off keeps the groups already read, so AC 82
    // gives 0x2C + (2 << 7) = 0x12C with ok false.
    const std::vector<Case> cases = {
        {bytes({0x00}), 0, true, 1},
        {bytes({0x7F}), 127, true, 1},
        {bytes({0x80, 0x01}), 128, true, 2},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), 0xFFFFFFFFu, true, 5},
        // Five bytes with the high bit set: the groups cut to 32 bits; the sixth stays unread.
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), 0xFFFFFFFFu, true, 5},
        {bytes({0x81, 0x80, 0x80, 0x80, 0x80, 0x01}), 1, true, 5},
        // Cut off after a byte that promises more.
        {bytes({0x81}), 1, false, 1},
        {bytes({0xAC, 0x82}), 0x12C, false, 2},
        {{}, 0, false, 0},
    };
    for (const Case& c : cases) {
        Reader r(c.data);
        EXPECT_EQ(r.readVarInt(), c.value);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.pos, c.pos);
    }
    std::vector<uint8_t> out;
    // Four bytes carry 28 bits, which leaves four set bits for the fifth: 0x0F.
    writeVarInt(out, static_cast<uint32_t>(-1));
    EXPECT_EQ(out, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    out.clear();
    writeVarInt(out, 300);
    EXPECT_EQ(out, bytes({0xAC, 0x02}));

    // Ten-byte VarLongs.
    const std::vector<uint8_t> minusOne = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    Reader r(minusOne);
    // Nine bytes carry 63 bits, and the tenth supplies the last one, hence its value of 01.
    EXPECT_EQ(r.readVarLong(), ~uint64_t{0});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.pos, 10u);
}

TEST(NetReader, ShortReadsKeepTheBytesThereAndClearOk) {
    {
        const auto data = bytes({0x12});
        Reader r(data);
        // The missing low byte counts as zero, so 12 becomes 0x1200. The result looks like a
        // normal value, and a caller has to look at ok.
        EXPECT_EQ(r.readShort(), 0x1200);
        EXPECT_FALSE(r.ok);
    }
    {
        const auto data = bytes({0xFF});
        Reader r(data);
        EXPECT_EQ(r.readShort(), static_cast<int16_t>(0xFF00));
        EXPECT_FALSE(r.ok);
    }
    {
        // A failed reader still consumes the bytes that are there.
        const auto data = bytes({0x01, 0x02, 0x03});
        Reader r(data);
        r.ok = false;
        EXPECT_EQ(r.readShort(), 0x0102);
        EXPECT_EQ(r.pos, 2u);
    }
    {
        const auto data = bytes({0x05, 'a', 'b'});
        Reader r(data);
        // Unlike the short, a string that doesn't fit returns nothing of what is there. Its length
        // byte is consumed and the two letters stay unread.
        EXPECT_EQ(r.readString(), "");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.pos, 1u);
    }
    {
        const auto data = bytes({0x03, 'a', 'b', 'c', 'd'});
        Reader r(data);
        EXPECT_EQ(r.readString(), "abc");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.pos, 4u);
    }
    {
        // A negative length.
        const auto data = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'});
        Reader r(data);
        EXPECT_EQ(r.readString(), "");
        EXPECT_FALSE(r.ok);
    }
    {
        const auto data = bytes({0x01, 0x02});
        Reader r(data);
        r.skip(3);
        // Skipping three bytes of two fails and still moves to the end.
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(NetReader, CountsAreBounded) {
    struct Case {
        std::vector<uint8_t> data;
        int32_t bound;
        bool good;
        int32_t value;
    };
    // The bound itself is allowed: 5 passes with a bound of 5, and 6 doesn't. The value is stored
    // even when the count is refused, as with 6 and -1, so callers must go by the returned bool.
    // 0x85 shows that a cut-off number fails although its 5 is within the bound.
    const std::vector<Case> cases = {
        {bytes({0x05}), 5, true, 5},
        {bytes({0x06}), 5, false, 6},
        {bytes({0x00}), 0, true, 0},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), 100, false, -1},
        {bytes({0x85}), 100, false, 5},
    };
    for (const Case& c : cases) {
        Reader r(c.data);
        int32_t value = 0;
        EXPECT_EQ(r.readCount(c.bound, value), c.good);
        EXPECT_EQ(value, c.value);
    }
}

TEST(NetReader, PositionsSurviveAWriteAndARead) {
    // The first two cases put x, y and z at the ends of their ranges: 26 signed bits for x and z,
    // 12 for y.
    const std::vector<BlockPosition> cases = {
        {33554431, 2047, -33554432}, {-33554432, -2048, 33554431}, {0, 0, 0}, {-1, 5, 1}, {123456, -64, -987654}};
    for (const BlockPosition& p : cases) {
        std::vector<uint8_t> out;
        writePosition(out, p.x, p.y, p.z);
        ASSERT_EQ(out.size(), 8u);
        Reader r(out);
        EXPECT_EQ(r.readPosition(), p);
    }
    std::vector<uint8_t> out;
    writePosition(out, 33554431, 2047, -33554432);
    // From the top: x is a zero and 25 ones, z is a one and 25 zeros, and y fills the last 12 bits
    // with 7FF. A round trip alone would miss a layout that reader and writer both got wrong, so
    // the bytes are checked too.
    EXPECT_EQ(out, bytes({0x7F, 0xFF, 0xFF, 0xE0, 0x00, 0x00, 0x07, 0xFF}));
}

TEST(NetReader, PackedVelocity) {
    {
        const auto data = bytes({0x00, 0x55});
        Reader r(data);
        const Velocity v = r.readPackedVelocity();
        EXPECT_EQ(v.x, 0.0);
        EXPECT_EQ(v.y, 0.0);
        EXPECT_EQ(v.z, 0.0);
        // A zero first byte stands for the whole zero vector, so the 0x55 after it is left for the
        // next read.
        EXPECT_EQ(r.pos, 1u);
    }
    // x at the top (32767 is cut to 32766), y in the middle, z at the bottom; scale from the
    // VarInt after the six bytes: 3 << 2.
    const uint64_t packed = 4 | uint64_t{32767} << 3 | uint64_t{16383} << 18 | uint64_t{0} << 33;
    // The lowest two bytes go first, low one leading, and the upper 32 bits follow in big-endian
    // order, so the six bytes are not in one byte order throughout.
    std::vector<uint8_t> data = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8)};
    writeInt(data, static_cast<uint32_t>(packed >> 16));
    data.push_back(3);
    Reader r(data);
    const Velocity v = r.readPackedVelocity();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.pos, 7u);
    // The scale is 3 << 2 = 12 plus low bits of 0. Each 15-bit value v becomes (v * 2 / 32766 - 1)
    // * 12: 32766 gives 12, 16383 gives 0 and 0 gives -12.
    EXPECT_DOUBLE_EQ(v.x, 12.0);
    EXPECT_NEAR(v.y, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(v.z, -12.0);
    // Without the VarInt flag the scale is the low two bits.
    std::vector<uint8_t> small = {0x03 | (5 << 3), 0x00};
    writeInt(small, 0);
    Reader s(small);
    const Velocity w = s.readPackedVelocity();
    // Bit 2 of the first byte is clear, so no VarInt follows and the read ends after six bytes,
    // with a scale of 3.
    EXPECT_EQ(s.pos, 6u);
    EXPECT_DOUBLE_EQ(w.x, (5.0 * 2.0 / 32766.0 - 1.0) * 3.0);
}

TEST(NetReader, WritersAppendBigEndian) {
    std::vector<uint8_t> out;
    writeInt(out, 0x01020304);
    writeLong(out, 0x05060708090A0B0Cull);
    writeString(out, "h\xC3\xA9");
    // The length before the text counts bytes, not characters: the accented letter takes two,
    // which makes 3.
    EXPECT_EQ(out, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3, 'h', 0xC3, 0xA9}));
}

TEST(NetNbt, ReadsEveryTypeFromPython) {
    const std::vector<uint8_t> data = pythonNbt("sample");
    // pythonNbt returns empty data for a name it doesn't find, so this stops the test before the
    // tree is searched.
    ASSERT_FALSE(data.empty());
    Reader r(data);
    const NbtTag root = r.readNbt();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.pos, data.size());
    ASSERT_EQ(root.type, NbtType::Compound);
    ASSERT_EQ(root.compoundEntries.size(), 12u);
    EXPECT_EQ(root.find("b")->intValue, -5);
    EXPECT_EQ(root.find("s")->intValue, -300);
    EXPECT_EQ(root.find("i")->intValue, -70000);
    EXPECT_EQ(root.find("l")->intValue, -(int64_t{1} << 40));
    EXPECT_EQ(root.find("f")->realValue, 1.5);
    EXPECT_EQ(root.find("d")->realValue, -2.25);
    // Arrays of bytes, ints and longs all arrive as 64-bit values, just as the four integer types
    // share intValue.
    EXPECT_EQ(root.find("ba")->arrayValues, (std::vector<int64_t>{1, -2, 3}));
    EXPECT_EQ(root.find("str")->stringValue, "h\xC3\xA9");
    ASSERT_EQ(root.find("list")->listItems.size(), 2u);
    EXPECT_EQ(root.find("list")->listItems[1].intValue, 2);
    EXPECT_EQ(root.find("c")->find("x")->stringValue, "y");
    EXPECT_EQ(root.find("ia")->arrayValues, (std::vector<int64_t>{-1, 2}));
    EXPECT_EQ(root.find("la")->arrayValues, (std::vector<int64_t>{int64_t{1} << 50, -3}));
}

TEST(NetNbt, NestingStopsAtSixtyFiveLevels) {
    {
        const std::vector<uint8_t> data = pythonNbt("nested65");
        Reader r(data);
        const NbtTag root = r.readNbt();
        EXPECT_TRUE(r.ok);
        int levels = 0;
        for (const NbtTag* t = &root; t->type == NbtType::List; t = t->listItems.empty() ? nullptr : &t->listItems[0]) {
            ++levels;
            // Leaves before the loop's step sets t to null, which the loop condition would
            // dereference. The innermost, empty list has been counted by then.
            if (t->listItems.empty()) break;
        }
        EXPECT_EQ(levels, 65);
    }
    {
        const std::vector<uint8_t> data = pythonNbt("nested66");
        Reader r(data);
        r.readNbt();
        EXPECT_FALSE(r.ok);
    }
}

TEST(NetNbt, BrokenTrees) {
    {
        // The data ends before the compound's closing byte: the entries read are kept.
        const std::vector<uint8_t> data = pythonNbt("unclosed");
        Reader r(data);
        const NbtTag root = r.readNbt();
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(root.compoundEntries.size(), 2u);
        EXPECT_EQ(root.find("a")->intValue, 7);
        EXPECT_EQ(root.find("b")->stringValue, "x");
    }
    {
        const std::vector<uint8_t> data = pythonNbt("unknown");
        Reader r(data);
        const NbtTag root = r.readNbt();
        EXPECT_FALSE(r.ok);
        // The entry read before the unknown type survives, so a failed tree can still hold data.
        EXPECT_EQ(root.find("a")->intValue, 1);
    }
    {
        const std::vector<uint8_t> data = pythonNbt("root0");
        ASSERT_EQ(data, bytes({0}));
        Reader r(data);
        const NbtTag root = r.readNbt();
        // A lone zero byte is a valid empty root. The next block gets the same type 0 from no data
        // at all, and ok is what separates the two.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(root.type, 0);
        EXPECT_EQ(r.pos, 1u);
    }
    {
        // No type byte at all.
        Reader r(nullptr, 0);
        EXPECT_EQ(r.readNbt().type, 0);
        EXPECT_FALSE(r.ok);
    }
    {
        // A list whose length claims more than is there stops at the end of the data.
        const auto data = bytes({9, 3, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1});
        // The header claims 0x7FFFFFFF ints, but four bytes follow, so one item is read before the
        // data runs out.
        Reader r(data);
        const NbtTag root = r.readNbt();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(root.listItems.size(), 1u);
    }
    {
        // An empty list with a negative length.
        const auto data = bytes({9, 1, 0xFF, 0xFF, 0xFF, 0xFF});
        Reader r(data);
        const NbtTag root = r.readNbt();
        // A negative length is no failure for a list, whereas readString clears ok for one.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(root.type, NbtType::List);
        EXPECT_TRUE(root.listItems.empty());
    }
}

TEST(NetNbt, AForgedListStaysUnderTheCap) {
    // Sixteen million one-byte elements would take over two gigabytes as tags.
    constexpr uint32_t count = 16'000'000;
    std::vector<uint8_t> data = {9, 1};
    writeInt(data, count);
    data.resize(data.size() + count, 0x11);
    Reader r(data);
    const NbtTag root = r.readNbt();
    // The data holds every element it promises, so the failure comes from the budget and not from
    // a short read.
    EXPECT_FALSE(r.ok);
    EXPECT_LE(root.listItems.size() * sizeof(NbtTag), kNbtTreeBudget);
    // The reader has to keep what it built up to the cap; refusing the list outright would also
    // satisfy the upper limit.
    EXPECT_GT(root.listItems.size(), 1000u);
    // The same for an array payload counted in 64-bit values.
    std::vector<uint8_t> array = {7};
    writeInt(array, count);
    array.resize(array.size() + count, 0x22);
    // At eight bytes for each one-byte element, the whole array would take 128 million bytes.
    Reader a(array);
    const NbtTag tag = a.readNbt();
    EXPECT_FALSE(a.ok);
    EXPECT_LE(tag.arrayValues.size() * sizeof(int64_t), kNbtTreeBudget);
}

TEST(NetBase64, LenientDecoding) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    // Spaces and line breaks are skipped, an equals sign ends the text whatever follows, and
    // padding may be missing. Any other foreign character, like the exclamation mark, empties the
    // whole result. Both alphabets work, even mixed: P_8/ is 15, 63, 60, 63, which regroups to 3F
    // FF 3F. The backslash in the expected text keeps its question marks from forming a trigraph.
    const std::vector<Case> cases = {
        {"YWJj", "abc"},
        {"YW Jj", "abc"},
        {"YWJj!", ""},
        {"YWJjZA==", "abcd"},
        {"YWJjZA=junk", "abcd"},
        {"YWJjZA", "abcd"},
        {"Pz8-", "?\?>"},
        {"Pz8+", "?\?>"},
        {"P_8/", "?\xFF?"},
        {"YW\r\nJj", "abc"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> out = decodeBase64(c.text);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.decoded) << c.text;
    }
    // The four dashes go and the 32 hex digits keep their order and case.
    EXPECT_EQ(withoutDashes("069a79f4-44e9-4726-a5be-fca90e38aaf5"), "069a79f444e94726a5befca90e38aaf5");
}

}  // namespace
}  // namespace drovik::net
