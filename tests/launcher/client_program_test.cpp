// The client program written out and checked, in a temporary root, with sha256sum as the
// oracle of the folder's name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "launcher/client_program.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/platform/https_standin.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The literal is split because "E" is a hex digit and would otherwise be read as part of the \x7f
// escape. The whole is 4 + 5000 + 13 = 5017 bytes.
const std::string kProgram = std::string("\x7f" "ELF", 4) + std::string(5000, '\x90') + "drovik client";

ByteSpan spanOf(const std::string& bytes) { return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}; }

// The oracle hashes a copy on disk with an outside program, so the launcher's own digest code is
// not checked against itself. The scratch file stays behind, so it must lie outside any folder
// whose entries a test counts.
std::string sha256sumOf(const std::string& bytes, const fs::path& scratch) {
    testing::writeWhole(scratch, bytes);
    const std::string out = drovik::testing::captureOutput({"sha256sum", scratch.string()});
    // sha256sum prints the digest, then the file's name; the first 64 characters are the hex
    // digest.
    return out.substr(0, 64);
}

// An empty digest stands for one that could not be computed. It is passed as the last argument of
// installClient and clientIsCurrent in place of the real function.
std::string failingDigest(std::string_view) { return {}; }

TEST(ClientProgram, WrittenOnceInTheFolderOfItsDigestAndLeftAloneWhenCurrent) {
    TempFolder root, scratch;
    const std::string digest = sha256sumOf(kProgram, scratch / "copy");
    EXPECT_EQ(clientFolder(root.path(), digest), root / "client" / digest.substr(0, 16));
    // A digest shorter than 16 characters is used whole.
    EXPECT_EQ(clientFolder(root.path(), "abc"), root / "client" / "abc");
    EXPECT_FALSE(clientIsCurrent(root.path(), spanOf(kProgram)));

    const ClientResult first = installClient(root.path(), spanOf(kProgram));
    ASSERT_TRUE(first.ok) << first.error.message;
    EXPECT_EQ(first.error.code, "");
    EXPECT_EQ(first.path, root / "client" / digest.substr(0, 16) / "Drovik");
    EXPECT_EQ(testing::readWhole(first.path), kProgram);
    struct stat info {};
    ASSERT_EQ(::stat(first.path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    fs::path current;
    EXPECT_TRUE(clientIsCurrent(root.path(), spanOf(kProgram), &current));
    EXPECT_EQ(current, first.path);

    // An exact copy is not touched: same inode and modification time.
    const struct stat before = info;
    const ClientResult again = installClient(root.path(), spanOf(kProgram));
    ASSERT_TRUE(again.ok);
    ASSERT_EQ(::stat(first.path.c_str(), &info), 0);
    // The inode would change if the file were replaced by a new one, the modification time if it
    // were rewritten in place, so both are compared.
    EXPECT_EQ(info.st_ino, before.st_ino);
    EXPECT_EQ(info.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(info.st_mtim.tv_sec, before.st_mtim.tv_sec);

    // One byte changed, or a copy its owner cannot run: rewritten.
    std::string changed = kProgram;
    // Byte 100 lies in the 5000-byte filler and the length stays 5017, so a comparison of sizes
    // alone would miss the change.
    changed[100] = 'X';
    testing::writeWhole(first.path, changed);
    ::chmod(first.path.c_str(), 0755);
    // The mode was just set to 0755, which leaves the changed byte as the only reason to call the
    // copy stale.
    EXPECT_FALSE(clientIsCurrent(root.path(), spanOf(kProgram)));
    ASSERT_TRUE(installClient(root.path(), spanOf(kProgram)).ok);
    EXPECT_EQ(testing::readWhole(first.path), kProgram);
    ::chmod(first.path.c_str(), 0644);
    // The bytes are right again after the last install; here the missing execute permission alone
    // makes the copy stale.
    EXPECT_FALSE(clientIsCurrent(root.path(), spanOf(kProgram)));
    ASSERT_TRUE(installClient(root.path(), spanOf(kProgram)).ok);
    ASSERT_EQ(::stat(first.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_TRUE(clientIsCurrent(root.path(), spanOf(kProgram)));
}

// Folders named with 12 or 16 lower-case hex digits count as earlier builds. The names around that
// rule must survive: 15 digits, upper-case digits and an ordinary word. Each folder holds a
// subfolder, so removal has to be recursive.
TEST(ClientProgram, ANewBuildRemovesOnlyTheFoldersOfEarlierBuilds) {
    TempFolder root;
    const fs::path client = root / "client";
    for (const char* name : {"0123456789ab", "0123456789abcdef", "custom", "0123456789abcde", "0123456789ABCDEF"})
        fs::create_directories(client / name / "inside");
    // This name has the right 16 digits but belongs to a file, which the removal must leave alone.
    testing::writeWhole(client / "fedcba9876543210", "a file, not a folder");
    const ClientResult r = installClient(root.path(), spanOf(kProgram));
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_FALSE(fs::exists(client / "0123456789ab"));
    EXPECT_FALSE(fs::exists(client / "0123456789abcdef"));
    for (const char* kept : {"custom", "0123456789abcde", "0123456789ABCDEF", "fedcba9876543210"})
        EXPECT_TRUE(fs::exists(client / kept)) << kept;
    // The new build's own folder also has a 16-digit name, so the removal has to spare it.
    EXPECT_TRUE(fs::exists(r.path));
}

TEST(ClientProgram, FailuresAndTheirTexts) {
    TempFolder root;
    const ClientResult none = installClient(root.path(), {});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error.code, "no_client");
    EXPECT_EQ(none.error.message, "This launcher was built without the game client inside it.");
    EXPECT_TRUE(none.path.empty());
    // With no program to compare against, nothing on disk can be current.
    EXPECT_FALSE(clientIsCurrent(root.path(), {}));

    // A file where the "client" folder belongs.
    TempFolder blocked;
    testing::writeWhole(blocked / "client", "in the way");
    const ClientResult disk = installClient(blocked.path(), spanOf(kProgram));
    EXPECT_EQ(disk.error.code, "disk");
    // The message names the digest's folder that was wanted, not the "client" file that blocks it.
    // The scratch copy goes to another root so that the blocked one stays as set up.
    EXPECT_EQ(disk.error.message, "Cannot create " + clientFolder(blocked.path(), sha256sumOf(kProgram, root / "copy")).string() + ".");

    // A home folder this process cannot write into.
    TempFolder readOnly;
    // The text is worked out beforehand, so the callback below does nothing but install and
    // compare.
    const std::string expected = "Cannot create " + clientFolder(readOnly.path(), sha256sumOf(kProgram, root / "copy1")).string() + ".";
    EXPECT_EQ(testing::runWithoutWriteAccess(readOnly.path(), [&] {
                  const ClientResult r = installClient(readOnly.path(), spanOf(kProgram));
                  // Code, text and empty path are folded into one number: 0 when all three agree,
                  // 1 otherwise.
                  return r.error.code == "disk" && r.error.message == expected && r.path.empty() ? 0 : 1;
              }),
              0);

    // A folder at the program's name.
    TempFolder held;
    const fs::path folder = clientFolder(held.path(), sha256sumOf(kProgram, root / "copy2"));
    // The digest's folder already exists, so the install gets past creating it and fails at the
    // program itself: a file cannot take the place of a folder that is not empty.
    fs::create_directories(folder / "Drovik" / "inside");
    const ClientResult write = installClient(held.path(), spanOf(kProgram));
    EXPECT_EQ(write.error.code, "disk");
    EXPECT_EQ(write.error.message, "Cannot write " + (folder / "Drovik").string() + " (is it running? is the disk full?).");

    // A digest that cannot be computed: "corrupt", and nothing written or removed.
    TempFolder untouched;
    // A successful install would remove this folder as an earlier build, so its survival shows
    // that the failure came before any removal.
    fs::create_directories(untouched / "client" / "0123456789abcdef");
    const ClientResult corrupt = installClient(untouched.path(), spanOf(kProgram), failingDigest);
    EXPECT_EQ(corrupt.error.code, "corrupt");
    EXPECT_EQ(corrupt.error.message, "The game client was written but did not read back correctly.");
    EXPECT_TRUE(fs::exists(untouched / "client" / "0123456789abcdef"));
    // With an empty digest the folder's path would shrink to "client" itself, and the program
    // would land here.
    EXPECT_FALSE(fs::exists(untouched / "client" / "Drovik"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(untouched / "client")) ++entries;
    // Only the folder made above may remain, so a leftover temporary file would fail the test too.
    EXPECT_EQ(entries, 1u);
    EXPECT_FALSE(clientIsCurrent(untouched.path(), spanOf(kProgram), nullptr, failingDigest));
}

TEST(ClientProgram, TheSignatureCheckKnowsOnlyFilesAndTheirAbsence) {
    TempFolder root;
    const ClientResult r = installClient(root.path(), spanOf(kProgram));
    ASSERT_TRUE(r.ok);
    const SignatureCheck written = checkSignature(r.path, "");
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.signer, "");
    EXPECT_EQ(written.reason, "");
    // The second path exists but is a folder, and it gets the same answer as a path where nothing
    // exists.
    for (const fs::path& absent : {root / "missing", root.path()}) {
        const SignatureCheck c = checkSignature(absent, "Halvenor");
        EXPECT_EQ(c.status, 2);
        EXPECT_EQ(c.reason, "the file is missing");
    }
}

}  // namespace
}  // namespace launcher
