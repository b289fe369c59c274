// Hashes of buffers and files against sha1sum and sha256sum, and the protected account file:
// round trips, what does not open, what lies on disk and the failed move.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <string>

#include "launcher/hashes.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/platform/https_standin.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The digest the coreutils program gives for a file.
std::string coreutilsDigest(const char* program, const fs::path& file) {
    const std::string out = drovik::testing::captureOutput({program, "-b", file.string()});
    return out.substr(0, out.find(' '));
}

std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xff);
    return out;
}

TEST(LauncherHashes, BuffersAndFilesAgreeWithCoreutils) {
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    TempFolder folder;
    for (const size_t size : {size_t{0}, size_t{262143}, size_t{262144}, size_t{262145}, size_t{3} << 20}) {
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        const fs::path file = folder / ("f" + std::to_string(size));
        testing::writeWhole(file, bytes);
        EXPECT_EQ(fileSha1Hex(file), coreutilsDigest("sha1sum", file)) << size;
        EXPECT_EQ(fileSha256Hex(file), coreutilsDigest("sha256sum", file)) << size;
        EXPECT_EQ(fileSha1Hex(file), sha1Hex(bytes)) << size;
        EXPECT_EQ(fileSha256Hex(file), sha256Hex(bytes)) << size;
    }
    EXPECT_EQ(fileSha256Hex(folder / "missing"), "");
    EXPECT_EQ(fileSha1Hex(folder.path()), "");  // a folder is no file
}

class ProtectedFile : public ::testing::Test {
protected:
    ProtectedFile() { env.set("LOCALAPPDATA", (user / "local").c_str()); }
    TempFolder user, home;
    drovik::kit::ScopedEnv env;
    fs::path account = home / "account.bin";
};

TEST_F(ProtectedFile, RoundTripsAnyBytesAndKeepsNoTokenTextOnDisk) {
    const std::string token = "refresh-token-0123456789abcdef";
    const std::string plain = std::string("{\"token\":\"") + token + "\"}" + std::string("\0\0x\0", 4);
    ASSERT_TRUE(writeProtectedFile(account, plain));
    EXPECT_EQ(readProtectedFile(account), plain);
    const std::string onDisk = testing::readWhole(account);
    EXPECT_EQ(onDisk.find(token), std::string::npos);
    EXPECT_EQ(onDisk.find("token"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(account.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(home / "account.bin.tmp"));
    // An empty text round-trips too, and a rewrite replaces the old one.
    ASSERT_TRUE(writeProtectedFile(account, ""));
    EXPECT_EQ(readProtectedFile(account), "");
}

TEST_F(ProtectedFile, WhatIsMissingDamagedOrAnotherUsersDoesNotOpen) {
    EXPECT_FALSE(readProtectedFile(account));
    testing::writeWhole(account, "");
    EXPECT_FALSE(readProtectedFile(account));
    ASSERT_TRUE(writeProtectedFile(account, "the account"));
    const std::string sealed = testing::readWhole(account);
    testing::writeWhole(account, sealed.substr(0, sealed.size() - 1));
    EXPECT_FALSE(readProtectedFile(account));
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::string changed = sealed;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        testing::writeWhole(account, changed);
        EXPECT_FALSE(readProtectedFile(account)) << "byte " << i;
    }
    testing::writeWhole(account, sealed);
    EXPECT_EQ(readProtectedFile(account), "the account");
    // Another user: another key file.
    TempFolder other;
    drovik::kit::ScopedEnv otherUser;
    otherUser.set("LOCALAPPDATA", other.path().c_str());
    EXPECT_FALSE(readProtectedFile(account));
}

TEST_F(ProtectedFile, ALinkAtTheTemporaryNameIsNotFollowedAndAFailedMoveKeepsTheFile) {
    ASSERT_TRUE(writeProtectedFile(account, "first"));
    const fs::path victim = home / "victim";
    testing::writeWhole(victim, "untouched");
    fs::create_symlink(victim, home / "account.bin.tmp");
    ASSERT_TRUE(writeProtectedFile(account, "second"));
    EXPECT_EQ(testing::readWhole(victim), "untouched");
    EXPECT_EQ(readProtectedFile(account), "second");
    EXPECT_FALSE(fs::exists(home / "account.bin.tmp"));

    // A folder at the final name (with something in it): the move fails, the ".tmp" goes.
    const fs::path blocked = home / "blocked.bin";
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(writeProtectedFile(blocked, "third"));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_FALSE(fs::exists(home / "blocked.bin.tmp"));
    // The account file beside it stays as it was.
    EXPECT_EQ(readProtectedFile(account), "second");
}

}  // namespace
}  // namespace launcher
