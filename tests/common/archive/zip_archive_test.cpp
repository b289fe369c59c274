/*
 * Exercises memory-mapped files and the zip reader built on them, mostly with archives that a
 * fixture assembles and can deliberately spoil. The tests separate two kinds of failure: a broken
 * end record or central directory refuses the whole archive, while a bad entry reads as nothing
 * and leaves its neighbours readable. Indexes of selected names are compared with the full rules
 * and with the same bytes parsed in memory. Files are also truncated, renamed and removed under an
 * open archive, to see which reads still succeed.
 */
#include "common/archive/mapped_file.h"
#include "common/archive/zip_archive.h"
#include "tests/common/archive/zip_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace drovik {
namespace {

using test::bytesOf;
using test::FixtureEntry;
using test::TempDir;
using test::ZipFixture;

// Yields the same bytes for the same size and seed, so a test can build its expected data again
// instead of keeping a copy. Such data hardly compresses, which several tests need to reach a
// given packed size.
std::vector<uint8_t> pseudoRandom(size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    uint32_t state = seed;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of this kind of generator repeat after short
        // periods.
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Builds the fixture afresh on each call, so a test can change one field and try again. The result
// is empty when the archive is refused.
std::optional<ZipArchive> archiveOf(ZipFixture const& fixture) { return ZipArchive::fromBytes(fixture.build()); }

TEST(MappedFile, MapsARegularFileAndRefusesEverythingElse) {
    TempDir dir;
    auto const content = pseudoRandom(100000, 1);
    ZipFixture::writeFile(dir / "file.bin", content);
    auto file = MappedFile::open(dir / "file.bin");
    ASSERT_TRUE(file);
    // Makes sure the bytes come from a mapping and not from the reading fallback, which has a test
    // of its own.
    EXPECT_TRUE(file->mapped());
    ASSERT_EQ(file->size(), content.size());
    EXPECT_TRUE(std::equal(content.begin(), content.end(), file->data()));

    ZipFixture::writeFile(dir / "empty", {});
    // A file of no bytes is refused like a missing one, since a mapping cannot have length zero.
    EXPECT_FALSE(MappedFile::open(dir / "empty"));
    EXPECT_FALSE(MappedFile::open(dir / "missing"));
    EXPECT_FALSE(MappedFile::open(dir.path()));
    // A FIFO must be refused, not block the caller waiting for a writer.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(MappedFile::open(dir / "fifo"));
    EXPECT_FALSE(ZipArchive::open(dir / "empty"));
}

TEST(MappedFile, ReadsFilesThatCannotBeMapped) {
    // sysfs attributes are regular files of a nominal 4096 bytes that refuse mmap.
    std::filesystem::path const path = "/sys/kernel/mm/transparent_hugepage/enabled";
    // The expected bytes come through an ordinary stream. Where the attribute does not exist, as
    // on another kernel setup, there is nothing to compare and the test is skipped.
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "no sysfs attribute to read";
    std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto file = MappedFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->mapped());
    // The size has to be the number of bytes really read, not the nominal 4096 that the file
    // system reports.
    EXPECT_EQ(std::vector<uint8_t>(file->data(), file->data() + file->size()), expected);
}

TEST(ZipArchive, SizeLimitsOfTheEndRecord) {
    auto empty = ZipFixture().build();
    // An archive without entries is just the end record, whose fixed part takes 22 bytes. That
    // makes it the smallest valid zip, and one byte less must fail.
    ASSERT_EQ(empty.size(), 22u);
    auto archive = ZipArchive::fromBytes(empty);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->names().empty());
    EXPECT_FALSE(ZipArchive::fromBytes(std::vector<uint8_t>(empty.begin(), empty.end() - 1)));
    EXPECT_FALSE(ZipArchive::fromBytes({}));
    // Long enough for an end record, but with no signature to find.
    EXPECT_FALSE(ZipArchive::fromBytes(std::vector<uint8_t>(1000, 0)));
}

TEST(ZipArchive, CommentWindowIs65535Bytes) {
    ZipFixture fixture;
    fixture.add("a.txt", "alpha", 8);
    fixture.comment.assign(65535, 'x');
    auto archive = archiveOf(fixture);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->readText("a.txt"), "alpha");
    // The comment length is a 16-bit field, so the end record starts at most 65535 + 22 bytes
    // before the end of the file. One more comment byte puts it out of reach.
    fixture.comment.assign(65536, 'x');
    EXPECT_FALSE(archiveOf(fixture));
    // A self-extracting stub before the first entry does not matter: offsets are absolute.
    ZipFixture stub;
    stub.prefix.assign(5000, 0x50);
    stub.add("a.txt", "alpha");
    EXPECT_EQ(archiveOf(stub)->readText("a.txt"), "alpha");
}

TEST(ZipArchive, NamesAreStoredBytesWithBackslashesTurned) {
    ZipFixture fixture;
    fixture.add("b", "B").add("a/", "").add("A", "upper").add("dir\\file.txt", "inside", 8);
    fixture.add("b", "second b");
    fixture.add("./x", "dot").add("/abs", "abs");
    auto archive = archiveOf(fixture);
    ASSERT_TRUE(archive);
    // Names come out in byte order: "." before "/", capitals before small letters. The repeated
    // "b" is listed once.
    EXPECT_EQ(archive->names(), (std::vector<std::string>{"./x", "/abs", "A", "a/", "b", "dir/file.txt"}));
    EXPECT_EQ(archive->readText("b"), "B");  // the first record of a name wins
    EXPECT_EQ(archive->readText("dir/file.txt"), "inside");
    // Backslashes are turned in the stored names, not in the name asked for. Lookups also respect
    // case and need the trailing slash of a directory.
    EXPECT_FALSE(archive->contains("dir\\file.txt"));
    EXPECT_FALSE(archive->contains("DIR/file.txt"));
    EXPECT_FALSE(archive->contains("a"));
    // A directory entry is present and empty, which differs from the nullopt for a missing name.
    EXPECT_EQ(archive->read("a/"), std::vector<uint8_t>{});
    EXPECT_EQ(archive->read("missing"), std::nullopt);
}

// An index of a few wanted names holds those alone, by the same rules as the whole index (the
// first record wins, backslashes turned), and reads them as the whole index does.
TEST(ZipArchive, IndexOfWantedNamesOnly) {
    TempDir dir;
    ZipFixture fixture;
    fixture.add("b", "B").add("A", "upper").add("dir\\file.txt", "inside", 8).add("b", "second b");
    // "bb" and "bx" begin with the wanted "b", so matching by prefix would wrongly let them in.
    fixture.add("a-wanted-name-longer-than-the-rest.json", "long", 8).add("bb", "near").add("bx", "same length");
    for (int i = 0; i < 50; ++i) fixture.add("net/example/Class" + std::to_string(i) + ".class", "c", 8);
    fixture.write(dir / "a.zip");
    std::string_view const wanted[] = {"b", "dir/file.txt", "a-wanted-name-longer-than-the-rest.json", "absent"};
    std::optional<ZipArchive> some = ZipArchive::open(dir / "a.zip", wanted);
    ASSERT_TRUE(some);
    // "absent" is wanted but not in the archive. That is no error; it is simply not indexed.
    EXPECT_EQ(some->names(),
              (std::vector<std::string>{"a-wanted-name-longer-than-the-rest.json", "b", "dir/file.txt"}));
    EXPECT_EQ(some->readText("b"), "B");
    EXPECT_EQ(some->readText("dir/file.txt"), "inside");
    EXPECT_EQ(some->readText("a-wanted-name-longer-than-the-rest.json"), "long");
    for (char const* other : {"A", "bb", "bx", "absent", "net/example/Class0.class"}) {
        EXPECT_FALSE(some->contains(other)) << other;
        EXPECT_EQ(some->readText(other), std::nullopt) << other;
    }
    // The size is that of the whole archive file, however few names are indexed.
    EXPECT_EQ(some->size(), std::filesystem::file_size(dir / "a.zip"));
    std::optional<ZipArchive> all = ZipArchive::open(dir / "a.zip");
    ASSERT_TRUE(all);
    // Six distinct names plus the 50 classes; the second "b" adds none.
    EXPECT_EQ(all->names().size(), 56u);
    // An empty list asks for no names, whereas leaving the argument out indexes them all.
    EXPECT_TRUE(ZipArchive::open(dir / "a.zip", std::span<std::string_view const>())->names().empty());

    // A broken record anywhere still refuses the archive, wanted or not.
    ZipFixture broken;
    broken.add("net/example/NotWanted.class", "1").add("b", "2");
    // Declares three records where two exist, so the walk through the directory meets something
    // that is not a record.
    broken.countOverride = 3;
    broken.write(dir / "broken.zip");
    EXPECT_FALSE(ZipArchive::open(dir / "broken.zip", wanted));
    EXPECT_FALSE(ZipArchive::open(dir / "missing.zip", wanted));
}

// An index that keeps the names a filter chooses: the others read as missing, whatever lies
// between them, and the first record of a kept name still wins.
TEST(ZipArchive, AFilteredIndexKeepsOnlyTheNamesItIsAskedFor) {
    ZipFixture fixture;
    fixture.add("keep/a", "A", 8).add("drop/long-name-past-the-short-string-size.txt", "x").add("keep\\b", "B");
    fixture.add("keep/a", "second a").add("drop/c", "C", 8).add("keep/d", "D");
    std::vector<uint8_t> bytes = fixture.build();
    auto storage = std::make_shared<std::vector<uint8_t>>(bytes);
    // "keep\b" passes this test only because the filter is shown names whose backslashes are
    // already turned.
    ZipArchive::NameFilter keep = [](std::string_view name) { return name.starts_with("keep/"); };
    auto archive = ZipArchive::parse(storage, storage->data(), storage->size(), keep);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->names(), (std::vector<std::string>{"keep/a", "keep/b", "keep/d"}));
    EXPECT_EQ(archive->readText("keep/a"), "A");
    EXPECT_EQ(archive->readText("keep/b"), "B");
    EXPECT_EQ(archive->readText("keep/d"), "D");
    EXPECT_FALSE(archive->contains("drop/c"));
    EXPECT_EQ(archive->read("drop/c"), std::nullopt);
    // A filter keeping nothing still reads the directory, so a broken one is still refused.
    ZipArchive::NameFilter none = [](std::string_view) { return false; };
    EXPECT_TRUE(ZipArchive::parse(storage, storage->data(), storage->size(), none));
    fixture.countOverride = 9;
    std::vector<uint8_t> broken = fixture.build();
    // No owner is handed over here, so the buffer itself has to outlive any archive parsed from
    // it.
    EXPECT_FALSE(ZipArchive::parse(nullptr, broken.data(), broken.size(), none));
}

TEST(ZipArchive, BrokenCentralDirectoryRefusesTheArchive) {
    ZipFixture fixture;
    fixture.add("one", "1").add("two", "2");
    fixture.countOverride = 3;
    EXPECT_FALSE(archiveOf(fixture));
    // Each override is taken back before the next, so that one wrong field alone causes each
    // refusal.
    fixture.countOverride.reset();
    // Offset 1 lies inside the first local header, where no central record begins.
    fixture.centralOffsetOverride = 1;
    EXPECT_FALSE(archiveOf(fixture));
    // So close to the 32-bit limit that adding a directory size in 32 bits could wrap round to a
    // small, plausible offset.
    fixture.centralOffsetOverride = 0xFFFFFFF0u;
    EXPECT_FALSE(archiveOf(fixture));
    // A count below the number of records reads only the first ones.
    fixture.centralOffsetOverride.reset();
    fixture.countOverride = 1;
    EXPECT_EQ(archiveOf(fixture)->names(), std::vector<std::string>{"one"});
}

TEST(ZipArchive, StoredAndDeflatedEntrySizes) {
    auto const text = bytesOf(std::string(5000, 'z') + "tail");
    struct Case {
        char const* what;
        uint16_t method;
        std::optional<uint32_t> uncompressed;
        bool reads;
    };
    // A stored entry goes by its compressed size, so declaring 17 still yields all 5004 bytes. A
    // deflated one must unpack to exactly the declared size: 5005 and 5003 both fail. An
    // unsupported method spoils only its own entry, not the archive.
    Case const cases[] = {
        {"stored, exact", 0, std::nullopt, true},
        {"stored, wrong uncompressed size", 0, 17, true},
        {"deflated, exact", 8, std::nullopt, true},
        {"deflated, one byte more", 8, static_cast<uint32_t>(text.size() + 1), false},
        {"deflated, one byte less", 8, static_cast<uint32_t>(text.size() - 1), false},
        {"deflated, declared 0", 8, 0, false},
        {"method 12", 12, std::nullopt, false},
        {"method 14", 14, std::nullopt, false},
    };
    for (Case const& c : cases) {
        ZipFixture fixture;
        FixtureEntry entry;
        entry.name = "entry";
        entry.data = text;
        entry.method = c.method;
        entry.uncompressedSize = c.uncompressed;
        // The second entry has to stay readable in every row, whatever is wrong with the first.
        fixture.add(std::move(entry)).add("other", "still readable", 8);
        auto archive = archiveOf(fixture);
        ASSERT_TRUE(archive) << c.what;
        auto bytes = archive->read("entry");
        EXPECT_EQ(bytes.has_value(), c.reads) << c.what;
        if (c.reads) {
            EXPECT_EQ(*bytes, text) << c.what;
        }
        EXPECT_EQ(archive->readText("other"), "still readable") << c.what;
    }
    ZipFixture fixture;
    fixture.add("empty", "").add("empty-deflated", "", 8);
    auto archive = archiveOf(fixture);
    EXPECT_EQ(archive->read("empty"), std::vector<uint8_t>{});
    // An empty deflated entry that declares 0 is a success with no bytes, unlike the row above
    // that declares 0 for 5004.
    EXPECT_EQ(archive->read("empty-deflated"), std::vector<uint8_t>{});
}

TEST(ZipArchive, LocalHeadersAreReadForTheDataOffset) {
    ZipFixture fixture;
    FixtureEntry entry;
    entry.name = "x.txt";
    entry.data = bytesOf("payload");
    // The local header's name and extra field differ in length from the central ones. The data
    // starts 30 + 28 + 9 = 67 bytes after the local header's start; the central lengths would give
    // 30 + 5 + 4 = 39 and read the wrong bytes.
    entry.localName = "a-much-longer-local-name.txt";
    entry.localExtra = std::vector<uint8_t>(9, 0xAB);
    entry.centralExtra = std::vector<uint8_t>(4, 0xCD);
    entry.centralComment = bytesOf("entry comment");
    // The second record is found only if the walk skips the extra field and the comment of the
    // first.
    fixture.add(std::move(entry)).add("y.txt", "why", 8);
    auto archive = archiveOf(fixture);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->readText("x.txt"), "payload");
    EXPECT_EQ(archive->readText("y.txt"), "why");
}

// Outside input: no declared field may make a read leave the archive's bytes or allocate freely.
TEST(ZipArchive, HostileFieldsReadAsEmpty) {
    auto const big = bytesOf(std::string(20000, 'q'));
    struct Case {
        char const* what;
        FixtureEntry entry;
    };
    std::vector<Case> cases;
    // Starts from a well-formed deflated entry and lets the tweak bend it, so a failed read comes
    // from what the tweak changed.
    auto make = [&](char const* what, auto&& tweak) {
        FixtureEntry e;
        e.name = "bad";
        e.data = big;
        e.method = 8;
        tweak(e);
        cases.push_back({what, std::move(e)});
    };
    // Added to an offset in 32 bits, this size would wrap and seem to fit.
    make("compressed size past the end", [](FixtureEntry& e) { e.compressedSize = 0xFFFFFFF0u; });
    make("stored size past the end", [](FixtureEntry& e) { e.method = 0, e.compressedSize = 0x7FFFFFFFu; });
    make("local header offset past the end", [](FixtureEntry& e) { e.localHeaderOffset = 0xFFFFFFFFu; });
    make("local header offset inside the central directory", [](FixtureEntry& e) { e.localHeaderOffset = 20; });
    make("local extra length past the end", [](FixtureEntry& e) { e.localExtra = std::vector<uint8_t>(60000, 0); e.compressedSize = 0xFFFF; });
    make("declared 4 GiB from a few bytes", [](FixtureEntry& e) { e.uncompressedSize = 0xFFFFFFFFu; });
    make("garbage deflate stream", [](FixtureEntry& e) { e.payload = std::vector<uint8_t>(300, 0xFF); });
    // Not const, because each entry is moved into its fixture.
    for (Case& c : cases) {
        ZipFixture fixture;
        fixture.add("good", "fine", 8).add(std::move(c.entry));
        auto archive = archiveOf(fixture);
        // The archive must still open: these fields are judged when the entry is read, not when
        // the directory is indexed.
        ASSERT_TRUE(archive) << c.what;
        // With the default limit of 1 GiB the declared size of nearly 4 GiB would be refused at
        // once. Raising the limit to 8 GiB lets that case reach the checks behind it.
        archive->setEntrySizeLimit(uint64_t{8} << 30);
        EXPECT_FALSE(archive->read("bad")) << c.what;
        EXPECT_EQ(archive->readText("good"), "fine") << c.what;
    }
}

TEST(ZipArchive, EntrySizeLimit) {
    ZipFixture fixture;
    fixture.add("deflated", std::string(2000, 'd'), 8).add("stored", std::string(2000, 's')).add("small", "ok", 8);
    auto archive = archiveOf(fixture);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->entrySizeLimit(), uint64_t{1} << 30);
    // The limit includes its own value: entries of 2000 bytes pass at 2000 and fail at 1999. It
    // can be changed on an open archive and holds for the reads that follow.
    archive->setEntrySizeLimit(2000);
    EXPECT_TRUE(archive->read("deflated"));
    EXPECT_TRUE(archive->read("stored"));
    archive->setEntrySizeLimit(1999);
    // The unpacked size is what counts. 2000 equal letters deflate to far less than 1999 bytes,
    // yet the entry is refused.
    EXPECT_FALSE(archive->read("deflated"));
    EXPECT_FALSE(archive->read("stored"));
    EXPECT_EQ(archive->readText("small"), "ok");
}

// Every prefix of an archive either fails to open or reads each entry as its bytes or not at all.
TEST(ZipArchive, TruncatedArchivesNeverReadWrongBytes) {
    ZipFixture fixture;
    fixture.add("a.txt", std::string(300, 'a') + "end", 8).add("b.bin", pseudoRandom(200, 7)).add("c/", "");
    auto const full = fixture.build();
    // The untouched archive supplies the right bytes for each name that a shortened one still
    // lists.
    auto const original = ZipArchive::fromBytes(full);
    ASSERT_TRUE(original);
    // Stops before the full length, so every round has lost at least one byte.
    for (size_t n = 0; n < full.size(); ++n) {
        auto archive = ZipArchive::fromBytes(std::vector<uint8_t>(full.begin(), full.begin() + n));
        // Refusal is a valid outcome here, and so is a read without a result further down. Only
        // wrong bytes fail the test.
        if (!archive) continue;
        for (auto const& name : archive->names()) {
            auto bytes = archive->read(name);
            if (bytes) {
                EXPECT_EQ(*bytes, *original->read(name)) << "prefix " << n << " entry " << name;
            }
        }
    }
}

TEST(ZipArchive, AMappedArchiveShortenedInPlaceReadsAsEmpty) {
    // Another program writes over the archive in place (as "cp new.zip pack.zip" does, or a
    // truncation): reads past the file's new end fail as empty reads, again and again, and what
    // is still in the file reads as before.
    TempDir dir;
    std::string packedText;
    for (int i = 0; i < 20000; ++i) packedText += "line " + std::to_string(i) + " of a long text\n";
    ZipFixture fixture;
    // The order matters: "first.txt" lies within the first 8192 bytes, which survive the cut,
    // "big.bin" runs across it and "packed.txt" lies wholly behind it.
    fixture.add("first.txt", "at the start").add("big.bin", pseudoRandom(300000, 5)).add("packed.txt", packedText, 8);
    fixture.write(dir / "pack.zip");
    std::optional<ZipArchive> archive = ZipArchive::open(dir / "pack.zip");
    ASSERT_TRUE(archive);
    // Confirms that files in this directory are mapped at all; otherwise the test would pass
    // without touching a shortened mapping.
    ASSERT_TRUE(MappedFile::open(dir / "pack.zip")->mapped());
    // The mapping keeps its old length, and touching a page past the file's new end raises SIGBUS,
    // which the reader has to turn into a failed read. 8192 is a whole number of 4 KiB pages; a
    // cut within a page would leave the rest of it readable as zeros.
    ASSERT_EQ(::truncate((dir / "pack.zip").c_str(), 8192), 0);
    // The second round shows that one failed read leaves the archive able to fail, and to succeed,
    // again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(archive->read("big.bin")) << round;
        EXPECT_FALSE(archive->readText("packed.txt")) << round;
        EXPECT_EQ(archive->readText("first.txt"), "at the start") << round;
    }
    // Shortened to nothing: even the local headers are gone.
    ASSERT_EQ(::truncate((dir / "pack.zip").c_str(), 0), 0);
    EXPECT_FALSE(archive->readText("first.txt"));
    EXPECT_FALSE(archive->read("big.bin"));
}

// Compares the indexes only, not the data. Names are unique keys, so equal counts plus finding
// each name of a in b prove that both hold the same set.
bool sameEntries(ZipArchive const& a, ZipArchive const& b) {
    if (a.entries().size() != b.entries().size()) return false;
    for (auto const& [name, entry] : a.entries()) {
        auto other = b.entries().find(name);
        if (other == b.entries().end()) return false;
        ZipEntry const& e = other->second;
        if (e.method != entry.method || e.compressedSize != entry.compressedSize ||
            e.uncompressedSize != entry.uncompressedSize || e.localHeaderOffset != entry.localHeaderOffset)
            return false;
    }
    return true;
}

// The indexes of some entries read the file instead of mapping it: over archives of every shape
// (the directory within the file's last 64 KiB or before them, after a long comment, past the
// 16 MiB read through the file, a deflated entry past the 4 MiB read into memory) they accept and
// refuse what the index over the same bytes in memory does, hold the same entries and read them
// the same.
TEST(ZipArchive, AnIndexReadThroughTheFileIsTheIndexOfItsBytes) {
    TempDir dir;
    ZipArchive::NameFilter keep = [](std::string_view name) { return name.ends_with(".png") || name.starts_with("keep/"); };
    std::string_view const wanted[] = {"fabric.mod.json", "keep/b.txt", "dir/x.png", "absent"};
    struct Case {
        char const* what;
        ZipFixture zip;
        // False means that all four ways of opening the case must refuse it.
        bool readable = true;
    };
    std::vector<Case> cases;
    // Fills a new fixture and appends it. The order of these calls gives each case its index,
    // which a check after the loop relies on.
    auto add = [&](char const* what, auto&& fill, bool readable = true) {
        Case c{what, {}, readable};
        fill(c.zip);
        cases.push_back(std::move(c));
    };
    add("small, the directory within the tail", [](ZipFixture& z) {
        z.add("fabric.mod.json", "{}", 8).add("keep\\b.txt", "backslashed", 8).add("dir/x.png", "png").add("other", "o");
    });
    add("the directory before the file's last 64 KiB", [](ZipFixture& z) {
        z.add("fabric.mod.json", "{\"id\": \"m\"}", 8);
        // Each central record takes 46 bytes plus its name, so 2000 of these names make a
        // directory of over 200,000 bytes, well beyond the last 64 KiB.
        for (int i = 0; i < 2000; ++i)
            z.add("com/example/some/deeper/package/SomeClassOfTheMod" + std::to_string(i) + ".class", "c", i % 2 ? 8 : 0);
        for (int i = 0; i < 40; ++i) z.add("assets/m/textures/t" + std::to_string(i) + ".png", pseudoRandom(500, i), 8);
        // Wanted names at the very end of the directory, one of them with a backslash and one
        // repeated, so the rules for turning and for the first record are tried far from the
        // start.
        z.add("keep/b.txt", "late", 8).add("dir\\x.png", "png").add("keep/b.txt", "second");
    });
    add("a long comment after a large directory", [](ZipFixture& z) {
        for (int i = 0; i < 1500; ++i) z.add("keep/n" + std::to_string(i) + "-a-name-long-enough-to-fill", "k", 8);
        // The comment leaves only about 500 bytes of the last 64 KiB for the directory, so most of
        // it has to be read from further back.
        z.comment = pseudoRandom(65000, 7);
    });
    add("a deflated entry past the 4 MiB read into memory", [](ZipFixture& z) {
        // Random bytes do not shrink, so the entry stays at about 5 MiB when deflated.
        z.add("keep/big.bin", pseudoRandom(size_t{5} << 20, 11), 8).add("dir/x.png", "after", 8);
    });
    add("a directory past 16 MiB", [](ZipFixture& z) {
        for (int i = 0; i < 300; ++i) {
            FixtureEntry e;
            e.name = i % 3 ? "drop/" + std::to_string(i) : "keep/" + std::to_string(i) + ".txt";
            e.data = bytesOf("entry " + std::to_string(i));
            // Comments swell the directory cheaply: 300 times 65535 bytes is about 19.7 million,
            // more than 16 MiB, while the entries themselves stay tiny.
            e.centralComment = pseudoRandom(65535, i);
            z.add(std::move(e));
        }
    });
    add("no records", [](ZipFixture&) {});
    add("a record cut short", [](ZipFixture& z) {
        z.add("keep/a", "a");
        z.countOverride = 2;
    }, false);
    add("a directory past the end", [](ZipFixture& z) {
        z.add("keep/a", "a");
        z.centralOffsetOverride = 1u << 30;
    }, false);
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> const bytes = c.zip.build();
        std::filesystem::path const path = dir / ("case" + std::to_string(n++) + ".zip");
        ZipFixture::writeFile(path, bytes);
        std::optional<ZipArchive> const filtered = ZipArchive::open(path, keep);
        std::optional<ZipArchive> const some = ZipArchive::open(path, wanted);
        // Parsed without an owner, so these two archives lean on the local bytes, which live to
        // the end of the round.
        std::optional<ZipArchive> const filteredInMemory = ZipArchive::parse(nullptr, bytes.data(), bytes.size(), keep);
        std::optional<ZipArchive> const someInMemory = ZipArchive::parse(nullptr, bytes.data(), bytes.size(), wanted);
        // All four have to agree before any of them is dereferenced below.
        ASSERT_EQ(filtered.has_value(), c.readable);
        ASSERT_EQ(some.has_value(), c.readable);
        ASSERT_EQ(filteredInMemory.has_value(), c.readable);
        ASSERT_EQ(someInMemory.has_value(), c.readable);
        if (!c.readable) continue;
        EXPECT_EQ(filtered->size(), bytes.size());
        EXPECT_TRUE(sameEntries(*filtered, *filteredInMemory));
        EXPECT_TRUE(sameEntries(*some, *someInMemory));
        for (auto const* pair : {&filtered, &some}) {
            ZipArchive const& read = **pair;
            // Comparing addresses tells which archive this is and picks its counterpart in memory,
            // so that both sides were indexed by the same selection.
            ZipArchive const& memory = pair == &filtered ? *filteredInMemory : *someInMemory;
            for (std::string const& name : read.names()) {
                std::optional<std::vector<uint8_t>> got = read.read(name);
                // Without this, two failed reads would count as equal.
                ASSERT_TRUE(got) << name;
                EXPECT_EQ(got, memory.read(name)) << name;
                EXPECT_EQ(read.readText(name, 3).has_value(), memory.readText(name, 3).has_value()) << name;
            }
        }
    }
    // Guards the premise of the second case: the file must be much longer than the 65535 comment
    // bytes plus 22 of an end record. Inserting a case before it would make this line measure a
    // different archive.
    EXPECT_TRUE(cases[1].zip.build().size() > 65557 + 100000);
    EXPECT_FALSE(ZipArchive::open(dir / "missing.zip", keep));
    EXPECT_FALSE(ZipArchive::open(dir.path(), keep));
    // Only the signature of an end record, too short to hold the rest of it.
    ZipFixture::writeFile(dir / "tiny.zip", bytesOf("PK\x05\x06"));
    EXPECT_FALSE(ZipArchive::open(dir / "tiny.zip", keep));
}

// An archive read through its file keeps it open: a file removed afterwards still reads, one
// shortened in place reads as empty past its new end, whether its bytes are read or mapped.
TEST(ZipArchive, AnArchiveReadThroughItsFileKeepsItOpenAndSurvivesItsShortening) {
    TempDir dir;
    std::vector<uint8_t> const big = pseudoRandom(size_t{5} << 20, 13);
    std::string packedText;
    for (int i = 0; i < 20000; ++i) packedText += "line " + std::to_string(i) + " of a long text\n";
    ZipFixture fixture;
    // "first.txt" comes first to stay within the 8192 bytes kept later. The deflated 5 MiB entry
    // after it pushes the other two far behind the cut.
    fixture.add("first.txt", "at the start").add("big.bin", big, 8).add("packed.txt", packedText, 8);
    fixture.add("stored.bin", pseudoRandom(300000, 5));
    fixture.write(dir / "pack.zip");
    // Keeps every name, yet passing a filter at all selects the way of opening that reads through
    // the file.
    ZipArchive::NameFilter all = [](std::string_view) { return true; };
    std::optional<ZipArchive> archive = ZipArchive::open(dir / "pack.zip", all);
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->names().size(), 4u);
    // The old path is gone, so the reads below can only use the file held open. The new name lets
    // truncate still reach that same file.
    std::filesystem::rename(dir / "pack.zip", dir / "moved.zip");
    EXPECT_EQ(archive->read("big.bin"), big);
    EXPECT_EQ(archive->readText("packed.txt"), packedText);
    ASSERT_EQ(::truncate((dir / "moved.zip").c_str(), 8192), 0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(archive->read("big.bin")) << round;
        EXPECT_FALSE(archive->readText("packed.txt")) << round;
        EXPECT_FALSE(archive->read("stored.bin")) << round;
        EXPECT_EQ(archive->readText("first.txt"), "at the start") << round;
    }
    ASSERT_EQ(::truncate((dir / "moved.zip").c_str(), 0), 0);
    EXPECT_FALSE(archive->readText("first.txt"));
    std::filesystem::remove(dir / "moved.zip");
    EXPECT_FALSE(archive->readText("first.txt"));
}

TEST(ZipArchive, OpensFilesAndKeepsTheirBytesAlive) {
    TempDir dir;
    ZipFixture fixture;
    fixture.add("data.bin", pseudoRandom(70000, 3), 8);
    fixture.write(dir / "a.zip");
    std::optional<ZipArchive> archive = ZipArchive::open(dir / "a.zip");
    ASSERT_TRUE(archive);
    // Removing the name does not free the contents while the archive still holds them.
    std::filesystem::remove(dir / "a.zip");
    // Moves the archive to another owner and then clears the old one, so the reads must depend on
    // nothing that stayed behind.
    auto shared = std::make_shared<ZipArchive const>(std::move(*archive));
    archive.reset();
    EXPECT_EQ(shared->read("data.bin"), pseudoRandom(70000, 3));
    // The path really is gone, so the successful read above did not open it again.
    EXPECT_FALSE(ZipArchive::open(dir / "a.zip"));
}

TEST(ZipArchive, SafeEntryNames) {
    struct Case {
        char const* name;
        bool safe;
    };
    // A ".." is refused only as a whole path part: "a..b" and "..." pass, while "a/.." fails
    // although it would not climb out. Backslashes separate parts just as slashes do, and a
    // leading separator or drive letter makes a name absolute.
    Case const cases[] = {
        {"assets/zuriredev/lang/en_us.json", true},
        {"assets/", true},
        {"./pack.png", true},
        {"a..b/c", true},
        {"...", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\windows\\system32", false},
        {"C:/x", false},
        {"c:x", false},
        {"..", false},
        {"../x", false},
        {"a/../../x", false},
        {"a\\..\\x", false},
        {"a/..", false},
    };
    for (Case const& c : cases) EXPECT_EQ(isSafeEntryName(c.name), c.safe) << c.name;
    // The length is given explicitly, because a view made from the plain literal would end at the
    // zero byte and see only "a".
    EXPECT_FALSE(isSafeEntryName(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace drovik
