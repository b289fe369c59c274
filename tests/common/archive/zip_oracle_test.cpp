// The real zip, jar and unzip tools are the oracle: archives they write read back exactly as
// unzip reads them.
#include "common/archive/zip_archive.h"
#include "tests/common/archive/zip_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace drovik {
namespace {

using test::runCommand;
using test::shellQuote;
using test::TempDir;

// Lists one name per line, folders included, and keeps duplicates. Sorting removes the archive's
// own order, so the result can be compared directly with the names of the index.
std::vector<std::string> unzipNames(std::filesystem::path const& archive) {
    std::istringstream listing(runCommand("unzip -Z1 " + shellQuote(archive.string())));
    std::vector<std::string> names;
    for (std::string line; std::getline(listing, line);) names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

// With -p unzip writes only the entry's content, without headings, so the output is the bytes
// themselves. An error exit of unzip throws through runCommand.
std::vector<uint8_t> unzipBytes(std::filesystem::path const& archive, std::string const& name) {
    std::string out = runCommand("unzip -p " + shellQuote(archive.string()) + " " + shellQuote(name));
    return {out.begin(), out.end()};
}

// Makes the parent folders first, so callers can write nested paths in any order.
void writeText(std::filesystem::path const& path, std::string const& text) {
    std::filesystem::create_directories(path.parent_path());
    test::ZipFixture::writeFile(path, test::bytesOf(text));
}

// A small tree: text, an empty file, incompressible bytes, a larger compressible file, folders.
void makeTree(std::filesystem::path const& root) {
    writeText(root / "hello.txt", "Hello, archive.\n");
    writeText(root / "dir/empty.txt", "");
    writeText(root / "dir/space name.txt", "a name with a blank\n");
    std::string noise(150000, '\0');
    // A fixed start value gives the same bytes on every run, and unsigned arithmetic wraps by
    // definition.
    uint32_t state = 99;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        // Keeps bits 23 to 30 of the state. The low bits of such a generator repeat after short
        // periods and would make the noise compressible.
        c = static_cast<char>(state >> 23);
    }
    writeText(root / "dir/sub/noise.bin", noise);
    std::string text;
    // About 1.35 MB of repetitive text: large enough to need many reads of the command's pipe, and
    // certain to shrink, which the check for method 8 at the end of the zip and jar test needs.
    for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + " of a compressible file\n";
    writeText(root / "big.txt", text);
    // Has no files in it, so it can appear in an archive only as a folder entry of its own.
    std::filesystem::create_directories(root / "emptydir");
}

// A failed ASSERT leaves only this function; the caller goes on with its next archive.
void expectSameAsUnzip(std::filesystem::path const& path) {
    std::optional<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << path;
    std::vector<std::string> names = archive->names();
    // Compared as ordered lists, so this also requires the index to give its names sorted. It
    // comes first because the loops below take their names from this list.
    ASSERT_EQ(names, unzipNames(path)) << path;
    for (std::string const& name : names) {
        std::optional<std::vector<uint8_t>> bytes = archive->read(name);
        ASSERT_TRUE(bytes) << path << " " << name;
        EXPECT_EQ(*bytes, unzipBytes(path, name)) << path << " " << name;
    }
    // The index of some entries, which reads the file instead of mapping it, holds exactly the
    // names unzip lists among them and reads them as unzip does.
    ZipArchive::NameFilter files = [](std::string_view name) { return !name.ends_with("/"); };
    std::optional<ZipArchive> some = ZipArchive::open(path, files);
    ASSERT_TRUE(some) << path;
    std::vector<std::string> fileNames;
    for (std::string const& name : names)
        if (files(name)) fileNames.push_back(name);
    // The expected list was filtered from a sorted one, so it is in the right order without
    // another sort.
    ASSERT_EQ(some->names(), fileNames) << path;
    // An empty optional differs from every vector, an empty one included, so a failed read of an
    // empty file does not pass as a match.
    for (std::string const& name : fileNames) EXPECT_EQ(some->read(name), unzipBytes(path, name)) << path << " " << name;
}

TEST(ZipOracle, ArchivesOfZipAndJarReadAsUnzipReadsThem) {
    TempDir dir;
    makeTree(dir / "tree");
    std::string const tree = shellQuote((dir / "tree").string());
    // Gives absolute paths, because each command changes into the tree before it writes the
    // archive.
    auto archive = [&](char const* name) { return shellQuote((dir / name).string()); };
    // Running inside the tree makes the entry names relative to it, without the temporary folder's
    // path.
    runCommand("cd " + tree + " && zip -q -r " + archive("deflated.zip") + " .");
    runCommand("cd " + tree + " && zip -q -0 -r " + archive("stored.zip") + " .");
    // The pipe binds tighter than &&, so only echo feeds the second zip, which reads the new
    // comment from its standard input once the archive exists.
    runCommand("cd " + tree + " && zip -q -r " + archive("comment.zip") + " . && echo 'an archive comment' | zip -q -z " +
               archive("comment.zip"));
    runCommand("cd " + tree + " && jar cf " + archive("descriptors.jar") + " .");
    for (char const* name : {"deflated.zip", "stored.zip", "comment.zip", "descriptors.jar"}) {
        // Adds the archive's name to failures reported inside the helper.
        SCOPED_TRACE(name);
        expectSameAsUnzip(dir / name);
    }
    // The archives are what they claim to be: a comment after the end record, stored and deflated
    // entries, data descriptors in the jar.
    auto commented = test::readFile(dir / "comment.zip");
    // The comment has 18 characters, perhaps with a line break after it, so the last 40 bytes are
    // enough to hold it.
    std::string tail(commented.end() - 40, commented.end());
    EXPECT_NE(tail.find("an archive comment"), std::string::npos);
    EXPECT_NE(runCommand("zipinfo -v " + archive("descriptors.jar")).find("extended local header:                          yes"),
              std::string::npos);
    auto stored = ZipArchive::open(dir / "stored.zip");
    auto deflated = ZipArchive::open(dir / "deflated.zip");
    // A missing name makes at throw, which fails the test just as a wrong method does.
    EXPECT_EQ(stored->entries().at("big.txt").method, 0);
    EXPECT_EQ(deflated->entries().at("big.txt").method, 8);
}

TEST(ZipOracle, FixtureArchivesPassUnzipsOwnTest) {
    TempDir dir;
    test::ZipFixture fixture;
    // Covers a deflated entry, a folder and a stored entry in one archive.
    fixture.add("a.txt", "alpha", 8).add("b/", "").add("b/c.bin", std::string(3000, 'c'));
    fixture.write(dir / "fixture.zip");
    // Only the exit status matters here: unzip checks each entry's CRC, and an error makes
    // runCommand throw, which fails the test.
    runCommand("unzip -tq " + shellQuote((dir / "fixture.zip").string()) + " >/dev/null");
    expectSameAsUnzip(dir / "fixture.zip");
}

TEST(ZipOracle, JarsOfTheMachineReadCompletely) {
    // Holds resolved paths, so several links to one jar count once, and the order is the same on
    // every run.
    std::set<std::filesystem::path> jars;
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of an exception, and the
    // test is then skipped.
    for (auto const& entry : std::filesystem::directory_iterator("/usr/share/java", error)) {
        if (entry.path().extension() != ".jar") continue;
        std::filesystem::path real = std::filesystem::canonical(entry.path(), error);
        // A link that leads nowhere sets the error and is passed over.
        if (!error && std::filesystem::is_regular_file(real)) jars.insert(real);
    }
    if (jars.empty()) GTEST_SKIP() << "no jars in /usr/share/java";
    int checked = 0;
    for (auto const& jar : jars) {
        // At most six jars are read, the first in path order, which bounds the run time on a
        // machine with many.
        if (checked++ == 6) break;
        SCOPED_TRACE(jar.string());
        std::optional<ZipArchive> archive = ZipArchive::open(jar);
        ASSERT_TRUE(archive);
        std::vector<std::string> names = archive->names();
        ASSERT_EQ(names, unzipNames(jar));
        // Read through the file, the classes' index is the whole one's classes.
        ZipArchive::NameFilter classes = [](std::string_view name) { return name.ends_with(".class"); };
        std::optional<ZipArchive> some = ZipArchive::open(jar, classes);
        ASSERT_TRUE(some);
        std::vector<std::string> classNames;
        for (std::string const& name : names)
            if (classes(name)) classNames.push_back(name);
        EXPECT_EQ(some->names(), classNames);
        // Samples the classes evenly: 100 classes give a step of 5 and 20 reads. With fewer than
        // 20 the division gives 0, and the maximum of 1 keeps the loop moving.
        for (size_t i = 0; i < classNames.size(); i += std::max<size_t>(1, classNames.size() / 20))
            EXPECT_EQ(some->read(classNames[i]), archive->read(classNames[i])) << classNames[i];
        int compared = 0;
        for (std::string const& name : names) {
            std::optional<std::vector<uint8_t>> bytes = archive->read(name);
            ASSERT_TRUE(bytes) << name;
            // Every entry is at least read in full and checked against its recorded size, folders
            // included.
            EXPECT_EQ(bytes->size(), archive->entries().at(name).uncompressedSize) << name;
            // A few entries of each jar byte for byte; unzip treats names as patterns, so only
            // plain names.
            if (compared < 4 && name.back() != '/' && name.find_first_of("[]*?$\\") == std::string::npos) {
                // Each comparison starts an unzip process, hence the small limit for each jar.
                EXPECT_EQ(*bytes, unzipBytes(jar, name)) << name;
                ++compared;
            }
        }
    }
}

}  // namespace
}  // namespace drovik
