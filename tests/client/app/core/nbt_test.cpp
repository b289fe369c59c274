#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "tests/kit/guards.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace drovik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path tempFolder(const std::string& name) {
    const fs::path p = fs::temp_directory_path() / ("drovik-nbt-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A gzip member compressed for real (gzipEncode only stores), as a save made by the game is.
Bytes gzipPacked(const Bytes& raw) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    Bytes out(libdeflate_gzip_compress_bound(c, raw.size()));
    out.resize(libdeflate_gzip_compress(c, raw.data(), raw.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int run(const std::string& command) { return std::system(command.c_str()); }

// The folders of this program's NBT tests go when the program ends.
class RemoveNbtFolders : public ::testing::Environment {
public:
    void TearDown() override {
        const std::string prefix = "drovik-nbt-" + std::to_string(::getpid()) + "-";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove_all(entry.path(), ec);
    }
};
[[maybe_unused]] ::testing::Environment* const kRemoveNbtFolders =
    ::testing::AddGlobalTestEnvironment(new RemoveNbtFolders);

TEST(NbtRead, SmallInputs) {
    struct Case {
        Bytes bytes;
        bool valid;
    } cases[] = {
        {{}, false},
        {{1}, false},
        {{1, 0}, false},
        {{1, 0, 0}, false},
        {{1, 0, 0, 5}, true},
        {{0, 0, 0, 5}, false},     // End is no root
        {{13, 0, 0, 5}, false},    // no such type
        {{1, 0, 2, 'a'}, false},   // name longer than the bytes
        {{10, 0, 0}, false},       // Compound without its End byte
        {{10, 0, 0, 0}, true},
        {{10, 0, 0, 0, 9, 9}, true},  // trailing bytes after the End byte
        {{9, 0, 0, 0, 0, 0, 0, 0}, true},  // empty List of element type 0
        {{9, 0, 0, 0, 0, 0, 0, 2}, false}, // two items of type 0
        {{9, 0, 0, 13, 0, 0, 0, 0}, false},
        {{9, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, false},  // negative count
        {{7, 0, 0, 0, 0, 0, 3, 1, 2}, false},           // byte array count above the bytes left
        {{11, 0, 0, 0, 0, 0, 1, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readNbtFile(c.bytes).has_value(), c.valid) << ::testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(readNbtFile({1, 0, 0, 5})->intValue, 5);
    auto s = readNbtFile({8, 0, 1, 'r', 0, 2, 'h', 'i'});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, NbtType::String);
    EXPECT_EQ(s->stringValue, "hi");
    auto i = readNbtFile({3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE});
    ASSERT_TRUE(i);
    EXPECT_EQ(i->intValue, -2);
    auto sh = readNbtFile({2, 0, 0, 0xFF, 0xFE});
    EXPECT_EQ(sh->intValue, -2);
    auto empty = readNbtFile({9, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(empty->type, NbtType::List);
    EXPECT_EQ(serializeNbt(*empty, ""), (Bytes{9, 0, 0, 0, 0, 0, 0, 0}));
    auto ba = readNbtFile({7, 0, 0, 0, 0, 0, 2, 0xFF, 0x7F});
    ASSERT_TRUE(ba);
    EXPECT_EQ(ba->arrayValues, (std::vector<int64_t>{-1, 127}));
    EXPECT_EQ(serializeNbt(*ba, ""), (Bytes{7, 0, 0, 0, 0, 0, 2, 0xFF, 0x7F}));
}

TEST(NbtRead, ForgedCountsAllocateNothing) {
    // A 10-byte file whose List claims two billion items, and arrays claiming the same: rejected
    // by the count check before any reservation (ASan would report a failed huge allocation).
    EXPECT_FALSE(readNbtFile({9, 0, 0, 10, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_FALSE(readNbtFile({12, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0}));
    EXPECT_FALSE(readNbtFile({11, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0}));
    // A gzip member claiming 4 GiB - 1 unpacked: refused before the buffer is made.
    Bytes gz{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(gunzip(gz.data(), gz.size()));
    EXPECT_FALSE(readNbtFile(gz));
    // Within the limit but beyond what deflate can expand the data to: refused the same way.
    Bytes big{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F};
    EXPECT_FALSE(gunzip(big.data(), big.size()));

    const fs::path dir = tempFolder("forged");
    writeFile(dir / "huge.nbt", gz);
    std::string error;
    EXPECT_FALSE(loadNbtFile(dir / "huge.nbt", error));
    EXPECT_EQ(error, "huge.nbt unpacks to more than 268435456 bytes and was not read");
    writeFile(dir / "long.nbt", Bytes(100, 0));
    EXPECT_FALSE(loadNbtFile(dir / "long.nbt", error, 64));
    EXPECT_EQ(error, "long.nbt is larger than 64 bytes and was not read");
}

// A compound holding `levels` Lists of Lists, each claiming as many items as there are bytes
// left, the innermost a List of Bytes; then `padding` bytes 0xFF. Only one item of each List is
// really there, so the claims are forged.
Bytes forgedNestedCounts(int levels, size_t padding) {
    Bytes b{10, 0, 0, 9, 0, 1, 'a'};
    std::vector<size_t> countAt;
    for (int i = 0; i < levels; ++i) {
        b.push_back(i + 1 < levels ? 9 : 1);
        countAt.push_back(b.size());
        b.insert(b.end(), {0, 0, 0, 0});
    }
    b.insert(b.end(), padding, 0xFF);
    for (size_t at : countAt) {
        const uint32_t left = static_cast<uint32_t>(b.size() - (at + 4));
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(left >> (24 - 8 * k));
    }
    return b;
}

TEST(NbtRead, ForgedCountsInsideContainersCostOnlyTheBytesThatAreThere) {
    if (!kit::kCanMeasureHeap) GTEST_SKIP() << "needs a sanitizer build to measure the heap";
    // 200 nested Lists that each claim 4 K items: sized by their claims they would hold about
    // 100 MB of tags at once; grown as items arrive they hold what the 4 KiB of bytes make.
    const Bytes file = forgedNestedCounts(200, 4096);
    std::optional<NbtTag> tag;
    const size_t peak = kit::heapPeakOf([&] { tag = readNbtFile(file); });
    EXPECT_FALSE(tag);
    EXPECT_LT(peak, size_t{8} << 20) << peak;
    // The same through gzip, as a save or level.dat would come.
    const Bytes packed = gzipEncode(file);
    const size_t gzipPeak = kit::heapPeakOf([&] { tag = readNbtFile(packed); });
    EXPECT_FALSE(tag);
    EXPECT_LT(gzipPeak, size_t{8} << 20) << gzipPeak;
}

TEST(NbtRead, ATreeLargerThanItsMemoryBudgetIsRefused) {
    // A List of 100000 Bytes: 100 KB of file, about 13 MB of tags.
    Bytes list{9, 0, 0, 1, 0, 1, 0x86, 0xA0};
    list.insert(list.end(), 100000, 7);
    auto whole = readNbtFile(list);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->listItems.size(), 100000u);
    // With a 1 MiB limit the tree may take 4 MiB: refused, though the bytes are within the limit.
    EXPECT_FALSE(readNbtFile(list, size_t{1} << 20));
    const fs::path dir = tempFolder("budget");
    writeFile(dir / "many.nbt", list);
    std::string error;
    EXPECT_FALSE(loadNbtFile(dir / "many.nbt", error, size_t{1} << 20));
    EXPECT_EQ(error, "many.nbt holds more tags than 4194304 bytes of memory can keep and was not read");
}

// A small gzip file whose tree would pass the budget many times over: one List of 3 * 10^7 empty
// Compounds (30 MB unpacked from a few dozen KB), and the same tags as 30 Lists of 10^6. Both are
// refused without building the tree: the first at its count, the second by the measuring pass.
TEST(NbtRead, ATreeFarOverTheBudgetIsRefusedWithoutBeingBuilt) {
    if (!kit::kCanMeasureHeap) GTEST_SKIP() << "needs a sanitizer build to measure the heap";
    const auto listOf = [](Bytes& b, uint8_t type, uint32_t count) {
        b.push_back(type);
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(count >> (24 - 8 * k)));
    };
    Bytes flat{9, 0, 0};
    listOf(flat, 10, 30000000);
    flat.resize(flat.size() + 30000000, 0);
    Bytes nested{9, 0, 0};
    listOf(nested, 9, 30);
    for (int i = 0; i < 30; ++i) {
        listOf(nested, 10, 1000000);
        nested.resize(nested.size() + 1000000, 0);
    }
    for (const Bytes* plain : {&flat, &nested}) {
        const Bytes packed = gzipPacked(*plain);
        EXPECT_LT(packed.size(), size_t{200} << 10);
        std::optional<NbtTag> tag;
        const size_t peak = kit::heapPeakOf([&] { tag = readNbtFile(packed); });
        EXPECT_FALSE(tag);
        // The unpacked bytes, and nothing of the size of the tree (it would take over 3 GB).
        EXPECT_LT(peak, plain->size() + (size_t{16} << 20)) << peak;
    }
    // A file large enough to be measured under a 1 MiB limit (4 MiB of tree) whose tree fits is
    // read whole: a Byte_Array of 100000 bytes takes 800 KB.
    Bytes array{7, 0, 0, 0, 1, 0x86, 0xA0};
    array.resize(array.size() + 100000, 7);
    const auto read = readNbtFile(gzipPacked(array), size_t{1} << 20);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->arrayValues.size(), 100000u);
}

TEST(NbtFiles, AFolderOrAFifoIsSaidToBeOneAndNeverWaitedOn) {
    const fs::path dir = tempFolder("kinds");
    fs::create_directory(dir / "folder.nbt");
    std::string error;
    EXPECT_FALSE(loadNbtFile(dir / "folder.nbt", error));
    EXPECT_EQ(error, (dir / "folder.nbt").string() + " is a folder, not a file, and was not read");
    ASSERT_EQ(::mkfifo((dir / "pipe.nbt").c_str(), 0600), 0);
    EXPECT_TRUE(kit::returnsWithin(10, [&] {
        std::string childError;
        if (loadNbtFile(dir / "pipe.nbt", childError) ||
            childError != (dir / "pipe.nbt").string() + " is a FIFO, not a file, and was not read")
            ::_exit(1);
    }));
}

Bytes nestedLists(int levelsBelowRoot, bool innermostHasItem) {
    // Root List of Lists; each level holds one List; the innermost is empty or holds one Byte.
    Bytes b{9, 0, 0};
    for (int i = 0; i < levelsBelowRoot; ++i) b.insert(b.end(), {9, 0, 0, 0, 1});
    if (innermostHasItem) b.insert(b.end(), {1, 0, 0, 0, 1, 7});
    else b.insert(b.end(), {0, 0, 0, 0, 0});
    return b;
}

TEST(NbtRead, DepthLimit) {
    // The root is depth 0; 512 Lists below it, the innermost one empty, read.
    EXPECT_TRUE(readNbtFile(nestedLists(512, false)));
    // When the innermost List (depth 512) holds an item, that item has depth 513.
    EXPECT_FALSE(readNbtFile(nestedLists(512, true)));
    EXPECT_TRUE(readNbtFile(nestedLists(511, true)));
}

TEST(NbtTag, CompoundLookupsAndPut) {
    // Two entries named "a": both kept, the first found, put replaces the first in place.
    Bytes file{10, 0, 0, 3, 0, 1, 'a', 0, 0, 0, 1, 3, 0, 1, 'a', 0, 0, 0, 2, 5, 0, 1, 'f', 0x3F, 0, 0, 0,
               8, 0, 1, 's', 0, 1, 'x', 0};
    auto t = readNbtFile(file);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->compoundEntries.size(), 4u);
    EXPECT_EQ(t->find("a")->intValue, 1);
    t->put("a", NbtTag(NbtType::Int, 9));
    EXPECT_EQ(t->compoundEntries[0].value.intValue, 9);
    EXPECT_EQ(t->compoundEntries[1].value.intValue, 2);
    t->put("z", NbtTag(NbtType::Byte, 1)).put("y", NbtTag(std::string("text")));
    EXPECT_EQ(t->compoundEntries[4].name, "z");
    EXPECT_EQ(t->compoundEntries[5].name, "y");
    // A Float of 0.5.
    EXPECT_FALSE(t->getBool("f", true));
    EXPECT_EQ(t->getLong("f", 7), 0);
    EXPECT_EQ(t->getDouble("f", 7), 0.5);
    EXPECT_EQ(t->getLong("s", 7), 7);
    EXPECT_EQ(t->getString("s", "fb"), "x");
    EXPECT_EQ(t->getString("a", "fb"), "fb");
    EXPECT_TRUE(t->getBool("a", false));
    EXPECT_EQ(t->getDouble("missing", 1.5), 1.5);
    NbtTag list(std::vector<NbtTag>{NbtTag(NbtType::Int, 1)});
    EXPECT_EQ(list.find("a"), nullptr);
    EXPECT_EQ(list.getLong("a", 3), 3);
    EXPECT_EQ(list.getString("a", "q"), "q");
    // Moving takes the payload and leaves the source empty.
    NbtTag moved(std::move(*t));
    EXPECT_EQ(moved.compoundEntries.size(), 6u);
    EXPECT_TRUE(t->compoundEntries.empty());
    NbtTag copy = moved;
    copy.compoundEntries[0].value.intValue = 100;
    EXPECT_EQ(moved.compoundEntries[0].value.intValue, 9);
}

TEST(NbtStrings, ModifiedUtf8) {
    NbtTag nul(std::string("a\0b", 3));
    const Bytes w = serializeNbt(nul, "");
    EXPECT_EQ(w, (Bytes{8, 0, 0, 0, 4, 'a', 0xC0, 0x80, 'b'}));
    EXPECT_EQ(readNbtFile(w)->stringValue, std::string("a\0b", 3));
    NbtTag emoji(std::string("\xF0\x9F\x98\x80"));
    const Bytes e = serializeNbt(emoji, "");
    EXPECT_EQ(e, (Bytes{8, 0, 0, 0, 6, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
    EXPECT_EQ(readNbtFile(e)->stringValue, "\xF0\x9F\x98\x80");
    NbtTag longText(std::string(70000, 'q'));
    const Bytes l = serializeNbt(longText, "");
    ASSERT_EQ(l.size(), 3u + 2 + 65535);
    EXPECT_EQ(l[3], 0xFF);
    EXPECT_EQ(l[4], 0xFF);
    // The cut falls between characters: 65534 'q' and a 2-byte, 3-byte or surrogate-pair
    // character that would pass the limit are cut before that character.
    for (const char* tail : {"\xC3\xA9", "\xE2\x98\x83", "\xF0\x9F\x98\x80"}) {
        NbtTag cut(std::string(65534, 'q') + tail + "z");
        const Bytes c = serializeNbt(cut, "");
        ASSERT_EQ(c.size(), 3u + 2 + 65534) << tail;
        EXPECT_EQ(readNbtFile(c)->stringValue, std::string(65534, 'q')) << tail;
    }
    // Bytes that are not UTF-8 go through unchanged both ways.
    NbtTag odd(std::string("\xFF\x80\xF0\x9F", 4));
    EXPECT_EQ(readNbtFile(serializeNbt(odd, ""))->stringValue, std::string("\xFF\x80\xF0\x9F", 4));
    // A lead byte without its continuation bytes stands alone: the NUL, letters and bytes after it
    // keep their meaning (a code point above U+10FFFF is no character either).
    for (const std::string& text : {std::string("\xF2\xFF\0\0A", 5), std::string("\xC3" "A"), std::string("\xE2\x98" "B"),
                                    std::string("\xF0\x9F\x98" "C"), std::string("\xF4\x90\x80\x80"),
                                    std::string("\xF0\x8F\xBF\xBF")}) {
        auto back = readNbtFile(serializeNbt(NbtTag(std::string(text)), ""));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->stringValue, text);
    }
}

// The JDK is the oracle: DataOutputStream.writeUTF for strings, and DataOutputStream writes of a
// whole NBT file for the writer and the reader.
const char* kOracle = R"JAVA(
import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;

public class NbtOracle {
    static byte[] unhex(String s) {
        byte[] b = new byte[s.length() / 2];
        for (int i = 0; i < b.length; i++) b[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
        return b;
    }
    static String hex(byte[] b) {
        StringBuilder s = new StringBuilder();
        for (byte x : b) s.append(String.format("%02x", x & 0xFF));
        return s.toString();
    }
    public static void main(String[] args) throws Exception {
        StringBuilder out = new StringBuilder();
        for (String line : Files.readAllLines(Paths.get(args[0]))) {
            ByteArrayOutputStream b = new ByteArrayOutputStream();
            new DataOutputStream(b).writeUTF(new String(unhex(line), StandardCharsets.UTF_8));
            out.append(hex(b.toByteArray())).append('\n');
        }
        Files.write(Paths.get(args[1]), out.toString().getBytes(StandardCharsets.US_ASCII));
        DataOutputStream d = new DataOutputStream(new FileOutputStream(args[2]));
        d.writeByte(10); d.writeUTF("");
        d.writeByte(1); d.writeUTF("b"); d.writeByte(-1);
        d.writeByte(2); d.writeUTF("s"); d.writeShort(-2);
        d.writeByte(3); d.writeUTF("i"); d.writeInt(123456789);
        d.writeByte(4); d.writeUTF("l"); d.writeLong(-5000000000L);
        d.writeByte(5); d.writeUTF("f"); d.writeFloat(0.1f);
        d.writeByte(6); d.writeUTF("d"); d.writeDouble(-2.25);
        d.writeByte(7); d.writeUTF("ba"); d.writeInt(3); d.writeByte(1); d.writeByte(-1); d.writeByte(127);
        d.writeByte(8); d.writeUTF("str"); d.writeUTF("h\u00e9llo \ud83d\ude00 \u4e16");
        d.writeByte(9); d.writeUTF("list"); d.writeByte(3); d.writeInt(2); d.writeInt(1); d.writeInt(2);
        d.writeByte(9); d.writeUTF("empty"); d.writeByte(0); d.writeInt(0);
        d.writeByte(10); d.writeUTF("c"); d.writeByte(8); d.writeUTF("k\u0000"); d.writeUTF("v"); d.writeByte(0);
        d.writeByte(11); d.writeUTF("ia"); d.writeInt(2); d.writeInt(-1); d.writeInt(7);
        d.writeByte(12); d.writeUTF("la"); d.writeInt(1); d.writeLong(Long.MIN_VALUE);
        d.writeByte(0);
        d.close();
    }
}
)JAVA";

std::string hexOf(const Bytes& b, size_t from = 0) {
    std::string s;
    char buf[3];
    for (size_t i = from; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", b[i]);
        s += buf;
    }
    return s;
}

NbtTag oracleTree() {
    NbtTag root = NbtTag::compound();
    root.put("b", NbtTag(NbtType::Byte, -1));
    root.put("s", NbtTag(NbtType::Short, -2));
    root.put("i", NbtTag(NbtType::Int, 123456789));
    root.put("l", NbtTag(NbtType::Long, -5000000000LL));
    NbtTag f;
    f.type = NbtType::Float;
    f.realValue = 0.1f;
    root.put("f", f);
    NbtTag d;
    d.type = NbtType::Double;
    d.realValue = -2.25;
    root.put("d", d);
    NbtTag ba;
    ba.type = NbtType::ByteArray;
    ba.arrayValues = {1, -1, 127};
    root.put("ba", ba);
    root.put("str", NbtTag(std::string("h\xC3\xA9llo \xF0\x9F\x98\x80 \xE4\xB8\x96")));
    root.put("list", NbtTag(std::vector<NbtTag>{NbtTag(NbtType::Int, 1), NbtTag(NbtType::Int, 2)}));
    root.put("empty", NbtTag(std::vector<NbtTag>{}));
    NbtTag c = NbtTag::compound();
    c.put(std::string("k\0", 2), NbtTag(std::string("v")));
    root.put("c", c);
    NbtTag ia;
    ia.type = NbtType::IntArray;
    ia.arrayValues = {-1, 7};
    root.put("ia", ia);
    NbtTag la;
    la.type = NbtType::LongArray;
    la.arrayValues = {INT64_MIN};
    root.put("la", la);
    return root;
}

TEST(NbtOracle, MatchesTheJdk) {
    if (run("command -v javac >/dev/null 2>&1 && command -v java >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no JDK on this machine";
    const fs::path dir = tempFolder("jdk");
    {
        std::ofstream src(dir / "NbtOracle.java");
        src << kOracle;
    }
    ASSERT_EQ(run("cd '" + dir.string() + "' && javac NbtOracle.java"), 0);
    const std::vector<std::string> texts = {
        "", "plain ascii", std::string("nul\0inside", 10), "\xC3\xA9t\xC3\xA9", "\xE4\xB8\x96\xE7\x95\x8C",
        "\xF0\x9F\x98\x80 smile", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "mixed \xC2\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \x01\x7F",
        std::string(3000, 'x') + "\xF0\x9F\x98\x80",
    };
    {
        std::ofstream in(dir / "texts.txt");
        for (const auto& t : texts) in << hexOf(Bytes(t.begin(), t.end())) << "\n";
    }
    ASSERT_EQ(run("cd '" + dir.string() + "' && java -cp . NbtOracle texts.txt utf.txt oracle.nbt"), 0);
    std::ifstream utf(dir / "utf.txt");
    for (const auto& t : texts) {
        std::string line;
        ASSERT_TRUE(std::getline(utf, line));
        Bytes ours;
        writeNbtString(ours, t);
        EXPECT_EQ(hexOf(ours), line) << t;
        // And the JDK's bytes decode back to the text.
        Bytes java;
        for (size_t i = 0; i + 1 < line.size(); i += 2) java.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        EXPECT_EQ(decodeNbtString(java.data() + 2, java.size() - 2), t);
    }
    const Bytes javaFile = readFile(dir / "oracle.nbt");
    EXPECT_EQ(serializeNbt(oracleTree(), ""), javaFile);
    auto back = readNbtFile(javaFile);
    ASSERT_TRUE(back);
    EXPECT_EQ(serializeNbt(*back, ""), javaFile);
    EXPECT_EQ(back->find("f")->realValue, static_cast<double>(0.1f));
    EXPECT_EQ(back->find("str")->stringValue, "h\xC3\xA9llo \xF0\x9F\x98\x80 \xE4\xB8\x96");
}

TEST(NbtGzip, RealGzipFilesAndHeaderFlags) {
    if (run("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip";
    const fs::path dir = tempFolder("gzip");
    const Bytes plain = serializeNbt(oracleTree(), "");
    writeFile(dir / "tree.nbt", plain);
    // gzip stores the file name (FNAME); the member must read as the plain file would.
    ASSERT_EQ(run("cd '" + dir.string() + "' && gzip -k -9 tree.nbt"), 0);
    const Bytes gz = readFile(dir / "tree.nbt.gz");
    ASSERT_TRUE(gz[3] & 8);
    auto un = gunzip(gz.data(), gz.size());
    ASSERT_TRUE(un);
    EXPECT_EQ(*un, plain);
    std::string error;
    auto loaded = loadNbtFile(dir / "tree.nbt.gz", error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(serializeNbt(*loaded, ""), plain);

    // FEXTRA, FNAME, FCOMMENT and FHCRC together, built by hand around gzip's deflate data.
    const size_t nameEnd = 10 + std::strlen(reinterpret_cast<const char*>(gz.data() + 10)) + 1;
    Bytes all(gz.begin(), gz.begin() + 10);
    all[3] = 4 | 8 | 16 | 2;
    all.insert(all.end(), {3, 0, 'x', 'y', 'z'});
    all.insert(all.end(), {'n', 'a', 'm', 'e', 0, 'c', 'o', 'm', 0, 0xAB, 0xCD});
    all.insert(all.end(), gz.begin() + static_cast<long>(nameEnd), gz.end());
    un = gunzip(all.data(), all.size());
    ASSERT_TRUE(un);
    EXPECT_EQ(*un, plain);
    // A wrong CRC-32 goes unnoticed; a wrong ISIZE is rejected.
    Bytes badCrc = gz;
    badCrc[badCrc.size() - 8] ^= 0xFF;
    EXPECT_TRUE(gunzip(badCrc.data(), badCrc.size()));
    Bytes badSize = gz;
    badSize[badSize.size() - 4] ^= 1;
    EXPECT_FALSE(gunzip(badSize.data(), badSize.size()));
    Bytes notDeflate = gz;
    notDeflate[2] = 7;
    EXPECT_FALSE(gunzip(notDeflate.data(), notDeflate.size()));
    EXPECT_FALSE(gunzip(gz.data(), 17));
    // A unpacked size above the caller's limit is refused.
    EXPECT_FALSE(gunzip(gz.data(), gz.size(), plain.size() - 1));
    EXPECT_TRUE(gunzip(gz.data(), gz.size(), plain.size()));

    // Our own output, gzip-compressed by the system tool, passes gzip's own test and reads back.
    ASSERT_EQ(run("cd '" + dir.string() + "' && gzip -t tree.nbt.gz"), 0);
}

TEST(NbtGzip, OurWrittenFilesPassGzipTest) {
    if (run("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip";
    const fs::path dir = tempFolder("gzip-ours");
    // A small tree and one larger than a stored deflate block.
    NbtTag bigTree = oracleTree();
    NbtTag values;
    values.type = NbtType::LongArray;
    for (int64_t i = 0; i < 20000; ++i) values.arrayValues.push_back(i * 7919);
    bigTree.put("many", values);
    const NbtTag& big = bigTree;
    int n = 0;
    const NbtTag small = oracleTree();
    for (const NbtTag* tree : {&small, &big}) {
        const Bytes plain = serializeNbt(*tree, "");
        const fs::path file = dir / ("level" + std::to_string(n++) + ".dat");
        writeFile(file, gzipEncode(plain));
        EXPECT_EQ(run("gzip -t '" + file.string() + "'"), 0) << file;
        EXPECT_EQ(run("gzip -dc '" + file.string() + "' > '" + file.string() + ".raw'"), 0);
        EXPECT_EQ(readFile(file.string() + ".raw"), plain);
        std::string error;
        auto back = loadNbtFile(file, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(serializeNbt(*back, ""), plain);
    }
}

TEST(NbtFiles, LoadErrors) {
    const fs::path dir = tempFolder("load");
    std::string error;
    EXPECT_FALSE(loadNbtFile(dir / "missing.nbt", error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.nbt").string());
    writeFile(dir / "empty.nbt", {});
    EXPECT_FALSE(loadNbtFile(dir / "empty.nbt", error));
    EXPECT_EQ(error, "empty.nbt is not valid NBT");
    writeFile(dir / "ok.nbt", {1, 0, 0, 5});
    error = "untouched";
    EXPECT_TRUE(loadNbtFile(dir / "ok.nbt", error));
    EXPECT_EQ(error, "untouched");
}

}  // namespace
}  // namespace drovik
