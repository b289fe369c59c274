/*
 * Checks how world folders are named, created, locked and deleted, mostly on real files in folders
 * taken from kit::freshFolder. What the creating code writes is read back through raw bytes, the
 * NBT reader or readLevelInfo, so writer and readers are held to each other. Rival programs are
 * played by a forked LockHolder, by threads, or by a folder probe that makes the rival world at
 * the critical moment. The session lock links the groups: probeSessionLock gives 0 for no lock
 * file, 1 for a free one and 2 for a held one, and a held world is neither opened a second time
 * nor deleted.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <set>
#include <thread>
#include <vector>

#include "client/world/level_info.h"
#include "client/world/new_world.h"
#include "client/world/world_list.h"
#include "client/world/world_names.h"
#include "tests/client/world/lock_holder.h"
#include "tests/client/world/storage_kit.h"

namespace drovik {
namespace {

using namespace storagetest;

// The root must hold "Data", since the result of find is dereferenced unchecked. Callers keep the
// root in a named local while they use the returned reference.
const NbtTag& dataOf(const NbtTag& root) { return *root.find("Data"); }

TEST(NewWorld, LevelDataKeysInOrder) {
    NewWorldSettings s;
    // Whitespace at both ends, tab and newline included, has to be gone from "LevelName" below.
    s.name = "\t Name \n";
    // The second argument becomes the seed and the third "LastPlayed"; the negative seed shows
    // that the sign survives.
    const NbtTag root = buildLevelData(s, -5, 1700000000123);
    const NbtTag& d = dataOf(root);
    std::vector<std::string> keys;
    for (auto& e : d.compoundEntries) keys.push_back(e.name);
    // Comparing whole vectors pins the order as well as the set of keys, so a key that is added,
    // dropped or moved fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "DataVersion", "LevelName", "GameType", "allowCommands", "LastPlayed",
                                              "difficulty_settings", "Version", "WorldGenSettings", "Drovik"}));
    EXPECT_EQ(d.getLong("version", 0), 19133);
    EXPECT_EQ(d.getLong("DataVersion", 0), 5023);
    EXPECT_EQ(d.getString("LevelName", "?"), "Name");
    EXPECT_EQ(d.getLong("LastPlayed", 0), 1700000000123);
    // The tag type is checked apart from the value: 1700000000123 does not fit in 32 bits, so an
    // Int tag could not carry it.
    EXPECT_EQ(d.find("LastPlayed")->type, NbtType::Long);
    const NbtTag& v = *d.find("Version");
    // Indexed rather than looked up by name, because "Id" has to be the first entry.
    EXPECT_EQ(v.compoundEntries[0].name, "Id");
    EXPECT_EQ(v.getString("Name", ""), "26.3");
    EXPECT_EQ(v.getString("Series", ""), "main");
    EXPECT_EQ(d.find("WorldGenSettings")->getLong("seed", 0), -5);
    EXPECT_EQ(d.find("difficulty_settings")->getString("difficulty", ""), "normal");
    EXPECT_EQ(d.find("Drovik")->getString("world_type", ""), "zuriredev:normal");
}

TEST(NewWorld, SettingsRules) {
    // The first six fields are the settings, the rest what must be written for them. Mode 1 is
    // hardcore: it forces "hard" and turns off the commands and the bonus chest although both were
    // asked for. Mode 2 gives GameType 1. Values outside the known range fall back, difficulty 9
    // to "normal" and preset 7 to the normal world type.
    struct Case {
        int mode, difficulty;
        bool commands, commandsSet, bonus;
        int preset;
        const char* wantDifficulty;
        int hardcore, allow, gameType, bonusChest;
        const char* type;
    } cases[] = {
        {1, 0, true, true, true, 0, "hard", 1, 0, 0, 0, "zuriredev:normal"},        // hardcore overrides
        {2, 1, false, false, false, 1, "easy", 0, 1, 1, 0, "zuriredev:flat"},         // creative default
        {2, 3, false, true, true, 2, "hard", 0, 0, 1, 1, "zuriredev:large_biomes"},   // commands off by the user
        {0, 0, true, true, false, 3, "peaceful", 0, 1, 0, 0, "zuriredev:amplified"},  // survival, commands on
        {0, 9, false, false, false, 4, "normal", 0, 0, 0, 0, "zuriredev:single_biome_surface"},
        {0, 2, false, false, false, 7, "normal", 0, 0, 0, 0, "zuriredev:normal"},
    };
    for (const auto& c : cases) {
        NewWorldSettings s;
        s.gameMode = c.mode;
        s.difficulty = c.difficulty;
        s.allowCommands = c.commands;
        // This flag decides whether allowCommands counts at all. Unset, the mode decides: the
        // second row has allowCommands false yet expects 1 because its mode is 2. Set, the user's
        // choice holds, so the third row expects 0 in the same mode.
        s.allowCommandsSet = c.commandsSet;
        s.bonusChest = c.bonus;
        s.worldPreset = c.preset;
        const NbtTag root = buildLevelData(s, 1, 2);
        const NbtTag& d = dataOf(root);
        // The type alone would not tell the rows apart, as the first and the last both expect the
        // normal type; their modes, 1 and 0, do.
        const std::string label = std::string(c.type) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(d.find("difficulty_settings")->getString("difficulty", ""), c.wantDifficulty) << label;
        // The fallback of -1 lies outside the expected 0 and 1, so a missing key fails instead of
        // passing for a zero.
        EXPECT_EQ(d.find("difficulty_settings")->getLong("hardcore", -1), c.hardcore) << label;
        EXPECT_EQ(d.find("difficulty_settings")->getLong("locked", -1), 0) << label;
        EXPECT_EQ(d.getLong("allowCommands", -1), c.allow) << label;
        EXPECT_EQ(d.getLong("GameType", -1), c.gameType) << label;
        EXPECT_EQ(d.find("WorldGenSettings")->getLong("bonus_chest", -1), c.bonusChest) << label;
        EXPECT_EQ(d.find("WorldGenSettings")->getLong("generate_features", -1), 1) << label;
        EXPECT_EQ(d.find("Drovik")->getString("world_type", ""), c.type) << label;
    }
}

TEST(NewWorld, UniqueFolderFallsBack) {
    const auto saves = kit::freshFolder("unique_folder");
    NewWorldSettings s;
    s.name = "   ";
    // A name of spaces counts as blank and gives way to the fallback; when that is empty too, as
    // in the next call, "World" is the last resort.
    EXPECT_EQ(uniqueWorldFolder(saves, s, "New World"), "New World");
    EXPECT_EQ(uniqueWorldFolder(saves, s, ""), "World");
    s.name = " Same ";
    std::string error;
    const auto first = uniqueWorldFolder(saves, s, "New World");
    // The first world has to be on disk before the second name is asked for. uniqueWorldFolder
    // only picks a name and reserves nothing, so without this step it would answer "Same" again.
    ASSERT_TRUE(createWorld(saves, first, s, 1, 2, error)) << error;
    const auto second = uniqueWorldFolder(saves, s, "New World");
    EXPECT_EQ(first, "Same");
    EXPECT_EQ(second, "Same (1)");
    EXPECT_TRUE(createWorld(saves, second, s, 1, 2, error)) << error;

    // A blank name: the folder from the fallback, "LevelName" written empty, the list shows the folder.
    s.name = " \t ";
    const auto blank = uniqueWorldFolder(saves, s, "New World");
    EXPECT_EQ(blank, "New World");
    ASSERT_TRUE(createWorld(saves, blank, s, 1, 2, error)) << error;
    auto root = readNbtFile(fileBytes(saves / blank / "level.dat"));
    ASSERT_TRUE(root);
    // The fallback "?" tells an empty "LevelName" from one that was not written at all.
    EXPECT_EQ(root->find("Data")->getString("LevelName", "?"), "");
    auto summary = readLevelSummary(saves / blank);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->levelName, "");
    EXPECT_EQ(summary->displayName(), "New World");
}

TEST(NewWorld, CreateWritesLevelDatAndLock) {
    // Neither "deeper" nor "saves" exists yet, so createWorld also has to make the missing parent
    // folders.
    const auto saves = kit::freshFolder("create") / "deeper" / "saves";
    NewWorldSettings s;
    s.name = "Fresh";
    std::string error;
    ASSERT_TRUE(createWorld(saves, "Fresh", s, 99, 1234, error)) << error;
    EXPECT_EQ(fileBytes(saves / "Fresh" / "session.lock"), (std::vector<uint8_t>{0x00, 0x03, 0xE2, 0x98, 0x83}));
    EXPECT_TRUE(gzipAccepts(saves / "Fresh" / "level.dat"));
    // Files are written under a ".tmp" name first; one left behind would mean that the last step,
    // moving it into place, did not happen.
    EXPECT_FALSE(fs::exists(saves / "Fresh" / "level.dat.tmp"));
    EXPECT_FALSE(fs::exists(saves / "Fresh" / "session.lock.tmp"));
    auto info = readLevelInfo(saves / "Fresh");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->seed, 99);
    // A result of 1 shows that createWorld does not keep the lock: the new world is free for
    // whoever opens it next.
    EXPECT_EQ(probeSessionLock(saves / "Fresh" / "session.lock"), 1);
    EXPECT_EQ(probeSessionLock(saves / "Fresh" / "nothing.lock"), 0);

    // An existing folder is refused and left as it was.
    kit::writeTextFile(saves / "Fresh" / "mine.txt", "keep");
    EXPECT_FALSE(createWorld(saves, "Fresh", s, 1, 1, error));
    EXPECT_EQ(error, "the world folder already exists");
    EXPECT_EQ(kit::readTextFile(saves / "Fresh" / "mine.txt"), "keep");

    kit::writeTextFile(saves / "AFile", "x");
    EXPECT_FALSE(createWorld(saves, "AFile", s, 1, 1, error));
    // A plain file in the way gives a different message from an existing folder; the part after
    // the colon is the system's text for EEXIST.
    EXPECT_EQ(error, "could not create the world folder: File exists");

    // Names that would leave the saves folder are refused before anything is made.
    for (const char* bad : {"..", "../Escaped", "a/b", "a\\b", "c:d", "", "x\xff"}) {
        // Backslash and colon are ordinary name characters on POSIX systems but are refused all
        // the same. The empty name would resolve to the saves folder itself, and the last one ends
        // in a byte that never occurs in UTF-8.
        EXPECT_FALSE(createWorld(saves, bad, s, 1, 1, error)) << bad;
        EXPECT_EQ(error, "could not create the world folder: the name is not a plain folder name") << bad;
    }
    // This is where "../Escaped" would have landed.
    EXPECT_FALSE(fs::exists(saves.parent_path() / "Escaped"));

    const auto blocked = kit::freshFolder("create_blocked");
    kit::writeTextFile(blocked / "saves", "not a folder");
    // Here the saves path itself is a file, so the failure comes one step earlier and the message
    // names the whole path.
    EXPECT_FALSE(createWorld(blocked / "saves", "W", s, 1, 1, error));
    EXPECT_EQ(error, "could not create the saves folder " + (blocked / "saves").string());
}

TEST(NewWorld, FailedLevelDatRemovesTheFolder) {
    const auto saves = kit::freshFolder("create_full");
    // A child with a tiny file-size limit stands in for a full disk.
    const pid_t pid = ::fork();
    // The limit cannot be lifted again once its hard value is lowered, so it is set in a child.
    // Expectations failing there would not reach the parent's test result, which is why the
    // outcome travels as the exit code.
    if (pid == 0) {
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
        // with EFBIG instead and createWorld gets to handle the error.
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are 64 bytes. The five bytes of session.lock fit under
        // that and level.dat does not, so the failure falls where the expected message says.
        struct rlimit limit {64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        NewWorldSettings s;
        const bool ok = createWorld(saves, "Full", s, 1, 1, error);
        ::_exit(!ok && error == "could not write level.dat" && !fs::exists(saves / "Full") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Exit code 0 stands for all three conditions at once: creation failed, the message named
    // level.dat, and the folder is gone. A child killed by a signal fails the first half.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(NewWorld, WriteBytesKeepsTheOldFileOnFailure) {
    const auto folder = kit::freshFolder("write_bytes");
    ASSERT_TRUE(writeBytesToFile(folder / "f", {1, 2, 3}));
    EXPECT_EQ(fileBytes(folder / "f"), (std::vector<uint8_t>{1, 2, 3}));
    fs::create_directories(folder / "f.tmp");  // the temporary name cannot be opened
    // The new bytes go to "f.tmp" first, so this failure comes before "f" is touched.
    EXPECT_FALSE(writeBytesToFile(folder / "f", {4}));
    EXPECT_EQ(fileBytes(folder / "f"), (std::vector<uint8_t>{1, 2, 3}));
    // A link at the temporary name is replaced, never followed to its target.
    fs::remove(folder / "f.tmp");
    writeBytes(folder / "elsewhere", {9});
    fs::create_symlink(folder / "elsewhere", folder / "f.tmp");
    ASSERT_TRUE(writeBytesToFile(folder / "f", {5, 6}));
    // This check alone would not show a followed link: had the bytes gone through it and the link
    // then been moved into place, "f" would still read 5, 6. The two checks after it tell the
    // cases apart.
    EXPECT_EQ(fileBytes(folder / "f"), (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(fileBytes(folder / "elsewhere"), (std::vector<uint8_t>{9}));
    EXPECT_FALSE(fs::is_symlink(folder / "f"));
}

TEST(SessionLockTest, ProbeSeesAnotherProcess) {
    const auto saves = kit::freshFolder("lock_probe");
    std::string error;
    ASSERT_TRUE(createWorld(saves, "W", NewWorldSettings{}, 1, 1, error)) << error;
    const auto lockFile = saves / "W" / "session.lock";
    {
        // The constructor returns only after the child has reported over its pipe, so the lock is
        // already taken, or refused, when locked() is read.
        LockHolder other(lockFile);
        ASSERT_TRUE(other.locked());
        EXPECT_EQ(probeSessionLock(lockFile), 2);
        EXPECT_FALSE(SessionLock::acquire(saves / "W", error));
        EXPECT_EQ(error, "the world W is in use by another program");
        // release() closes the pipe and waits for the child to exit, so its lock is gone before
        // the next probe. The destructor calls it again, which then does nothing.
        other.release();
        EXPECT_EQ(probeSessionLock(lockFile), 1);
    }
    // Our own holder is seen like another program's, and a second holder is refused.
    auto held = SessionLock::acquire(saves / "W", error);
    ASSERT_TRUE(held) << error;
    EXPECT_EQ(probeSessionLock(lockFile), 2);
    EXPECT_FALSE(SessionLock::acquire(saves / "W", error));
    {
        LockHolder other(lockFile);
        EXPECT_FALSE(other.locked());
    }
    // The child forked above inherited copies of this process's descriptors, and an
    // open-file-description lock lasts while any copy is open. The inner scope has already waited
    // for that child, so no copy outlives this reset.
    held.reset();
    EXPECT_EQ(probeSessionLock(lockFile), 1);
}

TEST(SessionLockTest, MakesAMissingLockFile) {
    const auto world = kit::freshFolder("lock_make") / "Old";
    fs::create_directories(world);
    std::string error;
    auto held = SessionLock::acquire(world, error);
    ASSERT_TRUE(held) << error;
    EXPECT_EQ(fileBytes(world / "session.lock"), sessionLockBytes());
    EXPECT_FALSE(fs::exists(world / "session.lock.tmp"));
    // The file need not exist: being inside the held world's folder is what counts. The same file
    // name one folder up is not covered.
    EXPECT_TRUE(held->covers(world / "drovik_save.dat"));
    EXPECT_FALSE(held->covers(world.parent_path() / "drovik_save.dat"));
}

// Two programs making a world of the same name at once: each probes the name free, one makes the
// folder first. The other takes the next free name and leaves the first one's world as it is.
TEST(NewWorld, ANameTakenAfterItsProbeGoesToTheNextFreeName) {
    const auto saves = kit::freshFolder("create_race");
    NewWorldSettings s;
    s.name = "Same";
    std::string error;
    int probes = 0;
    // The other program makes "Same" just after this one's first probe found it free.
    const FolderProbe late = [&](const fs::path& path) {
        std::error_code ignored;
        // The type is read before the rival makes its world and returned afterwards, so the caller
        // is told "not found" about a name that is taken by then.
        const fs::file_type type = fs::status(path, ignored).type();
        // Only the first probe triggers the rival. On a later one its createWorld would be
        // refused, as "Same" exists by then.
        if (++probes == 1) {
            std::string otherError;
            EXPECT_TRUE(createWorld(saves, "Same", s, 7, 7, otherError)) << otherError;
            kit::writeTextFile(saves / "Same" / "theirs.txt", "keep");
        }
        return type;
    };
    const auto made = createNewWorld(saves, s, "New World", 1, 1, error, late);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(*made, "Same (1)");
    // The refused first attempt must not leave its message behind once a later name succeeds.
    EXPECT_EQ(error, "");
    // The seeds, 1 here and 7 for the rival, show whose world lies in which folder.
    EXPECT_EQ(readLevelInfo(saves / "Same (1)")->seed, 1);
    EXPECT_EQ(readLevelInfo(saves / "Same")->seed, 7);
    EXPECT_EQ(kit::readTextFile(saves / "Same" / "theirs.txt"), "keep");

    // A file of the name counts as taken too; a failure that is no taken name stops at once.
    kit::writeTextFile(saves / "File", "x");
    int fileProbes = 0;
    // Reports the first name as free although a plain file has it, then tells the truth. Creation
    // therefore fails on "File" itself and has to move on to "File (1)".
    const FolderProbe blind = [&](const fs::path& path) {
        std::error_code ignored;
        return ++fileProbes == 1 ? fs::file_type::not_found : fs::status(path, ignored).type();
    };
    s.name = "File";
    EXPECT_EQ(createNewWorld(saves, s, "New World", 1, 1, error, blind), "File (1)");
    EXPECT_EQ(kit::readTextFile(saves / "File"), "x");
    const auto blocked = kit::freshFolder("create_race_blocked");
    kit::writeTextFile(blocked / "saves", "not a folder");
    EXPECT_FALSE(createNewWorld(blocked / "saves", s, "New World", 1, 1, error));
    EXPECT_EQ(error, "could not create the saves folder " + (blocked / "saves").string());
}

// Eight programs pressing "Create" on the same name at the same moment make eight worlds.
TEST(NewWorld, WorldsOfOneNameMadeAtOnceAllGetAFolder) {
    const auto saves = kit::freshFolder("create_at_once");
    NewWorldSettings s;
    s.name = "Twin";
    constexpr int kMakers = 8;
    // Sized before the threads start, so each maker writes only its own element of made and errors
    // and no lock is needed.
    std::vector<std::optional<std::string>> made(kMakers);
    std::vector<std::string> errors(kMakers);
    {
        std::vector<std::thread> makers;
        for (int i = 0; i < kMakers; ++i)
            makers.emplace_back([&, i] { made[i] = createNewWorld(saves, s, "New World", i, 1, errors[i]); });
        for (std::thread& t : makers) t.join();
    }
    std::set<std::string> folders;
    std::set<int64_t> seeds;
    for (int i = 0; i < kMakers; ++i) {
        ASSERT_TRUE(made[i]) << errors[i];
        folders.insert(*made[i]);
        // Maker i used seed i. Reading the seeds back from disk shows that each folder still holds
        // its own maker's level.dat.
        seeds.insert(readLevelInfo(saves / *made[i])->seed);
    }
    EXPECT_EQ(folders.size(), size_t(kMakers));
    EXPECT_EQ(seeds.size(), size_t(kMakers));  // no world was written over by another
}

TEST(NewWorld, DeleteChecksTheName) {
    const auto saves = kit::freshFolder("delete");
    std::string error;
    ASSERT_TRUE(createWorld(saves, "Gone", NewWorldSettings{}, 1, 1, error));
    // The bad names are tried from this inner folder, where ".." would mean the saves folder with
    // "Gone" in it.
    fs::create_directories(saves / "a");
    for (const char* bad : {"", ".", "..", "a/b", "a:b", "a\\b", "../delete"})
        EXPECT_FALSE(deleteWorld(saves / "a", bad)) << bad;
    EXPECT_TRUE(fs::exists(saves / "Gone"));
    kit::writeTextFile(saves / "plain", "x");
    EXPECT_FALSE(deleteWorld(saves, "plain"));
    EXPECT_TRUE(fs::exists(saves / "plain"));
    EXPECT_FALSE(deleteWorld(saves, "missing"));
    EXPECT_TRUE(deleteWorld(saves, "Gone"));
    EXPECT_FALSE(fs::exists(saves / "Gone"));
}

// A world another program has open stays whole; once it is closed the world can be deleted.
TEST(NewWorld, AWorldAnotherProgramHoldsIsNotDeleted) {
    const auto saves = kit::freshFolder("delete_held");
    std::string error;
    ASSERT_TRUE(createWorld(saves, "Busy", NewWorldSettings{}, 1, 1, error)) << error;
    kit::writeTextFile(saves / "Busy" / "drovik_save.dat", "progress");
    {
        LockHolder other(saves / "Busy" / "session.lock");
        ASSERT_TRUE(other.locked());
        // Both ways in are tried, by name and by path, and both must refuse before removing
        // anything, as the file and level data checked next show.
        EXPECT_FALSE(deleteWorld(saves, "Busy"));
        EXPECT_FALSE(deleteWorldFolder(saves / "Busy"));
        EXPECT_EQ(kit::readTextFile(saves / "Busy" / "drovik_save.dat"), "progress");
        EXPECT_TRUE(readLevelInfo(saves / "Busy"));
    }
    // The scope above has waited for the holder to exit, so the lock is certain to be free here.
    EXPECT_TRUE(deleteWorld(saves, "Busy"));
    EXPECT_FALSE(fs::exists(saves / "Busy"));
    // A world folder without a lock file is deleted as before.
    fs::create_directories(saves / "Bare" / "region");
    EXPECT_TRUE(deleteWorldFolder(saves / "Bare"));
    EXPECT_FALSE(fs::exists(saves / "Bare"));
}

// Why a world folder was not deleted, for the world list to tell.
TEST(NewWorld, AWorldThatIsNotDeletedSaysWhy) {
    const auto saves = kit::freshFolder("delete_why");
    std::string error;
    ASSERT_TRUE(createWorld(saves, "Busy", NewWorldSettings{}, 1, 1, error)) << error;
    ASSERT_TRUE(createWorld(saves, "Gone", NewWorldSettings{}, 1, 1, error)) << error;
    kit::writeTextFile(saves / "plain", "x");
    // Declared outside the loop so that the lock is held through every row and the checks after
    // it.
    LockHolder other(saves / "Busy" / "session.lock");
    ASSERT_TRUE(other.locked());
    struct Case {
        const char* folder;
        bool deleted;
        std::string reason;
    };
    for (const Case& c : {Case{"Busy", false, kWorldOpenElsewhere}, Case{"missing", false, "it is no longer there"},
                          Case{"plain", false, "it is not a folder"}, Case{"Gone", true, ""}}) {
        // Starts filled so that the "Gone" row proves that a successful deletion clears the
        // reason.
        std::string reason = "left over";
        EXPECT_EQ(deleteWorldFolder(saves / c.folder, reason), c.deleted) << c.folder;
        EXPECT_EQ(reason, c.reason) << c.folder;
    }
    EXPECT_TRUE(readLevelInfo(saves / "Busy"));
    EXPECT_TRUE(fs::exists(saves / "plain"));
    EXPECT_FALSE(fs::exists(saves / "Gone"));
}

}  // namespace
}  // namespace drovik
