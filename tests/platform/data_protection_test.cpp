// Data protection: sealing and opening under the user's key file, the key file's making and the
// rules on who may read it, and what does not open (a changed byte, another purpose, another
// key, a key file others may read or one reached through a link).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data_protection.h"
#include "tests/kit/scoped_env.h"
#include <algorithm>

namespace drovik::platform {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "drovik-protect-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFF;
}

const std::vector<uint8_t> kSecret = {'-', '-', '-', '-', '-', 'B', 'E', 'G', 'I', 'N', ' ', 'k', 'e', 'y', 0, 255};

TEST(DataProtection, SealsAndOpensUnderTheUsersKeyFileMadePrivate) {
    TempFolder temp;
    kit::ScopedEnv env;
    env.set("LOCALAPPDATA", temp.path.c_str());
    const std::optional<fs::path> keyFile = defaultProtectionKeyFile();
    ASSERT_TRUE(keyFile);
    EXPECT_EQ(*keyFile, temp.path / "Drovik" / "keys" / "protection.key");
    // Opening never makes a key.
    EXPECT_FALSE(unprotectData(std::vector<uint8_t>(40, 0), "p"));
    EXPECT_FALSE(fs::exists(*keyFile));

    const auto sealed = protectData(kSecret, "purpose");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(modeOf(*keyFile), 0600u);
    EXPECT_EQ(modeOf(keyFile->parent_path()), 0700u);
    EXPECT_EQ(fs::file_size(*keyFile), 36u);
    EXPECT_EQ(sealed->size(), kSecret.size() + 32);
    EXPECT_EQ(std::string(sealed->begin(), sealed->begin() + 4), "DPG1");
    EXPECT_EQ(std::search(sealed->begin(), sealed->end(), kSecret.begin(), kSecret.begin() + 8), sealed->end());
    EXPECT_EQ(unprotectData(*sealed, "purpose"), kSecret);
    // A second seal of the same data differs (a fresh nonce) and opens alike; the key stays.
    const auto again = protectData(kSecret, "purpose");
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *sealed);
    EXPECT_EQ(unprotectData(*again, "purpose"), kSecret);
    EXPECT_EQ(unprotectData(*protectData({}, "empty"), "empty"), std::vector<uint8_t>{});
}

TEST(DataProtection, WhatWasChangedOrSealedElsewhereDoesNotOpen) {
    TempFolder temp;
    const fs::path keyFile = temp.path / "keys" / "k.key";
    const auto sealed = protectData(kSecret, "purpose", keyFile);
    ASSERT_TRUE(sealed);
    for (size_t i = 0; i < sealed->size(); ++i) {
        std::vector<uint8_t> changed = *sealed;
        changed[i] ^= 0x01;
        EXPECT_FALSE(unprotectData(changed, "purpose", keyFile)) << "byte " << i;
    }
    EXPECT_FALSE(unprotectData(*sealed, "another purpose", keyFile));
    EXPECT_FALSE(unprotectData(std::vector<uint8_t>(sealed->begin(), sealed->end() - 1), "purpose", keyFile));
    EXPECT_FALSE(unprotectData(*sealed, "purpose", temp.path / "other" / "k.key"));
    ASSERT_TRUE(protectData(kSecret, "purpose", temp.path / "other" / "k.key"));
    EXPECT_FALSE(unprotectData(*sealed, "purpose", temp.path / "other" / "k.key"));
}

TEST(DataProtection, UsesOnlyAKeyFileOfItsOwnThatOthersCannotReach) {
    TempFolder temp;
    const fs::path keys = temp.path / "keys";
    const fs::path keyFile = keys / "k.key";
    const auto sealed = protectData(kSecret, "p", keyFile);
    ASSERT_TRUE(sealed);

    // Readable by others: not used, and not replaced by a new key either.
    ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0);
    EXPECT_FALSE(unprotectData(*sealed, "p", keyFile));
    std::string failure;
    EXPECT_FALSE(protectData(kSecret, "p", keyFile, &failure));
    EXPECT_NE(failure.find("not a private file"), std::string::npos) << failure;
    ASSERT_EQ(::chmod(keyFile.c_str(), 0600), 0);
    EXPECT_EQ(unprotectData(*sealed, "p", keyFile), kSecret);

    // A folder others may write.
    ASSERT_EQ(::chmod(keys.c_str(), 0777), 0);
    EXPECT_FALSE(unprotectData(*sealed, "p", keyFile));
    ASSERT_EQ(::chmod(keys.c_str(), 0700), 0);

    // A link at the key file's name, even to the right key, is not followed.
    const fs::path moved = temp.path / "moved.key";
    fs::rename(keyFile, moved);
    fs::create_symlink(moved, keyFile);
    EXPECT_FALSE(unprotectData(*sealed, "p", keyFile));
    EXPECT_FALSE(protectData(kSecret, "p", keyFile));
    EXPECT_TRUE(fs::is_symlink(keyFile));
}

TEST(DataProtection, MakesPrivateFoldersAndRefusesLinksAndFiles) {
    TempFolder temp;
    const fs::path deep = temp.path / "a" / "b" / "private";
    EXPECT_TRUE(makePrivateFolder(deep));
    EXPECT_EQ(modeOf(deep), 0700u);
    ASSERT_EQ(::chmod(deep.c_str(), 0755), 0);
    EXPECT_TRUE(makePrivateFolder(deep));
    EXPECT_EQ(modeOf(deep), 0700u);
    fs::create_symlink(deep, temp.path / "link");
    EXPECT_FALSE(makePrivateFolder(temp.path / "link"));
    std::ofstream(temp.path / "file") << "x";
    EXPECT_FALSE(makePrivateFolder(temp.path / "file"));
    EXPECT_FALSE(makePrivateFolder({}));
}

}  // namespace
}  // namespace drovik::platform
