/*
 * Checks how world folders on disk become rows of the world list. The tests write real folders
 * with level.dat, lock and icon files, then read them through readLevelSummary for one world,
 * scanWorlds for a whole saves folder, or startWorldScan for the same work behind a future. What
 * matters throughout is that a bad world becomes a damaged row or is left out, without hiding its
 * neighbours, while a saves folder that cannot be read gives a failure with a reason and not an
 * empty list. Names, button labels and dates are checked on the summaries themselves.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>
#include <sys/stat.h>

#include "client/world/level_info.h"
#include "client/world/new_world.h"
#include "client/world/world_list.h"
#include "tests/client/world/lock_holder.h"
#include "tests/client/world/storage_kit.h"

namespace drovik {
namespace {

using namespace storagetest;

// A world folder with a lock file and a level.dat whose "Data" holds the given entries.
void makeWorld(const fs::path& world, NbtTag data, bool lock = true) {
    // This call also creates the folder, so it has to come before the lock file is written.
    // Without a lock file the scan does not list the world.
    writeLevelDat(world, rootWithData(std::move(data)));
    if (lock) writeBytes(world / "session.lock", sessionLockBytes());
}

// The baseline that the cases vary: both version ids are 5023, so it needs no upgrade and its
// relation is Same. It has no game type, hardcore or feature entries, which leaves those at their
// defaults.
NbtTag currentData(const char* name, int64_t lastPlayed) {
    return compound({{"version", intTag(19133)},
                     {"DataVersion", intTag(5023)},
                     {"LevelName", text(name)},
                     {"LastPlayed", longTag(lastPlayed)},
                     {"Version", compound({{"Id", intTag(5023)}, {"Name", text("26.3")}, {"Series", text("main")}})}});
}

// Changes a copy, so the baseline can be reused. A given entry wins over one of the same name:
// "version" 19132 takes the place of 19133.
NbtTag with(NbtTag data, std::vector<std::pair<std::string, NbtTag>> entries) {
    for (auto& [k, v] : entries) data.put(k, std::move(v));
    return data;
}

// Compares the exact name, so "alpha" and "Alpha" are different rows. The pointer leads into the
// list and is valid only while that list lives; null means the folder was not listed.
const LevelSummary* byFolder(const std::vector<LevelSummary>& list, const std::string& folder) {
    for (const auto& s : list)
        if (s.folderName == folder) return &s;
    return nullptr;
}

TEST(WorldList, SummaryRules) {
    const auto world = kit::freshFolder("summary_rules") / "w";
    struct Case {
        const char* label;
        NbtTag data;
        LevelSummaryKind kind;
        int32_t gameType;
        bool hardcore, allowCommands, experimental, oldFormat, mainSeries, needsUpgrade;
        const char* versionName;
        int32_t versionId;
        VersionRelation relation;
    };
    std::vector<Case> cases;
    cases.push_back({"current", currentData("n", 1), LevelSummaryKind::Normal, 0, false, false, false, false, true, false,
                     "26.3", 5023, VersionRelation::Same});
    // Without "Version" the name is empty and the id 0, which makes the world Older. DataVersion
    // 5000 still needs no upgrade: the two are judged apart.
    cases.push_back({"no Version", compound({{"version", intTag(19133)}, {"DataVersion", intTag(5000)}}),
                     LevelSummaryKind::Normal, 0, false, false, false, false, true, false, "", 0, VersionRelation::Older});
    // An empty "Version" is not the same as none: its missing fields take the current name, id and
    // series.
    cases.push_back({"Version defaults", with(currentData("n", 1), {{"Version", NbtTag::compound()}}),
                     LevelSummaryKind::Normal, 0, false, false, false, false, true, false, "26.3", 5023,
                     VersionRelation::Same});
    cases.push_back({"newer snapshot series",
                     with(currentData("n", 1), {{"Version", compound({{"Id", intTag(6000)}, {"Series", text("ccpreview")}})}}),
                     LevelSummaryKind::Normal, 0, false, false, false, false, false, false, "26.3", 6000,
                     VersionRelation::Newer});
    // Game types outside the known range, above or below, fall back to 0 and do not damage the
    // row.
    cases.push_back({"GameType 7", with(currentData("n", 1), {{"GameType", intTag(7)}}), LevelSummaryKind::Normal, 0, false,
                     false, false, false, true, false, "26.3", 5023, VersionRelation::Same});
    cases.push_back({"GameType -1", with(currentData("n", 1), {{"GameType", intTag(-1)}}), LevelSummaryKind::Normal, 0,
                     false, false, false, false, true, false, "26.3", 5023, VersionRelation::Same});
    // No entry allows commands here; creative alone turns them on.
    cases.push_back({"creative has commands", with(currentData("n", 1), {{"GameType", intTag(1)}}), LevelSummaryKind::Normal,
                     1, false, true, false, false, true, false, "26.3", 5023, VersionRelation::Same});
    cases.push_back({"no DataVersion: upgrade and old hardcore",
                     compound({{"version", intTag(19133)}, {"hardcore", byteTag(1)}}), LevelSummaryKind::Normal, 0, true,
                     false, false, false, true, true, "", 0, VersionRelation::Older});
    // "locked" is missing, so the settings are not used, and at this data version the old hardcore
    // byte does not count either: both say 1 and the result is false.
    cases.push_back({"incomplete settings, new data version",
                     with(currentData("n", 1), {{"hardcore", byteTag(1)},
                                                {"difficulty_settings",
                                                 compound({{"difficulty", text("hard")}, {"hardcore", byteTag(1)}})}}),
                     LevelSummaryKind::Normal, 0, false, false, false, false, true, false, "26.3", 5023,
                     VersionRelation::Same});
    // With the older data version the old byte decides: it says 1, the settings say 0, and the
    // world is hardcore. The relation stays Same because it follows the Id in "Version" and not
    // DataVersion.
    cases.push_back({"incomplete settings, data version below 4771",
                     with(currentData("n", 1), {{"DataVersion", intTag(4770)},
                                                {"hardcore", byteTag(1)},
                                                {"difficulty_settings",
                                                 compound({{"difficulty", text("hard")}, {"hardcore", byteTag(0)}})}}),
                     LevelSummaryKind::Normal, 0, true, false, false, false, true, true, "26.3", 5023,
                     VersionRelation::Same});
    cases.push_back({"complete settings",
                     with(currentData("n", 1), {{"difficulty_settings", compound({{"difficulty", text("hard")},
                                                                                  {"hardcore", byteTag(1)},
                                                                                  {"locked", byteTag(0)}})}}),
                     LevelSummaryKind::Normal, 0, true, false, false, false, true, false, "26.3", 5023,
                     VersionRelation::Same});
    cases.push_back({"experimental",
                     with(currentData("n", 1), {{"enabled_features", NbtTag(std::vector<NbtTag>{
                                                                         text("zuriredev:vanilla"),
                                                                         text("zuriredev:redstone_experiments")})}}),
                     LevelSummaryKind::Normal, 0, false, false, true, false, true, false, "26.3", 5023,
                     VersionRelation::Same});
    cases.push_back({"old format", with(currentData("n", 1), {{"version", intTag(19132)}}), LevelSummaryKind::Normal, 0,
                     false, false, false, true, true, false, "26.3", 5023, VersionRelation::Same});
    // Only the format number differs from the baseline, yet the version name and id stay empty: a
    // damaged summary does not take them over from the file.
    cases.push_back({"other format", with(currentData("n", 1), {{"version", intTag(19134)}}), LevelSummaryKind::Damaged, 0,
                     false, false, false, false, true, false, "", 0, VersionRelation::Same});
    for (auto& c : cases) {
        // The cases share one folder, so it is emptied first; a file left by the previous case
        // could otherwise decide the result.
        fs::remove_all(world);
        makeWorld(world, c.data);
        auto s = readLevelSummary(world);
        ASSERT_TRUE(s) << c.label;
        EXPECT_EQ(s->kind, c.kind) << c.label;
        EXPECT_EQ(s->gameType, c.gameType) << c.label;
        EXPECT_EQ(s->hardcore, c.hardcore) << c.label;
        EXPECT_EQ(s->allowCommands, c.allowCommands) << c.label;
        EXPECT_EQ(s->experimental, c.experimental) << c.label;
        EXPECT_EQ(s->oldFormat, c.oldFormat) << c.label;
        EXPECT_EQ(s->mainSeries, c.mainSeries) << c.label;
        EXPECT_EQ(s->needsUpgrade, c.needsUpgrade) << c.label;
        EXPECT_EQ(s->versionName, c.versionName) << c.label;
        EXPECT_EQ(s->versionId, c.versionId) << c.label;
        EXPECT_EQ(s->versionRelation, c.relation) << c.label;
        // makeWorld wrote a lock file, but nobody holds a lock on it; the file alone does not make
        // a world locked.
        EXPECT_FALSE(s->locked) << c.label;
    }
}

TEST(WorldList, ScanKindsAndOrder) {
    const auto saves = kit::freshFolder("scan") / "saves";
    EXPECT_TRUE(scanWorlds(saves).value().empty());  // made on first scan
    EXPECT_TRUE(fs::is_directory(saves));

    makeWorld(saves / "beta", currentData("Beta", 2000));
    // The same time as "Alpha" below, so that the order between them rests on the folder name,
    // where the upper-case letter sorts first.
    makeWorld(saves / "alpha", currentData("", 3000));
    makeWorld(saves / "Alpha", currentData("Upper", 3000));
    makeWorld(saves / "no lock", currentData("x", 9000), false);
    writeBytes(saves / "stray file", {1});
    fs::create_directories(saves / "not a world");
    // A damaged world: not NBT; its date comes from the file.
    fs::create_directories(saves / "broken");
    writeBytes(saves / "broken" / "level.dat", {'n', 'o', 'p', 'e'});
    writeBytes(saves / "broken" / "session.lock", sessionLockBytes());
    // Only the previous copy: listed as damaged.
    fs::create_directories(saves / "old only");
    writeBytes(saves / "old only" / "level.dat_old", {1, 2});
    writeBytes(saves / "old only" / "session.lock", sessionLockBytes());
    // level.dat as a symbolic link.
    makeWorld(saves / "target", currentData("T", 10));
    fs::create_directories(saves / "linked");
    fs::create_symlink(saves / "target" / "level.dat", saves / "linked" / "level.dat");
    writeBytes(saves / "linked" / "session.lock", sessionLockBytes());
    // A folder name that is not UTF-8.
    makeWorld(saves / "caf\xe9", currentData("Cafe", 1000));
    // Icons: 64 x 64 kept, 128 x 128 and broken ones dropped.
    writeBytes(saves / "beta" / "icon.png", makePng(64, 64));
    writeBytes(saves / "alpha" / "icon.png", makePng(128, 128));
    writeBytes(saves / "Alpha" / "icon.png", {0x89, 'P', 'N', 'G'});

    // Special files in place of the lock and of level.dat must not stall the scan.
    makeWorld(saves / "fifo lock", currentData("F", 5), false);
    // Opening a FIFO for reading normally waits until a writer comes, and none ever does here. The
    // scan has to get past it, and the world is left out of the list.
    ASSERT_EQ(::mkfifo((saves / "fifo lock" / "session.lock").c_str(), 0644), 0);

    // The holder must be in place before the scan starts and live until its result is taken, or
    // "beta" could be read as not locked.
    LockHolder holder(saves / "beta" / "session.lock");
    ASSERT_TRUE(holder.locked());
    auto future = startWorldScan(saves);
    const WorldScan scan = future.get();
    EXPECT_EQ(scan.brokeOff, "");  // read to its end
    const std::vector<LevelSummary>* list = &scan.worlds;
    std::vector<std::string> order;
    for (const auto& s : *list) order.push_back(s.folderName);
    // The byte that is not UTF-8 becomes the replacement character U+FFFD in the shown folder
    // name.
    const std::string cafe = "caf\xEF\xBF\xBD";
    // The damaged ones carry their file times (now), newest of all; the link has -1.
    ASSERT_EQ(order.size(), 8u);
    // The comparison starts at the third row because the two damaged worlds were written moments
    // apart and either may be the newer. The rest falls from 3000 to -1.
    EXPECT_EQ((std::vector<std::string>(order.begin() + 2, order.end())),
              (std::vector<std::string>{"Alpha", "alpha", "beta", cafe, "target", "linked"}));

    const LevelSummary* beta = byFolder(*list, "beta");
    ASSERT_TRUE(beta);
    EXPECT_TRUE(beta->locked);
    ASSERT_TRUE(beta->icon);
    EXPECT_EQ(beta->icon->width, 64);
    EXPECT_EQ(beta->displayName(), "Beta");
    EXPECT_EQ(beta->joinLabel(), "selectWorld.select");
    EXPECT_FALSE(byFolder(*list, "alpha")->icon);
    EXPECT_FALSE(byFolder(*list, "Alpha")->icon);
    // With no level name, the folder name is shown.
    EXPECT_EQ(byFolder(*list, "alpha")->displayName(), "alpha");  // empty level name

    const LevelSummary* broken = byFolder(*list, "broken");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->kind, LevelSummaryKind::Damaged);
    EXPECT_EQ(broken->lastPlayed, fileModifiedMillis(saves / "broken" / "level.dat"));
    // The bound is a time in November 2023 in milliseconds; a value given in seconds would be far
    // below it.
    EXPECT_GT(broken->lastPlayed, 1700000000000);
    EXPECT_EQ(broken->joinLabel(), "recover_world.button");
    const LevelSummary* oldOnly = byFolder(*list, "old only");
    ASSERT_TRUE(oldOnly);
    EXPECT_EQ(oldOnly->kind, LevelSummaryKind::Damaged);
    EXPECT_EQ(oldOnly->lastPlayed, fileModifiedMillis(saves / "old only" / "level.dat_old"));

    const LevelSummary* linked = byFolder(*list, "linked");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->kind, LevelSummaryKind::SymbolicLink);
    EXPECT_EQ(linked->lastPlayed, -1);
    EXPECT_EQ(linked->displayName(), "linked");
    EXPECT_EQ(linked->joinLabel(), "symlink_warning.more_info");
    // A time of -1 means no date, so the name stands alone without brackets.
    EXPECT_EQ(formatWorldDate(*linked), "linked");

    const LevelSummary* cafeRow = byFolder(*list, cafe);
    ASSERT_TRUE(cafeRow);
    EXPECT_EQ(cafeRow->displayName(), "Cafe");
    // The shown name has lost the original byte and could not be turned back into a path, so the
    // summary keeps the path itself.
    EXPECT_EQ(cafeRow->folder, saves / "caf\xe9");  // the real folder stays reachable
    EXPECT_FALSE(byFolder(*list, "no lock"));
}

// A level.dat whose "Data" holds, after "version", 40 nested Lists that each claim as many items
// as there are bytes left (about 2 million) and whose first item is already broken: sized by their
// claims they would need tens of gigabytes.
std::vector<uint8_t> forgedLevelDat() {
    std::vector<uint8_t> b{10, 0, 0, 10, 0, 4, 'D', 'a', 't', 'a', 3, 0, 7, 'v', 'e', 'r', 's', 'i', 'o', 'n', 0, 0, 0x4A, 0xAD,
                           9, 0, 1, 'a'};
    std::vector<size_t> counts;
    for (int i = 0; i < 40; ++i) {
        b.push_back(9);
        // Remembers where each count goes; the four zero bytes are filled in once the total size
        // is known.
        counts.push_back(b.size());
        b.insert(b.end(), {0, 0, 0, 0});
    }
    b.insert(b.end(), size_t{2} << 20, 0xFF);
    for (size_t at : counts) {
        // Each claim equals the bytes that follow it, so it does not exceed what is left and a
        // plain check against the remaining size lets it through. The innermost claims 2097152,
        // the next one out 5 more for the inner type byte and count, and the outermost 2097347.
        // The bytes go in highest first, as NBT stores them.
        const uint32_t left = static_cast<uint32_t>(b.size() - (at + 4));
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(left >> (24 - 8 * k));
    }
    return gzipEncode(b);
}

TEST(WorldList, AHostileLevelDatIsOneDamagedRowAndHidesNoOther) {
    const auto saves = kit::freshFolder("hostile_level");
    makeWorld(saves / "Before", currentData("Before", 3000));
    makeWorld(saves / "After", currentData("After", 1000));
    fs::create_directories(saves / "Hostile");
    writeBytes(saves / "Hostile" / "level.dat", forgedLevelDat());
    writeBytes(saves / "Hostile" / "session.lock", sessionLockBytes());

    // The scan has to come back with three rows: reading the forged file must neither end it early
    // nor use up the memory.
    auto list = scanWorlds(saves);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    ASSERT_TRUE(byFolder(*list, "Before") && byFolder(*list, "After"));
    EXPECT_EQ(byFolder(*list, "Before")->kind, LevelSummaryKind::Normal);
    EXPECT_EQ(byFolder(*list, "After")->kind, LevelSummaryKind::Normal);
    ASSERT_TRUE(byFolder(*list, "Hostile"));
    EXPECT_EQ(byFolder(*list, "Hostile")->kind, LevelSummaryKind::Damaged);
    EXPECT_FALSE(readLevelInfo(saves / "Hostile"));
}

TEST(WorldList, ScanOfAFileGivesNothing) {
    const auto folder = kit::freshFolder("scan_file");
    writeBytes(folder / "saves", {1});
    EXPECT_FALSE(scanWorlds(folder / "saves"));
    std::string reason;
    // The two forms of scanWorlds must agree; this one also tells why.
    EXPECT_FALSE(scanWorlds(folder / "saves", reason));
    EXPECT_EQ(reason, "it is not a folder");
}

// A saves folder that cannot be listed is no empty list: the scan fails with the reason, and the
// scan on its thread ends with it.
TEST(WorldList, ASavesFolderThatCannotBeListedGivesNothingAndWhy) {
    const auto saves = kit::freshFolder("scan_unlisted") / "saves";
    makeWorld(saves / "Kept", currentData("Kept", 1000));
    // Starts with some text, so the checks show that a failure overwrites the reason and a later
    // success empties it.
    std::string reason = "left over";
    // Declared outside the block, so the results are judged after the folder's rights and the
    // thread's identity have been restored.
    std::optional<std::vector<LevelSummary>> plain, told;
    std::string thrown;
    {
        UnlistableFolder unlisted(saves);
        if (!unlisted.ready()) GTEST_SKIP() << "this thread's file-system identity cannot be changed";
        plain = scanWorlds(saves);
        told = scanWorlds(saves, reason);
        // The scan has to start and finish while the folder is closed off: its thread takes over
        // this thread's file-system identity when it is created, and get() waits for it before the
        // guard goes.
        auto scan = startWorldScan(saves);
        try {
            scan.get();
        } catch (const std::runtime_error& failure) {
            thrown = failure.what();
        }
    }
    EXPECT_FALSE(plain);
    EXPECT_FALSE(told);
    EXPECT_EQ(reason, std::generic_category().message(EACCES));
    // The future carries the failure as an exception whose text is the same reason that the direct
    // call gives.
    EXPECT_EQ(thrown, reason);
    // Listable again, the world is there and the reason cleared.
    told = scanWorlds(saves, reason);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->size(), 1u);
    EXPECT_EQ(reason, "");
}

TEST(WorldList, LabelsAndDates) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The dates below depend on the process's time zone, which is why it is set first and put back
    // to UTC after the local-time check.
    LevelSummary s;
    s.folderName = "New World";
    s.levelName = "Named";
    s.lastPlayed = 1709647620000;  // 5 March 2024, 14:07
    EXPECT_EQ(formatWorldDate(s), "New World (3/5/24, 2:07 PM)");
    s.lastPlayed = 1709596800000;
    EXPECT_EQ(formatWorldDate(s), "New World (3/5/24, 12:00 AM)");
    // This is 12:00:59, so the seconds are cut off and not rounded up. Noon is 12 PM, as midnight
    // above is 12 AM.
    s.lastPlayed = 1709640059000;
    EXPECT_EQ(formatWorldDate(s), "New World (3/5/24, 12:00 PM)");
    s.lastPlayed = 1230768000000 + 5 * 60000;  // 1 January 2009, 00:05
    EXPECT_EQ(formatWorldDate(s), "New World (1/1/09, 12:05 AM)");
    // Local time, not UTC: 14:07 five hours west of Greenwich is 19:07 UTC.
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    s.lastPlayed = 1709647620000 + 5 * 3600000;
    EXPECT_EQ(formatWorldDate(s), "New World (3/5/24, 2:07 PM)");
    ::setenv("TZ", "UTC", 1);
    ::tzset();

    EXPECT_EQ(s.displayName(), "Named");
    s.needsUpgrade = true;
    EXPECT_EQ(s.joinLabel(), "selectWorld.upgrade_and_play");
    // needsUpgrade is still true here: the damaged kind goes first for the label, and it also
    // makes the row show the folder name although a level name is set.
    s.kind = LevelSummaryKind::Damaged;
    EXPECT_EQ(s.displayName(), "New World");
    EXPECT_EQ(s.joinLabel(), "recover_world.button");
}

}  // namespace
}  // namespace drovik
